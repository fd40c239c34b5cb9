/*
 * Builds the batch report, a single HTML page, from the summary CSV's rows. SummaryRows gives each
 * row's cells and numbers by column name; rowOutcome and the flag tests of makeFlags judge each
 * row against ReportThresholds. reportHtml writes the page with its style and script inline: a
 * table of the brief columns with the other columns as JSON that the script adds on demand, a
 * legend of the flags and a groups section of box plots drawn as SVG. writeReport is the entry
 * point: it makes the thumbs folder, reuses or makes each plot's thumbnail, then writes
 * index.html, and summaryRowsFromCsv turns the CSV text into the rows it takes.
 */
#include "cli/html_report.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string_view>
#include <system_error>

#include <nlohmann/json.hpp>

#include "analysis/number_text.h"
#include "cli/plot.h"
#include "cli/safe_file.h"
#include "cli/settings_file.h"

namespace fs = std::filesystem;
using nlohmann::ordered_json;

namespace {

// What cell returns for a missing column, row or cell: a static empty string, so that cell can
// hand back a reference without making a temporary.
const std::string kNoCell;

// The checks' tests.
bool notScored(const SummaryRows& rows, size_t i, const ReportThresholds&) {
  // Each test below takes the row's index and the thresholds, and is true when its flag is raised
  // for that row.
  return rowOutcome(rows, i) == Outcome::kNotScored;
}
bool refused(const SummaryRows& rows, size_t i, const ReportThresholds&) {
  return rowOutcome(rows, i) == Outcome::kRefused;
}
// Truncated and short outcomes share one flag: both mean the scores cover less than the asked
// span.
bool truncatedOrShort(const SummaryRows& rows, size_t i, const ReportThresholds&) {
  const Outcome kind = rowOutcome(rows, i);
  return kind == Outcome::kTruncated || kind == Outcome::kShort;
}
bool noBackground(const SummaryRows& rows, size_t i, const ReportThresholds&) {
  return rowOutcome(rows, i) == Outcome::kNoBackground;
}
bool mazeUnsure(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  // Raised only for scored outcomes with a confidence cell; a refused video carries the refused
  // flag instead, and a missing confidence raises nothing.
  const std::optional<double> confidence = rows.number(i, "maze_confidence");
  return scoredOutcome(rowOutcome(rows, i)) && confidence && *confidence < b.mazeConfidence;
}
bool mazeGiven(const SummaryRows& rows, size_t i, const ReportThresholds&) {
  // Both an empty cell and "none" mean nothing was given by hand.
  const std::string& given = rows.cell(i, "maze_given");
  return !given.empty() && given != "none";
}
bool cameraFollowed(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  const std::optional<double> dx = rows.number(i, "camera_dx");
  const std::optional<double> dy = rows.number(i, "camera_dy");
  const std::optional<double> turn = rows.number(i, "camera_turn");
  // The shift is the length of the move: dx 3 and dy 4 give 5 px against cameraShift; the turn
  // counts either way by its absolute value. All three cells must be numbers.
  return scoredOutcome(rowOutcome(rows, i)) && dx && dy && turn &&
         (std::hypot(*dx, *dy) >= b.cameraShift || std::fabs(*turn) >= b.cameraTurn);
}
bool fewPlaced(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  // A missing placed_percent raises nothing.
  const std::optional<double> placed = rows.number(i, "placed_percent");
  return placed && *placed < b.placedPercent;
}
bool smallAnimal(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  const std::optional<double> pixels = rows.number(i, "animal_pixels");
  const std::optional<double> r = rows.number(i, "r");
  // The bound grows with the square of r, the arm's half width: with r 10 the pixels are compared
  // with animalPixelsPerR2 × 100. A missing or non-positive r raises nothing.
  return pixels && r && *r > 0 && *pixels < b.animalPixelsPerR2 * *r * *r;
}
bool exposureSwings(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  const std::optional<double> low = rows.number(i, "exposure_low");
  const std::optional<double> high = rows.number(i, "exposure_high");
  // Compared by multiplying, not dividing, and only with a positive lowest gain: with low 0.8 the
  // flag is raised once high exceeds 0.8 × exposureRatio.
  return low && high && *low > 0 && *high > b.exposureRatio * *low;
}
bool armLeaps(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  const std::optional<double> leaps = rows.number(i, "arm_leaps");
  return leaps && *leaps >= b.armLeaps;
}
bool stepsUnread(const SummaryRows& rows, size_t i, const ReportThresholds& b) {
  const std::optional<double> record = rows.number(i, "record_time");
  const std::optional<double> total = rows.number(i, "total_time");
  // The unread time is the record time less the scored time: 300 s recorded and 290 s scored give
  // 10 s, compared with unreadSeconds.
  return record && total && *record - *total >= b.unreadSeconds;
}

// This list's order is the order of the flag badges, the filter's options and the legend, and
// rowFlags returns indices into it. The texts quote a default ReportThresholds, so they give the
// bounds used when no others are passed.
std::vector<ReportFlag> makeFlags() {
  const ReportThresholds b;
  return {
      {"not-scored", "not scored", "the video could not be scored: the status says why",
       "check that the file plays; a file that is still being copied or was cut short is scored "
       "once it is whole",
       notScored},
      {"refused", "refused",
       "the scorer would not guess: no maze found, no animal found, tracking unsure or camera "
       "moved, with the reason in the status",
       "open the plot; mark the maze with verdaxel-mark (or give x0, y0, r, angle in a settings "
       "file) or give the thresholds, and score it again",
       refused},
      {"maze-unsure", "maze unsure",
       "the maze was found with a confidence under " + fixedText(b.mazeConfidence, 1) +
           " (it is refused under 0.5)",
       "open the plot and check that the outlined arms lie on the maze", mazeUnsure},
      {"maze-given", "maze given", "some or all of the maze's values were given by hand",
       "check on the plot that the outlined arms lie on the maze of this video", mazeGiven},
      {"camera-moved", "camera moved",
       "the camera moved " + fixedText(b.cameraShift, 0) + " px or more, or turned " +
           fixedText(b.cameraTurn, 1) +
           " degrees or more, since the maze was marked, and the maze was moved with it",
       "check on the plot that the outlined arms lie on the maze; mark it again if they do not",
       cameraFollowed},
      {"few-placed", "animal often lost",
       "fewer than " + fixedText(b.placedPercent, 0) +
           " % of the analysed steps placed the animal in a region",
       "open the plot's track: the animal may leave the view, or the thresholds miss it",
       fewPlaced},
      {"small-animal", "few animal pixels",
       "the animal's typical active pixels are fewer than " + fixedText(b.animalPixelsPerR2, 1) +
           " × R² (R: half the arm's width)",
       "the animal may be barely seen against the maze: check the thresholds and the animal's "
       "side",
       smallAnimal},
      {"exposure", "exposure swings",
       "the frames' gain against the background rose above " + fixedText(b.exposureRatio, 1) +
           " × its lowest: the camera changed its exposure, or the light changed",
       "check the light of the room and the camera's automatic exposure", exposureSwings},
      {"arm-leaps", "arm leaps",
       std::to_string(b.armLeaps) +
           " or more steps placed the animal in an arm right after another arm, past the centre",
       "something else moving, or noise, passed for the animal: check the track", armLeaps},
      {"unread", "steps unread",
       "record_time exceeds total_time by " + fixedText(b.unreadSeconds, 0) +
           " s or more: frames that could not be read",
       "the file may be damaged: play it through, or convert it again", stepsUnread},
      {"truncated", "truncated or short",
       "the frames end before the video's stated length, or before the span asked",
       "the scores cover less than the whole session: compare total_time with the others",
       truncatedOrShort},
      {"no-background", "no background", "scored without a background to compare the frames with",
       "score it with a background (the default median)", noBackground},
  };
}

// The main measures the groups are compared on.
struct GroupMeasure {
  const char* title;
  const char* unit;
  // An axis floor: the percentage measures set 100, so their axis reaches 100 even when every
  // value is lower.
  double topAtLeast;  // the axis reaches at least this
  // Returns no value when the row lacks the measure, and that video is left out of this measure's
  // picture and median.
  std::optional<double> (*value)(const SummaryRows& rows, size_t row);
};

std::optional<double> openTime(const SummaryRows& rows, size_t i) {
  return rows.number(i, "open_time_percent");
}
std::optional<double> openEntries(const SummaryRows& rows, size_t i) {
  return rows.number(i, "open_entries_percent");
}
std::optional<double> armEntries(const SummaryRows& rows, size_t i) {
  const std::optional<double> closed = rows.number(i, "closed_entries");
  const std::optional<double> open = rows.number(i, "open_entries");
  // Both counts must be numbers; 3 closed and 2 open entries give 5.
  return closed && open ? std::optional<double>(*closed + *open) : std::nullopt;
}
std::optional<double> distanceCm(const SummaryRows& rows, size_t i) {
  return rows.number(i, "distance_cm");
}
std::optional<double> distancePx(const SummaryRows& rows, size_t i) {
  return rows.number(i, "distance_px");
}
std::optional<double> immobile(const SummaryRows& rows, size_t i) {
  return rows.number(i, "immobile_time");
}

// The summary's columns the table shows before "every column" is asked.
const char* const kBriefColumns[] = {
    "file",
    "status",
    "group",
    "closed_entries",
    "open_entries",
    "open_arm_time",
    "total_time",
    "open_time_percent",
    "open_entries_percent",
    "distance_px",
    "distance_cm",
    "immobile_time",
    "placed_percent",
    "maze_confidence",
};

bool brief(const std::string& name) {
  // A name not in kBriefColumns belongs to the columns the script adds when every column is asked
  // for.
  return std::find(std::begin(kBriefColumns), std::end(kBriefColumns), name) !=
         std::end(kBriefColumns);
}

// "1 video", "2 videos".
std::string videos(size_t n) { return std::to_string(n) + (n == 1 ? " video" : " videos"); }

// Type 7 quantile (linear between the order statistics) of sorted values.
double quantile(const std::vector<double>& sorted, double p) {
  // h is the position among the sorted values: for {1, 2, 3, 4} and p 0.25, h is 0.75, so the
  // result is 1 + 0.75 × (2 − 1) = 1.75. sorted must not be empty.
  const double h = (static_cast<double>(sorted.size()) - 1) * p;
  const size_t lo = static_cast<size_t>(std::floor(h));
  // hi is clamped to the last value, so p 1 or a single value never reads past the end.
  const size_t hi = std::min(lo + 1, sorted.size() - 1);
  return sorted[lo] + (h - static_cast<double>(lo)) * (sorted[hi] - sorted[lo]);
}

struct Group {
  std::string name;  // empty: the videos without a group
  // Indices of the rows in this group, in the rows' order.
  std::vector<size_t> rows;
};

const char* const kNoGroup = "(no group)";

std::string groupName(const Group& g) { return g.name.empty() ? kNoGroup : g.name; }

// A number as the page shows it: up to one decimal.
std::string shown(double value) {
  // Values within 1e-9 of a whole number have no decimals, 40 rather than 40.0; others get one
  // decimal.
  return std::fabs(value - std::round(value)) < 1e-9 ? fixedText(value, 0) : fixedText(value, 1);
}

// Up to max characters of text, by UTF-8 character, with "…" when cut.
std::string cut(const std::string& text, size_t max) {
  size_t chars = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    // A byte that is not a UTF-8 continuation byte (10xxxxxx) starts a character; the text is cut
    // just before the character that would be number max + 1, so a multi-byte character is never
    // split. Text of max characters or fewer is returned whole.
    if ((static_cast<unsigned char>(text[i]) & 0xC0) != 0x80 && chars++ == max) {
      return text.substr(0, i) + "…";
    }
  }
  return text;
}

// One measure's picture: a column of points per group, each a video, over
// a box from the lower to the upper quartile with the median across it.
std::string measureSvg(const SummaryRows& rows, const std::vector<Group>& groups,
                       const GroupMeasure& m, std::string* table) {
  // Pixel layout: a left margin for the tick labels, then a column of kColumn px per group; three
  // groups make the picture 48 + 360 + 12 = 420 px wide.
  constexpr int kLeft = 48, kTop = 12, kPlotHeight = 170, kColumn = 120;
  const int width = kLeft + kColumn * static_cast<int>(groups.size()) + 12;
  const int height = kTop + kPlotHeight + 44;
  // Each group's values with their row, kept so that a point's tooltip can name its file.
  std::vector<std::vector<std::pair<double, size_t>>> values(groups.size());
  double top = m.topAtLeast;
  // The axis top starts at the measure's floor and rises to the largest value of any group.
  for (size_t g = 0; g < groups.size(); ++g) {
    for (const size_t row : groups[g].rows) {
      const std::optional<double> v = m.value(rows, row);
      if (!v) continue;
      values[g].emplace_back(*v, row);
      top = std::max(top, *v);
    }
  }
  // The axis to a round top, in four steps of 1, 2 or 5 times a power of ten.
  double tick = std::pow(10.0, std::floor(std::log10(std::max(top, 1e-9) / 4)));
  // The smallest factor whose four steps reach top wins: top 37 gives a base tick of 1, and 10 is
  // the first factor with 4 × 10 ≥ 37, so the ticks are 10 apart and the axis ends at 40. Top 100
  // gives a base of 10 and the factor 2.5, ticks 25 apart. The floor of 1e-9 keeps the logarithm
  // off zero.
  for (const double f : {1.0, 2.0, 2.5, 5.0, 10.0}) {
    if (4 * f * tick >= top) {
      tick *= f;
      break;
    }
  }
  // The axis ends exactly four ticks up, so the top grid line is labelled.
  top = 4 * tick;
  // Maps a value to a y pixel: 0 at the plot's bottom, 182, and top at its top, 12.
  auto y = [&](double v) { return kTop + kPlotHeight * (1 - v / top); };
  std::string svg = "<svg class=\"measure\" role=\"img\" width=\"" + std::to_string(width) +
                    "\" height=\"" + std::to_string(height) + "\" viewBox=\"0 0 " +
                    std::to_string(width) + " " + std::to_string(height) + "\">";
  // The picture's title names the measure and unit, for readers that cannot see it.
  svg += "<title>" + htmlEscaped(std::string(m.title) + " (" + m.unit + ") by group") + "</title>";
  // Five grid lines with their labels, at 0 to 4 ticks.
  for (int t = 0; t <= 4; ++t) {
    const double v = tick * t;
    const std::string ty = fixedText(y(v), 1);
    svg += "<line class=\"grid\" x1=\"" + std::to_string(kLeft) + "\" x2=\"" +
           std::to_string(width - 8) + "\" y1=\"" + ty + "\" y2=\"" + ty + "\"/>";
    svg += "<text class=\"tick\" x=\"" + std::to_string(kLeft - 6) + "\" y=\"" + ty +
           "\" dy=\"4\" text-anchor=\"end\">" + shown(v) + "</text>";
  }
  *table +=
      "<tr><th scope=\"row\">" + htmlEscaped(std::string(m.title) + " (" + m.unit + ")") + "</th>";
  for (size_t g = 0; g < groups.size(); ++g) {
    // Each group's centre in its column: group 0 at 48 + 60 = 108 px.
    const double x = kLeft + kColumn * (static_cast<double>(g) + 0.5);
    std::vector<double> sorted;
    for (const auto& [v, row] : values[g]) sorted.push_back(v);
    std::sort(sorted.begin(), sorted.end());
    const std::string label = groupName(groups[g]);
    // Long group names are cut to 16 characters on the axis; the whole name is the label's
    // tooltip.
    svg += "<text class=\"group\" x=\"" + fixedText(x, 1) + "\" y=\"" +
           std::to_string(kTop + kPlotHeight + 18) + "\" text-anchor=\"middle\">" +
           htmlEscaped(cut(label, 16)) + "<title>" + htmlEscaped(label) + "</title></text>";
    svg += "<text class=\"n\" x=\"" + fixedText(x, 1) + "\" y=\"" +
           std::to_string(kTop + kPlotHeight + 34) +
           "\" text-anchor=\"middle\">n = " + std::to_string(sorted.size()) + "</text>";
    // A group with no value for this measure still shows n = 0, gets a dash in the table and no
    // box.
    if (sorted.empty()) {
      *table += "<td>–</td>";
      continue;
    }
    const double q1 = quantile(sorted, 0.25), median = quantile(sorted, 0.5),
                 q3 = quantile(sorted, 0.75);
    // The box runs from q3, the higher value and smaller y, down to q1; its height is clamped at
    // zero.
    svg += "<rect class=\"box\" x=\"" + fixedText(x - 30, 1) + "\" width=\"60\" y=\"" +
           fixedText(y(q3), 1) + "\" height=\"" + fixedText(std::max(0.0, y(q1) - y(q3)), 1) +
           "\"/>";
    svg += "<line class=\"median\" x1=\"" + fixedText(x - 36, 1) + "\" x2=\"" +
           fixedText(x + 36, 1) + "\" y1=\"" + fixedText(y(median), 1) + "\" y2=\"" +
           fixedText(y(median), 1) + "\"/>";
    // The offset (k × 37) mod 23 − 11 lies between −11 and 11 and is doubled, so points spread up
    // to 22 px either side: the second point, k 1, gets 14 − 11 = 3, moved 6 px right. It depends
    // only on the position, so the same data gives the same picture.
    for (size_t k = 0; k < values[g].size(); ++k) {
      const auto& [v, row] = values[g][k];
      // Spread across the column, the same on every page.
      const double jitter = static_cast<double>((k * 37) % 23) - 11;
      svg += "<circle class=\"point\" cx=\"" + fixedText(x + 2 * jitter, 1) + "\" cy=\"" +
             fixedText(y(v), 1) + "\" r=\"3.5\"><title>" +
             htmlEscaped(rows.cell(row, "file") + ": " + shown(v) + " " + m.unit) +
             "</title></circle>";
    }
    *table += "<td>" + shown(median) + " <span class=\"iqr\">[" + shown(q1) + "–" + shown(q3) +
              "]</span></td>";
  }
  *table += "</tr>\n";
  return svg + "</svg>";
}

// The groups section: a picture per measure and a table of medians.
std::string groupsSection(const SummaryRows& rows) {
  std::string out = "<section id=\"groups\"><h2>Groups</h2>\n";
  // A summary without a group column gets only a note, no pictures.
  if (!rows.has("group")) {
    return out + "<p class=\"note\">This summary has no group column.</p></section>\n";
  }
  std::map<std::string, Group> byName;
  size_t scored = 0;
  // Only scored rows count: unscored ones have no measures to compare.
  for (size_t i = 0; i < rows.size(); ++i) {
    if (!scoredOutcome(rowOutcome(rows, i))) continue;
    ++scored;
    // Keyed by the group's cell, so groups come out sorted by name, and every row with an empty
    // cell gathers under the empty name.
    Group& g = byName[rows.cell(i, "group")];
    g.name = rows.cell(i, "group");
    g.rows.push_back(i);
  }
  if (scored == 0) {
    return out + "<p class=\"note\">No video was scored: there are no numbers to compare.</p>" +
           "</section>\n";
  }
  std::vector<Group> groups;
  // Named groups first, in name order; the ungrouped rows are kept for the end.
  for (auto& [name, g] : byName) {
    if (!name.empty()) groups.push_back(std::move(g));
  }
  const auto ungrouped = byName.find("");
  // When no scored video has a group, a note asks for groups instead of drawing one column of
  // everything.
  if (groups.empty()) {
    return out +
           "<p class=\"note\">No video has a group. Give each its group in a "
           "<code>group</code> column of the settings file, or with <code>--group</code>, "
           "to compare them here.</p></section>\n";
  }
  std::string notes;
  // A single named group is still drawn, with a note that there is nothing to compare it with.
  if (groups.size() == 1) {
    notes += "<p class=\"note\">Only one group, " + htmlEscaped(groups[0].name) +
             ": nothing to compare it with.</p>";
  }
  if (ungrouped != byName.end()) {
    const size_t n = ungrouped->second.rows.size();
    notes += "<p class=\"note\">" + std::to_string(n) +
             (n == 1 ? " scored video has" : " scored videos have") + " no group; shown as " +
             kNoGroup + ".</p>";
    // Ungrouped videos are shown last, labelled as kNoGroup.
    groups.push_back(std::move(ungrouped->second));
  }
  // Distance in cm where every scored video has a scale.
  bool allCm = true;
  // One scored video without a scale switches the whole distance measure to px, so every group is
  // compared in one unit.
  for (const Group& g : groups) {
    for (const size_t row : g.rows) allCm = allCm && rows.number(row, "distance_cm").has_value();
  }
  // The order here is the order of the pictures and of the medians table's rows.
  const GroupMeasure measures[] = {
      {"Open arm time", "%", 100, openTime},
      {"Open arm entries", "%", 100, openEntries},
      {"Arm entries", "count", 1, armEntries},
      allCm ? GroupMeasure{"Distance", "cm", 1, distanceCm}
            : GroupMeasure{"Distance", "px", 1, distancePx},
      {"Immobile time", "s", 1, immobile},
  };
  std::string table = "<table class=\"medians\"><thead><tr><th>measure</th>";
  for (const Group& g : groups) table += "<th>" + htmlEscaped(groupName(g)) + "</th>";
  table += "</tr></thead><tbody>\n";
  std::string pictures = "<div class=\"measures\">";
  // Each measureSvg call also appends that measure's row to table, so the table is whole only
  // after the loop.
  for (const GroupMeasure& m : measures) {
    pictures += "<figure><figcaption>" + htmlEscaped(std::string(m.title) + " (" + m.unit + ")") +
                "</figcaption>" + measureSvg(rows, groups, m, &table) + "</figure>";
  }
  pictures += "</div>\n";
  table += "</tbody></table>\n";
  out += notes + pictures +
         "<p class=\"note\">Each point is a video. The box spans the lower to the upper quartile, "
         "the line across it is the median; quartiles by linear interpolation between the "
         "ordered values (R's type 7). The table gives the median [lower quartile–upper "
         "quartile]. No statistical test is made.</p>\n" +
         table + "</section>\n";
  return out;
}

// The size a PNG file's header states; false when it is not one.
bool pngSize(const std::string& path, int* width, int* height) {
  // A PNG starts with an 8-byte signature, then the first chunk's 4-byte length and its type,
  // which must be IHDR at offset 12; its width and height follow at offsets 16 and 20. Only those
  // 24 bytes are read.
  unsigned char head[24] = {};
  std::FILE* file = std::fopen(path.c_str(), "rb");
  if (file == nullptr) return false;
  const size_t read = std::fread(head, 1, sizeof head, file);
  std::fclose(file);
  static const unsigned char kSignature[] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  if (read != sizeof head || !std::equal(std::begin(kSignature), std::end(kSignature), head) ||
      std::string_view(reinterpret_cast<const char*>(head + 12), 4) != "IHDR") {
    return false;
  }
  // The PNG format stores these as 32-bit big-endian numbers.
  auto big = [&](int at) {
    return (static_cast<uint32_t>(head[at]) << 24) | (static_cast<uint32_t>(head[at + 1]) << 16) |
           (static_cast<uint32_t>(head[at + 2]) << 8) | head[at + 3];
  };
  const uint32_t w = big(16), h = big(20);
  // A size of zero or above 100000 is treated as not a thumbnail, so the caller makes it again.
  if (w == 0 || h == 0 || w > 100000 || h > 100000) return false;
  *width = static_cast<int>(w);
  *height = static_cast<int>(h);
  return true;
}

// The page's style sheet, inlined so that the page needs no other file; the classes match those
// reportHtml writes: brief on the table hides the cells of class x, and the flag classes colour
// the badges.
const char kStyle[] = R"css(
:root{--ink:#1d2430;--mute:#5b6575;--line:#d8dde5;--bg:#f6f7f9;--ok:#1f7a3d;--warn:#a35a00;--bad:#b3261e}
*{box-sizing:border-box}
body{margin:0;font:14px/1.4 system-ui,-apple-system,"Segoe UI",sans-serif;color:var(--ink);background:var(--bg)}
header,section{padding:12px 20px}
h1{font-size:20px;margin:0 0 4px}h2{font-size:16px;margin:8px 0}
.sub{color:var(--mute)}
.counts span{display:inline-block;margin:6px 8px 0 0;padding:2px 8px;border-radius:10px;background:#fff;border:1px solid var(--line)}
.controls{display:flex;gap:16px;align-items:center;flex-wrap:wrap;padding:8px 20px;background:#fff;border-top:1px solid var(--line);border-bottom:1px solid var(--line);position:sticky;top:0;z-index:2}
.wrap{overflow:auto;max-height:75vh;margin:0 20px;border:1px solid var(--line);background:#fff}
table#videos{border-collapse:collapse;width:max-content}
#videos th,#videos td{padding:3px 8px;border-bottom:1px solid var(--line);text-align:right;white-space:nowrap}
#videos th{position:sticky;top:0;background:#eef1f5;cursor:pointer;user-select:none;z-index:1}
#videos th[aria-sort=ascending]::after{content:" ▲"}#videos th[aria-sort=descending]::after{content:" ▼"}
#videos td.t,#videos th.t{text-align:left}
#videos td.file{max-width:28em;overflow:hidden;text-overflow:ellipsis}
#videos td.status{max-width:30em;overflow:hidden;text-overflow:ellipsis}
#videos tbody tr{cursor:zoom-in}#videos tbody tr:hover{background:#f0f5ff}
#videos.brief .x{display:none}
#videos img{display:block;border:1px solid var(--line)}
.flag{display:inline-block;white-space:nowrap;margin:1px 2px;padding:0 6px;border-radius:8px;font-size:12px;color:#fff;background:var(--warn)}
.flag.not-scored,.flag.refused{background:var(--bad)}.flag.clean{background:var(--ok)}
.legend td{padding:3px 8px;vertical-align:top;border-bottom:1px solid var(--line)}.legend td:last-child{white-space:nowrap}
.legend{border-collapse:collapse;background:#fff}
.measures{display:flex;flex-wrap:wrap;gap:12px}
figure{margin:0;background:#fff;border:1px solid var(--line);padding:6px}
figcaption{font-weight:600;margin-bottom:4px}
svg .grid{stroke:#e4e7ec}svg .tick,svg .n{font-size:11px;fill:var(--mute)}svg .group{font-size:12px}
svg .box{fill:#dbe7ff;stroke:#4f6fae}svg .median{stroke:#1d2f5c;stroke-width:3}
svg .point{fill:#2c5fd6;fill-opacity:.6;stroke:#fff;stroke-width:.5}
.medians{border-collapse:collapse;background:#fff;margin-top:8px}.medians td,.medians th{padding:3px 10px;border:1px solid var(--line)}
.iqr{color:var(--mute)}.note{color:var(--mute);max-width:60em}
#big{position:fixed;inset:0;background:rgba(10,14,20,.85);display:none;align-items:center;justify-content:center;flex-direction:column;z-index:9;cursor:zoom-out}
#big.open{display:flex}#big img{max-width:96vw;max-height:88vh;background:#fff}
#big p{color:#fff;margin:8px;max-width:90vw}
)css";

// The page's script. It reads the filters and sort from the address's hash, sorts rows with ties
// kept in their data-i order and empty numbers last, hides rows that fail the status or flag
// filter, adds the extra columns from the JSON block once every column is asked for, writes the
// state back into the hash, loads thumbnails as they near the view and shows a row's plot in a
// viewer stepped with the arrow keys. It relies on the ids kind, flag, every, shown, more, videos
// and big that reportHtml writes.
const char kScript[] = R"js(
(function(){
"use strict";
var root=document.documentElement,table=document.getElementById("videos");
var body=table.tBodies[0],heads=table.tHead.rows[0].cells,rows=Array.prototype.slice.call(body.rows);
var kind=document.getElementById("kind"),flag=document.getElementById("flag"),every=document.getElementById("every"),shownText=document.getElementById("shown");
var sortBy=-1,down=false,added=false;
function column(name){for(var c=0;c<heads.length;c++)if(heads[c].dataset.name===name)return c;return -1}
var statusColumn=column("status");
// The columns kept as data, added to every row once they are asked for.
function addColumns(){
  if(added)return;added=true;
  var data=JSON.parse(document.getElementById("more").textContent),head=table.tHead.rows[0];
  data.columns.forEach(function(c){var th=document.createElement("th");th.textContent=c.name;th.dataset.name=c.name;
    if(c.num)th.dataset.type="num";th.className=c.num?"x":"t x";head.appendChild(th);th.addEventListener("click",headClick)});
  rows.forEach(function(r){var cells=data.rows[+r.dataset.i]||[],part=document.createDocumentFragment();
    cells.forEach(function(t,k){var td=document.createElement("td");td.textContent=t;td.className=data.columns[k].num?"x":"t x";part.appendChild(td)});
    r.appendChild(part)});
}
function value(row,c){var cell=row.cells[c],t=cell?cell.textContent:"";if(heads[c].dataset.type!=="num")return t.toLowerCase();return t===""?null:parseFloat(t)}
function sort(){
  if(sortBy<0)return;
  var list=rows.slice();
  list.sort(function(a,b){var x=value(a,sortBy),y=value(b,sortBy);
    if(x===y)return a.dataset.i-b.dataset.i;if(x===null)return 1;if(y===null)return -1;
    return (x<y?-1:1)*(down?-1:1)});
  for(var i=0;i<list.length;i++)body.appendChild(list[i]);
  for(var c=0;c<heads.length;c++)heads[c].removeAttribute("aria-sort");
  heads[sortBy].setAttribute("aria-sort",down?"descending":"ascending");
}
function filter(){
  var n=0;
  if(every.checked)addColumns();
  rows.forEach(function(r){var f=r.dataset.flags,ok=(kind.value===""||r.dataset.kind===kind.value)&&
    (flag.value===""||(flag.value==="clean"?f==="":flag.value==="flagged"?f!=="":(" "+f+" ").indexOf(" "+flag.value+" ")>=0));
    r.hidden=!ok;if(ok)n++});
  shownText.textContent=n+" of "+rows.length+" videos shown";
  table.classList.toggle("brief",!every.checked);
}
function save(){
  var parts=[];if(kind.value)parts.push("kind="+kind.value);if(flag.value)parts.push("flag="+flag.value);
  if(sortBy>=0)parts.push("sort="+encodeURIComponent(heads[sortBy].dataset.name)+(down?"-down":""));
  if(every.checked)parts.push("every");
  try{history.replaceState(null,"","#"+parts.join("&"))}catch(e){}
}
// The filters and the sort from the page's address.
function load(){
  var sortName="";
  location.hash.replace(/^#/,"").split("&").forEach(function(p){
    var kv=p.split("=");
    if(kv[0]==="kind")kind.value=decodeURIComponent(kv[1]||"");else if(kv[0]==="flag")flag.value=kv[1]||"";else if(kv[0]==="every")every.checked=true;
    else if(kv[0]==="sort"){sortName=decodeURIComponent(kv[1]||"");down=/-down$/.test(sortName);sortName=sortName.replace(/-down$/,"")}});
  if(every.checked)addColumns();
  if(sortName){sortBy=column(sortName);if(sortBy<0){addColumns();sortBy=column(sortName)}}
}
function headClick(e){var c=Array.prototype.indexOf.call(heads,e.currentTarget);down=sortBy===c?!down:false;sortBy=c;sort();save()}
for(var c=0;c<heads.length;c++)heads[c].addEventListener("click",headClick);
[kind,flag,every].forEach(function(e){e.addEventListener("change",function(){filter();save()})});
// Thumbnails loaded as their rows near the view.
var thumbs=Array.prototype.slice.call(body.querySelectorAll("img[data-src]"));
function reveal(img){if(!img.dataset.src)return;img.src=img.dataset.src;img.removeAttribute("data-src")}
if("IntersectionObserver" in window){
  var seen=new IntersectionObserver(function(es){es.forEach(function(e){if(e.isIntersecting){reveal(e.target);seen.unobserve(e.target)}})},
    {root:document.querySelector(".wrap"),rootMargin:"400px 0px"});
  thumbs.forEach(function(i){seen.observe(i)});
}else thumbs.forEach(reveal);
var big=document.getElementById("big"),bigImg=big.querySelector("img"),bigText=big.querySelector("p"),at=null;
function show(row){at=row;if(!row)return;
  if(row.dataset.plot){bigImg.src=row.dataset.plot;bigImg.hidden=false}else{bigImg.removeAttribute("src");bigImg.hidden=true}
  bigText.textContent=row.dataset.file+" \u2014 "+(statusColumn>=0?row.cells[statusColumn].textContent:"");big.classList.add("open")}
function close(){big.classList.remove("open");at=null}
function step(d){if(!at)return;var r=at;do{r=d>0?r.nextElementSibling:r.previousElementSibling}while(r&&r.hidden);if(r)show(r)}
body.addEventListener("click",function(e){var r=e.target.closest("tr");if(r)show(r)});
big.addEventListener("click",close);
document.addEventListener("keydown",function(e){if(!at)return;
  if(e.key==="Escape")close();else if(e.key==="ArrowRight"||e.key==="ArrowDown")step(1);else if(e.key==="ArrowLeft"||e.key==="ArrowUp")step(-1)});
load();sort();filter();
// The first rows' thumbnails at once: they are in view as the page opens.
var first=0;
for(var r=body.firstElementChild;r&&first<12;r=r.nextElementSibling){if(r.hidden)continue;first++;
  var img=r.querySelector("img[data-src]");if(img)reveal(img)}
// When the page was ready, when it had loaded and when it first showed,
// ms from its start: what its opening cost, for the benchmark.
root.dataset.readyMs=Math.round(performance.now());
window.addEventListener("load",function(){root.dataset.loadedMs=Math.round(performance.now());
  var paint=performance.getEntriesByName("first-contentful-paint")[0];if(paint)root.dataset.paintMs=Math.round(paint.startTime)});
root.dataset.ready="yes";
})();
)js";

}  // namespace

SummaryRows::SummaryRows(std::vector<std::string> header,
                         std::vector<std::vector<std::string>> rows)
    : header_(std::move(header)), rows_(std::move(rows)) {}

// Looks the column up by name each time; an unknown column, a row past the end or a row shorter
// than the header all give the empty cell.
const std::string& SummaryRows::cell(size_t i, const std::string& name) const {
  const auto column = std::find(header_.begin(), header_.end(), name);
  if (column == header_.end() || i >= rows_.size()) return kNoCell;
  const size_t c = static_cast<size_t>(column - header_.begin());
  return c < rows_[i].size() ? rows_[i][c] : kNoCell;
}

std::optional<double> SummaryRows::number(size_t i, const std::string& name) const {
  const std::string& text = cell(i, name);
  double value = 0;
  // The whole cell must be a finite number: "12.5" gives 12.5, while "12.5x", an empty cell and a
  // leading space give no value.
  const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size() ||
      !std::isfinite(value)) {
    return std::nullopt;
  }
  return value;
}

bool SummaryRows::has(const std::string& name) const {
  return std::find(header_.begin(), header_.end(), name) != header_.end();
}

Outcome rowOutcome(const SummaryRows& rows, size_t i) {
  // The row's kind comes from its outcome column's word.
  return outcomeNamed(rows.cell(i, "outcome"));
}

const char* outcomeLabel(Outcome kind) {
  // Every enumerator has its own label; the return after the switch covers a value outside them.
  switch (kind) {
    case Outcome::kOk:
      return "ok";
    case Outcome::kTruncated:
      return "truncated";
    case Outcome::kShort:
      return "short";
    case Outcome::kNoBackground:
      return "no background";
    case Outcome::kRefused:
      return "refused";
    case Outcome::kNotScored:
      return "not scored";
  }
  return "not scored";
}

const std::vector<ReportFlag>& reportFlags() {
  // Built once, on the first call, and shared after; the indices rowFlags returns refer to this
  // vector.
  static const std::vector<ReportFlag> flags = makeFlags();
  return flags;
}

std::vector<size_t> rowFlags(const SummaryRows& rows, size_t row, const ReportThresholds& bounds) {
  std::vector<size_t> raised;
  const std::vector<ReportFlag>& flags = reportFlags();
  // The indices of the flags raised for the row, in the list's order; an empty result marks the
  // row clean.
  for (size_t f = 0; f < flags.size(); ++f) {
    if (flags[f].raised(rows, row, bounds)) raised.push_back(f);
  }
  return raised;
}

std::string reportFlagsMarkdown() {
  std::string out = "| flag | raised when | what to do |\n|---|---|---|\n";
  for (const ReportFlag& f : reportFlags()) {
    // Each flag's label, meaning and action as one Markdown row.
    out += std::string("| ") + f.label + " | " + f.meaning + " | " + f.action + " |\n";
  }
  return out;
}

std::string htmlEscaped(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  // The five characters are replaced so that text can sit in element content or in an attribute
  // quoted with either quote mark without ending it.
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string urlPath(const std::string& path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (const char c : path) {
    const unsigned char u = static_cast<unsigned char>(c);
    // Letters, digits, "-._~" and "/" stay as they are, so a path keeps its separators; every
    // other byte becomes %XX: a space gives %20, and each byte of a multi-byte UTF-8 character is
    // encoded on its own.
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') ||
        std::string_view("-._~/").find(c) != std::string_view::npos) {
      out += c;
    } else {
      out += '%';
      out += kHex[u >> 4];
      out += kHex[u & 15];
    }
  }
  return out;
}

std::string reportHtml(const SummaryRows& rows, const std::vector<ReportPicture>& pictures,
                       const std::string& version) {
  const std::vector<ReportFlag>& flags = reportFlags();
  const std::vector<std::string>& header = rows.header();
  // Numbers sort as numbers: a column whose every filled cell is one.
  std::vector<bool> numeric(header.size(), true);
  // A column sorts as numbers when every filled cell parses and at least one is filled; the scan
  // stops at the first cell that does not, and a column with no filled cell sorts as text.
  for (size_t c = 0; c < header.size(); ++c) {
    bool any = false;
    for (size_t i = 0; i < rows.size() && numeric[c]; ++i) {
      const std::string& text = rows.cell(i, header[c]);
      if (text.empty()) continue;
      any = true;
      numeric[c] = rows.number(i, header[c]).has_value();
    }
    numeric[c] = numeric[c] && any;
  }
  // The columns shown at first, in their order, are in the page's table;
  // the rest, in the summary's order, come as data that the script adds to
  // the table when every column is asked for: a page of 1,000 videos then
  // opens with a table half the size.
  std::vector<size_t> order;
  // The brief columns in kBriefColumns order, only those the header has.
  for (const char* name : kBriefColumns) {
    const auto at = std::find(header.begin(), header.end(), name);
    if (at != header.end()) order.push_back(static_cast<size_t>(at - header.begin()));
  }
  std::vector<size_t> more;
  ordered_json moreColumns = ordered_json::array();
  // The other columns, in the header's order; num tells the script how to sort each once added.
  for (size_t c = 0; c < header.size(); ++c) {
    if (brief(header[c])) continue;
    more.push_back(c);
    moreColumns.push_back({{"name", header[c]}, {"num", static_cast<bool>(numeric[c])}});
  }
  ordered_json moreRows = ordered_json::array();
  std::map<Outcome, size_t> kinds;
  size_t clean = 0;
  size_t scored = 0;
  std::vector<size_t> flagCounts(flags.size(), 0);
  std::string body;
  // One pass over the rows builds the table's body, the JSON of the other columns and the counts
  // shown in the header.
  for (size_t i = 0; i < rows.size(); ++i) {
    const Outcome kind = rowOutcome(rows, i);
    ++kinds[kind];
    scored += scoredOutcome(kind);
    // The flags are judged against the default thresholds.
    const std::vector<size_t> raised = rowFlags(rows, i);
    clean += raised.empty();
    std::string ids, badges;
    for (const size_t f : raised) {
      ++flagCounts[f];
      ids += (ids.empty() ? "" : " ") + std::string(flags[f].id);
      badges += "<span class=\"flag " + std::string(flags[f].id) + "\" title=\"" +
                htmlEscaped(flags[f].meaning) + "\">" + flags[f].label + "</span>";
    }
    // A row with no flag gets a single clean badge; its data-flags stays empty, which the clean
    // filter tests for.
    if (raised.empty()) badges = "<span class=\"flag clean\">clean</span>";
    // A row with no entry in pictures gets no plot and no thumbnail.
    const ReportPicture picture = i < pictures.size() ? pictures[i] : ReportPicture();
    // The script reads these: data-kind matches the status filter's option text, data-flags the
    // flag ids separated by spaces, data-i the row's index into the JSON rows and the sort's tie
    // order, data-file the viewer's caption.
    body += "<tr data-kind=\"" + std::string(outcomeLabel(kind)) + "\" data-flags=\"" + ids +
            "\" data-file=\"" + htmlEscaped(rows.cell(i, "file")) + "\" data-i=\"" +
            std::to_string(i) + "\"";
    if (!picture.plot.empty()) body += " data-plot=\"" + htmlEscaped(picture.plot) + "\"";
    body += "><td class=\"t\">";
    // Thumbnails are loaded by the script as they near the view.
    if (!picture.thumb.empty()) {
      // The thumbnail's address sits in data-src for the script to load later; its width and
      // height reserve its space before it loads.
      body += "<img class=\"thumb\" alt=\"plot\" data-src=\"" + htmlEscaped(picture.thumb) +
              "\" width=\"" + std::to_string(picture.thumbWidth) + "\" height=\"" +
              std::to_string(picture.thumbHeight) + "\">";
    }
    // The plot and flags cells come first, matching the two headings written before the data
    // columns.
    body += "</td><td class=\"t\">" + badges + "</td>";
    for (const size_t c : order) {
      std::string cls = numeric[c] ? "" : "t";
      // File and status cells get a class of their own, which the style sheet limits in width and
      // ends with an ellipsis.
      const bool cut = header[c] == "file" || header[c] == "status";
      if (cut) cls += " " + header[c];
      const std::string& text = rows.cell(i, header[c]);
      // Long text is cut short on the page; the plot's caption shows it whole.
      const bool titled = cut && text.size() > 40;
      // Cells of more than 40 bytes also carry their whole text as a tooltip.
      body += "<td" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") +
              (titled ? " title=\"" + htmlEscaped(text) + "\"" : std::string()) + ">" +
              htmlEscaped(text) + "</td>";
    }
    body += "</tr>\n";
    // The row's other cells, in the order of moreColumns; the script appends them to the row at
    // data-i.
    ordered_json cells = ordered_json::array();
    for (const size_t c : more) cells.push_back(rows.cell(i, header[c]));
    moreRows.push_back(std::move(cells));
  }

  std::string page =
      "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
      "<title>Verdaxel batch report: " +
      std::to_string(rows.size()) + " videos</title>\n<style>" + kStyle +
      "</style>\n</head>\n<body>\n<header>\n<h1>Verdaxel batch report</h1>\n";
  page += "<div class=\"sub\">" + std::to_string(rows.size()) + " videos · " +
          htmlEscaped(version) + "</div>\n<div class=\"counts\" id=\"counts\">";
  page += "<span id=\"count-clean\">" + std::to_string(clean) + " clean</span>";
  page += "<span id=\"count-flagged\">" + std::to_string(rows.size() - clean) + " flagged</span>";
  // The map is ordered by Outcome, so counts and filter options follow that order and only
  // outcomes present appear.
  for (const auto& [kind, count] : kinds) {
    page += "<span>" + std::to_string(count) + " " + outcomeLabel(kind) + "</span>";
  }
  page += "</div>\n";
  // An empty batch and one where no video was scored get different notes.
  if (rows.size() == 0) {
    page += "<p class=\"note\">The batch holds no video.</p>\n";
  } else if (scored == 0) {
    page +=
        "<p class=\"note\" id=\"none-scored\">No video of this batch was scored: the status "
        "column says why for each.</p>\n";
  }
  page += "</header>\n";

  page +=
      "<div class=\"controls\"><label>Status <select id=\"kind\"><option value=\"\">any</option>";
  for (const auto& [kind, count] : kinds) {
    page += std::string("<option>") + outcomeLabel(kind) + "</option>";
  }
  page +=
      "</select></label><label>Flag <select id=\"flag\"><option value=\"\">any</option>"
      "<option value=\"clean\">clean (no flag)</option><option value=\"flagged\">any flag</option>";
  // Flags raised for no video are left out of the filter but still listed in the legend.
  for (size_t f = 0; f < flags.size(); ++f) {
    if (flagCounts[f] == 0) continue;
    page += "<option value=\"" + std::string(flags[f].id) + "\">" + flags[f].label + " (" +
            std::to_string(flagCounts[f]) + ")</option>";
  }
  // The count starts as all shown; the script rewrites it after its first filter.
  page +=
      "</select></label><label><input type=\"checkbox\" id=\"every\"> every column</label>"
      "<span id=\"shown\" class=\"sub\">" +
      std::to_string(rows.size()) + " of " + std::to_string(rows.size()) +
      " videos shown</span><span class=\"sub\">Click a heading to sort, a row to see its "
      "plot.</span></div>\n";

  // The table starts with class brief, so the columns the script adds stay hidden until every
  // column is asked for.
  page +=
      "<div class=\"wrap\"><table id=\"videos\" class=\"brief\">\n<thead><tr>"
      "<th class=\"t\" data-name=\"\">plot</th><th class=\"t\" data-name=\"flags\">flags</th>";
  for (const size_t c : order) {
    const std::string cls = numeric[c] ? "" : "t";
    page += "<th" + (cls.empty() ? std::string() : " class=\"" + cls + "\"") + " data-name=\"" +
            htmlEscaped(header[c]) + "\"" + (numeric[c] ? " data-type=\"num\"" : "") + ">" +
            htmlEscaped(header[c]) + "</th>";
  }
  page += "</tr></thead>\n<tbody>\n" + body + "</tbody></table></div>\n";

  page +=
      "<section id=\"legend\"><h2>Flags</h2><p class=\"note\">A video with no flag is marked "
      "<span class=\"flag clean\">clean</span>.</p><table class=\"legend\">";
  // The legend lists every flag with how many videos raised it, zero included.
  for (size_t f = 0; f < flags.size(); ++f) {
    page += "<tr><td><span class=\"flag " + std::string(flags[f].id) + "\">" + flags[f].label +
            "</span></td><td>" + htmlEscaped(flags[f].meaning) + "</td><td>" +
            htmlEscaped(flags[f].action) + "</td><td class=\"sub\">" + videos(flagCounts[f]) +
            "</td></tr>";
  }
  page += "</table></section>\n";
  page += groupsSection(rows);
  // The viewer the script fills with a row's plot and caption; hidden until opened.
  page += "<div id=\"big\" role=\"dialog\" aria-label=\"plot\"><img alt=\"plot\"><p></p></div>\n";
  // The other columns as JSON, every '<' escaped so that no text of a
  // cell can end the script.
  std::string data = ordered_json{{"columns", moreColumns}, {"rows", moreRows}}.dump(
      -1, ' ', false, ordered_json::error_handler_t::replace);
  // The replacement still reads as "<" in JSON, so the script gets the same text, but "</script>"
  // in a cell cannot close the block. The search continues from the replacement, which holds no
  // '<'.
  for (size_t at = data.find('<'); at != std::string::npos; at = data.find('<', at)) {
    data.replace(at, 1, "\\u003c");
  }
  page += "<script type=\"application/json\" id=\"more\">" + data + "</script>\n";
  page += std::string("<script>") + kScript + "</script>\n</body>\n</html>\n";
  return page;
}

bool summaryRowsFromCsv(const std::string& text, std::optional<SummaryRows>* rows,
                        std::string* error) {
  std::vector<CsvRecord> records;
  // A row shorter than the header is kept; cell gives its missing cells as empty.
  if (!parseCsv(text, &records, error)) return false;
  std::vector<std::vector<std::string>> cells;
  std::vector<std::string> header;
  for (CsvRecord& record : records) {
    // A blank line parses as one empty cell and is skipped; the first record left is the header
    // and the rest are rows.
    const bool blank = record.cells.size() == 1 && record.cells[0].empty();
    if (blank || record.cells.empty()) continue;
    if (header.empty()) {
      header = std::move(record.cells);
    } else {
      cells.push_back(std::move(record.cells));
    }
  }
  // Only a text with no non-blank record fails; a header alone gives rows with none.
  if (header.empty()) {
    *error = "no header row";
    return false;
  }
  rows->emplace(std::move(header), std::move(cells));
  return true;
}

std::string reportPagePath(const std::string& dir) {
  return (fs::path(dir) / "index.html").string();
}

std::string reportThumbnailPath(const std::string& dir, const std::string& plot) {
  // The plot's file name, extension included, under the report's thumbs folder.
  return (fs::path(dir) / "thumbs" / fs::path(plot).filename()).string();
}

bool writeReport(const std::string& dir, const SummaryRows& rows, const std::string& version,
                 std::string* error) {
  std::error_code ec;
  const fs::path folder(dir);
  const fs::path thumbs = folder / "thumbs";
  // Creates the report folder and its thumbs folder at once.
  fs::create_directories(thumbs, ec);
  if (ec) {
    *error = "cannot make the report's folder " + thumbs.string() + ": " + ec.message();
    return false;
  }
  // Plot links are relative to the report folder, so the page and its plots can be opened from
  // elsewhere together: with the report in out/report, out/plots/a.png becomes ../plots/a.png.
  // When no relative path exists the plot's path is used as given.
  const fs::path base = fs::absolute(folder, ec);
  std::vector<ReportPicture> pictures(rows.size());
  std::set<std::string> names;  // thumbnail names used
  for (size_t i = 0; i < rows.size(); ++i) {
    const std::string& plot = rows.cell(i, "plot");
    // Rows with no plot, or whose plot file is not there, get no picture.
    if (plot.empty() || !fs::is_regular_file(plot, ec)) continue;
    const fs::path relative = fs::absolute(plot, ec).lexically_relative(base);
    pictures[i].plot = urlPath(relative.empty() ? plot : relative.generic_string());
    const std::string stem = fs::path(plot).stem().string();
    std::string name = stem;
    // Thumbnail names are unique within the report: a second plot with stem a gets a-2.
    for (int n = 2; !names.insert(name).second; ++n) name = stem + "-" + std::to_string(n);
    const std::string thumb = (thumbs / (name + ".png")).string();
    ReportPicture& picture = pictures[i];
    // A thumbnail is reused when it exists, is not older than its plot and its header gives a
    // size; otherwise it is made again and writeThumbnail reports the size it wrote.
    const bool fresh = fs::exists(thumb, ec) &&
                       fs::last_write_time(thumb, ec) >= fs::last_write_time(plot, ec) && !ec &&
                       pngSize(thumb, &picture.thumbWidth, &picture.thumbHeight);
    std::string problem;
    // When the thumbnail cannot be made the row keeps its plot link without a thumbnail, and the
    // problem is not reported.
    if (fresh || writeThumbnail(plot, thumb, kThumbnailWidth, kThumbnailHeight, &picture.thumbWidth,
                                &picture.thumbHeight, &problem)) {
      // The thumbnail's address relative to index.html, which sits beside the thumbs folder.
      picture.thumb = urlPath("thumbs/" + name + ".png");
    }
  }
  SafeFile page;
  // The page goes through SafeFile: written whole, then put in place by commit; on either failure
  // *error holds SafeFile's message.
  if (!page.open((folder / "index.html").string())) {
    *error = page.error();
    return false;
  }
  page.write(reportHtml(rows, pictures, version));
  if (!page.commit()) {
    *error = page.error();
    return false;
  }
  return true;
}
