/*
 * Describes every failure kind but kNone in one table, built on the first call, and finds a kind
 * by its enum value or by its outcome name. Both lookups walk the table in order. A kind that is
 * not listed gets a static description with an empty name.
 */
#include "analysis/failure.h"

#include <algorithm>

const std::vector<FailureKind>& failureKinds() {
  // Only kNotOpened sets mayPass, and only the four refusals (no maze, camera moved, no animal,
  // tracking unsure) set refusal. The entries run in the enum's order, which failureKinds promises
  // its callers.
  static const std::vector<FailureKind> kinds = {
      {Failure::kNoFile, "no file", "there is no file at the path, or it is a folder"},
      {Failure::kNotVideo, "not a video",
       "the file is not a video that can be scored: no video stream, its index missing, its "
       "frames not decodable or of a size that cannot be held"},
      {Failure::kNotOpened, "not opened",
       "the file could not be opened for a reason that may pass (a permission, memory short, a "
       "read error): --resume scores it again",
       false, true},
      {Failure::kUnreadable, "unreadable",
       "opened, but its frames could not be read, or it states no length"},
      {Failure::kOutOfRange, "out of range",
       "the background time, the start or the maze's centre lies outside the video"},
      {Failure::kSettings, "settings", "settings were given that cannot go together"},
      {Failure::kMazePicture, "maze picture",
       "the picture the maze was marked on is missing, not a PNG or not of the video's size"},
      {Failure::kNoMaze, "no maze", "refused: the maze was not found", true},
      {Failure::kCameraMoved, "camera moved",
       "refused: the camera moved too far, or the view changed, to follow the maze marked", true},
      {Failure::kNoAnimal, "no animal", "refused: the animal was not found", true},
      {Failure::kTrackingUnsure, "tracking unsure",
       "refused: the measured thresholds let noise or something else through, or hid the animal",
       true},
  };
  return kinds;
}

const FailureKind& failureKind(Failure failure) {
  // kNone has no entry in the table, so it, and any other value not found there, gets this
  // description whose name is empty.
  static const FailureKind kNone{Failure::kNone, "", "scored"};
  const std::vector<FailureKind>& kinds = failureKinds();
  const auto at = std::find_if(kinds.begin(), kinds.end(),
                               [&](const FailureKind& k) { return k.failure == failure; });
  return at == kinds.end() ? kNone : *at;
}

const FailureKind* failureNamed(const std::string& name) {
  for (const FailureKind& kind : failureKinds()) {
    // No entry has an empty name, so an empty name finds nothing and the function returns null.
    if (name == kind.name) return &kind;
  }
  return nullptr;
}
