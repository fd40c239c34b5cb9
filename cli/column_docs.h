#pragma once
// The documentation's tables made from the program's own: the summary's
// and the bins' columns, the batch report's flags, verdaxel-score's options
// (its --help), its exit statuses and the outcome column's words. Each stands between a line
// "<!-- NAME -->" and a line "<!-- end of NAME -->", NAME being one of
// docTableNames().
#include <string>
#include <vector>

std::vector<std::string> docTableNames();

// text with each table it holds put in anew. False, with *error set, when
// text holds none, or a table's first line without its last.
bool withColumnTables(const std::string& text, std::string* out, std::string* error);
