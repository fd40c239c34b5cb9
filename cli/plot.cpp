/*
 * Draws one PNG picture per scored video: a header with the file name, then the kept frame
 * overlaid with a heat map, the region outlines, the track and the arm names, then a panel on the
 * right. The panel holds either the scores or, for a video not scored, why it failed and what to
 * give by hand. writePlot builds the picture on a Cairo image surface and writes it through
 * SafeFile with writePng, and optionally a thumbnail made by writeScaled. The other public
 * functions reuse these helpers to scale an existing PNG, to write raw RGB bytes, and to read a
 * PNG as gray levels. releasePlotCaches frees the static data of Cairo and fontconfig.
 */
#include "cli/plot.h"

#include <cairo.h>
#include <fontconfig/fontconfig.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/maze_layout.h"
#include "analysis/number_text.h"
#include "analysis/regions.h"
#include "analysis/truncate.h"
#include "cli/safe_file.h"
#include "cli/trace.h"
#include "cli/video_settings.h"

namespace {

// These deleters let unique_ptr destroy each Cairo surface and context on every return path,
// including the early error returns below.
struct SurfaceDeleter {
  void operator()(cairo_surface_t* s) const { cairo_surface_destroy(s); }
};
struct ContextDeleter {
  void operator()(cairo_t* c) const { cairo_destroy(c); }
};
using Surface = std::unique_ptr<cairo_surface_t, SurfaceDeleter>;
using Context = std::unique_ptr<cairo_t, ContextDeleter>;

constexpr int kPanelWidth = 330;   // the bars and numbers right of the frame
constexpr int kHeaderHeight = 30;  // the file name above everything
constexpr int kMinHeight = 420;    // room for the panel under short frames

struct Color {
  double r, g, b;
};

// Closed arms are blue, open arms orange, and anything else (the centre) green. The legend in
// drawPanel and the arm names take their colours from here, so the three stay in step.
Color regionColor(int region) {
  if (isClosedArm(region)) return {0.25, 0.55, 1.0};
  if (isOpenArm(region)) return {1.0, 0.55, 0.1};
  return {0.3, 0.85, 0.3};
}

struct Rect {
  // Because the ends are excluded, the width is x1 - x0, and x1 <= x0 means an empty rectangle.
  int32_t x0, y0, x1, y1;  // ends excluded
};

// The region rectangles the analysis counts, clipped to the frame.
Rect clippedRegion(int region, const AnalysisSettings& s, int32_t width, int32_t height) {
  // The boundary values are truncated to whole pixels, as the analysis uses them, before
  // regionRect turns them into a region.
  const RegionRect rect = regionRect(region, truncateValue(s.boundaryX0),
                                     truncateValue(s.boundaryY0), truncateValue(s.boundaryR),
                                     width, height);
  // Each edge is clamped to 0 .. width (or height), not width - 1, because the ends are excluded.
  // For example, left -20 and right 50 on a 640-wide frame give 0 .. 50; a region wholly off the
  // frame collapses to an empty rectangle, which drawRegions skips.
  auto clip = [](int64_t v, int64_t hi) { return static_cast<int32_t>(std::clamp<int64_t>(v, 0, hi)); };
  return {clip(rect.left, width), clip(rect.top, height), clip(rect.right, width),
          clip(rect.bottom, height)};
}

// The frame as a Cairo image; black when no frame was kept.
Surface frameSurface(const VideoResult& result) {
  // CAIRO_FORMAT_RGB24 keeps each pixel as a 32-bit word with red in bits 16..23 and the top byte
  // unused. If creation fails, the returned surface carries an error status, which writePlot
  // checks.
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, result.width, result.height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) return surface;
  // Flush before writing to the pixel data directly, so that no pending Cairo drawing overwrites
  // it afterwards.
  cairo_surface_flush(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  const int stride = cairo_image_surface_get_stride(surface.get());
  const size_t expected = 3 * static_cast<size_t>(result.width) * static_cast<size_t>(result.height);
  // The frame is used only if it holds exactly 3 bytes per pixel of this size. Otherwise the whole
  // picture is black and nothing is partly copied.
  const bool haveFrame = result.frame.size() == expected;
  for (int32_t y = 0; y < result.height; ++y) {
    // Rows are reached through the stride, which may be larger than 4 * width.
    uint32_t* row = reinterpret_cast<uint32_t*>(data + static_cast<std::ptrdiff_t>(y) * stride);
    for (int32_t x = 0; x < result.width; ++x) {
      if (!haveFrame) {
        row[x] = 0;
        continue;
      }
      const uint8_t* p = result.frame.data() + 3 * (static_cast<size_t>(y) * result.width + x);
      // The frame's bytes are taken as red, green, blue in that order and packed into the RGB24
      // word.
      row[x] = (uint32_t{p[0]} << 16) | (uint32_t{p[1]} << 8) | p[2];
    }
  }
  // Tells Cairo its pixel data changed outside its drawing calls, so later paints use the new
  // pixels.
  cairo_surface_mark_dirty(surface.get());
  return surface;
}

// Steps whose analysis made a decision: their centroid is where the animal was.
bool decided(const StepRecord& s, const AnalysisSettings& settings) {
  // The pixel count must be strictly above the threshold, and a step with no active pixels or not
  // analysed never counts, so the heat map shows only steps where the centroid means something.
  return s.analysed && s.activePixels > 0 && s.pixelCount > settings.pixelCountThreshold;
}

// Each decided step spreads a small Gaussian spot over the cells around the
// animal's centre, so places where it stayed stand out as hot.
void drawHeatMap(cairo_t* cr, const VideoResult& result, const AnalysisSettings& settings) {
  // The cell size is 1/48 of the shorter side, but at least 4 pixels. A 640x480 frame gives
  // 10-pixel cells, so 64 columns by 48 rows; the rounding up covers a partial last cell.
  const int cell = std::max(4, std::min(result.width, result.height) / 48);
  const int columns = (result.width + cell - 1) / cell;
  const int rows = (result.height + cell - 1) / cell;
  constexpr int kSpread = 2;  // cells on each side of the centre's cell
  std::vector<double> heat(static_cast<size_t>(columns) * rows, 0.0);
  for (const StepRecord& s : result.steps) {
    if (!decided(s, settings)) continue;
    // A centroid outside the frame is clamped into the edge cell rather than dropped.
    const int cx = std::clamp(static_cast<int>(s.centroidX) / cell, 0, columns - 1);
    const int cy = std::clamp(static_cast<int>(s.centroidY) / cell, 0, rows - 1);
    for (int dy = -kSpread; dy <= kSpread; ++dy) {
      for (int dx = -kSpread; dx <= kSpread; ++dx) {
        const int x = cx + dx;
        const int y = cy + dy;
        if (x < 0 || x >= columns || y < 0 || y >= rows) continue;
        // The weight is exp(-d²/2) for the cell distance d: 1 at the centre, about 0.61 next to
        // it, 0.37 diagonally, 0.14 two cells away, and 0.018 at the far corners of the 5x5 block.
        heat[static_cast<size_t>(y) * columns + x] += std::exp(-0.5 * (dx * dx + dy * dy));
      }
    }
  }
  // heat is never empty, because writePlot only draws frames with positive width and height, which
  // gives at least one column and one row.
  const double most = *std::max_element(heat.begin(), heat.end());
  // With no decided steps every cell stays 0, and nothing is drawn.
  if (most <= 0) return;
  for (int cy = 0; cy < rows; ++cy) {
    for (int cx = 0; cx < columns; ++cx) {
      // Values are scaled so the hottest cell is 1, and cells below 1 % of it are left undrawn.
      const double v = heat[static_cast<size_t>(cy) * columns + cx] / most;
      if (v < 0.01) continue;
      // The colour runs from yellow for faint cells to red for the hottest. The opacity runs from
      // 0.15 to 0.8, so the frame stays visible beneath.
      cairo_set_source_rgba(cr, 1.0, 1.0 - v, 0.0, 0.15 + 0.65 * v);
      cairo_rectangle(cr, cx * cell, cy * cell, cell, cell);
      cairo_fill(cr);
    }
  }
}

// The track as its distance was measured: the smoothed place at each step
// that placed the animal, with the steps of its immobile stretches marked.
void drawTrack(cairo_t* cr, const VideoResult& result) {
  // first and last point to the first and last placed steps. Unplaced steps are skipped, so the
  // line joins the placed steps on either side of a gap directly.
  const TrackStepValues* first = nullptr;
  const TrackStepValues* last = nullptr;
  cairo_set_line_width(cr, 1.0);
  cairo_set_line_join(cr, CAIRO_LINE_JOIN_ROUND);
  cairo_set_source_rgba(cr, 0.3, 1.0, 1.0, 0.8);
  for (const StepRecord& s : result.steps) {
    const TrackStepValues& t = s.track;
    if (!t.placed) continue;
    if (first == nullptr) {
      first = &t;
      // The +0.5 puts each point at the centre of its pixel rather than at its corner.
      cairo_move_to(cr, t.x + 0.5, t.y + 0.5);
    } else {
      cairo_line_to(cr, t.x + 0.5, t.y + 0.5);
    }
    last = &t;
  }
  // The whole track is one path, stroked once, so the joins between segments come out round.
  cairo_stroke(cr);
  cairo_set_source_rgba(cr, 1.0, 0.6, 0.1, 0.9);
  for (const StepRecord& s : result.steps) {
    if (!s.track.placed || !s.track.immobile) continue;
    // 6.2832 is close to 2π and draws a full circle.
    cairo_arc(cr, s.track.x + 0.5, s.track.y + 0.5, 2, 0, 6.2832);
    cairo_fill(cr);
  }
  // The start spot is green and the end spot red. With a single placed step both lie on the same
  // point and the red one covers the green; with none, neither is drawn.
  const TrackStepValues* ends[2] = {first, last};
  const Color endColors[2] = {{0.2, 1.0, 0.2}, {1.0, 0.2, 0.2}};
  for (int i = 0; i < 2; ++i) {
    if (ends[i] == nullptr) continue;
    cairo_set_source_rgb(cr, endColors[i].r, endColors[i].g, endColors[i].b);
    cairo_arc(cr, ends[i]->x + 0.5, ends[i]->y + 0.5, 4, 0, 6.2832);
    cairo_fill(cr);
  }
}

// A turned maze's regions as quadrilaterals: each region's half-open ranges
// of maze coordinates, whose pixel edges lie half a pixel before each end,
// turned back into the picture. Arms without a length run far past the frame,
// which the clip cuts off; with the maze mask they end at the arm length.
void drawTurnedRegions(cairo_t* cr, const VideoResult& result, const AnalysisSettings& settings) {
  const MazeLayout layout = mazeLayout(settings);
  // Maze coordinates u and v are half-open ranges whose pixel edges lie half a pixel before each
  // end. For r = 20, the centre runs from lo = -20.5 to hi = 19.5.
  const double lo = -layout.r - 0.5;
  const double hi = layout.r - 0.5;
  // Without a known arm length, far is chosen so large that in any direction the arm leaves the
  // frame; the clip in writePlot then cuts it off.
  double far = 2.0 * (result.width + result.height) + std::abs(static_cast<double>(layout.x0)) +
               std::abs(static_cast<double>(layout.y0));
  double nearEnd = -far;
  // With the maze mask, the arms stop at the arm length. If the arm length is no more than r, far
  // <= hi, and that arm's range is empty.
  if (settings.mazeMask && layout.armLength > 0) {
    far = layout.armLength - 0.5;
    nearEnd = -layout.armLength - 0.5;
  }
  // u range, then v range, by region index.
  const double ranges[kRegionCount][4] = {{lo, hi, nearEnd, lo},
                                          {hi, far, lo, hi},
                                          {lo, hi, hi, far},
                                          {nearEnd, lo, lo, hi},
                                          {lo, hi, lo, hi}};
  cairo_set_line_width(cr, 2);
  for (int k = 0; k < kRegionCount; ++k) {
    const double* q = ranges[k];
    // Empty ranges, such as the arms in the short-arm case above, are skipped rather than drawn as
    // inverted shapes.
    if (!(q[0] < q[1] && q[2] < q[3])) continue;
    const double corners[4][2] = {{q[0], q[2]}, {q[1], q[2]}, {q[1], q[3]}, {q[0], q[3]}};
    for (const auto& corner : corners) {
      double x = 0, y = 0;
      // toPicture turns each corner from maze coordinates into picture coordinates, following the
      // layout's turn.
      toPicture(layout, corner[0], corner[1], &x, &y);
      // On an empty path, cairo_line_to acts as a move, so the first corner starts the outline.
      // The stroke below clears the path for the next region.
      cairo_line_to(cr, x + 0.5, y + 0.5);
    }
    cairo_close_path(cr);
    const Color c = regionColor(k);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.9);
    cairo_stroke(cr);
  }
}

void drawRegions(cairo_t* cr, const VideoResult& result, const AnalysisSettings& settings) {
  // A turned maze needs quadrilaterals. An unturned one is drawn as the axis-aligned rectangles
  // the analysis counts.
  if (mazeLayout(settings).turned()) {
    drawTurnedRegions(cr, result, settings);
    return;
  }
  cairo_set_line_width(cr, 2);
  for (int k = 0; k < kRegionCount; ++k) {
    const Rect r = clippedRegion(k, settings, result.width, result.height);
    if (r.x1 <= r.x0 || r.y1 <= r.y0) continue;
    const Color c = regionColor(k);
    cairo_set_source_rgba(cr, c.r, c.g, c.b, 0.9);
    // The rectangle is inset by one pixel on each side so that the 2-pixel line, centred on its
    // edge, covers the region's outermost pixels and not its neighbours'.
    cairo_rectangle(cr, r.x0 + 1, r.y0 + 1, r.x1 - r.x0 - 2, r.y1 - r.y0 - 2);
    cairo_stroke(cr);
  }
}

void drawText(cairo_t* cr, double x, double y, const std::string& text) {
  // y is the text's baseline, not its top.
  cairo_move_to(cr, x, y);
  cairo_show_text(cr, text.c_str());
}

// Each arm's name in its arm, three arm half-widths out from the centre, in
// its region's colour on a dark outline; kept inside the picture. Left out
// where the arms are too narrow or the picture too small to hold them apart.
void drawRegionNames(cairo_t* cr, const VideoResult& result, const AnalysisSettings& settings) {
  const MazeLayout layout = mazeLayout(settings);
  // Names are drawn only when the arm half-width is at least 8 pixels and the shorter side of the
  // picture is at least 120.
  if (layout.r < 8 || std::min(result.width, result.height) < 120) return;
  const double out = 3.0 * std::max(1, layout.r);
  // Offsets along each region's arm in maze coordinates, in the same region order as
  // drawTurnedRegions. The centre's (0, 0) is never used.
  const double along[kRegionCount][2] = {{0, -out}, {out, 0}, {0, out}, {-out, 0}, {0, 0}};
  cairo_set_font_size(cr, 12);
  for (int k = 0; k < kRegionCount; ++k) {
    if (k == REGION_CENTER) continue;  // too small to hold a name
    double x = 0, y = 0;
    toPicture(layout, along[k][0], along[k][1], &x, &y);
    cairo_text_extents_t extents;
    cairo_text_extents(cr, kRegionNames[k], &extents);
    // The name is centred on its point, then kept 2 pixels inside the frame. The std::max keeps
    // the upper bound of each clamp from falling below the lower one when the text is wider than
    // the frame, since std::clamp needs lo <= hi.
    x = std::clamp(x - extents.width / 2, 2.0, std::max(2.0, result.width - extents.width - 2));
    y = std::clamp(y + extents.height / 2, extents.height + 2, std::max(extents.height + 2, result.height - 2.0));
    cairo_move_to(cr, x, y);
    // The text becomes a path so that it can be stroked with a dark 3-pixel outline and then
    // filled in colour over the same path, through stroke_preserve.
    cairo_text_path(cr, kRegionNames[k]);
    cairo_set_source_rgb(cr, 0.05, 0.05, 0.05);
    cairo_set_line_width(cr, 3);
    cairo_stroke_preserve(cr);
    const Color c = regionColor(k);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_fill(cr);
  }
}

// The boundary a video was scored with, a line each for X0, Y0 and R, the
// angle and the skew.
void addMazeLines(const VideoResult& result, std::vector<std::string>* lines) {
  const AnalysisSettings& b = result.scoredWith.settings;
  // Where the values came from: found, given by hand, or both.
  const std::string given = mazeGivenText(result.scoredWith);
  const ScoreOptions& o = result.scoredWith;
  // The boundary counts as marked only when every bit of kMazePlaced is set in mazeGiven.
  const bool placed = (o.mazeGiven & kMazePlaced) == kMazePlaced;
  // A found maze shows "(found)", or "(found; … given)" when some values were also given.
  // Otherwise it shows "(marked)", nothing when no value was given, or "(given)".
  const std::string from = result.mazeFound
                               ? (given == "none" ? " (found)" : " (found; " + given + " given)")
                           : placed          ? " (marked)"
                           : given == "none" ? ""
                                             : " (given)";
  lines->push_back("Maze X0 " + wholeText(truncateValue(b.boundaryX0)) + ", Y0 " +
                   wholeText(truncateValue(b.boundaryY0)) + ", R " +
                   wholeText(truncateValue(b.boundaryR)) + from);
  // The confidence line appears only when the maze was searched for and found.
  if (result.mazeFound) {
    lines->push_back("Maze confidence " + fixedText(result.maze.confidence, 2) + " (" +
                     pairRuleName(result.maze.closedBy) + ")");
  }
  // A marked maze that followed the camera: how far it moved.
  if (o.followsCamera() && result.camera.aligned) {
    const CameraMove& c = result.camera;
    // Rounds to tenths, and adding 0.0 turns a -0.0 result into 0.0, so no "-0.0" is printed.
    const auto tenths = [](double v) { return std::round(10 * v) / 10 + 0.0; };
    lines->push_back(c.moved ? "Followed camera: " + fixedText(tenths(c.dx), 1) + ", " +
                                   fixedText(tenths(c.dy), 1) + " px, " +
                                   fixedText(tenths(c.turn), 1) + " deg"
                             : "Followed camera: it had not moved");
  }
  // The angle line also appears when only the skew is non-zero, so a skewed maze always shows its
  // angle, even 0.0.
  if (b.angle != 0 || b.skew != 0) {
    double shown = std::round(10 * b.angle) / 10;
    if (shown == 0) shown = 0;  // not "-0.0" for a small angle below 0
    lines->push_back("Maze angle " + fixedText(shown, 1) + " deg");
  }
  if (b.skew != 0) lines->push_back("Arms meet " + fixedText(b.skew, 1) + " deg off square");
}

// Whether the regions drawn are the maze's: not where it was to be found and
// was not.
bool mazeKnown(const VideoResult& result) {
  // The regions are known when the maze was not to be searched for, or was searched for and found.
  // A failed search leaves no regions to draw or report.
  return !result.scoredWith.searchesMaze() || result.mazeFound;
}

// text broken at spaces into lines no wider than width in cr's font.
std::vector<std::string> wrapped(cairo_t* cr, const std::string& text, double width) {
  // Words are added greedily and a line breaks once the next word would make it wider than width.
  // A word wider than width stays alone on its own line, unbroken, and empty text gives no lines.
  std::vector<std::string> lines;
  std::string line;
  size_t at = 0;
  while (at < text.size()) {
    size_t end = text.find(' ', at);
    if (end == std::string::npos) end = text.size();
    const std::string word = text.substr(at, end - at);
    const std::string longer = line.empty() ? word : line + " " + word;
    cairo_text_extents_t extents;
    cairo_text_extents(cr, longer.c_str(), &extents);
    // The break is tested on x_advance, the pen movement of the whole line, and never happens
    // before the first word of a line.
    if (!line.empty() && extents.x_advance > width) {
      lines.push_back(line);
      line = word;
    } else {
      line = longer;
    }
    // Skips the space after the word. At the end of the text, at becomes size + 1 and the loop
    // ends.
    at = end + 1;
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// What to give by hand, by the kind of failure; empty where nothing helps.
const char* failureHint(Failure failure) {
  // Failures without a hint return an empty text, which wraps to no lines, so the failure panel
  // then ends with the maze lines.
  switch (failure) {
    case Failure::kNoMaze:
      return "The picture is the one the maze was searched in. Mark the maze on it with "
             "verdaxel-mark, or give it by hand: --x0, --y0 and --r in pixels of this frame (from "
             "its top left corner), and --angle.";
    case Failure::kCameraMoved:
      return "The picture is this video's view. Mark the maze on it again with verdaxel-mark: "
             "the camera moved too far, or the scene changed, to follow the maze marked before.";
    case Failure::kNoAnimal:
      return "Give --pixel-threshold and --pixel-count-threshold by hand, and --animal bright or "
             "dark.";
    case Failure::kTrackingUnsure:
      return "The track shows what the measured thresholds followed. Give --pixel-threshold and "
             "--pixel-count-threshold by hand, after a look at the trace.";
    default:
      return "";
  }
}

// A video not scored: why, and what to give by hand.
void drawFailurePanel(cairo_t* cr, const VideoResult& result, double left, double top) {
  // The text is wrapped to the panel width less a 24-pixel margin.
  const double width = kPanelWidth - 24;
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_font_size(cr, 14);
  drawText(cr, left, top + 16, "Not scored");
  cairo_set_font_size(cr, 13);
  double y = top + 44;
  for (const std::string& line : wrapped(cr, result.status(), width)) {
    drawText(cr, left, y, line);
    y += 18;
  }
  std::vector<std::string> lines;
  // The maze lines appear only when the maze is known, so a failed search shows no invented
  // boundary.
  if (mazeKnown(result)) addMazeLines(result, &lines);
  y += 10;
  for (const std::string& line : lines) {
    drawText(cr, left, y, line);
    y += 20;
  }
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  y += 10;
  for (const std::string& line : wrapped(cr, failureHint(result.failure), width)) {
    drawText(cr, left, y, line);
    y += 16;
  }
}

// Bars of the time per region with its entries, as the summary gives them,
// then the scores.
void drawPanel(cairo_t* cr, const VideoResult& result, double left, double top) {
  const double* regionTime = result.scores.regionTime;
  // The floor of 0.1 s avoids dividing by zero when every region time is 0. The longest region's
  // bar is barWidth (160 pixels) long, so times of 30 s and 15 s give 160 and 80 pixels.
  const double longest = std::max(*std::max_element(regionTime, regionTime + kRegionCount), 0.1);
  cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
  cairo_set_font_size(cr, 14);
  drawText(cr, left, top + 16, "Time per region (s), entries");
  cairo_set_font_size(cr, 12);
  const double barLeft = left + 60;
  const double barWidth = kPanelWidth - 170;
  for (int k = 0; k < kRegionCount; ++k) {
    // Rows sit 30 pixels apart, so the five regions end at top + 174, just above the legend at top
    // + 186.
    const double y = top + 34 + k * 30;
    const Color c = regionColor(k);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, barLeft, y, barWidth * regionTime[k] / longest, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    drawText(cr, left, y + 15, kRegionNames[k]);
    drawText(cr, barLeft + barWidth * regionTime[k] / longest + 6, y + 15,
             fixedText(regionTime[k], 1) + ", " + wholeText(result.scores.regionEntries[k]));
  }
  // The legend of the colours, in the picture and the bars.
  cairo_set_font_size(cr, 11);
  const char* const legend[] = {"closed arm", "open arm", "centre"};
  // Each legend swatch takes the colour of one region of its kind, so the labels stay right only
  // while these regions are a closed arm, an open arm and the centre.
  const int legendRegion[] = {REGION_UPPER, REGION_RIGHT, REGION_CENTER};
  for (int i = 0; i < 3; ++i) {
    const double x = left + i * 95.0;
    const Color c = regionColor(legendRegion[i]);
    cairo_set_source_rgb(cr, c.r, c.g, c.b);
    cairo_rectangle(cr, x, top + 186, 12, 12);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.1);
    drawText(cr, x + 16, top + 197, legend[i]);
  }

  const RunScores& s = result.scores;
  std::vector<std::string> lines;
  lines.push_back("Closed arm entries: " + wholeText(s.closedEntries));
  lines.push_back("Open arm entries: " + wholeText(s.openEntries));
  std::string openTime = "Open arm time: " + fixedText(s.openArmTime, 1) + " s";
  // The percentage is given only when the total time is positive.
  if (s.totalTime > 0) openTime += " (" + fixedText(100.0 * s.openArmTime / s.totalTime, 1) + " %)";
  lines.push_back(openTime);
  lines.push_back("Total time: " + fixedText(s.totalTime, 1) + " s");
  if (s.undecidedTime > 0) {
    lines.push_back("Before the first placing: " + fixedText(s.undecidedTime, 1) +
                    " s (in the centre)");
  }
  // A negative first-entry time stands for no open-arm entry, and the line is then left out.
  if (s.firstOpenEntryTime >= 0) {
    lines.push_back("First open arm entry: " + fixedText(s.firstOpenEntryTime, 1) + " s");
  }
  const std::optional<double> scale = result.pixelsPerCm();
  // Speed is pixels per second. With a scale, both the distance and the speed are divided by it:
  // 1200 px in 300 s at 4 px/cm gives 300 cm and 1.0 cm/s.
  const double speed = s.totalTime > 0 ? result.track.distance / s.totalTime : 0;
  if (scale) {
    lines.push_back("Distance: " + fixedText(result.track.distance / *scale, 1) +
                    " cm, mean speed " + fixedText(speed / *scale, 1) + " cm/s");
  } else {
    lines.push_back("Distance: " + fixedText(result.track.distance, 1) + " px, mean speed " +
                    fixedText(speed, 1) + " px/s");
  }
  lines.push_back("Immobile: " + fixedText(result.track.immobileTime, 1) + " s");
  if (result.unreadSteps > 0) lines.push_back("Unreadable steps: " + wholeText(result.unreadSteps));
  addMazeLines(result, &lines);
  if (!result.clean()) lines.push_back(result.status());
  cairo_set_font_size(cr, 13);
  for (size_t i = 0; i < lines.size(); ++i) {
    drawText(cr, left, top + 210 + static_cast<double>(i) * 20, lines[i]);
  }
  cairo_set_font_size(cr, 11);
  cairo_set_source_rgb(cr, 0.35, 0.35, 0.35);
  // The notes go at top + 386, or 6 pixels below the last score line if the lines reach further
  // down.
  const double notes = std::max(top + 386, top + 210 + static_cast<double>(lines.size()) * 20 + 6);
  drawText(cr, left, notes, "Heat: where the animal's centre was, per step.");
  drawText(cr, left, notes + 16, "Line: its track, green start, red end; orange: immobile.");
}

// Writes surface as a PNG file at path, through a temporary file.
bool writePng(cairo_surface_t* surface, const std::string& path, std::string* error) {
  // Flush so that any drawing still pending reaches the pixel data before Cairo encodes it.
  cairo_surface_flush(surface);
  SafeFile file;
  if (!file.open(path)) {
    *error = file.error();
    return false;
  }
  // The callback passes each chunk of PNG data to the SafeFile and never reports a failure to
  // Cairo. The file's outcome is known only from commit below.
  auto append = [](void* closure, const unsigned char* data, unsigned int length) {
    static_cast<SafeFile*>(closure)->write(reinterpret_cast<const char*>(data), length);
    return CAIRO_STATUS_SUCCESS;
  };
  const cairo_status_t status = cairo_surface_write_to_png_stream(surface, append, &file);
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + path + ": " + cairo_status_to_string(status);
    return false;
  }
  if (!file.commit()) {
    *error = file.error();
    return false;
  }
  return true;
}

// Writes source scaled to fit in width by height pixels (never enlarged)
// as a PNG file at path; its size in *outWidth and *outHeight.
bool writeScaled(cairo_surface_t* source, const std::string& path, int width, int height,
                 int* outWidth, int* outHeight, std::string* error) {
  const int w = cairo_image_surface_get_width(source);
  const int h = cairo_image_surface_get_height(source);
  if (w <= 0 || h <= 0) {
    *error = "cannot scale an empty picture";
    return false;
  }
  // The scale is the smallest of 1 and the two fits, so a picture is only ever shrunk. A 970x510
  // picture into 320x240 takes 0.33 and becomes 320x168.
  const double scale =
      std::min({1.0, static_cast<double>(width) / w, static_cast<double>(height) / h});
  // Rounded to whole pixels, but at least 1 on each side.
  const int tw = std::max(1, static_cast<int>(std::lround(w * scale)));
  const int th = std::max(1, static_cast<int>(std::lround(h * scale)));
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, tw, th));
  Context cr(cairo_create(surface.get()));
  // The scale must come before set_source_surface, because the source pattern takes the context's
  // transform as it stands when the source is set.
  cairo_scale(cr.get(), scale, scale);
  cairo_set_source_surface(cr.get(), source, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(cr.get()), CAIRO_FILTER_GOOD);
  cairo_paint(cr.get());
  // The status is read before the context is destroyed, which the next line does so that the
  // drawing is finished before the surface is written.
  const cairo_status_t status = cairo_status(cr.get());
  cr.reset();
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = std::string("cannot scale the picture: ") + cairo_status_to_string(status);
    return false;
  }
  *outWidth = tw;
  *outHeight = th;
  return writePng(surface.get(), path, error);
}

}  // namespace

bool writePlot(const std::string& path, const VideoResult& result, std::string* error,
               const std::string& thumbPath) {
  const ScoreOptions& options = result.scoredWith;
  // A result with no frame size gets no picture. This guard also keeps the heat map's grid
  // non-empty.
  if (result.width <= 0 || result.height <= 0) {
    *error = "no frame to draw";
    return false;
  }
  // The picture is the frame plus the panel on the right, and at least kMinHeight high plus the
  // header. A 640x360 frame gives 970x450.
  const int width = result.width + kPanelWidth;
  const int height = std::max(result.height, kMinHeight) + kHeaderHeight;
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  Surface frame = frameSurface(result);
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS ||
      cairo_surface_status(frame.get()) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot make a picture of that size";
    return false;
  }
  Context cr(cairo_create(surface.get()));
  cairo_set_source_rgb(cr.get(), 0.96, 0.96, 0.94);
  cairo_paint(cr.get());

  // The file name is set in bold. Normal weight is restored for everything drawn after it.
  cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
  cairo_set_font_size(cr.get(), 14);
  cairo_set_source_rgb(cr.get(), 0.1, 0.1, 0.1);
  // Only the file name is shown, not its directories.
  drawText(cr.get(), 8, 20, std::filesystem::path(result.file).filename().string());
  cairo_select_font_face(cr.get(), "sans-serif", CAIRO_FONT_SLANT_NORMAL,
                         CAIRO_FONT_WEIGHT_NORMAL);

  // The frame's drawing is shifted below the header and clipped to the frame, so that arms running
  // past it, heat cells and names cannot spill into the header or the panel. restore undoes both.
  cairo_save(cr.get());
  cairo_translate(cr.get(), 0, kHeaderHeight);
  cairo_rectangle(cr.get(), 0, 0, result.width, result.height);
  cairo_clip(cr.get());
  cairo_set_source_surface(cr.get(), frame.get(), 0, 0);
  cairo_paint(cr.get());
  // The order sets the layers: the heat under the region outlines, the track over them, and the
  // names on top.
  drawHeatMap(cr.get(), result, options.settings);
  if (mazeKnown(result)) drawRegions(cr.get(), result, options.settings);
  drawTrack(cr.get(), result);
  if (mazeKnown(result)) drawRegionNames(cr.get(), result, options.settings);
  cairo_restore(cr.get());

  // A video that scored gets the score panel. Any other gets the failure panel.
  if (result.ok()) {
    drawPanel(cr.get(), result, result.width + 16, kHeaderHeight);
  } else {
    drawFailurePanel(cr.get(), result, result.width + 16, kHeaderHeight);
  }
  cr.reset();
  if (!writePng(surface.get(), path, error)) return false;
  // A thumbnail that cannot be written is ignored. The call still succeeds once the full picture
  // is written.
  if (!thumbPath.empty()) {
    std::string ignored;
    int w = 0, h = 0;
    writeScaled(surface.get(), thumbPath, kThumbnailWidth, kThumbnailHeight, &w, &h, &ignored);
  }
  return true;
}

bool writeThumbnail(const std::string& picture, const std::string& path, int width, int height,
                    int* outWidth, int* outHeight, std::string* error) {
  // If reading fails, Cairo returns a surface in an error state instead of null, and its status
  // gives the message.
  Surface source(cairo_image_surface_create_from_png(picture.c_str()));
  if (cairo_surface_status(source.get()) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot read " + picture + ": " +
             cairo_status_to_string(cairo_surface_status(source.get()));
    return false;
  }
  return writeScaled(source.get(), path, width, height, outWidth, outHeight, error);
}

bool writePicture(const std::string& path, const uint8_t* rgb, int width, int height,
                  std::string* error) {
  // The pixels are read as width * height tightly packed RGB triples, with no row padding. The
  // sides are limited to 1 .. 32767 pixels.
  if (rgb == nullptr || width <= 0 || height <= 0 || width > 32767 || height > 32767) {
    *error = "cannot write " + path + ": an empty picture";
    return false;
  }
  Surface surface(cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height));
  if (cairo_surface_status(surface.get()) != CAIRO_STATUS_SUCCESS) {
    *error = "cannot write " + path + ": no memory for the picture";
    return false;
  }
  const int stride = cairo_image_surface_get_stride(surface.get());
  unsigned char* data = cairo_image_surface_get_data(surface.get());
  for (int y = 0; y < height; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    const uint8_t* in = rgb + static_cast<size_t>(y) * static_cast<size_t>(width) * 3;
    for (int x = 0; x < width; ++x) {
      // The same packing as frameSurface: red into bits 16..23 of the RGB24 word.
      row[x] = (uint32_t{in[3 * x]} << 16) | (uint32_t{in[3 * x + 1]} << 8) | in[3 * x + 2];
    }
  }
  cairo_surface_mark_dirty(surface.get());
  return writePng(surface.get(), path, error);
}

bool readGrayPicture(const std::string& path, int* width, int* height, std::vector<uint8_t>* gray,
                     std::string* error) {
  std::error_code ec;
  if (!std::filesystem::exists(path, ec)) {
    *error = "no such picture";
    return false;
  }
  // Cairo answers "out of memory" for a file that is no PNG: the signature
  // is read first.
  char signature[8] = {};
  // A file shorter than 8 bytes leaves the rest of signature zero, so it fails the comparison
  // below.
  std::ifstream(path, std::ios::binary).read(signature, sizeof signature);
  if (std::string(signature, sizeof signature) != std::string("\x89PNG\r\n\x1a\n", 8)) {
    *error = "not a PNG picture";
    return false;
  }
  Surface source(cairo_image_surface_create_from_png(path.c_str()));
  const cairo_status_t status = cairo_surface_status(source.get());
  if (status != CAIRO_STATUS_SUCCESS) {
    *error = status == CAIRO_STATUS_READ_ERROR || status == CAIRO_STATUS_PNG_ERROR
                 ? std::string("not a PNG picture")
                 : std::string("cannot be read: ") + cairo_status_to_string(status);
    return false;
  }
  // Cairo keeps the pixels as native-endian 32-bit words: alpha, red,
  // green, blue from the highest byte; A8 and A1 pictures are left out.
  const cairo_format_t format = cairo_image_surface_get_format(source.get());
  if (format != CAIRO_FORMAT_ARGB32 && format != CAIRO_FORMAT_RGB24) {
    *error = "not a picture in colour or gray levels";
    return false;
  }
  cairo_surface_flush(source.get());
  const int w = cairo_image_surface_get_width(source.get());
  const int h = cairo_image_surface_get_height(source.get());
  const int stride = cairo_image_surface_get_stride(source.get());
  const unsigned char* data = cairo_image_surface_get_data(source.get());
  // The stride must hold at least 4 bytes per pixel, or the row reads below would run past each
  // row.
  if (data == nullptr || w <= 0 || h <= 0 || stride < 4 * w) {
    *error = "an empty picture";
    return false;
  }
  gray->assign(static_cast<size_t>(w) * static_cast<size_t>(h), 0);
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < w; ++x) {
      const uint32_t p = row[x];
      const uint32_t r = (p >> 16) & 0xff, g = (p >> 8) & 0xff, b = p & 0xff;
      (*gray)[static_cast<size_t>(y) * static_cast<size_t>(w) + static_cast<size_t>(x)] =
          static_cast<uint8_t>((299 * r + 587 * g + 114 * b + 500) / 1000);
    }
  }
  *width = w;
  *height = h;
  return true;
}

void releasePlotCaches() {
  // Frees the static caches of Cairo and fontconfig. Call it only when no Cairo surface or context
  // remains, such as at the end of the run.
  cairo_debug_reset_static_data();
  FcFini();
}
