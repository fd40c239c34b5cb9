#pragma once
// The window builder: MainUI's constructor (the record is the view's,
// view/main_ui.h) and the information window's own buttons.
#include "view/main_ui.h"

class Fl_Widget;
struct PlaybackState;

// Appends the information text to state.infoText and attaches it to the
// information display of g_ui.
void fillInfoText(PlaybackState& state);

void onShowInfo(Fl_Widget* widget, void* data);
void onCloseInfo(Fl_Widget* widget, void* data);
