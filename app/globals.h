#pragma once
// The three application objects, each made once at start-up and never
// destroyed. The view and the playback reach them only through these
// pointers and read the records' fields (main_ui.h, playback_state.h,
// analysis/frame_tracker.h); the objects are made by the program
// (application.h).
struct MainUI;
struct FrameTracker;
struct PlaybackState;

extern MainUI* g_ui;
extern FrameTracker* g_tracker;
extern PlaybackState* g_playback;
