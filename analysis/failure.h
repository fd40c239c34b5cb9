#pragma once
// Why a video was not scored, as a kind that code decides by, with the
// message for people beside it. Messages may be reworded freely: nothing
// reads them back.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

enum class Failure : uint8_t {
  kNone,            // scored
  kNoFile,          // no file at the path, or a folder
  kNotVideo,        // not a video this program can score
  kNotOpened,       // not opened, for a reason outside the file that may pass
  kUnreadable,      // opened, but its frames could not be read
  kOutOfRange,      // a time, or the maze's centre, outside the video
  kSettings,        // settings that cannot go together
  kMazePicture,     // the picture the maze was marked on cannot be used
  kNoMaze,          // refused: the maze was not found
  kCameraMoved,     // refused: the marked maze cannot follow the camera
  kNoAnimal,        // refused: the animal was not found
  kTrackingUnsure,  // refused: the measured thresholds tracked something else
};

// A kind of failure, described once: the summary's outcome column, the
// report and the docs are made from these.
struct FailureKind {
  Failure failure;
  const char* name;     // in the summary's outcome column: "no maze"
  const char* meaning;  // for the docs
  // The scorer would not guess: it wants a value given by hand.
  bool refusal = false;
  // The cause may have passed since (memory, a permission, a read error):
  // --resume scores such a video again.
  bool mayPass = false;
};
// Every kind but kNone, in the enum's order.
const std::vector<FailureKind>& failureKinds();
// The kind's description; kNone has the name "".
const FailureKind& failureKind(Failure failure);
// The kind called name; null for a name no kind has (nor "").
const FailureKind* failureNamed(const std::string& name);

// A stage's failure: its kind and what to tell the user. No kind: the
// stage went well.
struct Problem {
  Failure kind = Failure::kNone;
  std::string message;

  Problem() = default;
  Problem(Failure k, std::string m) : kind(k), message(std::move(m)) {}
  explicit operator bool() const { return kind != Failure::kNone; }
};
