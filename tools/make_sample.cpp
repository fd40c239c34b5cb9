// verdaxel-make-sample: writes the bundled sample session.
//
//   verdaxel-make-sample OUTPUT.mp4             a lab camera's view: a black mouse
//                                               on a wooden maze turned by 30
//                                               degrees, walls in perspective,
//                                               clutter, no empty-maze frame
//   verdaxel-make-sample --straight OUTPUT.avi  the straight synthetic maze at
//                                               the desktop program's default
//                                               boundary, with an empty-maze
//                                               lead-in (losslessly coded)
#include <cstdio>
#include <cstring>
#include <string>

#include "tools/lab_scene.h"
#include "tools/maze_scene.h"

namespace {

// The lab sample's scene: every value fixed, so every build writes the same
// pictures.
LabScene sampleScene() {
  LabScene scene;
  scene.seed = 11;
  scene.angle = 30;
  scene.centerX = 330;
  scene.centerY = 236;
  scene.darkAnimal = true;
  scene.seconds = 60;
  scene.fps = 15;
  scene.codec = FixtureCodec::kH264Mp4;
  return scene;
}

}  // namespace

int main(int argc, char** argv) {
  const bool straight = argc == 3 && std::strcmp(argv[1], "--straight") == 0;
  if (argc != 2 && !straight) {
    std::fprintf(stderr, "usage: verdaxel-make-sample [--straight] OUTPUT\n");
    return 2;
  }
  const char* output = argv[argc - 1];
  std::string error;
  bool written = false;
  if (straight) {
    written = writeSampleSession(output, FixtureCodec::kFfv1Avi, kSampleFramesPerSecond,
                                 kSampleSeconds, &error);
  } else {
    LabTruth truth;
    written = writeLabScene(output, sampleScene(), &truth, &error);
  }
  if (!written) {
    std::fprintf(stderr, "verdaxel-make-sample: cannot write %s: %s\n", output, error.c_str());
    return 1;
  }
  return 0;
}
