// verdaxel-maze-table: the maze finder's errors over a table of generated lab
// scenes. Each condition runs over four frame sizes (360 x 288 to 1920 x 1080)
// and twelve angles (-89 to 90), the maze off centre, one frame with the
// animal on the maze; it prints the largest errors of the centre, R and the
// angle, the refusals and the scenes whose closed pair was wrong.
//   verdaxel-maze-table [-v | --all] [--median] [--scene N] [--condition C]
//                       [--lens K] [--keep DIR]
//     -v: one line per scene off target or refused
//     --all: one line per scene, on target or not (the rule that chose the
//       closed pair and both pairs' wall evidence in each)
//     --scene N: only scene N (from 1: conditions, then sizes, then angles,
//       in the order printed), its line printed whether on target or not
//     --keep DIR: write the picture each scene's search sees to DIR as
//       scene-N.pgm (the median background with --median) or scene-N.ppm
//     --condition C: only the scenes of condition C (from 1, in the order
//       printed)
//     --median: search what the scorer's median background gives instead of
//       one frame: the median of the frames it samples over the scene's
//       length, then the median of their warmth, then the last of them in
//       colour (findMazeInMedian)
//     --lens K: every picture searched bent as a lens bends it, barrel-like
//       for K > 0: the point at distance d from the picture's centre (in
//       half-diagonals) shows what lies at d (1 + K d^2); the centre's
//       truth is bent alike, R's not (-0.5 <= K <= 0.5)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "analysis/maze_detect.h"
#include "analysis/scene_model.h"
#include "tools/lab_conditions.h"
#include "tools/lab_scene.h"

namespace {

// Writes a picture of channels (1: gray, 3: RGB) bytes per pixel to
// dir/scene-n.pgm (.ppm).
void keepPicture(const char* dir, int n, const std::vector<uint8_t>& pixels, int width,
                 int height, int channels) {
  const std::string path = std::string(dir) + "/scene-" + std::to_string(n) +
                           (channels == 1 ? ".pgm" : ".ppm");
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) {
    std::fprintf(stderr, "verdaxel-maze-table: cannot write %s\n", path.c_str());
    return;
  }
  std::fprintf(f, "P%d\n%d %d\n255\n", channels == 1 ? 5 : 6, width, height);
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  if (std::fclose(f) != 0 || !written)
    std::fprintf(stderr, "verdaxel-maze-table: writing %s failed\n", path.c_str());
}

}  // namespace

int main(int argc, char** argv) {
  bool verbose = false, median = false, all = false;
  int only = 0, onlyCondition = 0;
  double lens = 0;
  const char* keep = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--all") == 0) {
      verbose = all = true;
    } else if (std::strcmp(argv[i], "--median") == 0) {
      median = true;
    } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc &&
               (only = std::atoi(argv[i + 1])) > 0) {
      verbose = true;
      ++i;
    } else if (std::strcmp(argv[i], "--condition") == 0 && i + 1 < argc &&
               (onlyCondition = std::atoi(argv[i + 1])) > 0) {
      ++i;
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (std::strcmp(argv[i], "--lens") == 0 && i + 1 < argc) {
      char* end = nullptr;
      lens = std::strtod(argv[++i], &end);
      if (end == argv[i] || *end != '\0' || !(std::abs(lens) <= 0.5)) {
        std::fprintf(stderr, "verdaxel-maze-table: --lens takes a number from -0.5 to 0.5\n");
        return 2;
      }
    } else {
      std::fprintf(stderr,
                   "usage: verdaxel-maze-table [-v | --all] [--median] [--scene N] "
                   "[--condition C] [--lens K] [--keep DIR]\n");
      return 2;
    }
  }
  std::printf("%-24s %6s %8s %8s %8s %10s %8s %11s\n", "condition", "scenes", "max|dx|", "max|dy|",
              "max|dR|", "max|dangle|", "refused", "wrong pair");
  int n = 0;
  double seconds = 0;
  int searched = 0;
  int conditionNumber = 0;
  for (const LabCondition& condition : kLabConditions) {
    ++conditionNumber;
    double dxMax = 0, dyMax = 0, drMax = 0, daMax = 0;
    int total = 0, refused = 0, wrongPair = 0;
    for (const LabSize& z : kLabSizes) {
      for (const double angle : kLabAngles) {
        ++n;
        if ((only > 0 && n != only) || (onlyCondition > 0 && conditionNumber != onlyCondition))
          continue;
        LabScene s = tableLabScene(n, z, angle);
        condition.apply(s);
        const LabScenePainter painter(s);
        std::vector<uint8_t> rgb(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 3);
        std::vector<uint8_t> background, warmthMedian;
        if (median) {
          FrameSamples samples(s.width, s.height, kMedianFrames);
          FrameSamples warmth(s.width, s.height, kMedianFrames, SampleLevels::kWarmth);
          for (const double t : sampleTimes(0, s.seconds, kMedianFrames)) {
            painter.paintFrame(static_cast<int>(t * s.fps), rgb.data(), 3 * s.width);
            samples.add(rgb.data());
            warmth.add(rgb.data());
          }
          background.resize(static_cast<size_t>(samples.pixels()));
          samples.median(background.data());
          warmthMedian.resize(background.size());
          warmth.median(warmthMedian.data());
        } else {
          painter.paintFrame(25, rgb.data(), 3 * s.width);
        }
        double trueX = s.centerX, trueY = s.centerY;
        if (lens != 0) {
          bendLikeALens(rgb, s.width, s.height, 3, lens);
          if (median) {
            bendLikeALens(background, s.width, s.height, 1, lens);
            bendLikeALens(warmthMedian, s.width, s.height, 1, lens);
          }
          bentPoint(trueX, trueY, s.width, s.height, lens);
        }
        if (keep != nullptr) keepPicture(keep, n, median ? background : rgb, s.width, s.height,
                                         median ? 1 : 3);
        const auto start = std::chrono::steady_clock::now();
        const MazeFit fit =
            median ? findMazeInMedian(background.data(), warmthMedian.data(), rgb.data(), s.width,
                                      s.height)
                   : findMaze(rgb.data(), s.width, s.height);
        seconds += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++searched;
        const LabTruth& truth = painter.truth();
        ++total;
        if (!fit.found) {
          ++refused;
          if (verbose)
            std::printf("  %s %dx%d %g deg: refused: %s\n", condition.name, z.width, z.height,
                        angle, fit.reason.c_str());
          continue;
        }
        double da = std::remainder(fit.angle - truth.angle, 180.0);
        const bool wrong = std::abs(da) > 45;
        if (wrong) {
          ++wrongPair;
          da = std::remainder(fit.angle - truth.angle, 90.0);
        }
        const double dx = fit.x0 - trueX, dy = fit.y0 - trueY, dr = fit.r - truth.r;
        if (verbose && (only > 0 || all || std::abs(dx) > 2 || std::abs(dy) > 2 ||
                        std::abs(dr) > 2 || std::abs(da) > 1 || wrong))
          std::printf("  %s %dx%d %g deg: dx %.2f dy %.2f dR %.2f dangle %.2f, %s (walls %.2f / %.2f)%s\n",
                      condition.name, z.width, z.height, angle, dx, dy, dr, da,
                      fit.closedRule.c_str(), fit.wallEvidence[0], fit.wallEvidence[1],
                      wrong ? ", wrong pair" : "");
        dxMax = std::max(dxMax, std::abs(dx));
        dyMax = std::max(dyMax, std::abs(dy));
        drMax = std::max(drMax, std::abs(dr));
        daMax = std::max(daMax, std::abs(da));
      }
    }
    if (total == 0) continue;  // not the scene asked for
    std::printf("%-24s %6d %8.2f %8.2f %8.2f %10.2f %8d %11d\n", condition.name, total, dxMax,
                dyMax, drMax, daMax, refused, wrongPair);
  }
  std::printf("mean search time %.0f ms\n", 1000 * seconds / std::max(1, searched));
  return 0;
}
