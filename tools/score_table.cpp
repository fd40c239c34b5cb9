// verdaxel-score-table: the scorer over a batch of generated lab videos, each
// scored end to end and held against the path its animal walked. One scene
// per condition and frame size (verdaxel-maze-table's conditions and sizes,
// one of its angles each), written with a lab camera's loss; per scene it
// prints the run's status, the maze found against the one drawn, both entry
// counts scored and true, and the share of steps whose region is the body
// centre's; then how many scenes scored both entry counts exactly.
//   verdaxel-score-table [--seconds S] [--crf Q] [--gray] [--mixed N] [--keep DIR]
//                        [--rest SHARE] [--scene N] [-v] [-- SCORER OPTIONS]
//     --seconds S  length of each video (default 30)
//     --crf Q      the H.264 encoder's CRF (default: the lab camera's, 26)
//     --gray       a monochrome camera: gray levels only
//     --mixed N    N scenes instead, each mixing the conditions at random (from
//                  its number): frame size, the maze's size, place and angle,
//                  material, walls, shadows, light, exposure, camera, animal,
//                  clutter, codec; each line says what its scene mixed
//     --keep DIR   write the videos into DIR (an existing folder) and keep
//                  them; without it they go to a temporary folder, removed
//     --rest SHARE every animal rests once, deep in a closed arm, for this
//                  share of the video (LabScene::restShare)
//     --scene N    only the table's scene N (from 1, in the order printed)
//     -v           the animal measured per scene too, and the floor's and the
//                  animal's gray levels where it starts
//     after --: verdaxel-score's options to score with (default --auto)
// The truth's entries are labEntries'.
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "analysis/number_text.h"
#include "analysis/regions.h"
#include "cli/options.h"
#include "cli/score_video.h"
#include "tools/lab_conditions.h"
#include "tools/lab_scene.h"

namespace {

struct Scene {
  int number;  // in the table, from 1
  std::string condition;
  LabScene scene;
};

// Scene n of a mixed table: every condition drawn at random from n, in the
// ranges real lab videos show; condition names what was drawn.
LabScene mixedLabScene(int n, std::string* condition) {
  std::mt19937 engine(static_cast<uint32_t>(n) * 2654435761u + 12345u);
  auto uniform = [&engine](double lo, double hi) {
    return std::uniform_real_distribution<double>(lo, hi)(engine);
  };
  auto chance = [&uniform](double p) { return uniform(0, 1) < p; };
  struct Size {
    int width, height;
  };
  static const Size kSizes[] = {{320, 240}, {360, 288}, {640, 480}, {720, 576},
                                {1280, 720}, {1920, 1080}};
  const Size size = kSizes[static_cast<size_t>(uniform(0, 6)) % 6];
  const double shorter = std::min(size.width, size.height);
  // Arms from a mouse maze's (15 half-widths long) to a rat maze's (8); now
  // and then a camera so close that the arms' ends leave the picture.
  const double length = shorter * (chance(0.15) ? uniform(0.5, 0.6) : uniform(0.36, 0.47));
  const double r = length / uniform(8, 15);
  const double angle = chance(0.3) ? 0 : chance(0.1) ? 45 : uniform(-89.9, 90);
  LabScene s = placedLabScene(static_cast<uint32_t>(n), size.width, size.height, angle,
                              size.width / 2.0 + uniform(-0.05, 0.05) * size.width,
                              size.height / 2.0 + uniform(-0.05, 0.05) * size.height, r, length);
  std::string what = "R " + fixedText(r, 1) + " L " + fixedText(length, 0);
  const double material = uniform(0, 1);
  s.material = material < 0.35  ? ArmMaterial::kWood
               : material < 0.65 ? ArmMaterial::kAcrylic
                                 : ArmMaterial::kPainted;
  what += material < 0.35 ? " wood" : material < 0.65 ? " acrylic" : " painted";
  if (chance(0.15)) {
    s.wallHeight = 0;
    what += " no-walls";
  } else {
    s.wallHeight = length * uniform(0.2, 0.4);
    if (chance(0.25)) {
      s.wallShadow = uniform(0.2, 0.6);
      what += " shadows";
    }
  }
  s.darkAnimal = chance(0.7);
  what += s.darkAnimal ? " dark-animal" : " light-animal";
  if (chance(0.35)) {
    s.light = uniform(0.3, 0.6);
    s.noise = uniform(3, 6);
    what += " dim";
  } else {
    s.noise = uniform(2, 4);
  }
  if (chance(0.3)) {
    s.warm = true;
    what += " warm";
  }
  s.unevenLight = uniform(0.1, 0.5);
  if (chance(0.35)) {
    s.gray = true;
    what += " gray";
  }
  if (chance(0.25)) {
    s.exposureSwing = uniform(0.05, 0.2);
    what += " exposure";
  }
  s.clutter = chance(0.7);
  s.platform = chance(0.6);
  if (!s.clutter) what += " no-clutter";
  if (!s.platform) what += " no-platform";
  if (chance(0.4)) {
    s.cameraX = s.centerX + uniform(-0.3, 0.3) * length;
    s.cameraY = s.centerY + uniform(-0.3, 0.3) * length;
    what += " camera-off";
  }
  if (chance(0.25)) {
    s.codec = FixtureCodec::kMpeg4Avi;
    what += " mpeg4";
  }
  const int rates[] = {15, 25, 30};
  s.fps = rates[static_cast<size_t>(uniform(0, 3)) % 3];
  *condition = what;
  return s;
}

struct Line {
  bool walls = false;
  bool exact = false;
  bool standsOut = false;  // the animal's body differs from the floor by kStandsOut levels
  std::string text;
};

// Gray levels by which the animal's body must differ from the floor about
// it to count as visible: a black mouse on a black floor is not, to any
// camera that sees what the eye sees.
constexpr int kStandsOut = 30;

// The gray levels of the empty floor and of the animal's body where the
// animal starts (the maze's centre), as painted in the first frame, each
// the mean of 5 x 5 pixels.
struct Levels {
  int floor = 0;
  int animal = 0;
};
Levels floorAndAnimal(const LabScene& scene) {
  const LabScenePainter painter(scene);
  std::vector<uint8_t> empty(static_cast<size_t>(scene.width) * scene.height * 3);
  std::vector<uint8_t> first(empty.size());
  painter.paintEmpty(empty.data(), 3 * scene.width);
  painter.paintFrame(0, first.data(), 3 * scene.width);
  const LabStep& start = painter.truth().steps.front();
  auto mean = [&](const std::vector<uint8_t>& rgb) {
    int sum = 0, n = 0;
    for (int dy = -2; dy <= 2; ++dy)
      for (int dx = -2; dx <= 2; ++dx) {
        const int x = std::clamp(static_cast<int>(start.x) + dx, 0, scene.width - 1);
        const int y = std::clamp(static_cast<int>(start.y) + dy, 0, scene.height - 1);
        const uint8_t* p = rgb.data() + (static_cast<size_t>(y) * scene.width + x) * 3;
        sum += (p[0] + p[1] + p[2]) / 3;
        ++n;
      }
    return sum / n;
  };
  return {mean(empty), mean(first)};
}

std::string levelsText(const Levels& levels) {
  return "floor gray " + std::to_string(levels.floor) + ", animal gray " +
         std::to_string(levels.animal);
}

// What the run mended of a resting animal, when anything.
std::string restText(const VideoResult& r) {
  return r.restMended > 0 ? "; rest mended " + std::to_string(r.restMended) + " px" : "";
}

Line scoreScene(const Scene& sc, const std::string& path, const ScoreOptions& scoring,
                bool verbose) {
  Line line;
  line.walls = sc.scene.wallHeight > 0;
  const Levels levels = floorAndAnimal(sc.scene);
  line.standsOut = std::abs(levels.floor - levels.animal) >= kStandsOut;
  char head[256];
  std::snprintf(head, sizeof head, "%-24s %4dx%-4d %4.0f deg: ", sc.condition.c_str(),
                sc.scene.width, sc.scene.height, sc.scene.angle);
  line.text = head;
  LabTruth truth;
  std::string error;
  if (!writeLabScene(path, sc.scene, &truth, &error)) {
    line.text += "cannot write the video: " + error;
    return line;
  }
  ScoreOptions options = scoring;
  options.keepSteps = true;
  const VideoResult r = scoreVideo(path, options);
  const LabEntries want = labEntries(truth);
  if (!r.ok()) {
    line.text +=
        r.status() + " (true entries " + wholeText(want.closed) + "/" + wholeText(want.open) + ")";
    if (verbose) {
      line.text += "\n    " + levelsText(levels);
      line.text += restText(r);
    }
    return line;
  }
  const AnalysisSettings& found = r.scoredWith.settings;
  double da = std::remainder(found.angle - truth.angle, 180.0);
  const bool wrongPair = std::abs(da) > 45;
  if (wrongPair) da = std::remainder(found.angle - truth.angle, 90.0);
  // A maze turned by about 90 degrees may be found at -90 instead: the same
  // regions with the upper and lower arm named the other way round, and the
  // right and left.
  const bool turnedRound =
      !wrongPair && std::abs(std::remainder(found.angle - truth.angle, 360.0)) > 90;
  auto named = [&](int region) {
    if (!turnedRound || region == REGION_CENTER) return region;
    return (region + 2) % 4;
  };
  int right = 0, counted = 0;
  const size_t steps = std::min(r.steps.size(), truth.steps.size());
  for (size_t k = 0; k < steps; ++k) {
    if (truth.steps[k].region < 0 || !r.steps[k].analysed) continue;
    ++counted;
    right += named(r.steps[k].region) == truth.steps[k].region ? 1 : 0;
  }
  line.exact = r.scores.closedEntries == want.closed && r.scores.openEntries == want.open;
  line.text += "entries " + wholeText(r.scores.closedEntries) + "/" +
               wholeText(r.scores.openEntries) + " for " + wholeText(want.closed) + "/" +
               wholeText(want.open) + (line.exact ? "" : " (wrong)") + ", " +
               fixedText(counted > 0 ? 100.0 * right / counted : 0.0, 1) + "% of steps, maze dx " +
               fixedText(found.boundaryX0 - truth.x0, 1) + " dy " +
               fixedText(found.boundaryY0 - truth.y0, 1) + " dR " +
               fixedText(found.boundaryR - truth.r, 1) + " dangle " + fixedText(da, 1) +
               (wrongPair ? ", wrong pair" : "") + " (" + pairRuleName(r.maze.closedBy) + ")";
  if (r.status() != "ok") line.text += "; " + r.status();
  if (verbose) {
    line.text += std::string("\n    animal ") + (r.animal.dark ? "dark" : "light") +
                 ", pixel threshold " + wholeText(r.animal.pixelThreshold) + ", count threshold " +
                 wholeText(r.animal.pixelCountThreshold) + ", " + wholeText(r.animal.animalPixels) +
                 " pixels (true " + fixedText(truth.animalArea, 0) + "), placed " +
                 wholeText(r.placedSteps) + " of " + wholeText(r.analysedSteps) + " steps, " +
                 wholeText(r.armLeaps) + " leaps in " + wholeText(r.regionChanges) + " changes";
    line.text += "; " + levelsText(levels);
    line.text += restText(r);
  }
  return line;
}

[[noreturn]] void usage() {
  std::fprintf(stderr,
               "usage: verdaxel-score-table [--seconds S] [--crf Q] [--gray] [--mixed N] "
               "[--keep DIR] [--rest SHARE] [--scene N] [-v] [-- SCORER OPTIONS]\n");
  std::exit(2);
}

}  // namespace

int main(int argc, char** argv) {
  double seconds = 30, rest = 0;
  int crf = 0;
  int only = 0, mixed = 0;
  bool gray = false, verbose = false;
  std::string keep;
  std::vector<const char*> scorerArgs = {"verdaxel-score"};
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--") {
      scorerArgs.insert(scorerArgs.end(), argv + i + 1, argv + argc);
      break;
    } else if (arg == "--seconds" && i + 1 < argc) {
      seconds = std::atof(argv[++i]);
      if (!(seconds >= 1 && seconds <= 600)) usage();
    } else if (arg == "--crf" && i + 1 < argc) {
      crf = std::atoi(argv[++i]);
      if (crf < 1 || crf > 51) usage();
    } else if (arg == "--gray") {
      gray = true;
    } else if (arg == "--mixed" && i + 1 < argc) {
      mixed = std::atoi(argv[++i]);
      if (mixed < 1) usage();
    } else if (arg == "--keep" && i + 1 < argc) {
      keep = argv[++i];
    } else if (arg == "--rest" && i + 1 < argc) {
      rest = std::atof(argv[++i]);
      if (!(rest >= 0 && rest <= kMostRestShare)) usage();
    } else if (arg == "--scene" && i + 1 < argc) {
      only = std::atoi(argv[++i]);
      if (only < 1) usage();
    } else if (arg == "-v") {
      verbose = true;
    } else {
      usage();
    }
  }
  if (scorerArgs.size() == 1) scorerArgs.push_back("--auto");
  scorerArgs.push_back("scene.mp4");  // the options are checked with a video named
  Options scorer;
  const ParseResult parsed =
      parseOptions(static_cast<int>(scorerArgs.size()), scorerArgs.data(), &scorer);
  if (parsed.outcome != ParseOutcome::kRun) {
    std::fprintf(stderr, "verdaxel-score-table: %s\n", parsed.message.c_str());
    return 2;
  }
  namespace fs = std::filesystem;
  std::string folder = keep;
  if (folder.empty()) {
    std::string pattern = (fs::temp_directory_path() / "verdaxel-score-table.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
      std::perror("verdaxel-score-table: cannot make a temporary folder");
      return 1;
    }
    folder = pattern;
  }

  std::vector<Scene> scenes;
  for (int m = 1; m <= mixed; ++m) {
    if (only != 0 && m != only) continue;
    Scene sc{m, "", {}};
    sc.scene = mixedLabScene(m, &sc.condition);
    sc.scene.seconds = seconds;
    sc.scene.quality = crf;
    sc.scene.gray = sc.scene.gray || gray;
    sc.scene.restShare = rest;
    scenes.push_back(sc);
  }
  int n = 0;
  for (const LabCondition& condition : kLabConditions) {
    if (mixed > 0) break;
    for (const LabSize& size : kLabSizes) {
      ++n;
      if (only != 0 && n != only) continue;
      const double angle = kLabAngles[(n * 5) % std::size(kLabAngles)];
      Scene sc{n, condition.name, tableLabScene(n, size, angle)};
      condition.apply(sc.scene);
      sc.scene.seconds = seconds;
      sc.scene.quality = crf;
      sc.scene.gray = gray;
      sc.scene.restShare = rest;
      scenes.push_back(sc);
    }
  }

  std::vector<Line> lines(scenes.size());
  std::atomic<size_t> next{0};
  std::mutex printing;
  auto work = [&] {
    for (size_t i = next++; i < scenes.size(); i = next++) {
      const std::string path = folder + "/scene-" + std::to_string(scenes[i].number) + ".mp4";
      lines[i] = scoreScene(scenes[i], path, scorer.scoring, verbose);
      if (keep.empty()) fs::remove(path);
      const std::lock_guard<std::mutex> lock(printing);
      std::fprintf(stderr, "scene %zu of %zu done\n", i + 1, scenes.size());
    }
  };
  std::vector<std::thread> workers;
  const unsigned threads = std::max(1u, std::thread::hardware_concurrency());
  for (unsigned t = 0; t < threads; ++t) workers.emplace_back(work);
  for (std::thread& t : workers) t.join();
  if (keep.empty()) fs::remove(folder);

  int exact = 0, walled = 0, walledExact = 0, visible = 0, visibleExact = 0;
  for (const Line& line : lines) {
    std::printf("%s\n", line.text.c_str());
    exact += line.exact ? 1 : 0;
    walled += line.walls ? 1 : 0;
    walledExact += line.walls && line.exact ? 1 : 0;
    visible += line.standsOut ? 1 : 0;
    visibleExact += line.standsOut && line.exact ? 1 : 0;
  }
  std::printf("both entry counts exact: %d of %zu scenes; %d of %d with walls; %d of %d whose "
              "animal stands out from the floor by %d levels or more\n",
              exact, lines.size(), walledExact, walled, visibleExact, visible, kStandsOut);
  return 0;
}
