/*
 * Checks the calculations behind an export by calling them in-process: reading a numbered file
 * name, choosing a format, placing frames in time, laying out a job and composing the progress
 * line. Most tests walk a table of cases, with a trace naming the row that failed. A target such
 * as "frames/%04d.png" is parsed into a pattern, which then yields frame names, its folder and the
 * text screen's name, and recognises files of its own set. Refusals are expected as a thrown
 * Failure, while a name that holds no number gives an empty result.
 */
#include "player/app/command_line.h"
#include "player/export/export.h"
#include "player/export/naming.h"
#include "player/export/progress.h"
#include "player/export/timing.h"
#include "player/os/failure.h"
#include "player/os/output_file.h"

#include <cmath>
#include <gtest/gtest.h>

namespace {

using player::ExportFormat;

TEST(NumberPattern, ReadsOneNumberAndEscapes) {
    struct Case {
        std::string text;
        std::string prefix;
        int width;
        std::string suffix;
        // Number 7 padded with zeros to the width: 4 gives 0007, and 0, which a bare %d gives,
        // means no padding.
        std::string name_of_7;
    };
    const Case cases[] = {
        {"frames/%04d.png", "frames/", 4, ".png", "frames/0007.png"},
        {"%d.png", "", 0, ".png", "7.png"},
        {"a%%b %02d 100%%.png", "a%b ", 2, " 100%.png", "a%b 07 100%.png"},
        {"x/y/f-%010d", "x/y/f-", 0, "", ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.text);
        // This row's remaining fields are not compared, since parsing must throw on a width of 10
        // before there is a pattern to look at.
        if (row.text == "x/y/f-%010d") {
            EXPECT_THROW(player::parse_number_pattern(row.text), player::Failure);
            continue;
        }
        const auto pattern = player::parse_number_pattern(row.text);
        ASSERT_TRUE(pattern.has_value());
        EXPECT_EQ(pattern->prefix, row.prefix);
        EXPECT_EQ(pattern->width, row.width);
        EXPECT_EQ(pattern->suffix, row.suffix);
        EXPECT_EQ(pattern->name(7), row.name_of_7);
    }
    // The folder is what precedes the last slash, "." when there is no slash, and "/" itself for a
    // name directly under the root, where cutting at the slash would leave nothing.
    EXPECT_EQ(player::parse_number_pattern("frames/%04d.png")->folder(), "frames");
    EXPECT_EQ(player::parse_number_pattern("%04d.png")->folder(), ".");
    EXPECT_EQ(player::parse_number_pattern("/%d.png")->folder(), "/");
    EXPECT_EQ(player::parse_number_pattern("%d")->name(12345), "12345");
    // No number is not an error: the result is empty, so the caller can treat the text as a plain
    // name. An escaped %% does not count as a number.
    EXPECT_FALSE(player::parse_number_pattern("plain.png").has_value());
    EXPECT_FALSE(player::parse_number_pattern("100%%.png").has_value());
}

TEST(NumberPattern, RefusesEverythingElseAsUsage) {
    // Besides other conversions and flags, this covers a width without its leading zero (%4d), a
    // zero without a width (%0d), a second number, and a number in the folder part instead of the
    // file name.
    for (const char* text : {"%s.png", "%d%d.png", "%4d.png", "%0d.png", "%x", "%", "a%-3d", "%n",
                             "%ld.png", "%d/frame.png", "%*d"}) {
        SCOPED_TRACE(text);
        try {
            player::parse_number_pattern(text);
            // Reached when nothing was thrown; it is non-fatal, so the remaining texts are still
            // tried.
            ADD_FAILURE() << "accepted";
        } catch (const player::Failure& error) {
            EXPECT_EQ(error.exit_status, 2);
            EXPECT_NE(std::string(error.what()).find("%0Nd"), std::string::npos);
        }
    }
}

TEST(ExportFormat, ChosenByOptionFolderOrExtension) {
    struct Case {
        std::string target;
        std::string format;
        ExportFormat expected;
    };
    // An explicit format wins over the extension, as "clip.gif" with "mkv" shows. Extensions match
    // in any case, and a trailing slash means a folder of PNG frames.
    const Case cases[] = {
        {"-", "", ExportFormat::rgb},
        {"out.RGB", "", ExportFormat::rgb},
        {"a.b/clip.GIF", "", ExportFormat::gif},
        {"clip.mp4", "", ExportFormat::mp4},
        {"clip.webm", "", ExportFormat::webm},
        {"clip.mkv", "", ExportFormat::mkv},
        {"clip.mov", "", ExportFormat::mov},
        {"frames/", "", ExportFormat::png},
        {"frames/%04d.png", "", ExportFormat::png},
        {"/", "", ExportFormat::png},
        {"/dev/null", "gif", ExportFormat::gif},
        {"clip.gif", "mkv", ExportFormat::mkv},
        {"clip.WebP", "", ExportFormat::webp},
        // Only PNG targets are patterns; other names are plain names.
        {"clip-%03d.mp4", "", ExportFormat::mp4},
        {"50%.gif", "", ExportFormat::gif},
        {"one.png", "", ExportFormat::png},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.target + " / " + row.format);
        EXPECT_EQ(player::choose_export_format(row.target, row.format), row.expected);
    }
    // The dot in "dir.d/name" belongs to the folder, so it gives no extension, and a number
    // without ".png" does not select PNG either.
    for (const char* target : {"clip.avi", "noextension", "dir.d/name", "frames/%04d"}) {
        SCOPED_TRACE(target);
        try {
            player::choose_export_format(target, "");
            ADD_FAILURE() << "accepted";
        } catch (const player::Failure& error) {
            EXPECT_EQ(error.exit_status, 2);
        }
    }
}

TEST(ExportFormat, PngFramesGoToAFolderANumberedNameOrOneFile) {
    struct Case {
        std::string target;
        std::string prefix;
        int width;
        std::string text_name;
    };
    // A bare folder behaves like "%04d.png" inside it. The text screen's name puts "text" where
    // the number would go, keeping prefix and suffix as written, so ".PNG" stays in capitals.
    const Case cases[] = {
        {"frames/", "frames/", 4, "frames/text.png"},
        {"shots/intro-%04d.png", "shots/intro-", 4, "shots/intro-text.png"},
        {"%d.png", "", 0, "text.png"},
        {"x/100%% %03d.PNG", "x/100% ", 3, "x/100% text.PNG"},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.target);
        const auto pattern = player::png_file_pattern(row.target);
        ASSERT_TRUE(pattern);
        EXPECT_EQ(pattern->prefix, row.prefix);
        EXPECT_EQ(pattern->width, row.width);
        EXPECT_EQ(pattern->text_name(), row.text_name);
    }
    // An empty result means the target is not a numbered set.
    for (const char* one : {"one.png", "shot", "-"})
        EXPECT_FALSE(player::png_file_pattern(one)) << one;
}

// The files of a set are those of its name with any number, and its text screen.
TEST(NumberPattern, NamesTheFilesOfItsSet) {
    const player::NumberPattern pattern = *player::png_file_pattern("shots/intro-%04d.png");
    // The width pads but does not limit: with %04d, both 1 and 12345 still belong to the set.
    for (const char* name : {"intro-0001.png", "intro-1.png", "intro-12345.png", "intro-text.png"})
        EXPECT_TRUE(pattern.names(name)) << name;
    // Matching covers the whole bare file name, so a missing number, a trailing "~" or a leading
    // folder rules a name out.
    for (const char* name : {"intro-.png", "intro-0001.gif", "burn-0001.png", "intro-12a.png",
                             "text.png", "intro-0001.png~", "shots/intro-0001.png"})
        EXPECT_FALSE(pattern.names(name)) << name;
    const player::NumberPattern folder = *player::png_file_pattern("frames/");
    EXPECT_TRUE(folder.names("0001.png"));
    EXPECT_TRUE(folder.names("text.png"));
    EXPECT_FALSE(folder.names("notes.txt"));
}

// Frame i shows the boundary of its moment i / fps: the one whose refresh began last. At 70
// frames a second that is boundary i, one a frame; at any other rate, that of the VGA's own
// refresh (25,175,000 in 800 x 449 seconds).
TEST(ExportTiming, FramesShowTheBoundaryOfTheirMoment) {
    // Boundaries count from 0 here, so index 979 is one past the last, and the first frame to
    // reach it equals the number of frames needed. At 60 frames a second, 979 x 60 / 70.086 is
    // about 838.1, rounded up to 839.
    const int64_t boundaries = 979;
    struct Case {
        int fps;
        int64_t frames; // showing every boundary once at least, at 70 Hz or 70.086 Hz
    };
    for (const Case& row : {Case{70, 979}, Case{60, 839}, Case{50, 699}, Case{25, 350},
                            Case{100, 1397}, Case{1, 14}}) {
        SCOPED_TRACE(row.fps);
        const player::FrameTiming timing = player::FrameTiming::at(row.fps);
        const player::Rate rate = row.fps == 70 ? player::Rate{70, 1} : player::mode_13h_refresh;
        const int64_t frames = timing.first_frame_showing(boundaries);
        EXPECT_EQ(frames, row.frames);
        for (int64_t frame = 0; frame < frames; ++frame) {
            const int64_t boundary = timing.boundary_at(frame);
            // boundary / rate <= frame / fps < (boundary + 1) / rate, in whole numbers.
            ASSERT_LE(boundary * rate.seconds * row.fps, frame * rate.frames);
            ASSERT_GT((boundary + 1) * rate.seconds * row.fps, frame * rate.frames);
            // The two functions must be inverses even when frames skip or repeat boundaries. At 25
            // a second, frame 1 shows boundary 2, and the first frame for the skipped boundary 1
            // is also 1; hence inequalities rather than equality.
            ASSERT_LE(timing.first_frame_showing(boundary), frame);
            ASSERT_GT(timing.first_frame_showing(boundary + 1), frame);
        }
        if (row.fps == 70) {
            EXPECT_EQ(timing.boundary_at(500), 500);
        }
    }
    // Rounded start times, whose differences are the GIF delays, so the total never drifts.
    const player::Rate seventy{70, 1};
    // Frame 1 starts at 100 / 70 = 1.43 hundredths, rounded to 1, and frame 2 at 2.86, rounded to
    // 3. The delays are then 1 and 2, and by frame 7 the sum is exactly 10.
    EXPECT_EQ(player::moment_at(seventy, 1, 100), 1);
    EXPECT_EQ(player::moment_at(seventy, 2, 100), 3);
    EXPECT_EQ(player::moment_at(seventy, 7, 100), 10);
    EXPECT_EQ(player::moment_at(player::Rate{50, 1}, 699, 100), 1398);
    // 70,086 refreshes take 1000.0006 seconds.
    EXPECT_EQ(player::moment_at(player::mode_13h_refresh, 70086, 100), 100000);
    // In milliseconds, as a WebP counts: 20 a frame at 50, 14 or 15 at 70.
    EXPECT_EQ(player::moment_at(player::Rate{50, 1}, 3, 1000), 60);
    EXPECT_EQ(player::moment_at(seventy, 1, 1000), 14);
    EXPECT_EQ(player::moment_at(seventy, 2, 1000), 29);
}

// The job works out sizes and where the pictures go once, from the monitor's shape; the sizes
// of sites' frames hold pictures whose every pixel is the same whole number of screen pixels.
TEST(ExportJob, SizesAndLayoutFollowTheMonitorsShape) {
    struct Case {
        std::string target;
        std::vector<const char*> arguments;
        player::Size size;
        player::Rect graphics;
        player::Rect text;
    };
    // Without aspect correction the 720 x 400 text screen is fitted by width and rounded down: in
    // 640 x 400 its height is 640 x 400 / 720 = 355, and its top (400 - 355) / 2 = 22. At
    // 1920x1080, a 4:3 picture 1080 high is 1440 wide, leaving 240 on each side.
    const Case cases[] = {
        {"x.gif", {}, {640, 480}, {0, 0, 640, 480}, {0, 0, 640, 480}},
        {"x.gif", {"--no-aspect"}, {640, 400}, {0, 0, 640, 400}, {0, 22, 640, 355}},
        {"x.mp4", {}, {1600, 1200}, {0, 0, 1600, 1200}, {0, 0, 1600, 1200}},
        {"x.mp4", {"--no-aspect"}, {1600, 1000}, {0, 0, 1600, 1000}, {0, 56, 1600, 888}},
        {"x.mkv",
         {"--size", "1920x1080"},
         {1920, 1080},
         {240, 0, 1440, 1080},
         {240, 0, 1440, 1080}},
        {"x.gif",
         {"--no-aspect", "--size", "320x200"},
         {320, 200},
         {0, 0, 320, 200},
         {0, 11, 320, 177}},
        {"x.rgb", {}, {320, 200}, {}, {}},
        // 4 x 5, 6 x 7 and 8 x 10 screen pixels per pixel; the text screen's 2 x 2, 2 x 3, 4 x 5.
        {"x.mp4", {"--size", "1080p"}, {1920, 1080}, {320, 40, 1280, 1000}, {240, 140, 1440, 800}},
        {"x.webm",
         {"--size", "1440p"},
         {2560, 1440},
         {320, 20, 1920, 1400},
         {560, 120, 1440, 1200}},
        {"x.mov", {"--size", "4K"}, {3840, 2160}, {640, 80, 2560, 2000}, {480, 80, 2880, 2000}},
        {"x.gif",
         {"--size", "1080p", "--no-aspect"},
         {1920, 1080},
         {160, 40, 1600, 1000},
         {240, 140, 1440, 800}},
    };
    for (const Case& row : cases) {
        // The first entry stands in the program name's place, as in argv. The pointers borrow from
        // the row's strings, which outlive the parse.
        std::vector<const char*> arguments = {"intro", "--export", row.target.c_str(), "--frames",
                                              "1-10"};
        arguments.insert(arguments.end(), row.arguments.begin(), row.arguments.end());
        std::string shown;
        for (const char* argument : arguments) shown += std::string(" ") + argument;
        SCOPED_TRACE(shown);
        const player::ParseResult parsed = player::parse_command_line(
            player::intro_demo, static_cast<int>(arguments.size()), arguments.data());
        // A set exit status would mean that parsing had already settled the run, leaving no
        // options to build a job from.
        ASSERT_FALSE(parsed.exit_status);
        const player::ExportJob job = player::make_job(player::intro_demo, parsed.options);
        EXPECT_EQ(job.size, row.size);
        // The raw row's rectangles are left empty and are not expectations; just its size is
        // checked.
        if (row.target != "x.rgb") {
            EXPECT_EQ(job.layout.graphics, row.graphics);
            EXPECT_EQ(job.layout.text, row.text);
        }
    }
}

TEST(ExportProgress, LineFitsAndCounts) {
    // 490 frames in 2 seconds is 245 a second, and the 489 left take about 2 seconds more. The
    // line stays at least one column short of the given width.
    const std::string line = player::progress_line(490, 979, 2.0, 60);
    EXPECT_LE(line.size(), 59U);
    EXPECT_NE(line.find("490/979"), std::string::npos);
    EXPECT_NE(line.find("245/s"), std::string::npos);
    EXPECT_NE(line.find("0:02 left"), std::string::npos);
    // With nothing done and no time elapsed there is no rate to divide by, so the time left is
    // shown as dashes.
    EXPECT_EQ(player::progress_line(0, 10, 0, 80).find("-:-- left") != std::string::npos, true);
    // The limit holds even when the terminal is too narrow for the full text.
    EXPECT_LE(player::progress_line(5, 10, 1, 10).size(), 9U);
}

} // namespace
