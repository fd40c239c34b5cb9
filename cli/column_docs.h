#pragma once
// The README's tables of the summary's and the bins' columns and of the
// batch report's flags, made from their own tables: each stands between a
// line "<!-- NAME -->" and a line "<!-- end of NAME -->", NAME being
// "summary columns", "bins columns" or "report flags".
#include <string>

// text with each table put in anew. False, with *error set, when text
// lacks the lines around a table.
bool withColumnTables(const std::string& text, std::string* out, std::string* error);
