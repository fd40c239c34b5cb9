#include "analysis/track.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr int kMaxReach = 10;

struct Place {
  double x = 0, y = 0;
};

// The median of the first count values (count odd or even: the lower middle
// and the upper one averaged).
double median(double* values, int count) {
  std::sort(values, values + count);
  return count % 2 == 1 ? values[count / 2] : (values[count / 2 - 1] + values[count / 2]) / 2;
}

// The median place of the placed points within reach steps of i.
Place smoothedAt(const std::vector<TrackPoint>& track, size_t i, int reach) {
  double xs[2 * kMaxReach + 1];
  double ys[2 * kMaxReach + 1];
  int count = 0;
  const size_t first = i >= static_cast<size_t>(reach) ? i - static_cast<size_t>(reach) : 0;
  const size_t last = std::min(track.size() - 1, i + static_cast<size_t>(reach));
  for (size_t k = first; k <= last; ++k) {
    if (!track[k].placed) continue;
    xs[count] = track[k].x;
    ys[count] = track[k].y;
    ++count;
  }
  return {median(xs, count), median(ys, count)};
}

}  // namespace

std::string trackTuningProblem(const TrackTuning& t) {
  if (t.medianReach < 0 || t.medianReach > kMaxReach) return "medianReach must be 0 to 10 steps";
  if (!(t.deadBand >= 0 && t.deadBand < 10)) return "deadBand must be 0 to 10 R";
  if (!(t.immobileSpeed >= 0 && t.immobileSpeed < 100)) return "immobileSpeed must be 0 to 100 R/s";
  if (!(t.immobileSeconds >= 0 && t.immobileSeconds < 3600)) return "immobileSeconds must be 0 to 3600";
  if (t.speedSteps < 1 || t.speedSteps > 100) return "speedSteps must be 1 to 100";
  return std::string();
}

TrackMeasures measureTrack(const std::vector<TrackPoint>& track, double stepSeconds, double r,
                           const TrackTuning& tuning, std::vector<TrackStepValues>* perPoint) {
  TrackMeasures m;
  if (perPoint != nullptr) perPoint->clear();
  if (!trackTuningProblem(tuning).empty() || !(stepSeconds > 0) || !(r > 0)) return m;
  if (perPoint != nullptr) perPoint->assign(track.size(), TrackStepValues{});
  const double deadBand = tuning.deadBand * r;
  const size_t baseline = static_cast<size_t>(std::max(1, tuning.speedSteps));
  // Moved less than this over the baseline: a still step.
  const double stillMove = tuning.immobileSpeed * r * static_cast<double>(baseline) * stepSeconds;
  std::vector<Place> smoothed(track.size());
  for (size_t i = 0; i < track.size(); ++i) {
    if (track[i].placed) smoothed[i] = smoothedAt(track, i, tuning.medianReach);
  }
  double stillFor = 0;  // seconds of still steps in a row so far
  size_t stillFirst = 0;  // the first and last still step of that row
  size_t stillLast = 0;
  auto endStill = [&] {
    if (stillFor >= tuning.immobileSeconds - stepSeconds / 2) {
      m.immobileTime += stillFor;
      // The points whose time was counted: the first still step's baseline
      // (the steps after its start) and every still step after it.
      if (perPoint != nullptr && stillFor > 0) {
        for (size_t k = stillFirst + 1 - baseline; k <= stillLast && k < perPoint->size(); ++k)
          (*perPoint)[k].immobile = true;
      }
    }
    stillFor = 0;
  };
  bool anchored = false;
  Place anchor;  // where distance was last counted
  for (size_t i = 0; i < track.size(); ++i) {
    if (!track[i].placed) {
      endStill();
      if (perPoint != nullptr) (*perPoint)[i].distance = m.distance;
      continue;
    }
    const Place& place = smoothed[i];
    if (!anchored) {
      anchored = true;
      anchor = place;
    }
    const double moved = std::hypot(place.x - anchor.x, place.y - anchor.y);
    if (moved > deadBand) {
      m.distance += moved;
      const int region = track[i].region;
      if (region >= 0 && region < kRegionCount) m.regionDistance[region] += moved;
      anchor = place;
    }
    // Still: placed over the whole baseline before it, and hardly moved.
    const size_t from = i - std::min(i, baseline);
    bool placedThrough = i >= baseline;
    for (size_t k = from; placedThrough && k < i; ++k) placedThrough = track[k].placed;
    const double baselineMove = std::hypot(place.x - smoothed[from].x, place.y - smoothed[from].y);
    if (placedThrough && baselineMove < stillMove) {
      if (stillFor == 0) stillFirst = i;
      stillLast = i;
      // The first still step shows the whole baseline before it still.
      stillFor += stillFor == 0 ? static_cast<double>(baseline) * stepSeconds : stepSeconds;
    } else {
      endStill();
    }
    if (perPoint != nullptr) {
      TrackStepValues& v = (*perPoint)[i];
      v.placed = true;
      v.x = place.x;
      v.y = place.y;
      v.hasSpeed = placedThrough;
      v.speed = placedThrough ? baselineMove / (static_cast<double>(baseline) * stepSeconds) : 0;
      v.distance = m.distance;
    }
  }
  endStill();
  return m;
}
