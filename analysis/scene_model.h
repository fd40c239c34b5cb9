#pragma once
// What a video says about its own scene: the empty maze as the per-pixel
// median of frames spread over the run, and the animal measured against that
// median (darker or brighter than the maze, how far it stands out from it and
// how many pixels it covers). The headless scorer's "median" background and
// its "auto" thresholds and animal come from here.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Frames the median background is taken from, spread evenly over the span to
// be scored. A pixel keeps its empty-maze level as long as the animal covers
// it in fewer than half of them (15 of 31): an animal resting in one place
// for a third of the session covers it in about 10. 31 grabs cost about a
// hundredth of a 3,600-step run, and the frames are kept as gray levels
// only (9.5 MB at 640x480), and as warmth levels too when the maze is
// searched in them (19 MB).
constexpr int kMedianFrames = 31;

// The frames are held in memory all at once: at most this many bytes of
// them a video, its gray and warmth levels together. A picture too large
// for kMedianFrames of them gets fewer (an 8192 x 8192 picture's gray
// levels 16), and one too large for kLeastMedianFrames none: a batch
// scoring a huge video beside others must not run the machine out of
// memory.
constexpr int64_t kSampleBytes = int64_t{1} << 30;
constexpr int kLeastMedianFrames = 9;

// The frames a median background of pictures of the given pixels takes,
// keeping planes levels of each (1: gray, 2: gray and warmth); 0 when
// fewer than kLeastMedianFrames fit in kSampleBytes.
int medianFrameCount(int64_t pixels, int planes);

// Share of the animal's typical pixel count that the automatic pixel count
// threshold asks for: a quarter of the body still decides while the rest is
// hidden under a wall seen in perspective, rears out of the picture or is
// split off by the threshold, and stays far above what noise makes active.
constexpr double kAnimalShare = 0.25;

// The pixel threshold stands this share of the animal's contrast above the
// maze: most of the body, little of its soft edge, shadow or tail.
constexpr double kContrastShare = 0.4;

// The pixel count threshold may ask for at most this share of the animal's
// typical pixels: more, and an animal in view would often go undecided.
// Where the noise asks for more (twice its own pixels), a measured pixel
// threshold rises until it does not; a video where none does has no animal
// that stands out of its noise. The threshold may rise only as long as the
// animal keeps this share of the pixels it shows at the lowest: beyond, the
// body is gone and what is left is the codec's speckle.
constexpr double kMostNeededShare = 0.5;
constexpr double kKeptBodyShare = 0.5;

// Stream times of count frames spread evenly over [from, to): the middle of
// each of count equal parts. Empty when count < 1 or the span is empty.
std::vector<double> sampleTimes(double from, double to, int count);

// Gray levels of a frame (top-down red, green, blue) stored as a background:
// the truncated mean of the three bytes of each pixel.
void grayLevels(const uint8_t* rgb, int64_t pixels, uint8_t* gray);

// The warm-cold difference of a frame (top-down red, green, blue) as one
// byte a pixel, (255 + red - blue) / 2: a wooden maze on a gray or blue desk
// stands out in it where its gray levels match the desk's.
void warmthLevels(const uint8_t* rgb, int64_t pixels, uint8_t* warmth);

// What FrameSamples keeps of each frame.
enum class SampleLevels { kGray, kWarmth };

// Gray levels (or warmth levels) of frames of one size, kept side by side.
class FrameSamples {
 public:
  FrameSamples(int32_t width, int32_t height, int capacity,
               SampleLevels levels = SampleLevels::kGray);
  FrameSamples(const FrameSamples&) = delete;
  FrameSamples& operator=(const FrameSamples&) = delete;
  FrameSamples(FrameSamples&&) = default;
  FrameSamples& operator=(FrameSamples&&) = default;

  // Keeps the levels of a top-down RGB frame of the samples' size.
  // False, and nothing kept, once capacity frames are held.
  bool add(const uint8_t* rgb);

  int count() const { return count_; }
  int capacity() const { return capacity_; }
  int32_t width() const { return width_; }
  int32_t height() const { return height_; }
  int64_t pixels() const { return static_cast<int64_t>(width_) * height_; }
  const uint8_t* plane(int index) const;

  // The per-pixel median of the frames held into out (pixels() bytes); with
  // an even count, the lower of the two middle levels. Nothing is written
  // when no frame is held.
  void median(uint8_t* out) const;

  // Follows the camera's exposure as the analysis does: each frame's levels
  // move so that their differences to background (pixels() levels) become
  // those to the background at the frame's exposure (exposure.h), its gain
  // measured where countable is 1 (null: every pixel). Levels are held to
  // 0..255.
  void followExposure(const uint8_t* background, const uint8_t* countable);
  // The gain followExposure measured for frame index; 1 before it ran.
  double gain(int index) const;

 private:
  int32_t width_;
  int32_t height_;
  int capacity_;
  SampleLevels levels_;
  int count_ = 0;
  std::vector<uint8_t> planes_;  // count_ planes of pixels() levels
  std::vector<double> gains_;    // per frame held, once followExposure ran
};

// An animal's active pixels gather about its body: in a typical frame that
// shows it, at least this share of them lie within the animal's reach
// (AnimalHints::reach) of their middle (the median of their x and of their
// y). Pixels scattered over the maze are a dim, grainy picture's noise,
// which scoring would count as the animal.
constexpr double kGatheredShare = 0.5;

// Values the caller fixes instead of having them measured.
struct AnimalHints {
  std::optional<bool> dark;           // the animal is darker than the maze
  std::optional<int> pixelThreshold;  // levels above the background, 0..255
  // How far an animal's pixels reach from their middle, pixels (the arms'
  // width: a body 1.5 arm half-widths long and its tail); 0: not checked.
  double reach = 0;
  // Fewest active pixels a measured pixel threshold may leave of the animal
  // (kLeastBodyShare of R squared); 0: not checked.
  double leastPixels = 0;
};

// A rodent seen from above covers from one to four squares of the arm
// floor's half-width R (a mouse on a 5 cm arm, a rat on a 10 cm one), less
// where walls in perspective hide part of it. Where a measured threshold
// leaves less than this share of R squared, what stands out is no body: a
// dark animal's lighter tail on a floor as dark as its fur, a shadow, the
// codec's speckle.
constexpr double kLeastBodyShare = 0.25;

// The animal as the frames show it against the background.
struct AnimalEstimate {
  bool found = false;       // an animal was seen; the values below are set
  std::string reason;       // why not, when not found
  bool dark = false;        // darker than the maze
  bool darkMeasured = false;  // dark was decided from the frames, not given
  double noise = 0;         // spread of the background's differences, levels (robust sigma)
  int movingLevel = 0;      // a difference above it is something moving, not noise
  double contrast = 0;      // typical difference of the animal's pixels, levels
  int pixelThreshold = 0;   // levels above the background for a pixel to be active
  int animalPixels = 0;     // typical active pixels of the animal where it can count
  int noisePixels = 0;      // active pixels of the wrong sign in a typical frame
  int pixelCountThreshold = 0;  // active pixels a decision needs
  // Differences above the noise, brighter than the maze: per pixel, their
  // mean over the frames that show it brighter; summed over the pixels.
  double brightMass = 0;
  double darkMass = 0;      // the same, darker than the maze
};

// Measures the animal in the frames held against background (pixels() gray
// levels). countable marks with 1 the pixels where the animal can be counted
// (the maze, or the five regions); null: every pixel.
AnimalEstimate estimateAnimal(const FrameSamples& samples, const uint8_t* background,
                              const uint8_t* countable, const AnimalHints& hints = {});

// A pixel of the median background that at least this many of the frames
// show on the far side of it from the animal, beyond the noise, held the
// animal rather than the floor: the animal rested there in over half the
// frames, and these frames show the floor it left. Three of 31 frames: a
// rest of up to nine tenths of the span is mended.
constexpr int kLeftFloorFrames = 3;

// Where the median background holds an animal that rested in one place for
// over half the frames, sets those pixels to the median of the frames that
// show the floor there: the pixels (where countable; null: every pixel)
// that at least kLeftFloorFrames frames show more than movingLevel (the
// noise) off the background on the far side from the animal (dark or not),
// the median of those frames more than threshold (the pixel threshold)
// off. A lossy codec's noise stands that far off now and then, but not
// that far on the median. Mends nothing unless they number least or more
// (a resting body, not a few pixels that something else passed over).
// Returns the pixels mended.
int64_t mendRestingAnimal(const FrameSamples& samples, uint8_t* background,
                          const uint8_t* countable, bool dark, int movingLevel, int threshold,
                          double least);
