// The XScreenSaver hack's command line and its run in time, without a display.
#include "player/os/exit_status.h"
#include "player/text/text_picture.h"
#include "screensaver/hack_options.h"
#include "screensaver/sequence.h"

#include <array>
#include <chrono>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace player {
namespace {

// Puts a program name in front, as main's first argument, before taking pointers into the strings,
// because the insertion shifts them. `environment` stands for the value of XSCREENSAVER_WINDOW,
// null when it is not set.
HackCommandLine parse(std::vector<std::string> words, const char* environment = nullptr) {
    words.insert(words.begin(), "vga-demos");
    std::vector<const char*> arguments;
    arguments.reserve(words.size());
    for (const std::string& word : words) arguments.push_back(word.c_str());
    return parse_hack_command_line(arguments, environment);
}

TEST(HackCommandLine, TakesWhatXScreenSaverAndAPersonGiveIt) {
    struct Case {
        std::vector<std::string> words;
        const char* environment;
        std::optional<unsigned long> window; // none: the root window
        HackPrograms programs;
        bool crt;
        int speed;
    };
    // Together the rows fix which window wins: --window-id comes before the environment, and the
    // environment before --root. An empty environment value counts as none. Options take one dash
    // or two, their value follows a space or an equals sign, and window numbers may be decimal or
    // hexadecimal.
    const Case cases[] = {
        {{"--root"}, nullptr, {}, HackPrograms::both, false, 100},
        {{"-root"}, nullptr, {}, HackPrograms::both, false, 100},
        // As XScreenSaver runs its display modes, and as its settings run the preview.
        {{"--root"}, "0x600008", 0x600008, HackPrograms::both, false, 100},
        {{"--root", "--window-id", "0x400C9C"},
         "0x400C9C",
         0x400C9C,
         HackPrograms::both,
         false,
         100},
        {{}, "12345", 12345, HackPrograms::both, false, 100},
        {{"--window-id", "4194311"}, "0x600008", 4194311, HackPrograms::both, false, 100},
        {{"-window-id=0X2a00007", "-program", "burn"},
         nullptr,
         0x2a00007,
         HackPrograms::burn,
         false,
         100},
        {{"--root", "--program=intro", "--crt", "--speed", "250"},
         nullptr,
         {},
         HackPrograms::intro,
         true,
         250},
        {{"--root", "--speed=10", "--program", "both"}, "", {}, HackPrograms::both, false, 10},
        {{"--root", "--speed", "1000", "--display", ":3"},
         nullptr,
         {},
         HackPrograms::both,
         false,
         1000},
    };
    for (const Case& c : cases) {
        std::string label;
        for (const std::string& word : c.words) label += word + " ";
        SCOPED_TRACE(label +
                     (c.environment != nullptr ? c.environment : "(no XSCREENSAVER_WINDOW)"));
        const HackCommandLine parsed = parse(c.words, c.environment);
        // This asks whether a status is present, not whether it is zero, so a parse that ended
        // with status 0 would fail here too.
        ASSERT_FALSE(parsed.exit_status);
        EXPECT_EQ(parsed.options.window_id, c.window);
        EXPECT_EQ(parsed.options.programs, c.programs);
        EXPECT_EQ(parsed.options.crt, c.crt);
        EXPECT_EQ(parsed.options.speed_percent, c.speed);
    }
    EXPECT_EQ(parse({"--root", "--display", ":3"}).options.display, ":3");
}

TEST(HackCommandLine, RefusesWhatItCannotUse) {
    // The empty list names no window at all. X resource numbers leave their top three bits clear,
    // so 0x20000000 is the first one too large. Speeds 9 and 1001 lie just outside the range from
    // 10 to 1000 accepted above.
    const std::vector<std::string> refused[] = {
        {},
        {"--window-id", "0"},
        {"--window-id", "0x20000000"},
        {"--window-id", "12ab"},
        {"--window-id", "0x"},
        {"--window-id"},
        {"--root", "--program", "both,burn"},
        {"--root", "--speed", "9"},
        {"--root", "--speed", "1001"},
        {"--root", "--speed", "fast"},
        {"--root", "--crt=yes"},
        {"--root", "--fps"},
        {"--root", "intro"},
        {"--root", "-"},
    };
    for (const auto& words : refused) {
        std::string label;
        for (const std::string& word : words) label += word + " ";
        SCOPED_TRACE(label);
        EXPECT_EQ(parse(words).exit_status, usage_status);
    }
    EXPECT_EQ(parse({}, "zz").exit_status, usage_status) << "a broken XSCREENSAVER_WINDOW";
    // A bad environment value is refused even beside --root, instead of falling back to the root
    // window.
    EXPECT_EQ(parse({"--root"}, "-1").exit_status, usage_status);
}

TEST(HackOptions, RateAndProgramsFollowTheOptions) {
    HackOptions options;
    EXPECT_EQ(options.rate().due_index(std::chrono::seconds(10)),
              mode_13h_refresh.due_index(std::chrono::seconds(10)));
    options.speed_percent = 250;
    // At 250 percent, 4 seconds cover what 10 seconds do at the normal rate, since 4 * 2.5 is 10.
    EXPECT_EQ(options.rate().due_index(std::chrono::seconds(4)),
              mode_13h_refresh.due_index(std::chrono::seconds(10)));
    EXPECT_EQ(options.demos(), (std::vector<const Demo*>{&intro_demo, &burn_demo}));
    options.programs = HackPrograms::burn;
    EXPECT_EQ(options.demos(), (std::vector<const Demo*>{&burn_demo}));
}

TEST(Sequence, PlaysEachProgramHoldsTheTextScreenAndBeginsAgain) {
    using std::chrono::seconds;
    const Rate rate = mode_13h_refresh;
    const Clock::duration intro_end = rate.time_of(intro_demo.boundary_count);
    // Only the intro's end is followed by a hold. Burn's end leads straight to the next run, so
    // nothing is added to burn_end.
    const Clock::duration burn_start = intro_end + seconds(text_hold_seconds);
    const Clock::duration burn_end = burn_start + rate.time_of(burn_demo.boundary_count);
    Sequence sequence({&intro_demo, &burn_demo}, rate);
    struct Step {
        const char* label;
        Clock::duration shown;
        int64_t run;
        const Demo* demo;
        int64_t slot;
    };
    // Most changes are tested at their exact moment and one clock tick before it, which catches a
    // slot that rounds the wrong way. `run` counts the programs started, so the intro's second
    // turn is run 2.
    const Step steps[] = {
        {"the first boundary", {}, 0, &intro_demo, 0},
        {"just before the second", rate.time_of(1) - Clock::duration(1), 0, &intro_demo, 0},
        {"the second", rate.time_of(1), 0, &intro_demo, 1},
        {"the last", intro_end - Clock::duration(1), 0, &intro_demo, 978},
        {"the text screen", intro_end, 0, &intro_demo, 979},
        {"still the text screen", burn_start - Clock::duration(1), 0, &intro_demo, 979},
        {"burn's first boundary", burn_start, 1, &burn_demo, 0},
        {"burn's last", burn_end - Clock::duration(1), 1, &burn_demo, 1099},
        // Burn leaves a blank text screen, which is passed over.
        {"the intro again", burn_end, 2, &intro_demo, 0},
        {"its hundredth boundary", burn_end + rate.time_of(99), 2, &intro_demo, 99},
    };
    // The intro played without a Sequence, to show that the pictures are right as well as the slot
    // numbers.
    Playback reference(intro_demo);
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        // next_change() and machine() below answer for the moment last given to due(), so this
        // call has to come first.
        const Sequence::Due due = sequence.due(step.shown);
        EXPECT_EQ(due.run, step.run);
        EXPECT_EQ(due.demo, step.demo);
        EXPECT_EQ(due.slot, step.slot);
        EXPECT_EQ(due.text(), step.slot == step.demo->boundary_count);
        // The next change must lie strictly ahead, or a viewer sleeping until then would wake at
        // once and make no progress.
        EXPECT_GT(sequence.next_change(), step.shown);
        if (due.demo == &intro_demo && !due.text()) {
            // Slots count from 0 and seek() takes boundary numbers from 1, so slot 978 is boundary
            // 979.
            reference.seek(static_cast<int>(due.slot) + 1);
            EXPECT_EQ(sequence.machine().video_memory, reference.machine().video_memory);
        }
    }
}

TEST(Sequence, TheTextScreensCursorBlinksAndTheHoldEnds) {
    const Rate rate = mode_13h_refresh;
    const Clock::duration end = rate.time_of(intro_demo.boundary_count);
    Sequence sequence({&intro_demo}, rate);
    ASSERT_TRUE(sequence.due(end).text());
    EXPECT_TRUE(sequence.due(end).cursor_lit);
    // Blinks are counted in refreshes of text mode 03h from the moment the text screen appears,
    // not at the rate the program was played at.
    const Clock::duration blink = end + mode_03h_refresh.time_of(next_blink(0));
    EXPECT_EQ(sequence.next_change(), blink);
    EXPECT_FALSE(sequence.due(blink).cursor_lit);
    const Clock::duration hold_end = end + std::chrono::seconds(text_hold_seconds);
    // Called only to move the sequence to just before the end of the hold, so that next_change()
    // has to choose between that end and a later blink.
    sequence.due(hold_end - std::chrono::milliseconds(1));
    EXPECT_EQ(sequence.next_change(), hold_end) << "the hold ends before the next blink";
    const Sequence::Due again = sequence.due(hold_end);
    // The run number still goes up when the list holds a single program, which is how a repeat
    // differs from the same run going on.
    EXPECT_EQ(again.run, 1);
    EXPECT_EQ(again.demo, &intro_demo) << "one program begins again";
    EXPECT_EQ(again.slot, 0);
}

} // namespace
} // namespace player
