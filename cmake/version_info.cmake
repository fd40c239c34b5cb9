# Writes OUTPUT, the source of versionNumber() and versionCommit(), whenever
# its text changes: VERSION, and the commit of the git checkout at SOURCE_DIR
# when it is one ("-modified" after it when tracked files differ from it).
# Run at every build (cmake -P), so that a new commit needs no new configure.
set(commit "")
if(GIT AND EXISTS "${SOURCE_DIR}/.git")
  execute_process(
    COMMAND "${GIT}" -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}" rev-parse --short=12 HEAD
    OUTPUT_VARIABLE commit OUTPUT_STRIP_TRAILING_WHITESPACE ERROR_QUIET RESULT_VARIABLE failed)
  if(failed)
    set(commit "")
  else()
    execute_process(
      COMMAND "${GIT}" -c "safe.directory=${SOURCE_DIR}" -C "${SOURCE_DIR}" status --porcelain --untracked-files=no
      OUTPUT_VARIABLE changes ERROR_QUIET)
    if(changes)
      string(APPEND commit "-modified")
    endif()
  endif()
endif()

set(text "// Written at every build by cmake/version_info.cmake.
#include \"cli/version.h\"

const char* versionNumber() { return \"${VERSION}\"; }
const char* versionCommit() { return \"${commit}\"; }
")
if(EXISTS "${OUTPUT}")
  file(READ "${OUTPUT}" old)
endif()
if(NOT old STREQUAL text)
  file(WRITE "${OUTPUT}" "${text}")
endif()
