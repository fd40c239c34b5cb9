#pragma once
// The conditions, frame sizes and angles the lab-scene tables run over
// (verdaxel-maze-table, verdaxel-score-table): each condition changes one
// thing of a well-lit wooden maze with walls, clutter and a dark animal.
#include <cstdint>

#include "tools/lab_scene.h"

struct LabCondition {
  const char* name;
  void (*apply)(LabScene&);
};

inline const LabCondition kLabConditions[] = {
    {"wood walls", [](LabScene&) {}},
    {"acrylic walls", [](LabScene& s) { s.material = ArmMaterial::kAcrylic; }},
    {"no walls", [](LabScene& s) { s.wallHeight = 0; }},
    {"dim warm light",
     [](LabScene& s) {
       s.light = 0.35;
       s.warm = true;
       s.noise = 4;
     }},
    {"light animal", [](LabScene& s) { s.darkAnimal = false; }},
    {"no clutter, no platform",
     [](LabScene& s) {
       s.clutter = false;
       s.platform = false;
     }},
    {"camera off centre",
     [](LabScene& s) {
       s.cameraX = s.centerX + 0.3 * s.armLength;
       s.cameraY = s.centerY - 0.2 * s.armLength;
     }},
    {"painted, opaque walls", [](LabScene& s) { s.material = ArmMaterial::kPainted; }},
    {"walls' shadows", [](LabScene& s) { s.wallShadow = 0.5; }},
};

// A frame size with the maze's arm half-width and length in it.
struct LabSize {
  int width, height;
  double r, length;
};
inline const LabSize kLabSizes[] = {{360, 288, 11, 110},
                                    {640, 480, 22, 200},
                                    {1280, 720, 36, 320},
                                    {1920, 1080, 55, 480}};

inline const double kLabAngles[] = {-89, -60, -45, -30, -10, 0, 10, 30, 45, 60, 75, 90};

// Scene number n (from 1) of a table: seed n, the maze sized for size, turned
// by angle and placed off the picture's centre by up to a twentieth of it.
inline LabScene tableLabScene(int n, const LabSize& size, double angle) {
  return placedLabScene(static_cast<uint32_t>(n), size.width, size.height, angle,
                        size.width / 2 + ((n * 37) % 21 - 10) * size.width / 200.0,
                        size.height / 2 + ((n * 53) % 21 - 10) * size.height / 200.0, size.r,
                        size.length);
}
