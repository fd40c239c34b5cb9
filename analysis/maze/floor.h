#pragma once
// The seventh stage: the plus at full size, and the closed arms' floor
// placed in it. The working picture finds the plus; its full-size levels
// place it to a fraction of a pixel.
//
// 1. The orientation: the points along each arm's two edges, at full size,
//    give each pair's edges' common direction (a line fitted through them).
// 2. The open arms' floor: its two edges, where the open arms' own
//    cross-section peaks about the coarse ones. R is half its width: open
//    arms have no walls, and their floor is as wide as the closed arms'.
// 3. The closed arms' floor, between the walls. Walls lean away from the
//    camera and cast shadows, so the band they bound is no guide to where
//    the floor lies between them. Two measures place it:
//      - the open arms' edges end where the closed floor begins: the ends
//        of both open arms lie 2R apart about it;
//      - a strip of the open floor's width inside the closed band whose
//        edges (the walls' feet) show along both closed arms.
//    The rules, in order: both agree ("ends and floor strip"); the strip
//    ("floor strip"); the ends ("open edges' ends"); else the band's
//    middle ("band middle"), which walls that lean one way put off.
#include "analysis/maze/cross.h"
#include "analysis/maze/planes.h"
#include "analysis/maze/rules.h"
#include "analysis/maze/tuning.h"


struct FloorPlacement {
  FloorRule rule = FloorRule::kBandMiddle;
  PlusOrientation orientation;  // refined
  PicturePoint centre;          // full-size coordinates of the plane's picture
  double r = 0;                 // half the open floor's width, full pixels
  double armLength[4] = {0, 0, 0, 0};  // by CrossArm, centre to end, full pixels
  bool armCut[4] = {false, false, false, false};
};

// closedPair: 0 when the cross's pair A is closed, 1 when pair B is;
// closedBand: that pair's band of walls, in the coarse frame.
FloorPlacement placeFloor(const MazePlane& plane, const AlignedFrame& coarse,
                          const CrossReading& cross, int closedPair, const Strip& closedBand,
                          const MazeTuning& tuning);
