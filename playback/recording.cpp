// The recording run: steps through the video from the current position and
// scores every step until Record is released, the stream ends or the record
// time limit is reached.
#include <FL/Fl.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Output.H>
#include <FL/Fl_Value_Output.H>

#include <cstdio>

#include "analysis/frame_tracker.h"
#include "analysis/recording_run.h"
#include "playback/callbacks.h"
#include "playback/playback_state.h"
#include "playback/processing.h"
#include "view/globals.h"
#include "view/main_ui.h"
#include "view/video_box.h"

void onRecord(Fl_Widget*, void*) { recordLoop(); }

void showRecordTime(double elapsed) {
  char text[128];
  std::snprintf(text, sizeof text, "%.1f", elapsed);
  g_ui->recordTimeOut->value(text);
  const int minutes = static_cast<int>(elapsed / 60.0);
  const double seconds = elapsed - 60 * minutes;
  std::snprintf(text, sizeof text, "%d : %2.1f", minutes, seconds);
  g_ui->recordClockOut->value(text);
}

namespace {

void showScores(const RunScores& scores) {
  char text[128];
  std::snprintf(text, sizeof text, "%d", scores.closedEntries);
  g_ui->closedEntriesOut->value(text);
  std::snprintf(text, sizeof text, "%d", scores.openEntries);
  g_ui->openEntriesOut->value(text);
  std::snprintf(text, sizeof text, "%.1f", scores.openArmTime);
  g_ui->openArmTimeOut->value(text);
  std::snprintf(text, sizeof text, "%.1f", scores.totalTime);
  g_ui->totalTimeOut->value(text);
}

}  // namespace

namespace {

// The window's steps: events are handled after each step begins (Record
// released there ends the run before the step's frame is shown), and every
// scored step is shown.
class WindowSteps : public RecordingSteps {
 public:
  bool goOn() override {
    Fl::check();
    return g_ui->recordButton->value() != 0;
  }
  StepFrame analyse(double, double) override {
    return processFrame() ? StepFrame::kAnalysed : StepFrame::kUnread;
  }
  void scored(const RecordingRun& run, bool) override {
    g_playback->updateTimeDisplay();
    showRecordTime(run.scores().elapsed);
    showScores(run.scores());
    g_ui->videoBox->redraw();
    Fl::flush();
  }
  double end() const override { return g_tracker->streamLength; }
};

}  // namespace

void recordLoop() {
  RecordingRun run(*g_tracker, g_ui->ratioThreshold->value());
  WindowSteps steps;
  runRecording(run, g_playback->position, g_playback->step, steps);
  g_ui->recordButton->value(0);
}
