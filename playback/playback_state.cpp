#include "playback/playback_state.h"

#include <FL/Fl_Output.H>
#include <FL/Fl_Text_Buffer.H>
#include <FL/Fl_Text_Display.H>
#include <FL/Fl_Value_Output.H>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "analysis/frame_tracker.h"
#include "analysis/recording_run.h"
#include "playback/processing.h"
#include "view/globals.h"
#include "view/main_ui.h"

PlaybackState::PlaybackState() : infoText(new Fl_Text_Buffer(0)) {
  fillInfoText(*this);
  position = 0.0;
  minutes = 0;
  seconds = 0.0;
  step = kPlaybackStep;
}

void PlaybackState::splitPath(const char* path) {
  if (path == nullptr) return;
  fullPath = path;
  const std::string::size_type pos = fullPath.find_last_of('/');
  if (pos == std::string::npos) {
    folder = fullPath;
    fileName = fullPath;
  } else {
    // A file in the root directory keeps "/" as its folder.
    folder = pos == 0 ? std::string("/") : fullPath.substr(0, pos);
    fileName = fullPath.substr(pos + 1);
  }
  folderEntered_ = ::chdir(folder.c_str()) == 0;
}

void PlaybackState::openFile(const char* path) {
  if (path == nullptr) return;
  splitPath(path);
  position = 0;
  updateTimeDisplay();
  // The detector opens the name in the file's folder, which splitPath has
  // just entered. When the folder cannot be entered, the bare name would
  // find a namesake in whatever folder is current: take the whole path.
  const std::string& name = folderEntered_ ? fileName : fullPath;
  g_tracker->openVideo(name.c_str(), readExcludeBox());
  processFrame();
  g_ui->fileNameOut->value(fullPath.c_str());
}

void PlaybackState::updateTimeDisplay() {
  minutes = static_cast<int>(position / 60.0);
  seconds = position - 60 * minutes;
  char text[128];
  std::snprintf(text, sizeof text, "%d:%2.1f", minutes, seconds);
  g_ui->videoClockOut->value(text);
  g_ui->videoTime->value(position);
}

void fillInfoText(PlaybackState& state) {
  static const char kSeparator[] = "==============================================";
  static_assert(sizeof kSeparator - 1 == 46, "the separator is 46 characters");
  const std::string separatorLine = std::string(kSeparator) + "\n";
  const char* const pieces[] = {
      separatorLine.c_str(),
      "Verdaxel (version 1.00)\n\n",
      "Written by the Verdaxel developers\n",
      "Email: developers@verdaxel.example.org\n\n",
      "Verdaxel Behaviour Analysis Laboratory\n",
      "Verdaxel Tools Centre\n",
      "An independent project, with no university\n\n",
      separatorLine.c_str(),
      "This program was developed with:\n",
      "\n",
      " - Windows SDK 6.0\n",
      " - FLTK 1.1.10\n\n",
      separatorLine.c_str(),
      "Thank you for using Verdaxel.\n\n",
      "If you like this program, please consider supporting\n",
      "the Verdaxel Tools Centre with a donation or a \n",
      "purchase through either:\n\n",
      "(1) https://verdaxel.example.org/support\n\n",
      " or\n\n",
      "(2) email:shop@example.org (https://example.org)\n\n",
      "Thank you for your support.\n\n",
      separatorLine.c_str(),
      "More information in:\n\n",
      "https://verdaxel.example.org/lab\n\n",
      kSeparator,
  };
  static_assert(sizeof pieces / sizeof pieces[0] == 25, "the text has 25 pieces");
  Fl_Text_Buffer* text = state.infoText;
  for (const char* piece : pieces) text->insert(text->length(), piece);
  g_ui->infoDisplay->buffer(text);
}
