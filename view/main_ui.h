#pragma once
// The window's widget record: one pointer to every widget of the main window
// and the information window that the program reads or writes. The pointers
// do not own; the windows live until the process ends. The view and the
// playback read the widgets through g_ui (globals.h); only the program builds
// them: the constructor is the window builder (app/main_ui.cpp), which wires
// the callbacks of the view and the playback.

class Fl_Double_Window;
class Fl_Window;
class Fl_Button;
class Fl_Check_Button;
class Fl_Output;
class Fl_Value_Output;
class Fl_Text_Display;
class VideoBox;

struct MainUI {
  MainUI();
  MainUI(const MainUI&) = delete;
  MainUI& operator=(const MainUI&) = delete;

  Fl_Double_Window* window;
  VideoBox* videoBox;
  Fl_Output* fileNameOut;
  Fl_Button* recordButton;
  Fl_Output* closedEntriesOut;
  Fl_Output* openArmTimeOut;
  Fl_Output* totalTimeOut;
  Fl_Output* recordTimeOut;
  Fl_Output* recordClockOut;
  Fl_Output* openEntriesOut;
  Fl_Button* playButton;
  Fl_Output* videoClockOut;
  Fl_Value_Output* videoTime;
  Fl_Value_Output* boundaryX0;
  Fl_Value_Output* boundaryY0;
  Fl_Value_Output* boundaryR;
  Fl_Button* drawBoundaryButton;
  Fl_Value_Output* excludeX0;
  Fl_Value_Output* excludeY0;
  Fl_Value_Output* excludeW;
  Fl_Value_Output* excludeH;
  Fl_Button* drawExcludedBoxButton;
  Fl_Check_Button* excludeBoxCheck;
  Fl_Button* saveBackgroundButton;
  Fl_Value_Output* pixelThreshold;
  Fl_Check_Button* removeBackgroundCheck;
  Fl_Check_Button* drawActiveArmCheck;
  Fl_Value_Output* pixelCountThreshold;
  Fl_Value_Output* ratioThreshold;
  Fl_Output* ratioOut[5];
  Fl_Output* pixelCountOut;
  Fl_Button* originalButton;
  Fl_Button* processedButton;
  Fl_Window* infoWindow;
  Fl_Text_Display* infoDisplay;
};
