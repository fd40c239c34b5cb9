#pragma once
// The version of the program that scored a video, for --version and the
// summaries: the project's version number and, when the program was built
// from a git checkout, its commit.
#include <string>

// The project's version number, as CMake's project() states it ("1.1.0").
const char* versionNumber();

// The checkout's commit, 12 hex digits, with "-modified" after them when the
// build had changes not committed; empty when not built from a checkout.
const char* versionCommit();

// "1.1.0 (commit 0123456789ab)", or "1.1.0" without a commit.
std::string versionText();
