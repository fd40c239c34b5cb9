// Writes a mixed batch for the batch report's tests and pictures:
//   verdaxel-make-report-batch FOLDER
// into FOLDER: short lab sessions in two groups (control, treated) and one
// without a group, a session whose maze is given by hand, a video of a room
// without a maze (refused), a text file named as a video (not scored), and
// settings.csv naming them all with their group and the given maze. Every
// value is fixed, so every build writes the same files.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/number_text.h"
#include "tools/fixture_video.h"
#include "tools/lab_scene.h"

namespace {

struct Session {
  const char* name;
  const char* group;
  uint32_t seed;
  double angle;
  ArmMaterial material;
  bool darkAnimal;
  double exposureSwing;
  bool mazeGiven;  // the settings give the maze's true values
};

const Session kSessions[] = {
    {"control-1.mp4", "control", 3, 0, ArmMaterial::kWood, true, 0, false},
    {"control-2.mp4", "control", 4, 12, ArmMaterial::kWood, true, 0, false},
    {"control-3.mp4", "control", 5, -20, ArmMaterial::kAcrylic, false, 0, false},
    {"treated-1.mp4", "treated", 6, 30, ArmMaterial::kWood, true, 0, false},
    {"treated-2.mp4", "treated", 7, 0, ArmMaterial::kWood, true, 0.4, false},
    {"treated-3.mp4", "treated", 8, 8, ArmMaterial::kWood, true, 0, true},
    {"pilot.mp4", "", 9, -8, ArmMaterial::kWood, true, 0, false},
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verdaxel-make-report-batch FOLDER\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  std::string settings = "file,group,x0,y0,r,angle\n";
  std::string error;
  for (const Session& s : kSessions) {
    LabScene scene;
    scene.seed = s.seed;
    scene.width = 480;
    scene.height = 360;
    scene.centerX = 240;
    scene.centerY = 180;
    scene.armHalfWidth = 21;
    scene.armLength = 150;
    scene.wallHeight = 45;
    scene.angle = s.angle;
    scene.material = s.material;
    scene.darkAnimal = s.darkAnimal;
    scene.exposureSwing = s.exposureSwing;
    scene.seconds = 12;
    scene.fps = 10;
    LabTruth truth;
    if (!writeLabScene((dir / s.name).string(), scene, &truth, &error)) {
      std::fprintf(stderr, "verdaxel-make-report-batch: %s: %s\n", s.name, error.c_str());
      return 1;
    }
    settings += std::string(s.name) + "," + s.group;
    if (s.mazeGiven) {
      settings += "," + generalText(truth.x0) + "," + generalText(truth.y0) + "," +
                  generalText(truth.r) + "," + generalText(truth.angle) + "\n";
    } else {
      settings += ",,,,\n";
    }
  }
  // A room without a maze: an even floor with a slow gradient.
  FixtureVideoSpec room;
  room.frameCount = 60;
  room.fpsNum = 10;
  const bool written = writeFixtureVideo(
      (dir / "empty-room.avi").string(), room,
      [&](int frame, uint8_t* rgb, int stride) {
        for (int y = 0; y < room.height; ++y) {
          for (int x = 0; x < room.width; ++x) {
            const uint8_t level = static_cast<uint8_t>(90 + (x + frame) % 40);
            uint8_t* p = rgb + static_cast<size_t>(y) * static_cast<size_t>(stride) + 3 * x;
            p[0] = p[1] = p[2] = level;
          }
        }
      },
      &error);
  if (!written) {
    std::fprintf(stderr, "verdaxel-make-report-batch: empty-room.avi: %s\n", error.c_str());
    return 1;
  }
  settings += "empty-room.avi,control,,,,\n";
  std::ofstream(dir / "notes.avi") << "lab notes, not a video\n";
  settings += "notes.avi,treated,,,,\n";
  std::ofstream out(dir / "settings.csv");
  out << settings;
  out.close();
  if (!out) {
    std::fprintf(stderr, "verdaxel-make-report-batch: cannot write %s\n",
                 (dir / "settings.csv").c_str());
    return 1;
  }
  return 0;
}
