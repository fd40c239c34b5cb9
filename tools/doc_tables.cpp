// Puts the documentation's tables (the summary's and the bins' columns, the
// report's flags, the scorer's options and exit statuses) into each file
// named anew, from the program's own tables: verdaxel-doc-tables FILE.md...
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

#include "cli/column_docs.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: verdaxel-doc-tables FILE.md...\n");
    return 2;
  }
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::fprintf(stderr, "verdaxel-doc-tables: cannot read %s\n", argv[i]);
      return 1;
    }
    std::ostringstream text;
    text << in.rdbuf();
    std::string out, error;
    if (!withColumnTables(text.str(), &out, &error)) {
      std::fprintf(stderr, "verdaxel-doc-tables: %s: %s\n", argv[i], error.c_str());
      return 1;
    }
    if (out == text.str()) continue;
    std::ofstream file(argv[i], std::ios::binary | std::ios::trunc);
    file << out;
    if (!file.flush()) {
      std::fprintf(stderr, "verdaxel-doc-tables: cannot write %s\n", argv[i]);
      return 1;
    }
  }
  return 0;
}
