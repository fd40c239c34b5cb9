/*
 * Searches pictures for the plus maze. Search builds an aligned frame and its strips for each
 * plane and each orientation plusOrientations offers, reads the crosses in it, then frees the
 * frame's grids; readingOf rebuilds the grids it needs to tell the closed pair and place the
 * floor. searchPlanesFor reads each plane's strongest cross, turns each reading into a MazeFit
 * with evidence and confidence, and lets chooseReading pick among planes; settle then marks the
 * fit found or unsure. findMazeInMedian tries kMazeAttempts in order and stops at the first that
 * reads a plus.
 */
#include "analysis/maze/find.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <deque>
#include <vector>

#include "analysis/maze/choice.h"
#include "analysis/maze/cross.h"
#include "analysis/maze/floor.h"
#include "analysis/maze/orientation.h"
#include "analysis/maze/pair.h"
#include "analysis/maze/planes.h"
#include "analysis/regions.h"

namespace {

constexpr double kPi = 3.141592653589793;

// Into (-90, 90].
double folded(double degrees) {
  // remainder gives [-90, 90], and -90 is moved to 90. For example, 270 gives -90, then 90, and
  // 100 gives -80.
  double d = std::remainder(degrees, 180.0);
  if (!(d > -90)) d += 180;
  return d;
}

// One search over a set of planes: the frames made along each orientation
// tried (kept, as the pair stage looks at every plane along a cross's
// orientation) and every cross read in them.
class Search {
 public:
  // The tuning is held by reference, so it must outlive the Search.
  Search(std::vector<MazePlane> planes, const MazeTuning& tuning)
      : planes_(std::move(planes)), tuning_(tuning) {}

  // The strips are computed once per entry and kept after its grids are let go.
  struct Entry {
    int plane = 0;
    AlignedFrame frame;
    FrameStrips strips;
  };

  // The frame of plane p along orientation o, made the first time (its
  // cells made again where they were let go).
  int frameOf(int p, const PlusOrientation& o) {
    // Orientations match on exact equality of normals; readingOf passes orientations copied from
    // stored frames, so these compare equal.
    for (size_t i = 0; i < frames_.size(); ++i)
      if (frames_[i].plane == p && frames_[i].frame.orientation.normalA == o.normalA &&
          frames_[i].frame.orientation.normalB == o.normalB) {
        // Empty cells mean readCrosses freed them; they are rebuilt with the same orientation, and
        // the strips stay as they were.
        if (frames_[i].frame.valid.cells.empty())
          frames_[i].frame = alignedFrame(planes_[static_cast<size_t>(p)], o);
        return static_cast<int>(i);
      }
    const MazePlane& plane = planes_[static_cast<size_t>(p)];
    Entry e;
    e.plane = p;
    e.frame = alignedFrame(plane, o);
    // minHalfWidth is divided by the plane's scale, the factor centreOf uses from plane cells to
    // pixels. maxHalf is a share of the working picture's shorter side, halved.
    const double minHalf = tuning_.strips.minHalfWidth / plane.scale;
    const double maxHalf =
        tuning_.strips.maxWidthShare * std::min(plane.work.width, plane.work.height) / 2;
    e.strips = frameStrips(e.frame, minHalf, maxHalf, tuning_.strips);
    frames_.push_back(std::move(e));
    return static_cast<int>(frames_.size()) - 1;
  }

  void readCrosses() {
    for (size_t p = 0; p < planes_.size(); ++p)
      for (const PlusOrientation& o : plusOrientations(planes_[p], tuning_.orientations)) {
        // The entry index goes into each cross as its frame, and later stages find the plane and
        // orientation through it.
        const int f = frameOf(static_cast<int>(p), o);
        Entry& e = frames_[static_cast<size_t>(f)];
        std::vector<CrossReading> found = crossesIn(e.frame, f, e.strips, tuning_);
        crosses_.insert(crosses_.end(), found.begin(), found.end());
        // Its cells are made again if a reading needs them: most
        // orientations are a table's or a frame's, and their frames large.
        e.frame.ga = Grid<float>();
        e.frame.gb = Grid<float>();
        e.frame.valid = Grid<uint8_t>();
      }
    // Crosses from every plane and orientation are ranked together; ties keep their reading order.
    std::stable_sort(crosses_.begin(), crosses_.end(),
                     [](const CrossReading& x, const CrossReading& y) { return x.score > y.score; });
  }

  const std::vector<CrossReading>& crosses() const { return crosses_; }
  bool anyOrientation() const { return !frames_.empty(); }
  const Entry& entry(int f) const { return frames_[static_cast<size_t>(f)]; }
  const MazePlane& plane(int p) const { return planes_[static_cast<size_t>(p)]; }

  // A cross's coarse centre in the frame, its half-width in pixels.
  PicturePoint centreOf(const CrossReading& c) const {
    const Entry& e = entry(c.frame);
    const MazePlane& p = plane(e.plane);
    // The +0.5 moves cell indices to cell middles; scale and origin then map the plane's point to
    // picture pixels.
    const PicturePoint w = e.frame.toPicture(c.a.mid() + 0.5, c.b.mid() + 0.5);
    return {w.x * p.scale + p.originX, w.y * p.scale + p.originY};
  }
  double halfWidthOf(const CrossReading& c) const {
    return c.halfWidth() * plane(entry(c.frame).plane).scale;
  }

  // The cross with its pair told and its floor placed.
  MazeReading readingOf(const CrossReading& c) {
    const int planeIndex = entry(c.frame).plane;
    // The cross's own frame is rebuilt first; the index returned is the one it already has.
    frameOf(planeIndex, entry(c.frame).frame.orientation);  // its cells again
    const PlusOrientation o = entry(c.frame).frame.orientation;
    std::vector<int> views;
    // The same orientation in every plane, built where missing, so decidePair can compare the
    // planes at one orientation.
    for (size_t q = 0; q < planes_.size(); ++q) views.push_back(frameOf(static_cast<int>(q), o));
    std::vector<PairView> pairViews;
    for (const int v : views) pairViews.push_back({&entry(v).frame, &entry(v).strips});
    MazeReading r;
    r.plane = plane(planeIndex).kind;
    r.cross = c;
    r.pair = decidePair(pairViews, c, tuning_);
    // An undecided pair (closed < 0) is placed as though pair A were closed.
    const int closed = r.pair.closed >= 0 ? r.pair.closed : 0;
    r.floor = placeFloor(plane(planeIndex), entry(c.frame).frame, c, closed,
                         r.pair.band[closed], tuning_);
    r.centre = {r.floor.centre.x + plane(planeIndex).originX,
                r.floor.centre.y + plane(planeIndex).originY};
    r.r = r.floor.r;
    // The reading's normal is the closed pair's axis, taken from the refined floor orientation
    // rather than the coarse one.
    r.normal = closed == 0 ? r.floor.orientation.normalA : r.floor.orientation.normalB;
    return r;
  }

 private:
  std::vector<MazePlane> planes_;
  const MazeTuning& tuning_;
  // A deque leaves existing entries in place when frameOf appends, so the frame and strip pointers
  // handed to decidePair stay valid.
  std::deque<Entry> frames_;
  std::vector<CrossReading> crosses_;
};

// The region each of a reading's arms points into.
void armRegions(const Search& search, const MazeReading& reading, double angle, double skew,
                int regions[4]) {
  // Each arm's one-cell step in the frame is projected onto the maze's up axis (angle from
  // vertical, clockwise, with picture y downward) and its right axis (angle plus skew); the larger
  // projection picks the region. With angle 0 and skew 0, a step towards picture (0, -1) gives u =
  // 1, so REGION_UPPER.
  const AlignedFrame& f = search.entry(reading.cross.frame).frame;
  const double a = angle * kPi / 180, b = (angle + skew) * kPi / 180;
  const PicturePoint up{std::sin(a), -std::cos(a)}, right{std::cos(b), std::sin(b)};
  const PicturePoint steps[4] = {{0, -1}, {0, 1}, {-1, 0}, {1, 0}};
  const PicturePoint o = f.toPicture(0, 0);
  for (int k = 0; k < 4; ++k) {
    const PicturePoint p = f.toPicture(steps[k].x, steps[k].y);
    const double dx = p.x - o.x, dy = p.y - o.y, n = std::hypot(dx, dy);
    const double u = (dx * up.x + dy * up.y) / n, rr = (dx * right.x + dy * right.y) / n;
    regions[k] = std::abs(u) >= std::abs(rr) ? (u > 0 ? REGION_UPPER : REGION_LOWER)
                                             : (rr > 0 ? REGION_RIGHT : REGION_LEFT);
  }
}

MazeFit fitOf(Search& search, const MazeReading& reading, const MazeTuning& tuning) {
  MazeFit fit;
  fit.plusRead = true;
  fit.plane = reading.plane;
  fit.closedBy = reading.pair.rule;
  fit.floorBy = reading.floor.rule;
  fit.x0 = reading.centre.x;
  fit.y0 = reading.centre.y;
  fit.r = reading.r;
  const int closed = reading.pair.closed >= 0 ? reading.pair.closed : 0;
  const PlusOrientation& o = reading.floor.orientation;
  const double closedNormal = closed == 0 ? o.normalA : o.normalB;
  const double openNormal = closed == 0 ? o.normalB : o.normalA;
  fit.angle = folded(closedNormal);
  // Skew is how far the open normal sits from square to the closed one. A closed normal of 10 and
  // an open normal of 101 give 1.
  fit.skew = folded(openNormal - closedNormal - 90);
  // Skews under 0.05 degrees are snapped to square.
  if (std::abs(fit.skew) < 0.05) fit.skew = 0;
  int regions[4];
  armRegions(search, reading, fit.angle, fit.skew, regions);
  const double scale = search.plane(search.entry(reading.cross.frame).plane).scale;
  MazeEvidence& e = fit.evidence;
  // Both start above any real value, so the first arm sets them.
  e.coverage = 2;
  e.shortestArm = 1e9;
  for (int k = 0; k < 4; ++k) {
    // Arm lengths move from cross-arm order to region order.
    fit.armLength[regions[k]] = reading.floor.armLength[k];
    const ArmEvidence& arm = reading.cross.arms[k];
    if (arm.coverage < e.coverage) e.coverage = arm.coverage, e.coverageArm = regions[k];
    // An arm the frame cuts short is no shorter for it.
    const double shown = arm.shown / std::max(1e-9, reading.cross.halfWidth());
    if (!arm.cut && shown < e.shortestArm) e.shortestArm = shown, e.shortArm = regions[k];
  }
  // The next other plus read in the same plane.
  const int planeIndex = search.entry(reading.cross.frame).plane;
  // Crosses are strongest first, so the first in this plane that samePlus does not match is the
  // next other plus; where none is found, runnerUp stays 0.
  for (const CrossReading& c : search.crosses()) {
    if (search.entry(c.frame).plane != planeIndex) continue;
    const PicturePoint centre = search.centreOf(c);
    const double normal = search.entry(c.frame).frame.orientation.normalA;
    if (samePlus(reading.centre, reading.r, reading.normal, centre, search.halfWidthOf(c), normal,
                 tuning.confidence))
      continue;
    // Scores of 60 against 40 give a runnerUp of 1.5.
    e.runnerUp = reading.cross.score / std::max(1e-9, c.score);
    e.runnerUpX = centre.x;
    e.runnerUpY = centre.y;
    break;
  }
  // The sentinel survives only if every arm was cut; it then counts as full.
  if (e.shortestArm > 1e8) e.shortestArm = tuning.confidence.armsFull;  // every arm cut
  e.bandRatio = reading.pair.ratio;
  e.closedBand = reading.pair.band[closed].half() * scale;
  // band[1 - closed] is the open pair's band.
  e.openBand = reading.pair.band[1 - closed].half() * scale;
  e.pairClarity = reading.pair.clarity;
  e.skew = fit.skew;
  e.mostSkew = tuning.orientations.maxSkew;
  const MazeConfidence confidence = mazeConfidence(e, tuning.confidence);
  fit.confidence = confidence.value;
  fit.weakest = confidence.weakest;
  // Arms that meet further off square than the search allows are no plus
  // it can place: the regions and the settings take no such skew.
  if (std::abs(fit.skew) > e.mostSkew) {
    fit.confidence = 0;
    fit.weakest = MazeDoubt::kSkew;
  }
  // Rounding is half up: 12.5 gives 13, and -0.5 gives 0.
  fit.geometry.x0 = static_cast<int>(std::floor(fit.x0 + 0.5));
  fit.geometry.y0 = static_cast<int>(std::floor(fit.y0 + 0.5));
  fit.geometry.r = static_cast<int>(std::floor(fit.r + 0.5));
  return fit;
}

// Found at the threshold, else refused with the weakest evidence and the
// best guess in words.
void settle(MazeFit& fit, const MazeTuning& tuning) {
  // A fit is found at the threshold or above; otherwise its reason is filled in.
  fit.found = fit.confidence >= tuning.confidence.threshold;
  if (fit.found) return;
  // snprintf truncates the guess to the buffer rather than overflowing it.
  char guess[160];
  std::snprintf(guess, sizeof guess, "; the best guess: x0 %.0f, y0 %.0f, r %.0f, angle %.1f",
                fit.x0, fit.y0, fit.r, fit.angle);
  fit.reason = "unsure: " + doubtText(fit.evidence, fit.weakest) + guess;
}

MazeFit searchPlanesFor(std::vector<MazePlane> planes, const MazeTuning& tuning) {
  MazeFit none;
  none.reason = "no picture to search";
  if (planes.empty()) return none;
  Search search(std::move(planes), tuning);
  search.readCrosses();
  if (!search.anyOrientation()) {
    none.reason = "no straight edges in the picture";
    return none;
  }
  // Each plane's strongest plus, read.
  std::vector<MazeReading> readings;
  std::vector<int> planesRead;
  // Crosses are strongest first, so each plane's first cross is its strongest, and only that one
  // is read.
  for (const CrossReading& c : search.crosses()) {
    const int p = search.entry(c.frame).plane;
    if (std::find(planesRead.begin(), planesRead.end(), p) != planesRead.end()) continue;
    planesRead.push_back(p);
    readings.push_back(search.readingOf(c));
  }
  std::vector<MazeFit> fits;
  // Fits and readings share an index; each reading's confidence is set for chooseReading to weigh.
  for (MazeReading& r : readings) {
    fits.push_back(fitOf(search, r, tuning));
    r.confidence = fits.back().confidence;
  }
  const Choice choice = chooseReading(readings, tuning);
  if (choice.reading < 0) {
    none.reason = "no plus of parallel arm edges in the picture";
    return none;
  }
  MazeFit fit = fits[static_cast<size_t>(choice.reading)];
  fit.chosenBy = choice.rule;
  // This runs before settle, so a conflict between planes always ends as unsure, with the other
  // plane's centre recorded as the evidence.
  if (choice.other >= 0) {
    // Two planes show different pluses, both clearly: neither is sure.
    const MazeReading& other = readings[static_cast<size_t>(choice.other)];
    fit.evidence.otherPlane = other.plane;
    fit.evidence.otherX = other.centre.x;
    fit.evidence.otherY = other.centre.y;
    fit.confidence = 0;
    fit.weakest = MazeDoubt::kPlanes;
  }
  settle(fit, tuning);
  return fit;
}

// Why nothing can be searched: the tuning or the size; empty when it can.
std::string searchProblem(int width, int height, const MazeTuning& tuning) {
  // The tuning is checked before the size, so a bad tuning is reported even for a usable picture.
  const std::string bad = mazeTuningProblem(tuning);
  if (!bad.empty()) return "the maze finder's tuning: " + bad;
  return planeSizeProblem(width, height, tuning.maxPixels);
}

// A refusal leaves plusRead false, so the caller knows no plus was read.
MazeFit refused(const std::string& reason) {
  MazeFit fit;
  fit.reason = reason;
  return fit;
}

}  // namespace

MazeFit findMazeInMedian(const uint8_t* median, const uint8_t* warmthMedian,
                         const uint8_t* colourFrame, int width, int height,
                         const MazeTuning& tuning) {
  const std::string problem = searchProblem(width, height, tuning);
  if (!problem.empty()) return refused(problem);
  MazeFit best = refused("no picture to search");
  bool searched = false;
  for (size_t i = 0; i < std::size(kMazeAttempts); ++i) {
    MazePictures pictures;
    pictures.width = width;
    pictures.height = height;
    // Median attempts search the gray and warmth medians; the frame attempt searches the colour
    // frame alone.
    if (kMazeAttempts[i].source == MazeSource::kMedian) {
      pictures.gray = median;
      pictures.warmth = warmthMedian;
    } else {
      pictures.rgb = colourFrame;
    }
    // An attempt with no picture is skipped and does not count as searched.
    if (pictures.gray == nullptr && pictures.rgb == nullptr) continue;
    MazeTuning attempt = tuning;
    // Faint attempts change only the arms' edge floor and the number of strips paired; the planes
    // are made with the same settings.
    if (kMazeAttempts[i].faint) {
      attempt.arms.edgeNoise = tuning.arms.faintEdgeNoise;
      attempt.arms.edgeLevels = tuning.arms.faintEdgeLevels;
      attempt.strips.paired = tuning.strips.lastResortPaired;
    }
    MazeFit fit = searchPlanesFor(searchPlanes(pictures, tuning.planes), attempt);
    fit.attempt = static_cast<int>(i);
    // Found, or unsure of a plus it read: a later attempt's picture (a
    // frame with the animal in it) is no better evidence than this one.
    if (fit.found || fit.plusRead) return fit;
    // The most confident plus read stands for the reason, else the first
    // attempt's reason.
    const bool better = fit.plusRead ? !best.plusRead || fit.confidence > best.confidence
                                     : !best.plusRead && !searched;
    // Only the first attempt searched supplies the reason when no plus is read.
    searched = true;
    if (better) best = std::move(fit);
  }
  // If every attempt was skipped, the reason is still "no picture to search".
  return best;
}

MazeFit findMaze(const uint8_t* rgb, int width, int height, const MazeTuning& tuning) {
  const std::string problem = searchProblem(width, height, tuning);
  if (!problem.empty()) return refused(problem);
  if (rgb == nullptr) return refused("no picture to search");
  MazePictures pictures;
  pictures.rgb = rgb;
  pictures.width = width;
  pictures.height = height;
  MazeFit fit = searchPlanesFor(searchPlanes(pictures, tuning.planes), tuning);
  // 2 is the colour frame's index in kMazeAttempts.
  fit.attempt = 2;
  return fit;
}

// The attempt is left at 0 for a single gray picture.
MazeFit findMazeInGray(const uint8_t* gray, int width, int height, const MazeTuning& tuning) {
  const std::string problem = searchProblem(width, height, tuning);
  if (!problem.empty()) return refused(problem);
  if (gray == nullptr) return refused("no picture to search");
  MazePictures pictures;
  pictures.gray = gray;
  pictures.width = width;
  pictures.height = height;
  return searchPlanesFor(searchPlanes(pictures, tuning.planes), tuning);
}
