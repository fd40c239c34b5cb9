#pragma once
// The application objects, made once per test binary as the program makes
// them at start-up (they are never destroyed, as in the program), and put
// back to the state start-up leaves them in before each test that uses them.
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Input_.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Valuator.H>
#include <FL/Fl_Window.H>

#include <string>
#include <vector>

#include "analysis/frame_tracker.h"
#include "app/application.h"
#include "app/main_ui.h"
#include "playback/playback_state.h"
#include "view/globals.h"

namespace app_fixture {

// The value or text one control of the windows had when they were built.
struct ControlAtStart {
  Fl_Widget* widget;
  double value;      // a valuator's value, or a button's state
  std::string text;  // an output's text
};

inline std::vector<ControlAtStart>& controlsAtStart() {
  static std::vector<ControlAtStart> controls;
  return controls;
}

inline void recordControls(Fl_Group* group) {
  for (int i = 0; i < group->children(); ++i) {
    Fl_Widget* w = group->child(i);
    if (auto* v = dynamic_cast<Fl_Valuator*>(w)) {
      controlsAtStart().push_back({w, v->value(), {}});
    } else if (auto* b = dynamic_cast<Fl_Button*>(w)) {
      controlsAtStart().push_back({w, double(b->value()), {}});
    } else if (auto* in = dynamic_cast<Fl_Input_*>(w)) {
      controlsAtStart().push_back({w, 0, in->value()});
    } else if (auto* g = w->as_group(); g != nullptr && dynamic_cast<Fl_Text_Display*>(w) == nullptr) {
      recordControls(g);  // a panel; the text display's scroll bars are its own
    }
  }
}

}  // namespace app_fixture

inline void ensureApplicationObjects() {
  if (g_ui != nullptr) return;
  createApplicationObjects();
  app_fixture::recordControls(g_ui->window);
  app_fixture::recordControls(g_ui->infoWindow);
}

// The application objects as start-up leaves them: every control of both
// windows at its initial value or text, both windows hidden, a new tracker
// (no video, black 640 x 480 buffers) and a new playback record. A test
// begins here and sets up what it needs, so that what an earlier test in the
// same process left behind cannot reach it.
inline void resetApplicationObjects() {
  ensureApplicationObjects();
  for (const app_fixture::ControlAtStart& c : app_fixture::controlsAtStart()) {
    if (auto* v = dynamic_cast<Fl_Valuator*>(c.widget)) {
      v->value(c.value);
    } else if (auto* b = dynamic_cast<Fl_Button*>(c.widget)) {
      b->value(static_cast<int>(c.value));
    } else if (auto* in = dynamic_cast<Fl_Input_*>(c.widget)) {
      in->value(c.text.c_str());
    }
  }
  g_ui->infoWindow->hide();
  g_ui->window->hide();

  delete g_tracker;
  g_tracker = new FrameTracker;
  // The new record fills a new information text and shows it; the old text
  // is released once nothing shows it.
  PlaybackState* const old = g_playback;
  g_playback = new PlaybackState;
  delete old->infoText;
  delete old;
}

#include <limits.h>
#include <unistd.h>

#include <string>

// Opening a file enters its folder; this puts the test's working folder back.
class WorkingFolderGuard {
 public:
  WorkingFolderGuard() {
    char cwd[PATH_MAX];
    if (getcwd(cwd, sizeof cwd) != nullptr) saved_ = cwd;
  }
  ~WorkingFolderGuard() {
    if (!saved_.empty() && chdir(saved_.c_str()) != 0) saved_.clear();
  }
  WorkingFolderGuard(const WorkingFolderGuard&) = delete;
  WorkingFolderGuard& operator=(const WorkingFolderGuard&) = delete;

 private:
  std::string saved_;
};
