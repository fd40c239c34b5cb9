#pragma once
// A plus maze as a lab camera films it from above, with the animal's true
// path: the test scene for finding the maze, the background and the animal
// in real footage.
//
// What a LabScene shows, all of it drawn in the maze's own coordinates and
// turned by `angle` about the centre:
//   - a surround of desk, floor or bench with blotches, and a lower platform
//     or table top around the centre, seen between the arms;
//   - four arms of wood (grain along the arm), acrylic (even with a sheen)
//     or matt paint, 2R wide between the walls, each `armLength` from the
//     centre;
//   - walls along the closed arms, `wallHeight` tall, in perspective from a
//     camera above `cameraX`, `cameraY`: their tops lean away from the
//     camera, so tall walls take more of the picture than the floor between
//     them; acrylic walls are clear, with reflections along them, painted
//     ones opaque and of another colour than the floor;
//   - the walls' shadows on the floor if asked (light from one side);
//   - light falling off across the picture, dim and warm if asked, an
//     exposure that wanders over the video if asked, sensor noise in every
//     frame, and the loss of the codec the video is written with;
//   - beside the maze: cables, a box, and a hand that reaches in and out;
//   - an animal (a soft-edged body, a head and a tail), dark or light, present
//     from the first frame and walking a path made from the seed: in and out
//     of arms, pausing, peeking.
//
// Maze coordinates: with dx = x - centerX, dy = y - centerY and a = angle
// (clockwise on screen, y down), u = cos(a) dx + sin(a) dy runs along the
// open arms (u > 0: the right arm) and v = -sin(a) dx + cos(a) dy along the
// closed arms (v < 0: the upper arm). The five regions are the straight
// maze's in (u, v): upper |u| < R, v <= -R; lower |u| < R, v >= R; right
// |v| < R, u >= R; left |v| < R, u <= -R; centre |u| < R, |v| < R. At angle 0
// and a whole-pixel centre these are exactly the region rectangles of
// X0 = centerX, Y0 = centerY, R (pixel x spans [x, x + 1)).
//
// Usage:
//   LabScene scene;  scene.angle = 30;  scene.seed = 7;  ...
//   LabTruth truth;  std::string error;
//   bool ok = writeLabScene("scene.mp4", scene, &truth, &error);
// or paint single frames with a LabScenePainter (tests of one picture).
// Link `verdaxel_lab_scene`.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "tools/fixture_video.h"

enum class ArmMaterial {
  kWood,     // grained wood, walls of the same wood
  kAcrylic,  // even matt or glossy acrylic floor, clear walls with reflections
  kPainted,  // matt painted or plastic floor (white, gray or black), opaque walls of
             // another of those colours
};

// The longest rest a scene may ask for, as a share of its video
// (LabScene::restShare): the path needs the rest of it to walk.
constexpr double kMostRestShare = 0.85;

struct LabScene {
  uint32_t seed = 1;  // picks the surround, clutter, textures and path
  int width = 640;    // frame size, pixels, even, 64..1920 x 64..1080
  int height = 480;
  // The closed arms' axis from the vertical, clockwise, degrees, (-90, 90]; the
  // closed pair is the one along it (at 60 the pair further from the vertical).
  double angle = 0;
  double centerX = 320;  // maze centre, pixels (pixel x spans [x, x + 1))
  double centerY = 240;
  double armHalfWidth = 28;  // R: half-width of the arm floor between the walls, pixels
  double armLength = 200;    // centre to each arm's end, pixels
  double wallHeight = 60;    // closed arms' walls, pixels at the floor's scale; 0: no walls
  double wallThickness = 4;  // pixels
  // Shadows the walls cast on the floor under light from one side (its
  // direction from the seed): their length beside the wall as a share of
  // the wall's height; 0: none.
  double wallShadow = 0;
  ArmMaterial material = ArmMaterial::kWood;
  bool darkAnimal = true;     // a black mouse; false: a white one
  double animalLength = 0;    // body, nose to the root of the tail, pixels; 0: 1.5 R
  double light = 1;           // light level: 1 well lit, 0.35 dim
  bool warm = false;          // warm (tungsten) light
  double unevenLight = 0.35;  // share by which the light falls off across the picture
  double noise = 3;           // sensor noise, standard deviation in gray levels
  // A camera's automatic exposure following the light: the whole picture
  // grows brighter and darker by up to this share over the video, slowly
  // (periods of tens of seconds); 0: a fixed exposure.
  double exposureSwing = 0;
  // A long rest: once in the video the animal walks deep into a closed arm
  // and sits there still for this share of the video (a frozen or resting
  // animal; over half of it, the per-pixel median of the frames shows the
  // animal where it sat); 0: none, only the path's short pauses.
  double restShare = 0;  // 0..kMostRestShare
  bool platform = true;       // a lower platform around the centre, seen between the arms
  bool clutter = true;        // cables, a box and a hand reaching in and out beside the maze
  double cameraX = -1;        // camera above this picture point; -1: the picture's centre
  double cameraY = -1;
  double cameraHeight = 0;  // above the floor, pixels at the floor's scale; 0: 2 x armLength
  double seconds = 10;      // length of the video
  int fps = 15;
  FixtureCodec codec = FixtureCodec::kH264Mp4;
  int quality = 0;  // the codec's loss (FixtureVideoSpec::quality); 0: a lab camera's
  // Black bars either side of the picture in the video written (a 4:3
  // camera's picture in a wider frame), pixels each; the truth is the
  // frame's. Frames painted by a LabScenePainter have none.
  int barWidth = 0;
  // A camera's time stamp burned into the video written, at the top left:
  // white seven-segment digits on a black box, a date and the time of day
  // that changes every second, the box 0.55 of the picture wide and a
  // twentieth of its height (timeStampBox).
  bool timeStamp = false;
  // A monochrome camera's video (an infrared one's): the video written holds
  // each pixel's gray level (BT.601 luma) in all three colours.
  bool gray = false;
  // The video written stores each frame this many pixels wide, its pixels
  // as much wider than tall as the frame is squeezed (the stream states
  // that pixel aspect): an old capture card's non-square pixels. The truth
  // is the frame's at its full width. 0: width, square pixels.
  int storedWidth = 0;
  // The camera moved since the setup was marked: the whole picture the
  // painter paints is shifted by (cameraShiftX, cameraShiftY) pixels and
  // turned by cameraTurn degrees (clockwise) about its centre, the scene
  // beyond its edges mirrored in; the truth moves with it. The time stamp
  // stays where the camera burns it.
  double cameraShiftX = 0;
  double cameraShiftY = 0;
  double cameraTurn = 0;
};

// The box the time stamp covers in the video written: x, y, width, height,
// pixels of the frame (bars included).
struct LabBox {
  int x = 0, y = 0, width = 0, height = 0;
};
LabBox timeStampBox(const LabScene& scene);

// Sizes the maze: arms of half-width r and the given length, walls in a
// usual maze's proportions (0.3 of the arm's length tall, r / 6 thick but
// at least 2 pixels).
void sizeLabMaze(LabScene& scene, double r, double length);

// A scene of width x height from seed, its maze centred at (centerX,
// centerY), turned by angle and sized by sizeLabMaze; the rest as LabScene's
// defaults.
LabScene placedLabScene(uint32_t seed, int width, int height, double angle, double centerX,
                        double centerY, double r, double length);

// The animal at one step of the scorer's clock (every 0.1 s from 0).
struct LabStep {
  double time = 0;  // step time, seconds
  double x = 0;     // body centre in the frame shown at that time, pixels
  double y = 0;
  int region = -1;  // region of the body centre (REGION_*), -1 off the plus
};

// The geometry drawn and the path walked.
struct LabTruth {
  double x0 = 0, y0 = 0;  // maze centre
  double r = 0;           // half-width of the arm floor
  double angle = 0;       // closed arms' axis, degrees, (-90, 90]
  double armLength = 0;   // centre to each arm's end
  double animalArea = 0;  // pixels the animal's body and head cover
  std::vector<LabStep> steps;
};

// Region (REGION_*) of picture point (x, y) in the maze of truth's geometry,
// -1 outside the plus or beyond the arms' ends.
int labRegionAt(const LabTruth& truth, double x, double y);

// The entries the path walked makes, as the scorer counts them from the
// centre it starts in: each step whose body centre lies in an arm other
// than the region of the step before (steps off the plus keep the region).
struct LabEntries {
  int closed = 0;
  int open = 0;
};
LabEntries labEntries(const LabTruth& truth);

// Why scene cannot be drawn, empty when it can.
std::string labSceneProblem(const LabScene& scene);

// Paints frames of one scene. The still parts are drawn once when it is made.
class LabScenePainter {
 public:
  explicit LabScenePainter(const LabScene& scene);  // scene must have no problem
  ~LabScenePainter();
  LabScenePainter(const LabScenePainter&) = delete;
  LabScenePainter& operator=(const LabScenePainter&) = delete;

  // Frame `frame` (shown from frame / fps s) into a top-down RGB24 picture.
  void paintFrame(int frame, uint8_t* rgb, int stride) const;
  // The scene without the animal, the hand or noise: the ideal background.
  void paintEmpty(uint8_t* rgb, int stride) const;
  // The exposure's factor on every level of the frame shown at seconds (1
  // without an exposure swing).
  double exposureAt(double seconds) const;
  // The geometry and the path per 0.1 s step over the scene's length.
  const LabTruth& truth() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Writes the scene's video (codec, quality, fps and length from scene) under
// path and fills *truth. False with a message in *error on failure.
bool writeLabScene(const std::string& path, const LabScene& scene, LabTruth* truth,
                   std::string* error);

// The picture (channels bytes a pixel, rows packed, width and height at
// least 2) as a lens bends it, barrel-like for k > 0: the point at distance
// d from the picture's centre, in half-diagonals, shows what lay at
// d (1 + k d^2). Sampled bilinearly.
void bendLikeALens(std::vector<uint8_t>& picture, int width, int height, int channels, double k);
// A top-down RGB24 picture as a camera that moved by (dx, dy) pixels and
// turned by turn degrees clockwise about the picture's centre shows it,
// sampled bilinearly, the scene beyond the edges mirrored in; and where it
// shows picture point (x, y).
// A zoom scales it about the centre too.
void moveLikeACamera(uint8_t* rgb, int stride, int width, int height, double dx, double dy,
                     double turn, double zoom = 1);
void cameraMovedPoint(double& x, double& y, int width, int height, double dx, double dy,
                      double turn, double zoom = 1);
// Where that lens shows picture point (x, y).
void bentPoint(double& x, double& y, int width, int height, double k);
