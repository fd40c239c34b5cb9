#pragma once
// Per-thread preparation of the video layer, done on the GUI thread before the
// first video is opened and undone after the event loop has returned.
void prepareVideoThread();
void releaseVideoThread();

// How many videos the process reads at once (a batch's jobs; 1 unless
// told). A video's next frame is found ahead on a thread of its own only
// while the cores the process may use leave one over for each video.
void setVideosReadAtOnce(int count);
int videosReadAtOnce();
