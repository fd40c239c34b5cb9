/*
 * Defines the three application pointers, each null until assigned.
 */
#include "view/globals.h"

MainUI* g_ui = nullptr;
FrameTracker* g_tracker = nullptr;
PlaybackState* g_playback = nullptr;
