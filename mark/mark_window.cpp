/*
 * Runs the marking window: it shows each video's background picture, zoomed, with its plus drawn
 * over it, and turns drags, keys and buttons into geometry edits stored in the MarkSession. MarkUi
 * holds all the window's state (the video shown, the zoom, the drag in progress); PictureView and
 * MarkWindowBase only pass drawing, mouse and key events to it. A Loader thread reads the videos
 * with scoreVideo, the shown one first, queues each result and wakes the event loop, where
 * takeResults moves results into the session. Edits go through setGeometry, which stores them and
 * refreshes the labels; Save writes the session, and closing with unsaved marks asks first.
 */
#include "mark/mark_window.h"

#include <FL/Fl.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>
#include <FL/Fl_Double_Window.H>
#include <FL/Fl_Scroll.H>
#include <FL/fl_ask.H>
#include <FL/fl_draw.H>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>
#include <vector>

#include "analysis/number_text.h"

// The short key summary shown in the help box under the picture.
const char* const kMarkKeysHelp =
    "Drag the centre to move the plus, a closed arm's tip to turn it and set the arm length, "
    "an arm's edge to set R. Arrows: move 1 px; , and . (or Shift+Left/Right): turn 0.1\xC2\xB0; "
    "[ and ]: R -1/+1; s: swap the closed pair; Enter: keep as it is; + - or the wheel: zoom; "
    "PageUp/PageDown: previous/next video; Ctrl+S: save.";

namespace {

namespace fs = std::filesystem;

// Zoom steps in screen pixels per picture pixel, increasing; index 4 is 1, the starting
// zoomIndex_. fitZoom picks only steps up to 1, while the keys and the wheel reach 8.
constexpr double kZooms[] = {0.125, 0.25, 0.5, 0.75, 1, 1.5, 2, 3, 4, 6, 8};
constexpr int kZoomCount = static_cast<int>(sizeof kZooms / sizeof kZooms[0]);
// Height below the picture for the info and value lines, the buttons, the status line and the help
// box, which build lays out inside it.
constexpr int kPanelHeight = 150;
constexpr int kMinWidth =
    860;  // room for the buttons and the lines  // the lines and buttons below the picture
constexpr double kHandleReach = 7;  // screen pixels around a handle that take it
// Side of the handle squares in screen pixels, the same at every zoom.
constexpr int kHandleSide = 9;
constexpr double kLongestView = 30000;  // screen pixels across the zoomed picture

// Reads the videos one after another in a thread of its own, the one shown
// first, and hands each result to the window through Fl::awake.
class Loader {
 public:
  // Copies each video's path and options so the thread never touches the session; the thread
  // starts at once with video 0, as wanted_ starts at 0.
  Loader(const MarkSession& session, Fl_Awake_Handler ready, void* data)
      : ready_(ready), data_(data), started_(session.size(), false) {
    for (size_t i = 0; i < session.size(); ++i) {
      jobs_.emplace_back(session.video(i).path, session.video(i).options);
    }
    thread_ = std::thread([this] { run(); });
  }
  Loader(const Loader&) = delete;
  Loader& operator=(const Loader&) = delete;
  // stop_ is also scoreVideo's stop flag, so a read in progress can end early; join waits for the
  // thread before the members it uses go away.
  ~Loader() {
    stop_ = 1;
    thread_.join();
  }
  // The video shown: read next unless it was already.
  void want(size_t i) { wanted_ = i; }
  // A result read, if one is waiting.
  bool take(size_t* index, VideoResult* result) {
    // The lock keeps the thread from appending to done_ while the window takes from it.
    std::lock_guard<std::mutex> lock(mutex_);
    if (done_.empty()) return false;
    *index = done_.front().first;
    *result = std::move(done_.front().second);
    done_.pop_front();
    return true;
  }

 private:
  // Each round picks the first video not yet started at or after wanted_, wrapping round: with 5
  // videos and wanted_ 3 it tries 3, 4, 0, 1, 2. The thread ends once every video was started, or
  // when stopped.
  void run() {
    while (stop_ == 0) {
      size_t next = jobs_.size();
      // Read once per round, so a want() made during a read counts only when the next video is
      // chosen.
      const size_t wanted = wanted_;
      for (size_t k = 0; k < jobs_.size(); ++k) {
        const size_t i = (wanted + k) % jobs_.size();
        if (!started_[i]) {
          next = i;
          break;
        }
      }
      if (next == jobs_.size()) return;
      // Set before reading, so a video is read at most once however often it is wanted.
      started_[next] = true;
      VideoResult result = scoreVideo(jobs_[next].first, jobs_[next].second, ProgressFn(), &stop_);
      // A read cut short by stop_ is dropped rather than handed over.
      if (stop_ != 0) return;
      {
        std::lock_guard<std::mutex> lock(mutex_);
        done_.emplace_back(next, std::move(result));
      }
      // Queues ready_ for the event loop's thread; this works because run calls Fl::lock before
      // the Loader is made.
      Fl::awake(ready_, data_);
    }
  }

  Fl_Awake_Handler ready_;
  void* data_;
  std::vector<std::pair<std::string, ScoreOptions>> jobs_;
  std::vector<bool> started_;  // the thread's own
  // Written by the window's thread, read by the loader's.
  std::atomic<size_t> wanted_{0};
  std::atomic<int> stop_{0};
  std::mutex mutex_;
  std::deque<std::pair<size_t, VideoResult>> done_;
  std::thread thread_;
};

class MarkUi;

// Fills the scroll at the picture's zoomed size; its drawing and mouse events are MarkUi's.
class PictureView : public Fl_Widget {
 public:
  PictureView(MarkUi* ui, int x, int y, int w, int h) : Fl_Widget(x, y, w, h), ui_(ui) {}
  void draw() override;
  int handle(int event) override;

 private:
  MarkUi* ui_;
};

// key() gets the first say on each key and shortcut; what it refuses goes to the ordinary window
// handling, and returning 1 marks a key used.
class MarkWindowBase : public Fl_Double_Window {
 public:
  MarkWindowBase(MarkUi* ui, int w, int h, const char* title)
      : Fl_Double_Window(w, h, title), ui_(ui) {}
  int handle(int event) override;

 private:
  MarkUi* ui_;
};

class MarkUi {
 public:
  MarkUi(MarkSession* session, std::string settingsPath)
      : session_(session), settingsPath_(std::move(settingsPath)) {}

  int run();

  // The view's needs.
  const MarkVideo& shown() const { return session_->video(current_); }
  // A video can be edited once read and only if it gave a picture; every edit path checks this
  // first.
  bool editable() const { return shown().loaded && !shown().rgb.empty(); }
  double zoom() const { return kZooms[zoomIndex_]; }
  // The view's origin moves as the scroll scrolls, so this works at any scroll position: at zoom
  // 2, 10 screen pixels right of the view's left edge is picture x 5.
  Point pictureAt(int screenX, int screenY) const {
    return {(screenX - view_->x()) / zoom(), (screenY - view_->y()) / zoom()};
  }
  void drawPicture();
  int mouse(int event);
  bool key();

 private:
  void build();
  void show(size_t i);
  void refresh();
  void setGeometry(const MarkGeometry& g);
  void setZoom(int index, int aroundX, int aroundY);
  void fitZoom();
  void save();
  void status(const std::string& text, bool problem = false);
  static void readyCallback(void* data);
  void takeResults();
  static void closeCallback(Fl_Widget* w, void* data);

  MarkSession* session_;
  std::string settingsPath_;
  size_t current_ = 0;
  // Index into kZooms; 4 is zoom 1.
  int zoomIndex_ = 4;
  // The exit status: set by a failed save, cleared by a good one.
  bool saveFailed_ = false;
  // Makes the "Every video read" status show only once.
  bool allRead_ = false;
  // A drag in progress.
  Handle dragging_ = Handle::kNone;
  // The geometry when the drag began; dragged always works from it and dragFrom_ rather than
  // adding up small steps, so returning the mouse to where it was pressed gives the start back.
  MarkGeometry dragStart_;
  Point dragFrom_;

  std::unique_ptr<MarkWindowBase> window_;
  Fl_Scroll* scroll_ = nullptr;
  PictureView* view_ = nullptr;
  Fl_Box* info_ = nullptr;
  Fl_Box* values_ = nullptr;
  Fl_Box* status_ = nullptr;
  Fl_Button* previous_ = nullptr;
  Fl_Button* next_ = nullptr;
  // The buttons and what each does.
  std::vector<std::pair<Fl_Button*, void (*)(MarkUi*)>> actions_;
  // Made in run after build and reset before run returns, which stops and joins the thread.
  std::unique_ptr<Loader> loader_;
};

// The picture zoomed, a line at a time (nearest pixel).
struct ZoomedPicture {
  const MarkVideo* video;
  double zoom;
};

// fl_draw_image's line callback: fills buf with w pixels of screen row y from column x, each
// copied from the picture pixel under it, so nothing is blurred; at zoom 0.5, screen column 7
// reads picture column 14. The clamps keep rounding at the far edges inside the picture.
void zoomedLine(void* data, int x, int y, int w, uchar* buf) {
  const auto* z = static_cast<const ZoomedPicture*>(data);
  const int width = z->video->picture.width;
  const int height = z->video->picture.height;
  const int sy = std::clamp(static_cast<int>(y / z->zoom), 0, height - 1);
  // rgb holds width * 3 bytes per row, rows one after another.
  const uint8_t* line = z->video->rgb.data() + static_cast<size_t>(sy) * width * 3;
  for (int i = 0; i < w; ++i) {
    const int sx = std::clamp(static_cast<int>((x + i) / z->zoom), 0, width - 1);
    const uint8_t* p = line + static_cast<size_t>(sx) * 3;
    buf[i * 3] = p[0];
    buf[i * 3 + 1] = p[1];
    buf[i * 3 + 2] = p[2];
  }
}

void PictureView::draw() { ui_->drawPicture(); }
int PictureView::handle(int event) { return ui_->mouse(event); }

int MarkWindowBase::handle(int event) {
  if ((event == FL_KEYBOARD || event == FL_SHORTCUT) && ui_->key()) return 1;
  return Fl_Double_Window::handle(event);
}

// Paints the scroll's area grey, then either a message or the zoomed picture with the plus and its
// handles, all clipped to the scroll's visible part.
void MarkUi::drawPicture() {
  fl_push_clip(scroll_->x(), scroll_->y(), scroll_->w(), scroll_->h());
  fl_color(FL_DARK3);
  fl_rectf(scroll_->x(), scroll_->y(), scroll_->w(), scroll_->h());
  const MarkVideo& v = shown();
  if (!editable()) {
    fl_color(FL_WHITE);
    fl_font(FL_HELVETICA, 16);
    // Until the loader hands this video over it says so; a video read without a picture shows the
    // reader's error.
    const std::string text =
        !v.loaded ? "Reading the video's background\xE2\x80\xA6" : "No picture: " + v.error;
    fl_draw(text.c_str(), scroll_->x() + 10, scroll_->y(), scroll_->w() - 20, scroll_->h(),
            FL_ALIGN_CENTER | FL_ALIGN_WRAP);
    fl_pop_clip();
    return;
  }
  ZoomedPicture zp{&v, zoom()};
  const int zw = static_cast<int>(std::lround(v.picture.width * zoom()));
  const int zh = static_cast<int>(std::lround(v.picture.height * zoom()));
  // Only the zoomed size is drawn; the grey shows round a picture smaller than the scroll.
  fl_draw_image(zoomedLine, &zp, view_->x(), view_->y(), zw, zh, 3);

  const MarkGeometry& g = v.geometry;
  // Maps an offset along the open arms (u) and closed arms (v) to the screen, so every outline
  // turns with the angle.
  auto screen = [&](double u, double vv) {
    const Point p = pictureOf(g, u, vv);
    return Point{view_->x() + p.x * zoom(), view_->y() + p.y * zoom()};
  };
  auto outline = [&](std::initializer_list<std::pair<double, double>> corners) {
    fl_begin_loop();
    for (const auto& [u, vv] : corners) {
      const Point s = screen(u, vv);
      fl_vertex(s.x, s.y);
    }
    fl_end_loop();
  };
  const double r = g.r;
  // Each arm gets its own length: with armLength 0 an arm reaches where its axis leaves the
  // picture, which differs arm by arm when the centre is off the middle.
  const double up = drawnLength(g, Arm::kUpper, v.picture);
  const double right = drawnLength(g, Arm::kRight, v.picture);
  const double down = drawnLength(g, Arm::kLower, v.picture);
  const double left = drawnLength(g, Arm::kLeft, v.picture);
  fl_line_style(FL_SOLID, 2);
  fl_color(fl_rgb_color(0, 200, 255));  // open arms
  // Each arm is a rectangle 2r wide from the centre square's edge at r out to its drawn length;
  // positive u is the right arm, negative u the left.
  outline({{r, -r}, {right, -r}, {right, r}, {r, r}});
  outline({{-r, -r}, {-left, -r}, {-left, r}, {-r, r}});
  fl_color(fl_rgb_color(255, 110, 0));  // closed arms
  // Negative v is the upper closed arm, positive v the lower.
  outline({{-r, -r}, {-r, -up}, {r, -up}, {r, -r}});
  outline({{-r, r}, {-r, down}, {r, down}, {r, r}});
  fl_color(fl_rgb_color(255, 230, 0));  // centre
  outline({{-r, -r}, {r, -r}, {r, r}, {-r, r}});
  fl_line_style(0);

  // The handle being dragged gets a white border instead of black.
  auto handleBox = [&](Handle h, Fl_Color fill) {
    const Point p = handlePoint(g, h, v.picture);
    const int sx = static_cast<int>(std::lround(view_->x() + p.x * zoom()));
    const int sy = static_cast<int>(std::lround(view_->y() + p.y * zoom()));
    const int half = kHandleSide / 2;
    fl_color(fill);
    fl_rectf(sx - half, sy - half, kHandleSide, kHandleSide);
    fl_color(dragging_ == h ? FL_WHITE : FL_BLACK);
    fl_rect(sx - half, sy - half, kHandleSide, kHandleSide);
  };
  handleBox(Handle::kUpperTip, fl_rgb_color(255, 110, 0));
  handleBox(Handle::kLowerTip, fl_rgb_color(255, 110, 0));
  for (const Handle h :
       {Handle::kUpperEdge, Handle::kRightEdge, Handle::kLowerEdge, Handle::kLeftEdge}) {
    handleBox(h, FL_WHITE);
  }
  // Drawn last, over any handle it overlaps, though handleAt tries tips and edges before it.
  handleBox(Handle::kCentre, fl_rgb_color(255, 230, 0));
  fl_pop_clip();
}

// Returns 1 for the events it uses, so the drag and release that follow a press come to this
// widget.
int MarkUi::mouse(int event) {
  switch (event) {
    // The cursor goes back to the arrow on entering or leaving; the next FL_MOVE sets it again.
    case FL_ENTER:
    case FL_LEAVE:
      window_->cursor(FL_CURSOR_DEFAULT);
      return 1;
    // Taking the focus events lets the view hold the keyboard focus that run and the buttons give
    // it.
    case FL_FOCUS:
    case FL_UNFOCUS:
      return 1;
    // Shows the move cursor over the centre, a cross over any other handle and the arrow
    // elsewhere.
    case FL_MOVE: {
      if (!editable()) return 1;
      const MarkVideo& v = shown();
      const Handle h = handleAt(v.geometry, pictureAt(Fl::event_x(), Fl::event_y()), zoom(),
                                kHandleReach, v.picture);
      window_->cursor(h == Handle::kCentre ? FL_CURSOR_MOVE
                      : h == Handle::kNone ? FL_CURSOR_DEFAULT
                                           : FL_CURSOR_CROSS);
      return 1;
    }
    case FL_PUSH: {
      // Any click brings the focus back to the view; only the left button on an editable video
      // starts a drag.
      Fl::focus(view_);
      if (!editable() || Fl::event_button() != FL_LEFT_MOUSE) return 1;
      const MarkVideo& v = shown();
      dragFrom_ = pictureAt(Fl::event_x(), Fl::event_y());
      // A press on no handle leaves dragging_ kNone, so the drag that follows changes nothing.
      dragging_ = handleAt(v.geometry, dragFrom_, zoom(), kHandleReach, v.picture);
      dragStart_ = v.geometry;
      view_->redraw();
      return 1;
    }
    case FL_DRAG:
      if (dragging_ != Handle::kNone && editable()) {
        // Each drag event recomputes from dragStart_ and dragFrom_ and stores the result through
        // setGeometry.
        setGeometry(dragged(dragStart_, dragging_, dragFrom_,
                            pictureAt(Fl::event_x(), Fl::event_y()), shown().picture));
      }
      return 1;
    case FL_RELEASE:
      // Ends any drag; the redraw turns the handle's border back to black.
      dragging_ = Handle::kNone;
      view_->redraw();
      return 1;
    case FL_MOUSEWHEEL:
      if (Fl::event_dy() != 0) {
        // Wheel up (negative dy) zooms in a step, down zooms out, keeping the picture point under
        // the mouse in place.
        setZoom(zoomIndex_ + (Fl::event_dy() < 0 ? 1 : -1), Fl::event_x(), Fl::event_y());
      }
      return 1;
    default:
      return 0;
  }
}

// Returns true when the key was used. Ctrl+S comes first; other Ctrl or Alt keys are passed on. c,
// the typed character, lets punctuation match whatever keys produce it.
bool MarkUi::key() {
  const int k = Fl::event_key();
  const int state = Fl::event_state();
  const bool shift = (state & FL_SHIFT) != 0;
  const bool ctrl = (state & FL_CTRL) != 0;
  const char* text = Fl::event_text();
  const char c = Fl::event_length() > 0 ? text[0] : '\0';
  if (ctrl && (k == 's' || k == 'S')) {
    save();
    return true;
  }
  if (ctrl || (state & FL_ALT) != 0) return false;
  if (k == FL_Page_Down) {
    if (current_ + 1 < session_->size()) show(current_ + 1);
    return true;
  }
  if (k == FL_Page_Up) {
    if (current_ > 0) show(current_ - 1);
    return true;
  }
  // '=' zooms in as well as '+'; the keypad keys count too.
  if (c == '+' || c == '=' || k == FL_KP + '+') {
    setZoom(zoomIndex_ + 1, -1, -1);
    return true;
  }
  if (c == '-' || k == FL_KP + '-') {
    setZoom(zoomIndex_ - 1, -1, -1);
    return true;
  }
  // Edit keys are claimed even when the video can't be edited, so there they do nothing instead of
  // being passed on.
  const bool arrow = k == FL_Left || k == FL_Right || k == FL_Up || k == FL_Down;
  const bool edit = arrow || c == ',' || c == '.' || c == '[' || c == ']' || c == 's' || c == 'S' ||
                    k == FL_Enter || k == FL_KP_Enter;
  if (!edit) return false;
  if (!editable()) return true;
  const MarkVideo& v = shown();
  const MarkGeometry& g = v.geometry;
  // Shift with Left or Right turns, tested before the plain arrows, which would nudge; Shift with
  // Up or Down still nudges.
  if (shift && k == FL_Left) {
    setGeometry(turned(g, -0.1, v.picture));
  } else if (shift && k == FL_Right) {
    setGeometry(turned(g, 0.1, v.picture));
  } else if (arrow) {
    setGeometry(nudged(g,
                       k == FL_Left    ? -1
                       : k == FL_Right ? 1
                                       : 0,
                       k == FL_Up     ? -1
                       : k == FL_Down ? 1
                                      : 0,
                       v.picture));
  } else if (c == ',') {
    setGeometry(turned(g, -0.1, v.picture));
  } else if (c == '.') {
    setGeometry(turned(g, 0.1, v.picture));
  } else if (c == '[' || c == ']') {
    MarkGeometry next = g;
    next.r += c == '[' ? -1 : 1;
    setGeometry(next);
  } else if (c == 's' || c == 'S') {
    setGeometry(swapClosedPair(g, v.picture));
  } else {
    // Enter: the video is kept with its plus unchanged, so Save writes it though nothing was
    // edited.
    session_->keep(current_);
    refresh();
  }
  return true;
}

// Every edit ends here: the session stores the geometry for the shown video, then labels, buttons
// and title are redone.
void MarkUi::setGeometry(const MarkGeometry& g) {
  session_->setGeometry(current_, g);
  refresh();
}

// copy_label keeps its own copy, so text may be a temporary; red marks a problem.
void MarkUi::status(const std::string& text, bool problem) {
  status_->copy_label(text.c_str());
  status_->labelcolor(problem ? FL_RED : FL_FOREGROUND_COLOR);
  status_->redraw();
}

// Rebuilds the lines under the picture and the title from the shown video: reading, unreadable, or
// where its plus came from and whether it is marked. The values line is empty unless editable; the
// title gets " *" while the session has unsaved marks.
void MarkUi::refresh() {
  const MarkVideo& v = shown();
  std::string info = "Video " + std::to_string(current_ + 1) + " of " +
                     std::to_string(session_->size()) + ": " +
                     fs::path(v.path).filename().string() + " \xE2\x80\x94 ";
  if (!v.loaded) {
    info += "reading\xE2\x80\xA6";
  } else if (v.rgb.empty()) {
    info += "not readable: " + v.error;
  } else {
    info += v.source + (v.marked ? " (marked)" : " (not marked: Enter keeps it)");
  }
  info_->copy_label(info.c_str());
  std::string line;
  if (editable()) {
    const MarkGeometry& g = v.geometry;
    // Whole pixels and the angle to 0.01 degree, as settled rounds them.
    line = "x0 " + fixedText(g.x0, 0) + "  y0 " + fixedText(g.y0, 0) + "  R " + fixedText(g.r, 0) +
           "  angle " + fixedText(g.angle, 2) + "\xC2\xB0  arm length " +
           fixedText(g.armLength, 0) + (g.armLength > 0 ? "" : " (to the edges)") + "  (" +
           wholeText(v.picture.width) + " x " + wholeText(v.picture.height) + ", zoom " +
           fixedText(zoom() * 100, 0) + "%)";
  }
  values_->copy_label(line.c_str());
  // Both buttons are made active, then the one at an end of the list is greyed.
  previous_->activate();
  next_->activate();
  if (current_ == 0) previous_->deactivate();
  if (current_ + 1 >= session_->size()) next_->deactivate();
  std::string title = "verdaxel-mark: " + fs::path(v.path).filename().string();
  if (!v.loaded) title += " (reading)";
  if (session_->unsaved()) title += " *";
  window_->copy_label(title.c_str());
  window_->redraw();
}

// Ends any drag, asks the loader to read this video next if it isn't yet, and refits zoom and
// window to its picture.
void MarkUi::show(size_t i) {
  current_ = i;
  dragging_ = Handle::kNone;
  loader_->want(i);
  fitZoom();
  refresh();
}

// A video without a picture gets a view the size of the scroll; one with a picture gets a zoom and
// a window that show it whole.
void MarkUi::fitZoom() {
  const MarkVideo& v = shown();
  if (!editable()) {
    view_->size(scroll_->w(), scroll_->h());
    scroll_->scroll_to(0, 0);
    return;
  }
  // The largest zoom up to 1 at which the picture fits the screen's room.
  const int roomW = std::max(320, Fl::w() - 40);
  const int roomH = std::max(240, Fl::h() - kPanelHeight - 80);
  int index = 0;
  // kZooms increases, so the last step that fits wins, and 0.125 when none does. On a 1920 x 1080
  // screen the room is 1880 x 850; a 1920 x 1080 picture fits at 0.75 (1440 x 810) but not at 1,
  // so index 3.
  for (int z = 0; z < kZoomCount && kZooms[z] <= 1; ++z) {
    if (v.picture.width * kZooms[z] <= roomW && v.picture.height * kZooms[z] <= roomH) index = z;
  }
  zoomIndex_ = index;
  // The window fitted to the picture at that zoom.
  const int w = std::max(kMinWidth, static_cast<int>(std::lround(v.picture.width * zoom())));
  // The zoomed picture's height plus the panel; the width is never below kMinWidth.
  const int h = static_cast<int>(std::lround(v.picture.height * zoom())) + kPanelHeight;
  if (window_->w() != w || window_->h() != h) window_->size(w, h);
  setZoom(index, -1, -1);
}

// Clamps index into kZooms, then resizes the view and scrolls so a picture point keeps its place
// on the screen.
void MarkUi::setZoom(int index, int aroundX, int aroundY) {
  index = std::clamp(index, 0, kZoomCount - 1);
  // Without a picture nothing changes, zoomIndex_ included.
  if (!editable()) return;
  const MarkVideo& v = shown();
  // The window system counts screen positions in 16 bits.
  while (index > 0 && std::max(v.picture.width, v.picture.height) * kZooms[index] > kLongestView) {
    // One step down at a time: a 4000-pixel-wide picture would be 32000 screen pixels at 8, over
    // kLongestView, so it stops at 6 (24000).
    --index;
  }
  // The picture point under (aroundX, aroundY), or the view's middle, stays put.
  if (aroundX < 0) aroundX = scroll_->x() + scroll_->w() / 2;
  if (aroundY < 0) aroundY = scroll_->y() + scroll_->h() / 2;
  // Taken at the old zoom, before zoomIndex_ changes: going from 1 to 2 with picture x 300 at 100
  // pixels into the scroll, the new scroll offset is 600 - 100 = 500.
  const Point kept = pictureAt(aroundX, aroundY);
  zoomIndex_ = index;
  const int zw = static_cast<int>(std::lround(v.picture.width * zoom()));
  const int zh = static_cast<int>(std::lround(v.picture.height * zoom()));
  view_->size(zw, zh);
  const int sx = static_cast<int>(std::lround(kept.x * zoom())) - (aroundX - scroll_->x());
  const int sy = static_cast<int>(std::lround(kept.y * zoom())) - (aroundY - scroll_->y());
  // Clamped to the scrollable range; a picture narrower or shorter than the scroll stays at offset
  // 0.
  scroll_->scroll_to(std::clamp(sx, 0, std::max(0, zw - scroll_->w())),
                     std::clamp(sy, 0, std::max(0, zh - scroll_->h())));
  refresh();
}

// Refuses when nothing is marked; a failure shows in red, goes to stderr with a beep, and makes
// the exit status 1 unless a later save succeeds.
void MarkUi::save() {
  std::string error;
  const size_t count = session_->markedVideos().size();
  if (count == 0) {
    status("Nothing marked yet: edit a plus, or press Enter to keep one as it is.", true);
    return;
  }
  if (!session_->save(settingsPath_, &error)) {
    saveFailed_ = true;
    status("Not saved: " + error, true);
    std::fprintf(stderr, "verdaxel-mark: not saved: %s\n", error.c_str());
    fl_beep();
    return;
  }
  saveFailed_ = false;
  status("Saved " + std::to_string(count) + (count == 1 ? " video" : " videos") + " into " +
         settingsPath_);
  // Redraws the title, which then shows " *" only if the session still counts unsaved marks.
  refresh();
}

// Runs in the event loop's thread, woken by the Loader through Fl::awake.
void MarkUi::readyCallback(void* data) { static_cast<MarkUi*>(data)->takeResults(); }

// Takes every waiting result, as several may be queued by one wake; if the shown video is among
// them, show() refits zoom and window to its picture.
void MarkUi::takeResults() {
  size_t index = 0;
  VideoResult result;
  bool any = false;
  while (loader_->take(&index, &result)) {
    session_->loaded(index, std::move(result));
    if (index == current_) any = true;
  }
  if (any) show(current_);
  size_t read = 0;
  for (size_t i = 0; i < session_->size(); ++i) read += session_->video(i).loaded ? 1 : 0;
  if (read == session_->size() && !allRead_) {
    allRead_ = true;
    status("Every video read; Save writes into " + settingsPath_);
  }
}

// The window's callback, run when it is asked to close. fl_choice gives 0, 1 or 2 for the three
// buttons: Cancel keeps the window open, and Save and close closes only if the save left nothing
// unsaved.
void MarkUi::closeCallback(Fl_Widget*, void* data) {
  auto* ui = static_cast<MarkUi*>(data);
  if (ui->session_->unsaved()) {
    // Enter saves; Escape cancels.
    const int choice = fl_choice("Some marks are not saved into %s.", "Cancel", "Save and close",
                                 "Close anyway", ui->settingsPath_.c_str());
    if (choice == 0) return;
    if (choice == 1) {
      ui->save();
      if (ui->session_->unsaved()) return;
    }
  }
  ui->window_->hide();
}

// Widgets made between the window and end() belong to the window and are deleted with it; the
// scroll holds just the picture view, and the panel fills kPanelHeight below it.
void MarkUi::build() {
  const int viewW = kMinWidth;
  const int viewH = 480;
  window_ = std::make_unique<MarkWindowBase>(this, viewW, viewH + kPanelHeight, "verdaxel-mark");
  scroll_ = new Fl_Scroll(0, 0, viewW, viewH);
  scroll_->box(FL_FLAT_BOX);
  scroll_->color(FL_DARK3);
  view_ = new PictureView(this, 0, 0, viewW, viewH);
  // Ends the scroll, so the widgets made next go straight into the window.
  scroll_->end();
  int y = viewH + 4;
  info_ = new Fl_Box(8, y, viewW - 16, 20);
  info_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  y += 22;
  values_ = new Fl_Box(8, y, viewW - 16, 20);
  values_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  values_->labelfont(FL_COURIER);
  y += 24;
  struct ButtonEntry {
    const char* label;
    int width;
    void (*action)(MarkUi*);
  };
  // The lambdas capture nothing, so each converts to the plain function pointer stored with its
  // button.
  const ButtonEntry buttons[] = {
      {"@< Previous", 100,
       [](MarkUi* ui) {
         if (ui->current_ > 0) ui->show(ui->current_ - 1);
       }},
      {"Next @>", 90,
       [](MarkUi* ui) {
         if (ui->current_ + 1 < ui->session_->size()) ui->show(ui->current_ + 1);
       }},
      {"Swap closed (s)", 130,
       [](MarkUi* ui) {
         if (ui->editable()) {
           ui->setGeometry(swapClosedPair(ui->shown().geometry, ui->shown().picture));
         }
       }},
      {"Keep (Enter)", 110,
       [](MarkUi* ui) {
         if (ui->editable()) {
           ui->session_->keep(ui->current_);
           ui->refresh();
         }
       }},
      {"Same for the rest", 150,
       [](MarkUi* ui) {
         if (!ui->editable()) return;
         const size_t n = ui->session_->sameForRest(ui->current_);
         ui->status("Gave this plus to " + std::to_string(n) + " more video" + (n == 1 ? "" : "s") +
                    ".");
         ui->refresh();
       }},
      {"Save (Ctrl+S)", 120, [](MarkUi* ui) { ui->save(); }},
  };
  int x = 8;
  for (const ButtonEntry& entry : buttons) {
    auto* b = new Fl_Button(x, y, entry.width, 26, entry.label);
    b->clear_visible_focus();
    actions_.push_back({b, entry.action});
    // Previous and Next are found by label so refresh can grey them.
    if (std::string(entry.label).find("Previous") != std::string::npos) previous_ = b;
    if (std::string(entry.label).find("Next") != std::string::npos) next_ = b;
    x += entry.width + 6;
  }
  // All buttons share one callback, which looks the pressed button up in actions_, runs its
  // action, then gives the focus back to the view so the keys keep working.
  for (const auto& entry : actions_) {
    entry.first->callback(
        [](Fl_Widget* w, void* data) {
          auto* ui = static_cast<MarkUi*>(data);
          for (const auto& [button, action] : ui->actions_) {
            if (button == w) action(ui);
          }
          Fl::focus(ui->view_);
        },
        this);
  }
  y += 30;
  status_ = new Fl_Box(8, y, viewW - 16, 20);
  status_->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_CLIP);
  y += 20;
  // The help box gets what is left of the panel: 100 pixels are used above it, so 48.
  auto* help = new Fl_Box(8, y, viewW - 16, kPanelHeight - (y - viewH) - 2, kMarkKeysHelp);
  help->align(FL_ALIGN_LEFT | FL_ALIGN_INSIDE | FL_ALIGN_WRAP | FL_ALIGN_TOP);
  help->labelsize(11);
  window_->end();
  // Only the scroll grows with the window; the panel keeps its height.
  window_->resizable(scroll_);
  window_->callback(closeCallback, this);
}

// Fl::lock comes before the Loader, whose thread calls Fl::awake, and build before the Loader,
// whose handler uses the widgets. The loop runs until the window is hidden.
int MarkUi::run() {
  Fl::lock();  // lets the reading thread wake the event loop
  Fl::visible_focus(0);
  build();
  loader_ = std::make_unique<Loader>(*session_, readyCallback, this);
  window_->show();
  Fl::focus(view_);
  show(0);
  status("Reading " + std::to_string(session_->size()) + " video" +
         (session_->size() == 1 ? "" : "s") + "; Save writes into " + settingsPath_);
  while (window_->shown()) Fl::wait();
  // Stops and joins the reading thread before the window and session go away.
  loader_.reset();
  return saveFailed_ ? 1 : 0;
}

}  // namespace

// An empty session opens no window and returns 0.
int runMarkWindow(MarkSession* session, const std::string& settingsPath) {
  if (session->size() == 0) return 0;
  MarkUi ui(session, settingsPath);
  return ui.run();
}
