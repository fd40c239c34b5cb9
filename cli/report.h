#pragma once
// The summary of a batch as CSV rows, JSON or a readable table.
#include <string>
#include <vector>

#include "cli/score_video.h"

// The summary's columns: the results from file to status, then the settings
// the video was scored with, one column per setting (video_settings.h), then
// the values the run used where a setting may leave them to be measured
// (animal_used, pixel_threshold_used, pixel_count_threshold_used) and the
// animal's typical active pixels when they were measured (animal_pixels),
// the median background's pixels mended where the animal rested
// (rest_mended), the pixel aspect the file states (pixel_aspect), the
// maze's values given by hand (maze_given), the finder's confidence
// (maze_confidence) and the plot file drawn (plot), last the version of
// the program that scored it (version.h).
// The CSV header names, in column order; the JSON keys are the same.
std::vector<std::string> summaryHeader();

// The summary's columns as a Markdown table of name, unit and meaning, for
// the README.
std::string summaryColumnsMarkdown();

// A row of such a table.
std::string markdownRow(const std::string& name, const std::string& unit,
                        const std::string& meaning);

// How many of the columns are results (file to status); the settings follow.
size_t summaryResultColumns();

// The cells of a video's summary row as text, in column order. Numbers of a
// failed video, and derived values whose divisor is 0, are empty; so are
// the maze's values not given of a video whose maze was to be found but
// was not.
std::vector<std::string> summaryCells(const VideoResult& result);

// A CSV field, quoted when it holds a comma, a quote or a line break, or
// space at either end.
std::string csvField(const std::string& text);

// The header line and one summary line, each ending in '\n'.
std::string csvHeaderLine();
std::string csvSummaryLine(const VideoResult& result);

// The summary of every video as one JSON document: the program's version,
// the command line's settings, then an object per video with its results and
// settings.
std::string jsonSummary(const std::vector<VideoResult>& results, const ScoreOptions& options);

// A JSON string literal, quotes included.
std::string jsonString(const std::string& text);

// The summary as a table with aligned columns; with a column of the
// boundary (X0,Y0,R) when a video's maze was to be found.
std::string summaryTable(const std::vector<VideoResult>& results);
