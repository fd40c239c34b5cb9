#pragma once
// Start-up and shut-down of the desktop program.

// Creates g_ui, g_tracker and g_playback, in this order.
void createApplicationObjects();

// Start-up up to the shown main window, then shut-down; what main() runs.
int runApplication();
