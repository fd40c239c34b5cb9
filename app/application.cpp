#include "app/application.h"

#include <FL/Fl.H>
#include <FL/Fl_Double_Window.H>

#include "analysis/frame_tracker.h"
#include "app/main_ui.h"
#include "playback/callbacks.h"
#include "playback/playback_state.h"
#include "video/video_thread.h"
#include "view/globals.h"

namespace {

// Opens the start's file once the event loop runs, as a click would.
void openStartFile(void* file) { openFileAndShow(static_cast<const std::string*>(file)->c_str()); }

}  // namespace

void createApplicationObjects() {
  g_ui = new MainUI;
  g_tracker = new FrameTracker;
  g_playback = new PlaybackState;
}

int runApplication(const std::string& file) {
  prepareVideoThread();
  createApplicationObjects();
  Fl::visual(FL_RGB);
  g_ui->window->show();
  if (!file.empty()) Fl::add_timeout(0.0, openStartFile, const_cast<std::string*>(&file));
  Fl::run();
  Fl::remove_timeout(openStartFile, const_cast<std::string*>(&file));
  releaseVideoThread();
  return 0;
}
