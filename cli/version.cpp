#include "cli/version.h"

std::string versionText() {
  const std::string commit = versionCommit();
  if (commit.empty()) return versionNumber();
  return std::string(versionNumber()) + " (commit " + commit + ")";
}
