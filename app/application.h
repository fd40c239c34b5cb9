#pragma once
// Start-up and shut-down of the desktop program.
#include <string>

// Creates g_ui, g_tracker and g_playback, in this order.
void createApplicationObjects();

// Start-up up to the shown main window, then shut-down; what main() runs.
// A file, when not empty, is opened from the event loop as Open File opens
// the path it is given.
int runApplication(const std::string& file = std::string());
