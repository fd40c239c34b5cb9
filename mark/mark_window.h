#pragma once
// The window of verdaxel-mark: the background picture of one video at a
// time with the plus over it, handles to drag, keys to nudge and turn, and
// buttons to move between the videos, give the plus to the rest and save.
// The videos are read one after another in a thread of their own while the
// window stays open.
#include <string>

#include "mark/session.h"

// What the window's status line and --help say of the keys and the mouse.
extern const char* const kMarkKeysHelp;

// Opens the window on the session's videos and runs until it is closed;
// Save writes into settingsPath. Returns the program's exit status: 0, or 1
// when a save failed and the window was closed without a later one.
int runMarkWindow(MarkSession* session, const std::string& settingsPath);
