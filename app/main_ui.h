#pragma once
// The window builder: MainUI's constructor (the record is the view's,
// view/main_ui.h) and the information window's own buttons.
#include "view/main_ui.h"

class Fl_Widget;

void onShowInfo(Fl_Widget* widget, void* data);
void onCloseInfo(Fl_Widget* widget, void* data);
