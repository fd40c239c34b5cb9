#pragma once

// The analysis settings as the desktop program's controls hold them. The GUI
// reads its widgets into this record at the moment a frame is analysed; the
// headless scorer fills it from its options. Valuator values stay doubles
// here: the analysis truncates each one by itself where it is used.
// Every default is the control's initial value.
struct ExcludeBox {
  double x0 = 340;  // "X0" of the exclude box, pixels from the left
  double y0 = 0;    // "Y0" of the exclude box, pixels from the top
  double w = 146;   // "W", width in pixels
  double h = 26;    // "H", height in pixels
};

enum class DecideRule {
  kRatio,     // the first region whose share of the active pixels exceeds the ratio threshold
  kCentroid,  // the region holding the centroid of the active pixels in the regions
};

struct AnalysisSettings {
  bool removeBackground = true;      // "Remove Background": subtract the saved background
  bool excludeBox = true;            // "Exclude Box": blank the pixels inside the exclude box
  double pixelThreshold = 50;        // "Pixel Threshold", 0..255: active above this level
  double boundaryX0 = 321;           // maze centre x, pixels
  double boundaryY0 = 241;           // maze centre y, pixels
  double boundaryR = 36;             // half-width of the arms, pixels
  double pixelCountThreshold = 1000; // fewer active pixels than this (or equal): no decision
  double ratioThreshold = 60;        // percent a region must exceed to hold the animal
  // Not a desktop control: the headless scorer's "--animal dark". Each gray
  // level of the frame and of the background is taken as 255 - level before
  // background removal, so a dark animal on a light maze counts as bright.
  bool invertLevels = false;
  // Not desktop controls either: the scorer's maze geometry beyond X0, Y0, R.
  // The closed arms' axis from the picture's vertical, clockwise, degrees
  // (-90 < angle <= 90); the regions turn with it (maze_layout.h).
  double angle = 0;
  // How far the open arms' axis is turned beyond a quarter turn from the
  // closed arms' axis, clockwise, degrees (-10 <= skew <= 10): the arms meet
  // off square in the picture when the camera is not quite above the maze
  // or the pixels are not square. The open arms' bounds turn with it.
  double skew = 0;
  // Pixels from the centre along each arm that belong to the maze; 0: the
  // arms reach the frame's edges. Only the maze mask uses it.
  double armLength = 0;
  // Only pixels on the maze (maze_layout.h) can be active.
  bool mazeMask = false;
  // How a frame's region is decided: by the desktop program's ratio rule, or
  // as the region holding the centroid of the active pixels in the regions.
  DecideRule decide = DecideRule::kRatio;
  // Background removal follows the camera's exposure: each frame is compared
  // with the background scaled by the frame's gain against it over the
  // pixels not excluded (exposure.h).
  bool followExposure = false;
};
