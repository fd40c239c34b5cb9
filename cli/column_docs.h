#pragma once
// The README's tables of the summary's and the bins' columns, made from the
// columns' own tables: each stands between a line "<!-- NAME columns -->"
// and a line "<!-- end of NAME columns -->".
#include <string>

// text with each table put in anew. False, with *error set, when text
// lacks the lines around a table.
bool withColumnTables(const std::string& text, std::string* out, std::string* error);
