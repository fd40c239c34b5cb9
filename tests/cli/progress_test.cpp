// The live progress display: off a terminal only the printed lines are
// written; on one its lines are drawn in place and erased when it closes.
#include "cli/progress.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/cli/scorer_fixtures.h"

using scorer_fixtures::streamText;

TEST(ProgressDisplayTest, DisabledDisplayWritesOnlyThePrintedLines) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    ProgressDisplay display(out, false, 2);
    display.begin(0, "/videos/mouse1.avi");
    display.update(0, 10, 300);
    display.print("mouse1.avi: cannot open the video");
    display.end(0);
    display.close();
  }
  EXPECT_EQ(streamText(out), "mouse1.avi: cannot open the video\n");
  std::fclose(out);
}

TEST(ProgressDisplayTest, EnabledDisplayDrawsALinePerWorkerAndErasesThemAtTheEnd) {
  std::FILE* out = std::tmpfile();
  ASSERT_NE(out, nullptr);
  {
    ProgressDisplay display(out, true, 2);
    display.begin(0, "/videos/day1/mouse1.avi");
    display.begin(1, "/videos/day1/a-name-much-longer-than-the-column-for-it.avi");
    display.print("a line above the display");
    display.close();
    display.print("after it closed");
  }
  const std::string text = streamText(out);
  std::fclose(out);
  // The video's file name, without its folder; a long one keeps its end.
  EXPECT_NE(text.find("mouse1.avi"), std::string::npos) << text;
  EXPECT_EQ(text.find("/videos"), std::string::npos) << text;
  EXPECT_NE(text.find("-the-column-for-it.avi"), std::string::npos) << text;
  EXPECT_EQ(text.find("a-name-much"), std::string::npos) << text;
  // Printed lines stand above the display: its two lines are erased first.
  const std::string erase = "\x1b[2A\r\x1b[J";
  const size_t printed = text.find("a line above the display\n");
  ASSERT_NE(printed, std::string::npos) << text;
  EXPECT_EQ(text.rfind(erase, printed), printed - erase.size()) << text;
  // Closed: erased again, and what is printed after it is plain text.
  EXPECT_EQ(text.substr(text.size() - erase.size() - 16), erase + "after it closed\n") << text;
}
