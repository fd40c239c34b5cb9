// Writes one short video of a turned maze whose geometry is known, and
// prints that geometry, for tests that mark the maze by eye:
//
//   verdaxel-make-maze-video OUT.avi
//
// prints "x0 y0 r angle arm_length" on one line. The animal walks from the
// centre into the upper arm and back, so that the median background shows
// the empty maze.
#include <cstdio>
#include <string>
#include <vector>

#include "tools/maze_scene.h"

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verdaxel-make-maze-video OUT.avi\n");
    return 2;
  }
  MazeScene scene;
  scene.width = 640;
  scene.height = 480;
  scene.centerX = 331;
  scene.centerY = 228;
  scene.halfWidth = 30;
  scene.angle = 17.5;
  scene.armLength = 190;
  scene.timeStamp = false;
  double ax = 0;
  double ay = 0;
  scenePoint(scene, 0, -120, &ax, &ay);
  const std::vector<PathPoint> path = {
      {0.0, true, double(scene.centerX), double(scene.centerY), true},
      {1.5, true, ax, ay, true},
      {3.0, true, double(scene.centerX), double(scene.centerY), false}};
  std::string error;
  if (!writeSceneVideo(argv[1], FixtureCodec::kFfv1Avi, scene, path, 10, 40, false, &error)) {
    std::fprintf(stderr, "verdaxel-make-maze-video: %s\n", error.c_str());
    return 1;
  }
  std::printf("%d %d %d %g %d\n", scene.centerX, scene.centerY, scene.halfWidth, scene.angle,
              scene.armLength);
  return 0;
}
