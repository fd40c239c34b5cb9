// The trace: its header is its table of columns, and the track's values in
// its rows agree with the summary on a generated video of a known path.
#include "cli/trace.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "cli/report.h"
#include "cli/settings_file.h"
#include "tests/cli/scorer_fixtures.h"

using namespace scorer_fixtures;

namespace {

constexpr int kFps = 10;

// The small maze (centre 80, 60): empty for the first second, then still in
// the right arm, out of it at 15 px/s, up the upper arm, still again.
std::vector<PathPoint> stillWalkStill() {
  return {
      {0.0, false, 80, 60, false},   // empty maze: steps 0.1 .. 0.9 place nothing
      {1.0, true, 110, 60, false},   // still in the right arm
      {4.0, true, 110, 60, true},    // to the centre
      {6.0, true, 80, 60, true},     // up the upper arm
      {8.0, true, 80, 30, false},    // still
  };
}

// The trace's rows as cells by column name.
class TraceTable {
 public:
  explicit TraceTable(const std::string& csv) {
    std::string error;
    EXPECT_TRUE(parseCsv(csv, &records_, &error)) << error;
    if (!records_.empty()) header_ = records_.front().cells;
  }
  size_t rows() const { return records_.empty() ? 0 : records_.size() - 1; }
  const std::vector<std::string>& header() const { return header_; }
  const std::vector<std::string>& row(size_t i) const { return records_.at(i + 1).cells; }
  const std::string& cell(size_t i, const std::string& column) const {
    for (size_t k = 0; k < header_.size(); ++k) {
      if (header_[k] == column) return row(i).at(k);
    }
    ADD_FAILURE() << "no column " << column;
    return empty_;
  }

 private:
  std::vector<CsvRecord> records_;
  std::vector<std::string> header_;
  std::string empty_;
};

// The summary's cell of column for result.
std::string summaryCell(const VideoResult& result, const std::string& column) {
  const std::vector<std::string> header = summaryHeader();
  const std::vector<std::string> cells = summaryCells(result);
  for (size_t k = 0; k < header.size() && k < cells.size(); ++k) {
    if (header[k] == column) return cells[k];
  }
  ADD_FAILURE() << "no summary column " << column;
  return std::string();
}

class ScorerTraceTest : public SceneVideoSuite<ScorerTraceTest> {
 public:
  static constexpr const char* kFolder = "trace";
  static bool writeVideos(std::string* error) {
    return writeSceneVideo(path("walk.avi"), FixtureCodec::kFfv1Avi, smallScene(), stillWalkStill(),
                           kFps, 110, false, error);
  }

 protected:
  static VideoResult scoreWalk(const std::optional<double>& armWidthCm) {
    ScoreOptions options = smallOptions();
    options.keepSteps = true;
    options.armWidthCm = armWidthCm;
    return scoreVideo(path("walk.avi"), options);
  }
};

}  // namespace

TEST(TraceHeaderTest, HeaderIsTheTableOfColumns) {
  const std::string csv = traceCsv(VideoResult{});
  std::string joined;
  for (const std::string& name : traceHeader()) joined += (joined.empty() ? "" : ",") + name;
  EXPECT_EQ(csv, joined + "\n");
  // Readers take the columns by name and by place: the older ones keep both.
  EXPECT_EQ(joined,
            "position,record_time,analysed,region,entered,ratio_upper,ratio_right,ratio_lower,"
            "ratio_left,ratio_center,pixel_count,active_pixels,centroid_x,centroid_y,closed_entries,"
            "open_entries,open_arm_time,total_time,center_time,closed_arm_time,maze_centroid_x,"
            "maze_centroid_y,centroid_region,exposure,smoothed_x,smoothed_y,speed_px_s,distance_px,"
            "immobile,speed_cm_s,distance_cm");
}

TEST_F(ScorerTraceTest, TrackValuesAgreeWithTheSummary) {
  const VideoResult r = scoreWalk(5.0);
  ASSERT_TRUE(r.ok()) << r.error;
  ASSERT_TRUE(r.pixelsPerCm().has_value());
  const TraceTable trace(traceCsv(r));
  ASSERT_EQ(trace.rows(), r.steps.size());
  ASSERT_GT(trace.rows(), 100u);
  for (size_t i = 0; i < trace.rows(); ++i) {
    EXPECT_EQ(trace.row(i).size(), trace.header().size()) << "row " << i;
  }
  // The distance so far ends at the summary's.
  const size_t last = trace.rows() - 1;
  EXPECT_EQ(trace.cell(last, "distance_px"), summaryCell(r, "distance_px"));
  EXPECT_EQ(trace.cell(last, "distance_cm"), summaryCell(r, "distance_cm"));
  EXPECT_GT(std::atof(trace.cell(last, "distance_px").c_str()), 50);

  double immobile = 0;
  int walking = 0;  // steps of the walk with a speed
  for (size_t i = 0; i < trace.rows(); ++i) {
    const double position = r.steps[i].position;
    SCOPED_TRACE("step at " + std::to_string(position) + " s");
    immobile += trace.cell(i, "immobile") == "1" ? kPlaybackStep : 0;
    if (position < 0.95) {
      // Nothing placed: no place and no speed; no distance yet.
      for (const char* column : {"smoothed_x", "smoothed_y", "speed_px_s", "speed_cm_s"})
        EXPECT_EQ(trace.cell(i, column), "") << column;
      EXPECT_EQ(trace.cell(i, "distance_px"), "0.0");
      EXPECT_EQ(trace.cell(i, "immobile"), "0");
    } else if (position > 2 && position < 3.95) {
      // Still, the baseline before placed: the place (unsmoothed by
      // default) and a speed of 0.
      EXPECT_EQ(trace.cell(i, "smoothed_x"), trace.cell(i, "maze_centroid_x"));
      EXPECT_EQ(trace.cell(i, "smoothed_y"), trace.cell(i, "maze_centroid_y"));
      EXPECT_NEAR(std::atof(trace.cell(i, "smoothed_x").c_str()), 110, 1);
      EXPECT_EQ(trace.cell(i, "speed_px_s"), "0.0");
      EXPECT_EQ(trace.cell(i, "speed_cm_s"), "0.0");
      EXPECT_EQ(trace.cell(i, "immobile"), "1");
    } else if (position > 4.45 && position < 5.95) {
      // Out of the arm: the walk's speed wherever the step and the
      // baseline before it placed the animal (not where it crosses into
      // the centre, which no region holds whole).
      EXPECT_EQ(trace.cell(i, "immobile"), "0");
      if (trace.cell(i, "speed_px_s").empty()) continue;
      ++walking;
      EXPECT_NEAR(std::atof(trace.cell(i, "speed_px_s").c_str()), 15, 0.5);
      EXPECT_NEAR(std::atof(trace.cell(i, "speed_cm_s").c_str()), 15 / *r.pixelsPerCm(), 0.2);
    }
  }
  EXPECT_GE(walking, 5);
  EXPECT_NEAR(immobile, r.track.immobileTime, 1e-6);
}

TEST_F(ScorerTraceTest, WithoutAScaleTheCmCellsAreEmpty) {
  const VideoResult r = scoreWalk(std::nullopt);
  ASSERT_TRUE(r.ok()) << r.error;
  const TraceTable trace(traceCsv(r));
  EXPECT_EQ(trace.header(), traceHeader());
  ASSERT_GT(trace.rows(), 0u);
  for (size_t i = 0; i < trace.rows(); ++i) {
    EXPECT_EQ(trace.cell(i, "speed_cm_s"), "") << i;
    EXPECT_EQ(trace.cell(i, "distance_cm"), "") << i;
  }
  EXPECT_EQ(trace.cell(trace.rows() - 1, "distance_px"), summaryCell(r, "distance_px"));
}
