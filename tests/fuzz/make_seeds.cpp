// Writes the seed corpora of the picture and frame targets into DIR/maze and
// DIR/frames: synthetic maze pictures and short sequences of an animal
// walking the maze, in each target's input form (fuzz_maze.cpp,
// fuzz_frames.cpp), so that fuzzing starts from inputs that reach every
// stage rather than from noise the first stages refuse.
//
//   verdaxel_make_fuzz_seeds DIR

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis/scene_model.h"
#include "tools/lab_scene.h"
#include "tools/maze_scene.h"

namespace {

bool writeFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  out.close();
  if (!out) std::fprintf(stderr, "verdaxel_make_fuzz_seeds: cannot write %s\n", path.c_str());
  return static_cast<bool>(out);
}

// A maze target input: size, form, then the picture (1 or 3 bytes a pixel).
std::vector<uint8_t> mazeInput(int width, int height, uint8_t form,
                               const std::vector<uint8_t>& picture) {
  std::vector<uint8_t> input = {static_cast<uint8_t>(width & 255), static_cast<uint8_t>(width >> 8),
                                static_cast<uint8_t>(height & 255),
                                static_cast<uint8_t>(height >> 8), form};
  input.insert(input.end(), picture.begin(), picture.end());
  return input;
}

std::vector<uint8_t> grayOf(const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> gray(rgb.size() / 3);
  grayLevels(rgb.data(), static_cast<int64_t>(gray.size()), gray.data());
  return gray;
}

// A frames target input: the header (fuzz_frames.cpp), then the frames.
std::vector<uint8_t> framesInput(int width, int height, int frames, uint8_t flags, int x0, int y0,
                                 int r, int threshold, const std::vector<uint8_t>& rgb) {
  std::vector<uint8_t> input = {static_cast<uint8_t>(width - 1),
                                static_cast<uint8_t>(height - 1),
                                static_cast<uint8_t>(frames - 1),
                                flags,
                                static_cast<uint8_t>(threshold),
                                60,  // ratio threshold
                                4,   // pixel count threshold, eighths
                                static_cast<uint8_t>(x0),
                                static_cast<uint8_t>(y0),
                                static_cast<uint8_t>(r),
                                0,  // angle
                                0,  // skew
                                0,  // arm length
                                0,
                                0,
                                8,   // exclude box
                                0};  // median reach
  input.insert(input.end(), rgb.begin(), rgb.end());
  return input;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: verdaxel_make_fuzz_seeds DIR\n");
    return 2;
  }
  const std::filesystem::path dir = argv[1];
  const std::filesystem::path maze = dir / "maze";
  const std::filesystem::path frames = dir / "frames";
  std::error_code ec;
  std::filesystem::create_directories(maze, ec);
  std::filesystem::create_directories(frames, ec);
  if (ec) {
    std::fprintf(stderr, "verdaxel_make_fuzz_seeds: cannot make %s: %s\n", dir.c_str(),
                 ec.message().c_str());
    return 1;
  }
  bool ok = true;

  // Lab-like mazes, straight and turned, in each of the finder's forms, at
  // the maze target's largest picture (4096 pixels).
  const int w = 64, h = 64;
  for (const uint32_t seed : {1u, 2u, 3u}) {
    const double angle = seed == 1 ? 0 : 20.0 * seed;
    LabScene scene = placedLabScene(seed, w, h, angle, 32, 32, 4, 27);
    scene.darkAnimal = seed != 2;
    if (!labSceneProblem(scene).empty()) {
      std::fprintf(stderr, "verdaxel_make_fuzz_seeds: %s\n", labSceneProblem(scene).c_str());
      return 1;
    }
    const LabScenePainter painter(scene);
    std::vector<uint8_t> rgb(size_t{3} * w * h);
    painter.paintEmpty(rgb.data(), 3 * w);
    const std::string name = "lab-" + std::to_string(seed);
    ok &= writeFile(maze / (name + "-colour"), mazeInput(w, h, 0, rgb));
    ok &= writeFile(maze / (name + "-gray"), mazeInput(w, h, 1, grayOf(rgb)));
    ok &= writeFile(maze / (name + "-median"), mazeInput(w, h, 2 | 4 | 8 | 16, grayOf(rgb)));

    // Five frames a second apart: the frames target's 10 a second.
    const int fw = w, fh = h;
    std::vector<uint8_t> sequence;
    std::vector<uint8_t> frame(size_t{3} * fw * fh);
    for (int f = 0; f < 5; ++f) {
      painter.paintFrame(f * scene.fps, frame.data(), 3 * fw);
      sequence.insert(sequence.end(), frame.begin(), frame.end());
    }
    const uint8_t flags = static_cast<uint8_t>((seed == 1 ? 1 | 2 : 0) | 16 | 32 | 128);
    ok &= writeFile(frames / name, framesInput(fw, fh, 5, flags, 32, 32, 4, 30, sequence));
  }

  // The simple scene: a bright animal walking from arm to arm over eight frames.
  MazeScene scene;
  scene.width = 48;
  scene.height = 36;
  scene.centerX = 24;
  scene.centerY = 18;
  scene.halfWidth = 4;
  scene.animalLength = 4;
  scene.animalWidth = 2;
  scene.timeStamp = false;
  std::vector<uint8_t> sequence;
  std::vector<uint8_t> frame(size_t{3} * scene.width * scene.height);
  const double places[8][2] = {{24, 18}, {24, 6},  {24, 18}, {40, 18},
                               {24, 18}, {24, 30}, {10, 18}, {4, 18}};
  for (const auto& place : places) {
    paintMaze(scene, frame.data(), 3 * scene.width);
    AnimalPlace at;
    at.visible = true;
    at.x = place[0];
    at.y = place[1];
    paintAnimal(scene, at, frame.data(), 3 * scene.width);
    sequence.insert(sequence.end(), frame.begin(), frame.end());
  }
  ok &= writeFile(frames / "walk", framesInput(48, 36, 8, 0, 24, 18, 4, 50, sequence));
  ok &= writeFile(frames / "walk-measured", framesInput(48, 36, 8, 8 | 64, 24, 18, 4, 0, sequence));
  std::vector<uint8_t> empty(frame.size());
  paintMaze(scene, empty.data(), 3 * scene.width);
  ok &= writeFile(maze / "simple-colour", mazeInput(48, 36, 0, empty));
  ok &= writeFile(maze / "simple-gray", mazeInput(48, 36, 1, grayOf(empty)));
  return ok ? 0 : 1;
}
