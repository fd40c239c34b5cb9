// Puts the tables of the summary's and the bins' columns into the README
// anew, from the columns' own tables: readme-columns README.md
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/column_docs.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verdaxel-readme-columns README.md\n");
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::fprintf(stderr, "verdaxel-readme-columns: cannot read %s\n", argv[1]);
    return 1;
  }
  std::ostringstream text;
  text << in.rdbuf();
  std::string out, error;
  if (!withColumnTables(text.str(), &out, &error)) {
    std::fprintf(stderr, "verdaxel-readme-columns: %s: %s\n", argv[1], error.c_str());
    return 1;
  }
  std::ofstream file(argv[1], std::ios::binary | std::ios::trunc);
  file << out;
  if (!file.flush()) {
    std::fprintf(stderr, "verdaxel-readme-columns: cannot write %s\n", argv[1]);
    return 1;
  }
  return 0;
}
