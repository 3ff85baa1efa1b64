// The game clock: start, ticks, minimise and restore, the end of a game and Escape.
#include <gtest/gtest.h>

#include "fake_screen.h"

namespace kelvaro::test {
namespace {

// Two mines in opposite corners, mini at (1, 1) and mid at (7, 7), leave (4, 4) with no mine
// around it: a first click there starts a game that goes on.
const std::vector<std::string> kField = {
    "1......", ".......", ".......", ".......", ".......", ".......", "......2",
};

TEST(Clock, StartsAtTheFirstClickAndShowsWholeSeconds) {
    Table t(kField);
    // The release alone acts as the click here; no press has to come before it.
    t.Release(MouseButton::Left, 4, 4);
    EXPECT_TRUE(t.Screen.Running);
    EXPECT_EQ(t.Screen.Captions, std::vector<std::string>{"Время: 0"});
    for (int i = 0; i < 9; ++i) {
        t.Play.TimerEvent();
    }
    EXPECT_EQ(t.Screen.Captions.size(), 1u) << "nine ticks do not rewrite the caption";
    t.Play.TimerEvent();
    EXPECT_EQ(t.Screen.Captions.back(), "Время: 1");
    for (int i = 0; i < 100; ++i) {
        t.Play.TimerEvent();
    }
    EXPECT_EQ(t.Field.GameTime, 110);
    EXPECT_EQ(t.Screen.Captions.back(), "Время: 11");
    // One caption at the start, one at tick 10, then ten more at ticks 20 to 110: 1 + 1 + 10 = 12.
    EXPECT_EQ(t.Screen.Captions.size(), 12u);
}

TEST(Clock, PausesWhileMinimisedAndResumesWithOneMoreTenth) {
    Table t(kField);
    t.Release(MouseButton::Left, 4, 4);
    for (int i = 0; i < 19; ++i) {
        t.Play.TimerEvent();
    }
    // Escape only asks the screen to minimise. RecordingScreen just counts the request, so the
    // clock runs on until the test calls FormMinimize itself.
    t.Play.FormKeyDown(kEscapeKey);
    EXPECT_EQ(t.Screen.Minimises, 1);
    t.Play.FormMinimize();  // the window reports the minimise
    EXPECT_FALSE(t.Screen.Running);

    const auto captions = t.Screen.Captions.size();
    // The restore adds a tenth without touching the caption: 19 becomes 20, so the next caption
    // comes at 30, ten ticks later.
    t.Play.FormRestore();
    EXPECT_TRUE(t.Screen.Running);
    EXPECT_EQ(t.Field.GameTime, 20);
    EXPECT_EQ(t.Screen.Captions.size(), captions) << "second 2 is never shown";
    for (int i = 0; i < 10; ++i) {
        t.Play.TimerEvent();
    }
    EXPECT_EQ(t.Screen.Captions.back(), "Время: 3");
}

TEST(Clock, StaysStoppedAcrossAMinimiseBeforeTheFirstClick) {
    Table t(kField);
    t.Play.FormMinimize();
    // A restore resumes only a clock that was running when minimised; here it adds no tenth
    // either.
    t.Play.FormRestore();
    EXPECT_FALSE(t.Screen.Running);
    EXPECT_EQ(t.Field.GameTime, 0);
    t.Release(MouseButton::Left, 4, 4);
    EXPECT_TRUE(t.Screen.Running);
}

TEST(Clock, StopsAtTheEndAndIgnoresLateTicksAndRestores) {
    Table t(kField);
    t.Release(MouseButton::Left, 4, 4);
    t.Play.TimerEvent();
    t.Release(MouseButton::Left, 1, 1);  // the mine: lost
    ASSERT_TRUE(t.Field.GameOver);
    EXPECT_FALSE(t.Screen.Running);
    // After the loss neither the late tick nor the restore may add a tenth, so GameTime keeps the
    // 1 from before it.
    t.Play.TimerEvent();
    t.Play.FormMinimize();
    t.Play.FormRestore();
    EXPECT_EQ(t.Field.GameTime, 1);
    EXPECT_FALSE(t.Screen.Running);
}

TEST(Clock, OnlyEscapeMinimises) {
    Table t(kField);
    for (int key : {0, 13, 26, 28, 32, 0x1000000}) {
        t.Play.FormKeyDown(key);
    }
    EXPECT_EQ(t.Screen.Minimises, 0);
    t.Play.FormKeyDown(kEscapeKey);
    EXPECT_EQ(t.Screen.Minimises, 1);
}

}  // namespace
}  // namespace kelvaro::test
