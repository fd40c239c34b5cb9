/*
 * Scores one video by passing it through stages in order: the file and option checks, opening, the
 * maze picture, the first frame, sampling, the background, the maze, the animal and the run. Each
 * stage hands back a Problem. The `failed` lambda records the first Problem in the VideoResult and
 * scoring returns at once, so the result keeps whatever earlier stages filled in. The outcome
 * functions map a result to a fixed table of scored outcome names, or to its failure's name, and
 * back again when a summary is read.
 */
#include "cli/score_video.h"

#include <utility>

#include "analysis/number_text.h"
#include "cli/plot.h"
#include "cli/video_settings.h"

namespace {

// The status of a video scored without a background.
const char* const kNoBackground =
    "no background: every pixel above the pixel threshold counted as the animal "
    "(give --background-at SECONDS or median)";

// Options that cannot go together.
Problem optionsProblem(const ScoreOptions& options) {
  // Every bit of kMazePlaced must be given, so a picture with only some of the maze's values given
  // by hand is refused.
  if (options.followsCamera() && (options.mazeGiven & kMazePlaced) != kMazePlaced) {
    return {Failure::kSettings,
            "a maze picture is given without the maze marked on it: give x0, y0, r and angle "
            "with it (verdaxel-mark writes all of them)"};
  }
  // The animal's values are found by comparing frames with a background, so they cannot be
  // measured with background removal off.
  if (options.measuresAnimal() && !options.settings.removeBackground) {
    return {Failure::kSettings,
            "cannot measure the animal: it is measured against the background, whose removal is "
            "turned off; give the pixel threshold, the pixel count threshold and the animal, or "
            "remove the background"};
  }
  return Problem();
}

// The gray picture the maze was marked on, of the frame's size.
Problem readMazePicture(const std::string& path, const FrameTracker& tracker,
                        std::vector<uint8_t>* marked) {
  int width = 0, height = 0;
  std::string problem;
  if (!readGrayPicture(path, &width, &height, marked, &problem)) {
    return {Failure::kMazePicture, "maze picture " + inQuotes(path) + ": " + problem};
  }
  // The picture must match the frame size the tracker reports after opening, with pixels already
  // squared if asked, or the marked maze could not be aligned to the frames.
  if (width != tracker.width || height != tracker.height) {
    return {Failure::kMazePicture,
            "maze picture " + inQuotes(path) + " is " + std::to_string(width) + "x" +
                std::to_string(height) + ", the video's frames " + std::to_string(tracker.width) +
                "x" + std::to_string(tracker.height) + ": not a picture of this camera's view"};
  }
  return Problem();
}

const char* scoredOutcomeName(Outcome outcome) {
  for (const ScoredOutcome& o : scoredOutcomes()) {
    if (o.outcome == outcome) return o.name;
  }
  // Outcomes missing from the table, kRefused and kNotScored, get an empty name; outcomeName gives
  // them their failure's name instead.
  return "";
}

// A video not scored for failure: refused or not scored.
Outcome outcomeOf(Failure failure) {
  // A failure marked as a refusal maps to kRefused; any other failure maps to kNotScored.
  return failureKind(failure).refusal ? Outcome::kRefused : Outcome::kNotScored;
}

}  // namespace

const std::vector<ScoredOutcome>& scoredOutcomes() {
  // Built once on first use; its names are the words the outcome column uses, and outcomeNamed
  // looks them up in this order.
  static const std::vector<ScoredOutcome> outcomes = {
      {Outcome::kOk, "ok", "scored to its end, or over the span asked, against a background"},
      {Outcome::kTruncated, "truncated",
       "scored to where its decodable frames end, more than 1 s before the length it states"},
      {Outcome::kShort, "short", "scored to its end, which comes before the --duration asked"},
      {Outcome::kNoBackground, "no background",
       "scored without a background: every pixel above the threshold counted as the animal"},
  };
  return outcomes;
}

bool scoredOutcome(Outcome outcome) {
  return outcome != Outcome::kRefused && outcome != Outcome::kNotScored;
}

// Scored names are tried before failure names; a name that is neither comes back as kNotScored.
Outcome outcomeNamed(const std::string& name) {
  for (const ScoredOutcome& o : scoredOutcomes()) {
    if (name == o.name) return o.outcome;
  }
  const FailureKind* failure = failureNamed(name);
  return failure != nullptr ? outcomeOf(failure->failure) : Outcome::kNotScored;
}

// False for an unknown name, and for any name failureNamed does not find.
bool outcomeMayPass(const std::string& name) {
  const FailureKind* failure = failureNamed(name);
  return failure != nullptr && failure->mayPass;
}

// The checks run in precedence order, so a run that is both truncated and without a background
// reports truncated.
Outcome VideoResult::outcome() const {
  if (!ok()) return outcomeOf(failure);
  if (framesEnd >= 0) return Outcome::kTruncated;
  if (endedShort >= 0) return Outcome::kShort;
  if (noBackground) return Outcome::kNoBackground;
  return Outcome::kOk;
}

std::string VideoResult::outcomeName() const {
  if (!ok()) return failureKind(failure).name;
  return scoredOutcomeName(outcome());
}

std::optional<double> VideoResult::pixelsPerCm() const {
  // A scale given wins over the arm width; for example, R = 100 and an arm width of 10 cm give 2 *
  // 100 / 10 = 20 pixels per cm.
  if (scoredWith.scale) return scoredWith.scale;
  const double r = scoredWith.settings.boundaryR;
  if (scoredWith.armWidthCm && r > 0) return 2 * r / *scoredWith.armWidthCm;
  return std::nullopt;
}

std::string VideoResult::status() const {
  if (!ok()) return error;
  // A negative framesEnd or endedShort means the frames did not end early or short.
  if (framesEnd >= 0) return truncationText(framesEnd, streamLength);
  if (endedShort >= 0) {
    return "short: the video ends after " + fixedText(endedShort, 1) + " s of the " +
           fixedText(scoredWith.duration.value_or(0), 1) + " s asked";
  }
  if (noBackground) return kNoBackground;
  return "ok";
}

ScoreOptions settledOptions(const ScoreOptions& options) {
  ScoreOptions settled = options;
  // Each auto choice is written both into settings, which the run reads, and into the option, so
  // the summary shows what it came to; for example, autoMaze with the maze not wholly given turns
  // the mask on unless mazeMask was set.
  settled.settings.mazeMask = options.mazeMask.value_or(options.searchesMaze());
  settled.mazeMask = settled.settings.mazeMask;
  settled.squarePixels = options.squarePixels.value_or(options.searchesMaze());
  settled.settings.followExposure = options.followExposure.value_or(options.usesMedian());
  settled.followExposure = settled.settings.followExposure;
  return settled;
}

VideoResult scoreVideo(const std::string& path, const ScoreOptions& options,
                       const ProgressFn& progress, const std::atomic<int>* stop) {
  VideoResult result;
  result.file = path;
  // The settled copy is what later stages read and change; the checks below still see the options
  // as given.
  result.scoredWith = settledOptions(options);
  // Each stage's failure ends the scoring with its reason.
  const auto failed = [&result](Problem problem) {
    if (!problem) return false;
    result.fail(std::move(problem));
    return true;
  };
  // checkFile runs first, so the options are judged only for a file that passed it.
  if (failed(checkFile(path)) || failed(optionsProblem(options))) return result;

  FrameTracker tracker;
  tracker.failureLog = nullptr;  // failures become the video's status instead
  tracker.measureCentroid = true;  // the animal's place at each step, for its track
  // settledOptions always gives squarePixels a value.
  tracker.squarePixels = *result.scoredWith.squarePixels;
  AnalysisSettings& settings = result.scoredWith.settings;
  // The maze settings as marked are kept before placeMaze moves them with the camera.
  if (options.followsCamera()) result.marked = settings;

  // Open: as Open File does, position 0, open, process the first frame.
  if (failed(openForScoring(tracker, path, options.excludeBox))) return result;
  result.width = tracker.width;
  result.height = tracker.height;
  result.pixelAspectNum = tracker.pixelAspectNum;
  result.pixelAspectDen = tracker.pixelAspectDen;
  result.streamLength = tracker.streamLength;
  const bool mazeMoves = options.searchesMaze() || options.followsCamera();
  // The centre is checked here only when the maze is fixed; a maze that is found or moved is
  // checked after it is placed, and mazeOnly skips the check.
  if (!mazeMoves && !options.mazeOnly && failed(checkCentre(tracker, settings))) return result;
  // The picture the maze was marked on, read before the frames are.
  std::vector<uint8_t> marked;
  if (options.followsCamera() && failed(readMazePicture(options.mazePicture, tracker, &marked))) {
    return result;
  }
  FramesEnd frames;
  if (failed(readFirstFrame(tracker, settings, &frames))) return result;
  if (failed(checkTimes(tracker, options.backgroundAt, options.start))) return result;

  // Sample: frames spread over the span the run will score, for the median
  // and the animal; their warmth too where the maze is searched in it.
  SampledFrames samples;
  if (options.measuresAnimal() || options.usesMedian()) {
    // The sampled span is cut at the stream's end; for example, start 10 s, a limit of 360 s and a
    // 200 s stream give 10 s to 200 s.
    const SampleRequest request{
        options.start, std::min(tracker.streamLength, options.start + options.recordLimit()),
        options.searchesMaze() && options.usesMedian()};
    samples = sampleVideo(tracker, settings, request, &frames, stop);
    // A stop records no failure; only interrupted tells it apart.
    if (samples.stopped) {
      result.interrupted = true;
      return result;
    }
    if (failed(std::move(samples.problem))) return result;
  }

  // Background: the median of the frames sampled, or the frame at a time.
  const Background background = makeBackground(tracker, settings, samples, options.usesMedian(),
                                               options.backgroundAt, &frames);
  if (failed(background.problem)) return result;
  const uint8_t* shown = background.shown(tracker);

  // Maze: what the exclude box hides (a time stamp) is no part of the scene:
  // the maze is searched, and the animal measured, without it.
  const ExcludedPixels blanked = settings.excludeBox
                                     ? excludedPixels(options.excludeBox, tracker.width,
                                                      tracker.height)
                                     : ExcludedPixels{};
  // Kept before the maze is searched: a video whose maze is not found gets
  // the picture it was searched in, to give the maze by hand from.
  if (options.keepFrame) result.frame.assign(shown, shown + tracker.byteCount);
  const MazeRequest mazeRequest{options.searchesMaze(), options.mazeGiven,
                                options.followsCamera() ? &marked : nullptr};
  // placeMaze writes the maze it places into settings; its fit and camera move are stored before
  // its problem is checked, so they survive a failure.
  PlacedMaze maze = placeMaze(tracker, background, samples, blanked, mazeRequest, &settings);
  result.maze = std::move(maze.fit);
  result.camera = std::move(maze.camera);
  result.mazeFound = maze.found;
  if (failed(std::move(maze.problem))) return result;
  if (mazeMoves && !options.mazeOnly && failed(checkCentre(tracker, settings))) return result;
  // With mazeOnly, scoring stops here, before the animal or the run.
  if (options.mazeOnly) return result;

  // Animal.
  const AnimalRequest animalRequest{options.autoAnimal, options.autoPixelThreshold,
                                    options.autoPixelCountThreshold, options.usesMedian()};
  MeasuredAnimal animal = measureAnimal(tracker, samples, blanked, animalRequest, &settings);
  result.restMended = animal.restMended;
  if (options.keepFrame && animal.restMended > 0) {
    // When a resting animal was mended out of the median, the kept frame becomes the mended
    // background.
    result.frame = grayPicture(tracker.backgroundBuf.get(), tracker.pixelCount);
  }
  if (animalRequest.measures()) result.animal = std::move(animal.animal);
  if (failed(std::move(animal.problem))) return result;

  // Run.
  const RunRequest runRequest{options.start, options.recordLimit(), options.binSeconds,
                              options.keepSteps, options.duration.has_value()};
  ScoredRun run = scoreRun(tracker, settings, &frames, runRequest, progress, stop);
  result.interrupted = run.stopped;
  // Copies only the StepCounts part of the run, which includes framesEnd and endedShort that
  // status and outcome read.
  static_cast<StepCounts&>(result) = run;
  result.scores = run.scores;
  result.steps = std::move(run.steps);
  result.bins = std::move(run.bins);
  result.track = std::move(run.track);
  // The run's outputs are stored before this return, so a stopped or failed run keeps its partial
  // numbers.
  if (run.stopped || failed(std::move(run.problem))) return result;
  // Set only after a run that completed without a problem.
  result.noBackground = !options.hasBackground();

  // Checks.
  if (options.autoPixelThreshold || options.autoPixelCountThreshold) {
    // A tracking problem marks the video failed but leaves its scores in place; the return value
    // is not needed.
    failed(checkTracking(run, settings));
  }
  return result;
}
