#pragma once
// The picture of a scored video: the background (or first) frame with the
// five regions outlined, an occupancy heat map and the track of the animal
// over it, and bars of the time spent in each region.
#include <cstdint>
#include <string>
#include <vector>

#include "cli/score_video.h"

// Writes the picture of result (scored with keepSteps and keepFrame) as a
// PNG file at path, through a temporary file, with the regions of the
// boundary it was scored with. A result that failed after its frame was kept
// gets the frame, the regions where the maze was known, and the reason in
// place of the scores. False with *error set on failure. With thumbPath,
// its thumbnail (writeThumbnail) is written there too; a thumbnail not
// written is not a failure.
bool writePlot(const std::string& path, const VideoResult& result, std::string* error,
               const std::string& thumbPath = std::string());

// The box a plot's thumbnail fits in, pixels.
constexpr int kThumbnailWidth = 150;
constexpr int kThumbnailHeight = 84;

// Writes the PNG picture at picture scaled to fit in width by height
// pixels (never enlarged) as a PNG file at path, through a temporary file;
// its size in *outWidth and *outHeight. False with *error set when the
// picture cannot be read or the file not written.
bool writeThumbnail(const std::string& picture, const std::string& path, int width, int height,
                    int* outWidth, int* outHeight, std::string* error);

// Writes a top-down RGB picture (3 bytes a pixel, rows packed) as a PNG
// file at path, through a temporary file. False with *error set on failure.
bool writePicture(const std::string& path, const uint8_t* rgb, int width, int height,
                  std::string* error);

// The gray levels of the PNG picture at path, one byte per pixel, top row
// first, and its size. False with *error saying what is wrong (without
// naming the file) when it cannot be read or is no picture.
bool readGrayPicture(const std::string& path, int* width, int* height, std::vector<uint8_t>* gray,
                     std::string* error);

// Frees the drawing library's caches of fonts and patterns. For the end of a
// batch, when no picture is being drawn any more: leak checkers then see a
// clean exit. Drawing may start again afterwards.
void releasePlotCaches();
