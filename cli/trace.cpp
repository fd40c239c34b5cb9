#include "cli/trace.h"

#include <optional>

#include "analysis/number_text.h"
#include "cli/safe_file.h"

const char* const kRegionNames[5] = {"upper", "right", "lower", "left", "center"};

const char* regionName(int region) {
  return region >= 0 && region < kRegionCount ? kRegionNames[region] : "none";
}

namespace {

// A step as its row is written: the step, and the video's pixels per cm
// when the scale is known.
struct TraceStep {
  const StepRecord& step;
  std::optional<double> pixelsPerCm;
};

// Cells that hold only where the step gives them; empty elsewhere.
bool hasCentroid(const StepRecord& s) { return s.analysed && s.activePixels > 0; }
bool hasMazeCentroid(const StepRecord& s) { return s.analysed && s.pixelCount > 0; }

// A coordinate of a place to a tenth, where the step has the place.
template <double StepRecord::*kCoordinate, bool (*kHolds)(const StepRecord&)>
void placeCell(const TraceStep& t, std::string* out) {
  if (kHolds(t.step)) appendFixed(out, t.step.*kCoordinate, 1);
}

template <int kRegion>
void ratioCell(const TraceStep& t, std::string* out) {
  appendFixed(out, t.step.ratio[kRegion], 2);
}

// A length (or a speed) of pixels in cm, where the scale is known and the
// length holds.
void cmCell(const TraceStep& t, bool holds, double pixels, std::string* out) {
  if (holds && t.pixelsPerCm) appendFixed(out, pixels / *t.pixelsPerCm, 1);
}

struct TraceColumn {
  const char* name;
  void (*cell)(const TraceStep& t, std::string* out);
};

// The trace's columns, in order: the header names them, and each row's
// cells are written by them.
const TraceColumn kTraceColumns[] = {
    {"position", [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.position, 3); }},
    {"record_time",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.scores.elapsed, 1); }},
    {"analysed", [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.analysed); }},
    {"region", [](const TraceStep& t, std::string* out) { *out += regionName(t.step.region); }},
    {"entered", [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.entered); }},
    {"ratio_upper", ratioCell<REGION_UPPER>},
    {"ratio_right", ratioCell<REGION_RIGHT>},
    {"ratio_lower", ratioCell<REGION_LOWER>},
    {"ratio_left", ratioCell<REGION_LEFT>},
    {"ratio_center", ratioCell<REGION_CENTER>},
    {"pixel_count",
     [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.pixelCount); }},
    {"active_pixels",
     [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.activePixels); }},
    {"centroid_x", placeCell<&StepRecord::centroidX, hasCentroid>},
    {"centroid_y", placeCell<&StepRecord::centroidY, hasCentroid>},
    {"closed_entries",
     [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.scores.closedEntries); }},
    {"open_entries",
     [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.scores.openEntries); }},
    {"open_arm_time",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.scores.openArmTime, 1); }},
    {"total_time",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.scores.totalTime, 1); }},
    {"center_time",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.scores.centerTime, 1); }},
    {"closed_arm_time",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.scores.closedArmTime, 1); }},
    // The centroid in the regions and its region.
    {"maze_centroid_x", placeCell<&StepRecord::mazeCentroidX, hasMazeCentroid>},
    {"maze_centroid_y", placeCell<&StepRecord::mazeCentroidY, hasMazeCentroid>},
    {"centroid_region",
     [](const TraceStep& t, std::string* out) {
       if (hasMazeCentroid(t.step)) *out += regionName(t.step.centroidRegion);
     }},
    {"exposure", [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.exposure, 3); }},
    // The track (track.h): the smoothed place and the speed where the step
    // gives them, the distance counted so far, and whether the step is in a
    // stretch counted as immobile; in cm where the scale is known.
    {"smoothed_x",
     [](const TraceStep& t, std::string* out) {
       if (t.step.track.placed) appendFixed(out, t.step.track.x, 1);
     }},
    {"smoothed_y",
     [](const TraceStep& t, std::string* out) {
       if (t.step.track.placed) appendFixed(out, t.step.track.y, 1);
     }},
    {"speed_px_s",
     [](const TraceStep& t, std::string* out) {
       if (t.step.track.hasSpeed) appendFixed(out, t.step.track.speed, 1);
     }},
    {"distance_px",
     [](const TraceStep& t, std::string* out) { appendFixed(out, t.step.track.distance, 1); }},
    {"immobile",
     [](const TraceStep& t, std::string* out) { appendWhole(out, t.step.track.immobile); }},
    {"speed_cm_s",
     [](const TraceStep& t, std::string* out) {
       cmCell(t, t.step.track.hasSpeed, t.step.track.speed, out);
     }},
    {"distance_cm",
     [](const TraceStep& t, std::string* out) { cmCell(t, true, t.step.track.distance, out); }},
};

}  // namespace

std::vector<std::string> traceHeader() {
  std::vector<std::string> names;
  for (const TraceColumn& column : kTraceColumns) names.push_back(column.name);
  return names;
}

std::string traceCsv(const VideoResult& result) {
  std::string out;
  for (const std::string& name : traceHeader()) out += (out.empty() ? "" : ",") + name;
  out += '\n';
  out.reserve(out.size() + result.steps.size() * 192);
  const std::optional<double> pixelsPerCm = result.pixelsPerCm();
  for (const StepRecord& s : result.steps) {
    const TraceStep step{s, pixelsPerCm};
    bool first = true;
    for (const TraceColumn& column : kTraceColumns) {
      if (!first) out += ',';
      first = false;
      column.cell(step, &out);
    }
    out += '\n';
  }
  return out;
}

bool writeTrace(const std::string& path, const VideoResult& result, std::string* error) {
  SafeFile file;
  if (!file.open(path)) {
    *error = file.error();
    return false;
  }
  file.write(traceCsv(result));
  if (!file.commit()) {
    *error = file.error();
    return false;
  }
  return true;
}
