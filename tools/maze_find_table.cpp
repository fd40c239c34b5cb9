// verdaxel-maze-table: the maze finder over a table of generated lab scenes,
// or over real pictures with the maze measured by hand.
//
//   verdaxel-maze-table [-v | --all] [--median] [--scene N] [--condition C]
//                       [--lens K] [--keep DIR | --from DIR]
//   verdaxel-maze-table --real DIR [-v]
//   verdaxel-maze-table --tuning
//
// Generated scenes: each condition runs over four frame sizes (360 x 288 to
// 1920 x 1080) and twelve angles (-89 to 90), the maze off centre, one
// frame with the animal on the maze. Per condition it prints the scenes,
// the largest errors of the confident answers (centre, R, angle), how many
// it refused, and how many confident answers were off target: the centre or
// R more than 2 px off, the angle more than 1 degree, or the pair wrong.
//   -v: one line per scene refused or off target; --all: one per scene
//   --scene N: only scene N (from 1: conditions, then sizes, then angles)
//   --condition C: only the scenes of condition C (from 1)
//   --median: search what the scorer's median background gives instead of
//     one frame: the median of the frames it samples over the scene's
//     length, its warmth, and the last of them in colour
//   --lens K: every picture bent as a lens bends it, barrel-like for K > 0:
//     the point at distance d from the centre (in half-diagonals) shows what
//     lies at d (1 + K d^2); the centre's truth is bent alike, R's not
//   --keep DIR: also write what each scene's search sees to DIR (scene-N.pgm
//     and scene-N-warmth.pgm, the median's levels, and scene-N.ppm, the
//     frame), and --from DIR: search those instead of painting them again
//     (the truth is the scenes' own): a tuning tried in seconds
//
// --real DIR: every picture of DIR/truth.csv (the maze measured by hand),
// as its video DIR/NAME.mp4 through the scorer's own search, against the
// measurement's tolerance plus a quarter of R for the centre, a fifth of R
// for R and 1.5 degrees for the closed arms' angle, the pair right. A line
// per picture: found, refused (with the reason) or WRONG (a confident answer
// outside the tolerance). Exit status 1 when any is WRONG.
//
// --tuning: the finder's tuning record, a line per field with its value.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analysis/maze/find.h"
#include "analysis/maze/tuning.h"
#include "cli/score_video.h"
#include "tools/lab_conditions.h"
#include "tools/lab_median.h"
#include "tools/lab_scene.h"

namespace {

struct Picture {
  int width = 0, height = 0, channels = 0;
  std::vector<uint8_t> pixels;
};

bool writePicture(const std::string& path, const std::vector<uint8_t>& pixels, int width,
                  int height, int channels) {
  std::FILE* f = std::fopen(path.c_str(), "wb");
  if (f == nullptr) return false;
  std::fprintf(f, "P%d\n%d %d\n255\n", channels == 1 ? 5 : 6, width, height);
  const bool written = std::fwrite(pixels.data(), 1, pixels.size(), f) == pixels.size();
  return std::fclose(f) == 0 && written;
}

bool readPicture(const std::string& path, Picture* p) {
  std::ifstream in(path, std::ios::binary);
  std::string magic;
  int most = 0;
  if (!(in >> magic >> p->width >> p->height >> most) || (magic != "P5" && magic != "P6") ||
      most != 255 || p->width < 1 || p->height < 1 || p->width > 8192 || p->height > 8192)
    return false;
  in.get();
  p->channels = magic == "P6" ? 3 : 1;
  p->pixels.resize(static_cast<size_t>(p->width) * static_cast<size_t>(p->height) *
                   static_cast<size_t>(p->channels));
  return static_cast<bool>(in.read(reinterpret_cast<char*>(p->pixels.data()),
                                   static_cast<std::streamsize>(p->pixels.size())));
}

// The pictures one generated scene's search sees.
struct ScenePictures {
  std::vector<uint8_t> rgb, background, warmth;
};

void paintScene(const LabScenePainter& painter, const LabScene& s, bool median,
                ScenePictures* out) {
  if (!median) {
    out->rgb.assign(static_cast<size_t>(s.width) * static_cast<size_t>(s.height) * 3, 0);
    painter.paintFrame(25, out->rgb.data(), 3 * s.width);
    return;
  }
  LabMedian m = labMedian(s, painter);
  out->rgb = std::move(m.lastFrame);
  out->background = std::move(m.gray);
  out->warmth = std::move(m.warmth);
}

std::string scenePath(const char* dir, int n, const char* tail) {
  return std::string(dir) + "/scene-" + std::to_string(n) + tail;
}

// What the table checks of a scene's truth (the centre is the scene's own).
struct SceneTruth {
  double r = 0, angle = 0;
};

bool writeTruth(const char* dir, int n, const SceneTruth& t) {
  std::FILE* f = std::fopen(scenePath(dir, n, ".truth").c_str(), "w");
  if (f == nullptr) return false;
  std::fprintf(f, "%.17g %.17g\n", t.r, t.angle);
  return std::fclose(f) == 0;
}

bool readTruth(const char* dir, int n, SceneTruth* t) {
  std::ifstream in(scenePath(dir, n, ".truth"));
  return static_cast<bool>(in >> t->r >> t->angle);
}

bool readKept(const char* dir, int n, const LabScene& s, bool median, ScenePictures* out) {
  Picture frame, gray, warm;
  if (!readPicture(scenePath(dir, n, ".ppm"), &frame) || frame.width != s.width ||
      frame.height != s.height || frame.channels != 3)
    return false;
  out->rgb = std::move(frame.pixels);
  if (!median) return true;
  if (!readPicture(scenePath(dir, n, ".pgm"), &gray) ||
      !readPicture(scenePath(dir, n, "-warmth.pgm"), &warm) || gray.width != s.width ||
      warm.width != s.width || gray.height != s.height || warm.height != s.height)
    return false;
  out->background = std::move(gray.pixels);
  out->warmth = std::move(warm.pixels);
  return true;
}

int generatedTable(int argc, char** argv) {
  bool verbose = false, median = false, all = false;
  int only = 0, onlyCondition = 0;
  double lens = 0;
  const char* keep = nullptr;
  const char* from = nullptr;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "-v") == 0) {
      verbose = true;
    } else if (std::strcmp(argv[i], "--all") == 0) {
      verbose = all = true;
    } else if (std::strcmp(argv[i], "--median") == 0) {
      median = true;
    } else if (std::strcmp(argv[i], "--scene") == 0 && i + 1 < argc &&
               (only = std::atoi(argv[i + 1])) > 0) {
      verbose = all = true;
      ++i;
    } else if (std::strcmp(argv[i], "--condition") == 0 && i + 1 < argc &&
               (onlyCondition = std::atoi(argv[i + 1])) > 0) {
      ++i;
    } else if (std::strcmp(argv[i], "--keep") == 0 && i + 1 < argc) {
      keep = argv[++i];
    } else if (std::strcmp(argv[i], "--from") == 0 && i + 1 < argc) {
      from = argv[++i];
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
                   "[--condition C] [--lens K] [--keep DIR | --from DIR]\n"
                   "       verdaxel-maze-table --real DIR [-v]\n"
                   "       verdaxel-maze-table --tuning\n");
      return 2;
    }
  }
  std::printf("%-24s %6s %8s %8s %8s %10s %8s %11s\n", "condition", "scenes", "max|dx|", "max|dy|",
              "max|dR|", "max|dangle|", "refused", "off target");
  int n = 0, searched = 0, totalScenes = 0, totalRefused = 0, totalOff = 0;
  double seconds = 0, slowest = 0;
  int conditionNumber = 0;
  for (const LabCondition& condition : kLabConditions) {
    ++conditionNumber;
    double dxMax = 0, dyMax = 0, drMax = 0, daMax = 0;
    int total = 0, refused = 0, off = 0;
    for (const LabSize& z : kLabSizes) {
      for (const double angle : kLabAngles) {
        ++n;
        if ((only > 0 && n != only) || (onlyCondition > 0 && conditionNumber != onlyCondition))
          continue;
        LabScene s = tableLabScene(n, z, angle);
        condition.apply(s);
        ScenePictures pictures;
        SceneTruth truth;
        if (from != nullptr) {
          if (!readKept(from, n, s, median, &pictures) || !readTruth(from, n, &truth)) {
            std::fprintf(stderr, "verdaxel-maze-table: scene %d is not kept in %s\n", n, from);
            return 1;
          }
        } else {
          const LabScenePainter painter(s);
          paintScene(painter, s, median, &pictures);
          truth = {painter.truth().r, painter.truth().angle};
        }
        double trueX = s.centerX, trueY = s.centerY;
        if (lens != 0) {
          bendLikeALens(pictures.rgb, s.width, s.height, 3, lens);
          if (median) {
            bendLikeALens(pictures.background, s.width, s.height, 1, lens);
            bendLikeALens(pictures.warmth, s.width, s.height, 1, lens);
          }
          bentPoint(trueX, trueY, s.width, s.height, lens);
        }
        if (keep != nullptr) {
          bool kept = writePicture(scenePath(keep, n, ".ppm"), pictures.rgb, s.width, s.height, 3);
          if (median)
            kept = kept &&
                   writePicture(scenePath(keep, n, ".pgm"), pictures.background, s.width, s.height, 1) &&
                   writePicture(scenePath(keep, n, "-warmth.pgm"), pictures.warmth, s.width, s.height, 1);
          kept = kept && writeTruth(keep, n, truth);
          if (!kept) std::fprintf(stderr, "verdaxel-maze-table: cannot write scene %d to %s\n", n, keep);
        }
        const auto start = std::chrono::steady_clock::now();
        const MazeFit fit = median ? findMazeInMedian(pictures.background.data(),
                                                      pictures.warmth.data(), pictures.rgb.data(),
                                                      s.width, s.height)
                                   : findMaze(pictures.rgb.data(), s.width, s.height);
        const double took =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        seconds += took;
        slowest = std::max(slowest, took);
        ++searched;
        ++total;
        double da = std::remainder(fit.angle - truth.angle, 180.0);
        const bool wrongPair = std::abs(da) > 45;
        if (wrongPair) da = std::remainder(fit.angle - truth.angle, 90.0);
        const double dx = fit.x0 - trueX, dy = fit.y0 - trueY, dr = fit.r - truth.r;
        const bool offTarget = wrongPair || std::abs(dx) > 2 || std::abs(dy) > 2 ||
                               std::abs(dr) > 2 || std::abs(da) > 1;
        if (!fit.found) {
          ++refused;
          if (verbose)
            std::printf("  %d %s %dx%d %g deg: refused: %s\n", n, condition.name, z.width,
                        z.height, angle, fit.reason.c_str());
          continue;
        }
        off += offTarget;
        if (all || (verbose && offTarget))
          std::printf("  %d %s %dx%d %g deg: dx %.2f dy %.2f dR %.2f dangle %.2f%s, "
                      "confidence %.2f, closed by %s (%.2f), floor by %s, %s, %s\n",
                      n, condition.name, z.width, z.height, angle, dx, dy, dr, da,
                      wrongPair ? ", wrong pair" : "", fit.confidence,
                      pairRuleName(fit.closedBy), fit.evidence.bandRatio,
                      floorRuleName(fit.floorBy), choiceRuleName(fit.chosenBy),
                      planeName(fit.plane));
        dxMax = std::max(dxMax, std::abs(dx));
        dyMax = std::max(dyMax, std::abs(dy));
        drMax = std::max(drMax, std::abs(dr));
        daMax = std::max(daMax, std::abs(da));
      }
    }
    if (total == 0) continue;  // not the scene asked for
    totalScenes += total;
    totalRefused += refused;
    totalOff += off;
    std::printf("%-24s %6d %8.2f %8.2f %8.2f %10.2f %8d %11d\n", condition.name, total, dxMax,
                dyMax, drMax, daMax, refused, off);
  }
  std::printf("%d scenes: %d refused (%.1f%%), %d confident and off target\n", totalScenes,
              totalRefused, 100.0 * totalRefused / std::max(1, totalScenes), totalOff);
  std::printf("search time: mean %.0f ms, slowest %.0f ms\n", 1000 * seconds / std::max(1, searched),
              1000 * slowest);
  return 0;
}

// One row of a real pictures' truth.csv (its README names the columns).
struct RealTruth {
  std::string name;
  double x0 = 0, y0 = 0, r = 0, angle = 0, centreTol = 0, rTol = 0, angleTol = 0;
};

std::vector<std::string> csvCells(const std::string& line) {
  std::vector<std::string> cells(1);
  bool quoted = false;
  for (const char c : line) {
    if (c == '"') {
      quoted = !quoted;
    } else if (c == ',' && !quoted) {
      cells.emplace_back();
    } else {
      cells.back() += c;
    }
  }
  return cells;
}

int realTable(const std::string& dir, bool verbose) {
  std::ifstream in(dir + "/truth.csv");
  std::string line;
  if (!std::getline(in, line)) {
    std::fprintf(stderr, "verdaxel-maze-table: cannot read %s/truth.csv\n", dir.c_str());
    return 2;
  }
  const std::vector<std::string> header = csvCells(line);
  auto column = [&](const char* name) {
    return static_cast<size_t>(std::find(header.begin(), header.end(), name) - header.begin());
  };
  const size_t cFile = column("file"), cX = column("x0"), cY = column("y0"), cR = column("r"),
               cAngle = column("angle"), cCentreTol = column("centre_tol"),
               cRTol = column("r_tol"), cAngleTol = column("angle_tol");
  const size_t needed = std::max({cFile, cX, cY, cR, cAngle, cCentreTol, cRTol, cAngleTol});
  if (needed >= header.size()) {
    std::fprintf(stderr, "verdaxel-maze-table: %s/truth.csv lacks a column\n", dir.c_str());
    return 2;
  }
  ScoreOptions options;
  options.autoMaze = true;
  int found = 0, refused = 0, wrong = 0, pictures = 0;
  while (std::getline(in, line)) {
    const std::vector<std::string> cells = csvCells(line);
    if (cells.size() <= needed) continue;
    RealTruth t;
    t.name = cells[cFile].substr(0, cells[cFile].rfind('.'));
    t.x0 = std::atof(cells[cX].c_str());
    t.y0 = std::atof(cells[cY].c_str());
    t.r = std::atof(cells[cR].c_str());
    t.angle = std::atof(cells[cAngle].c_str());
    t.centreTol = std::atof(cells[cCentreTol].c_str());
    t.rTol = std::atof(cells[cRTol].c_str());
    t.angleTol = std::atof(cells[cAngleTol].c_str());
    ++pictures;
    const VideoResult result = scoreVideo(dir + "/" + t.name + ".mp4", options);
    const MazeFit& fit = result.maze;
    if (!fit.found) {
      ++refused;
      std::printf("%-45s refused: %s\n", t.name.c_str(),
                  fit.reason.empty() ? result.status().c_str() : fit.reason.c_str());
      continue;
    }
    const double dc = std::hypot(fit.x0 - t.x0, fit.y0 - t.y0);
    const double dr = std::abs(fit.r - t.r);
    const double da = std::abs(std::remainder(fit.angle - t.angle, 180.0));
    const bool ok = dc <= t.centreTol + t.r / 4 && dr <= t.rTol + t.r / 5 &&
                    da <= t.angleTol + 1.5;
    (ok ? found : wrong) += 1;
    std::printf("%-45s %-5s centre %.1f px off, R %.1f (truth %.1f), angle %.1f deg off, "
                "confidence %.2f\n",
                t.name.c_str(), ok ? "found" : "WRONG", dc, fit.r, t.r, da, fit.confidence);
    if (verbose)
      std::printf("    closed by %s (bands %.1f / %.1f px), floor by %s, %s in the %s; "
                  "coverage %.2f, shortest arm %.1f R, runner-up %.2f\n",
                  pairRuleName(fit.closedBy), 2 * fit.evidence.closedBand,
                  2 * fit.evidence.openBand, floorRuleName(fit.floorBy),
                  choiceRuleName(fit.chosenBy), planeName(fit.plane), fit.evidence.coverage,
                  fit.evidence.shortestArm, fit.evidence.runnerUp);
  }
  std::printf("real mazes: %d found, %d refused, %d WRONG of %d\n", found, refused, wrong,
              pictures);
  return wrong > 0 ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--tuning") == 0) {
    const MazeTuning tuning;
    for (const MazeTuningField& f : mazeTuningFields())
      std::printf("%s.%s = %g (%g to %g)\n", f.stage, f.name, f.get(tuning), f.least, f.most);
    return 0;
  }
  if (argc >= 3 && std::strcmp(argv[1], "--real") == 0)
    return realTable(argv[2], argc >= 4 && std::strcmp(argv[3], "-v") == 0);
  return generatedTable(argc, argv);
}
