#pragma once
// The three application objects, each made once at start-up and never
// destroyed. The view and the playback reach them only through these
// pointers and read the records' fields (view/main_ui.h,
// playback/playback_state.h, analysis/frame_tracker.h); the program makes
// the objects (app/application.h).
struct MainUI;
struct FrameTracker;
struct PlaybackState;

extern MainUI* g_ui;
extern FrameTracker* g_tracker;
extern PlaybackState* g_playback;
