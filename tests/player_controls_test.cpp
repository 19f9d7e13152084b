// The one table of keys as each place reads it, and what the keys do to a viewer's position.
#include "player/session/controls.h"
#include "player/session/player_controls.h"

#include <algorithm>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

// The same key can mean different things by place: Escape leaves in the window but quits in the
// terminal and on the page. A key that a place does not have must give no action at all.
TEST(Controls, EachPlaceHasItsOwnKeys) {
    struct Case {
        std::string key;
        Place place;
        std::optional<Action> action; // none: not a key there
    };
    const Case cases[] = {
        {"Escape", in_the_window, Action::leave},
        {"Escape", in_the_terminal, Action::quit},
        {"Escape", on_the_page, Action::quit},
        {"q", on_the_page, Action::quit},
        {"=", in_the_window, Action::faster},
        {"+", in_the_terminal, Action::faster},
        {",", in_the_terminal, Action::step_back},
        {".", on_the_page, Action::step_forward},
        {"WheelUp", in_the_window, Action::second_forward},
        {"WheelDown", on_the_page, Action::second_back},
        {"DoubleClick", in_the_window, Action::fullscreen},
        {"DoubleClick", in_the_terminal, std::nullopt},
        {"Click", in_the_terminal, std::nullopt},
        {"F12", in_the_terminal, Action::screenshot},
        {"F12", on_the_page, std::nullopt},
        {"f", in_the_terminal, std::nullopt},
        {"c", in_the_terminal, std::nullopt},
        {"x", in_the_window, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.key + " in place " + std::to_string(c.place));
        const auto found = action_for_key(c.key, c.place);
        // Once both sides agree on whether there is an action, the found one can be compared
        // without reading an empty optional.
        ASSERT_EQ(found.has_value(), c.action.has_value());
        if (found) {
            EXPECT_EQ(found->action, *c.action);
        }
    }
    // Phases are numbered from 0 inside, so key 3 selects phase 2.
    EXPECT_EQ(action_for_key("3", in_the_window)->phase, 2);
}

// The help of a place lists only what works there, for that program.
TEST(Controls, HelpListsOnlyTheKeysThatWorkThere) {
    // Flattens the help rows into one list of keys, since a row can hold several keys for one
    // control.
    const auto keys_of = [](unsigned places, const Demo& demo) {
        std::vector<std::string_view> keys;
        for (const ShownControl& row : controls_in(places, demo))
            keys.insert(keys.end(), row.keys.begin(), row.keys.end());
        return keys;
    };
    const auto has = [](const std::vector<std::string_view>& keys, std::string_view key) {
        return std::find(keys.begin(), keys.end(), key) != keys.end();
    };
    const auto burn = keys_of(in_the_viewers, burn_demo);
    EXPECT_FALSE(has(burn, "1")) << "burn has one phase";
    // The number keys follow the program's phases: intro has four, so 4 is listed for it, while
    // burn does not even list 1.
    EXPECT_TRUE(has(keys_of(in_the_viewers, intro_demo), "4"));
    const auto terminal = keys_of(in_the_terminal, intro_demo);
    for (const char* key : {"F11", "f", "c", "Click", "DoubleClick", "WheelUp"})
        EXPECT_FALSE(has(terminal, key)) << key << " in the terminal";
    const auto page = keys_of(on_the_page, intro_demo);
    EXPECT_FALSE(has(page, "F12")) << "the browser's";
    EXPECT_TRUE(has(page, "DoubleClick"));

    // Whole lines are compared, so the padding counts: the keys are filled out to 15 characters
    // before the description. With several places asked for at once, a meaning that holds in one
    // of them names it, as "(in the window)" does.
    const std::vector<std::string> lines = controls_help_lines(in_the_viewers, intro_demo);
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "1 to 4         the start of the circles, smear, rotozoom or sort wipe"),
              lines.end());
    EXPECT_NE(std::find(lines.begin(), lines.end(),
                        "Escape         leave full screen, or quit (in the window)"),
              lines.end());
    // The terminal's help screen is two columns in from the edge of 80.
    for (const unsigned place : {in_the_window, in_the_terminal})
        for (const std::string& line : controls_help_lines(place, intro_demo))
            EXPECT_LE(line.size(), 78U) << line;
}

// Keys pressed in a viewer, as its loop hands them over, moving a paused pacer.
struct PausedViewer {
    // The pacer must be declared before the controls, because members are built in that order and
    // the controls are given the pacer. The controls act on this same pacer, which is how a test
    // sees a key's effect on paused(). The first choose puts the viewer on boundary 1.
    explicit PausedViewer(const Demo& demo)
        : pacer(Rate{70, 1}, demo.boundary_count, true), controls(demo, demo.whole_run(), pacer) {
        pacer.choose(now);
    }
    // Presses the keys at one fixed instant, so no playing time passes and a change of position
    // comes from the keys alone, even when a click has started playback. The result is the
    // boundary on show, or 0 for the text screen.
    int press(const std::vector<std::string>& keys) {
        for (const std::string& key : keys) controls.press(key, in_the_window, now);
        return controls.boundary_of(pacer.choose(now));
    }
    Clock::time_point now{};
    FramePacer pacer;
    PlayerControls controls;
};

TEST(PlayerControls, KeysMoveThePositionAsTheySay) {
    struct Case {
        const Demo* demo;
        std::vector<std::string> keys;
        int boundary; // 0: the text screen
        bool paused;
    };
    // The paused viewer starts at boundary 1, so two steps forward and one back end on 2. Key 3
    // jumps to 405, and the wheel adds one second, 70 boundaries at this rate, which makes 475.
    // One click starts playback and a second stops it again.
    const Case cases[] = {
        {&intro_demo, {".", ".", ","}, 2, true},
        {&intro_demo, {"3", "WheelUp"}, 475, true},
        {&intro_demo, {"End"}, 0, true},
        // Burn's end shows its last boundary, and the keys count from there.
        {&burn_demo, {"End"}, 1100, true},
        {&burn_demo, {"End", "ArrowLeft"}, 1099, true},
        // A double click takes back the click that began it.
        {&intro_demo, {"Click", "DoubleClick"}, 1, true},
        {&intro_demo, {"Click", "Click"}, 1, true},
        {&intro_demo, {"Click"}, 1, false},
    };
    for (const Case& c : cases) {
        std::string keys;
        for (const std::string& key : c.keys) keys += " " + key;
        SCOPED_TRACE(std::string(c.demo->name) + ":" + keys);
        PausedViewer viewer(*c.demo);
        EXPECT_EQ(viewer.press(c.keys), c.boundary);
        EXPECT_EQ(viewer.pacer.paused(), c.paused);
    }
}

// Each speed key starts from the speed the one before it left: 1x doubles to 2x, two halvings lead
// to 1/2x, and 0 returns to 1x.
TEST(PlayerControls, SpeedKeysSaySoAndTheInfoLineHasTheTime) {
    PausedViewer viewer(intro_demo);
    EXPECT_EQ(viewer.controls.press("=", in_the_window, viewer.now).message, "speed 2x");
    EXPECT_EQ(viewer.controls.press("-", in_the_window, viewer.now).message, "speed 1x");
    EXPECT_EQ(viewer.controls.press("-", in_the_window, viewer.now).message, "speed 1/2x");
    EXPECT_EQ(viewer.controls.press("0", in_the_window, viewer.now).message, "speed 1x");
    viewer.press({"3"});
    Playback playback(intro_demo);
    // The info line takes its boundary from a playback, so this one is moved to where key 3 has
    // put the viewer. At 70 boundaries a second, 405 is 5.79 seconds and 979 is 13.99, shown
    // rounded as 0:05.8 and 0:14.0.
    playback.seek(405);
    EXPECT_EQ(viewer.controls.info_line(playback),
              "intro  boundary 405 of 979  0:05.8 of 0:14.0  rotozoom  1x  paused");
    // A key with no action here gives no message, but its result still tells whether the press
    // ends the hold on the last picture. It does so once the viewer is at the end, and not before.
    EXPECT_TRUE(viewer.controls.press("x", in_the_window, viewer.now).message.empty());
    EXPECT_FALSE(viewer.controls.press("x", in_the_window, viewer.now).ends_hold)
        << "not at the end";
    viewer.press({"End"});
    EXPECT_TRUE(viewer.controls.press("x", in_the_window, viewer.now).ends_hold);
}

} // namespace
} // namespace player
