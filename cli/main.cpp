// verdaxel-score: scores plus-maze videos without a window.
#include <cstdio>

#include "cli/batch.h"
#include "cli/interruption.h"
#include "cli/options.h"
#include "cli/version.h"
#include "video/video_thread.h"

int main(int argc, char** argv) {
  Options options;
  const ParseResult parsed = parseOptions(argc, argv, &options);
  // Help and version print and end with kExitScored before the video thread is prepared.
  if (parsed.outcome == ParseOutcome::kHelp) {
    printUsage(stdout);
    return kExitScored;
  }
  if (parsed.outcome == ParseOutcome::kVersion) {
    std::printf("verdaxel-score %s\n", versionText().c_str());
    return kExitScored;
  }
  if (parsed.outcome == ParseOutcome::kError) {
    std::fprintf(stderr, "verdaxel-score: %s\n(verdaxel-score --help lists the options)\n",
                 parsed.message.c_str());
    return kExitUsage;
  }
  prepareVideoThread();
  int status = 0;
  {
    // Resumable only for a --csv naming a file, not "-" for standard output. The block makes the
    // Interruption's destructor restore the signal handling and join its watcher before
    // releaseVideoThread runs.
    Interruption interruption(!options.csvPath.empty() && options.csvPath != "-");
    status = runBatch(options, stdout, stderr, &interruption.stopSignal());
  }
  releaseVideoThread();
  return status;
}
