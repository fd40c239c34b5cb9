#pragma once
// The names the maze finder's stages give their outcomes: which picture a
// maze was read in and which rule of each stage decided. Each stage's
// header says what its rules mean.

enum class PlaneKind { kGray, kWarmth, kColour };
const char* planeName(PlaneKind kind);

// pair.h
enum class PairRule { kWallsWiden, kWallLines, kUnsure };
const char* pairRuleName(PairRule rule);

// floor.h
enum class FloorRule {
  kStripAndTips,
  kEndsAndStrip,
  kTips,
  kFloorStrip,
  kOpenEdgeEnds,
  kBandMiddle,
};
const char* floorRuleName(FloorRule rule);

// choice.h
enum class ChoiceRule { kOnePlane, kPlanesAgree, kPlanesDisagree };
const char* choiceRuleName(ChoiceRule rule);

// confidence.h
enum class MazeDoubt { kNone, kEdges, kArms, kRunnerUp, kPair, kPlanes, kSkew };
