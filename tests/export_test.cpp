// Every exporter run as a person runs it, its output decoded by libpng or ffmpeg and held
// frame by frame against the golden framehash or the core's own pictures.

#include "player/export/timing.h"
#include "player/picture/crt.h"
#include "player/picture/layout.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "tests/support/child_process.h"
#include "tests/support/decoders.h"
#include "tests/support/files.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"

#include <cmath>
#include <gif_lib.h>
#include <gtest/gtest.h>
#include <sstream>

namespace {

using test_support::quoted;
using test_support::TemporaryFolder;

struct Subject {
    const player::Demo* demo;
    std::string binary;
};

const Subject intro{&player::intro_demo, INTRO_PATH};
const Subject burn{&player::burn_demo, BURN_PATH};

struct GoldenFrame {
    std::string index_hash;
    std::string rgb_hash;
};

// Boundary n's hashes at index n - 1.
std::vector<GoldenFrame> golden_frames(const player::Demo& demo) {
    std::vector<GoldenFrame> frames;
    for (const std::string& line : golden_lines(std::string(demo.name))) {
        std::istringstream fields(line);
        std::string number, phase;
        GoldenFrame frame;
        if (fields >> number >> phase >> frame.index_hash >> frame.rgb_hash)
            frames.push_back(frame);
    }
    return frames;
}

// What a shell command writes on standard output.
std::vector<uint8_t> output_bytes(const std::string& command) {
    const std::string text = test_support::shell_output(command);
    return {text.begin(), text.end()};
}

// An 8-bit colour back to the machine's 6-bit intensity; only exact when it came from one.
uint8_t six_bit(uint8_t value) {
    return static_cast<uint8_t>(value >> 2);
}

int export_status(const Subject& subject, const std::string& arguments) {
    return test_support::run_shell(quoted(subject.binary) + " " + arguments);
}

// The picture of each boundary from `first` to `last`, computed by the core.
std::vector<player::RgbImage> core_pictures(const Subject& subject, int first, int last) {
    player::Playback playback(*subject.demo);
    std::vector<player::RgbImage> pictures;
    for (int number = first; number <= last; ++number) {
        playback.seek(number);
        pictures.push_back(test_support::rgb_of(player::graphics_picture(playback.machine())));
    }
    return pictures;
}

// The text screen the program leaves, cursor lit and dark.
std::array<player::RgbImage, 2> core_text_pictures(const Subject& subject) {
    player::Playback playback(*subject.demo);
    playback.run_to_end();
    const player::TextPainter text(player::load_psf_font(player::default_font_path()));
    return {test_support::rgb_of(text.paint(playback.machine(), true).view()),
            test_support::rgb_of(text.paint(playback.machine(), false).view())};
}

// The same two pictures letterboxed with square dots in a 320 x 200 frame, as --size 320x200
// --no-aspect shows them.
std::array<player::RgbImage, 2> square_text_in_320x200(const Subject& subject) {
    const auto text = core_text_pictures(subject);
    const player::Rect area = player::fit_centred({720, 400}, {320, 200});
    return {test_support::placed(text[0], area, {320, 200}),
            test_support::placed(text[1], area, {320, 200})};
}

bool same_pixels(const player::RgbImage& a, const player::RgbImage& b) {
    return a.width == b.width && a.height == b.height && a.pixels == b.pixels;
}

TEST(ExportPng, EveryFileHoldsTheBoundarysIndicesAndPalette) {
    for (const Subject* subject : {&intro, &burn}) {
        SCOPED_TRACE(std::string(subject->demo->name));
        const auto golden = golden_frames(*subject->demo);
        TemporaryFolder folder;
        // Across a phase change of the intro, and burn's last frames.
        const int first = subject == &intro ? 330 : 1080;
        const int last = subject == &intro ? 345 : 1100;
        ASSERT_EQ(export_status(*subject, "--export " + quoted(folder / "") + " --frames " +
                                              std::to_string(first) + "-" + std::to_string(last)),
                  0);
        for (int number = first; number <= last; ++number) {
            SCOPED_TRACE("boundary " + std::to_string(number));
            char name[16];
            std::snprintf(name, sizeof name, "%04d.png", number);
            const auto png = test_support::read_png(folder / name);
            ASSERT_TRUE(png.indexed);
            ASSERT_EQ(png.width, 320);
            ASSERT_EQ(png.height, 200);
            ASSERT_EQ(png.palette.size(), 256U);
            EXPECT_EQ(png.pixels_per_unit, (std::array<uint32_t, 2>{6, 5}));
            std::vector<uint8_t> six_bit_rgb;
            for (uint8_t index : png.pixels) {
                for (uint8_t channel : png.palette[index]) six_bit_rgb.push_back(six_bit(channel));
            }
            const auto& expected = golden[static_cast<std::size_t>(number - 1)];
            EXPECT_EQ(test_support::sha256_hex(png.pixels), expected.index_hash);
            EXPECT_EQ(test_support::sha256_hex(six_bit_rgb), expected.rgb_hash);
        }
        // The intro's selection stops before its end; burn leaves a blank text screen.
        EXPECT_FALSE(std::filesystem::exists(folder / "text.png"));
    }
}

TEST(ExportPng, PatternNamesScaledFramesAndTheTextScreen) {
    TemporaryFolder folder;
    ASSERT_EQ(export_status(intro, "--export " + quoted(folder / "shot %% %03d.png") +
                                       " --frames 975- --size 640x400"),
              0);
    const auto pictures = core_pictures(intro, 975, 979);
    player::Playback playback(player::intro_demo);
    for (int number = 975; number <= 979; ++number) {
        SCOPED_TRACE("boundary " + std::to_string(number));
        playback.seek(number);
        const auto png =
            test_support::read_png(folder / ("shot % " + std::to_string(number) + ".png"));
        ASSERT_TRUE(png.indexed);
        ASSERT_EQ(png.width, 640);
        ASSERT_EQ(png.height, 400);
        bool same = true;
        for (int y = 0; y < 400 && same; ++y) {
            for (int x = 0; x < 640 && same; ++x) {
                same =
                    png.pixels[static_cast<std::size_t>(y * 640 + x)] ==
                    playback.machine().video_memory[static_cast<std::size_t>(y / 2 * 320 + x / 2)];
            }
        }
        EXPECT_TRUE(same) << "each palette index becomes a 2 x 2 block";
    }
    EXPECT_FALSE(std::filesystem::exists(folder / "text.png")) << "named by the pattern";
    const auto text = test_support::read_png(folder / "shot % text.png");
    ASSERT_EQ(text.width, 720);
    ASSERT_EQ(text.height, 400);
    EXPECT_EQ(text.pixels_per_unit, (std::array<uint32_t, 2>{27, 20}));
    player::RgbImage decoded{720, 400, {}};
    for (uint8_t index : text.pixels) {
        for (uint8_t channel : text.palette.at(index)) decoded.pixels.push_back(channel);
    }
    EXPECT_TRUE(same_pixels(decoded, core_text_pictures(intro)[0]));
}

// One boundary, or the text screen alone, goes to one PNG file, as ffmpeg's -frames:v 1 writes
// one. Every PNG says the shape its pixels have on the monitor (pHYs, pixels per unit across
// and down): 6:5 for graphics (each pixel 1.2 times as tall), 27:20 for the text screen's dots,
// whatever fills 4:3 at another size, square with --no-aspect.
TEST(ExportPng, OnePictureToOneFileTaggedWithItsPixelsShape) {
    struct Case {
        const Subject* subject;
        std::string arguments;
        int boundary; // 0: the text screen
        player::Size size;
        std::array<uint32_t, 2> shape;
    };
    const Case cases[] = {
        {&intro, "--frames 560", 560, {320, 200}, {6, 5}},
        {&intro, "--frames 979 --size 640x480", 979, {640, 480}, {1, 1}},
        {&intro, "--frames 300 --size 1000x500", 300, {1000, 500}, {3, 2}},
        {&burn, "--frames 700 --no-aspect", 700, {320, 200}, {1, 1}},
        {&intro, "--frames text", 0, {720, 400}, {27, 20}},
        {&intro, "--frames text --no-aspect", 0, {720, 400}, {1, 1}},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.subject->demo->name) + " " + row.arguments);
        TemporaryFolder folder;
        const std::string path = folder / "shot.png";
        ASSERT_EQ(export_status(*row.subject, "--export " + quoted(path) + " " + row.arguments), 0);
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path),
                                std::filesystem::directory_iterator{}),
                  1)
            << "one file, and no text screen beside it";
        const auto png = test_support::read_png(path);
        EXPECT_TRUE(png.indexed);
        EXPECT_EQ(png.pixels_per_unit, row.shape);
        const player::RgbImage expected =
            row.boundary == 0
                ? core_text_pictures(*row.subject)[0]
                : test_support::scaled(core_pictures(*row.subject, row.boundary, row.boundary)[0],
                                       row.size.width, row.size.height);
        const auto decoded = test_support::read_png_rgb(path);
        ASSERT_TRUE(decoded);
        EXPECT_EQ(test_support::first_difference(*decoded, expected), std::nullopt);
    }
}

// A line of the form `pattern`, where SIZE stands for a size on disk ("12.3 kB") and TIME for a
// number of seconds: the size in bytes (0 where the pattern has none), or nothing.
std::optional<double> line_of(const std::string& pattern, const std::string& line) {
    std::size_t at = 0, in_line = 0;
    double bytes = 0;
    while (at < pattern.size()) {
        const std::size_t next = std::min(pattern.find("SIZE", at), pattern.find("TIME", at));
        const std::string literal = pattern.substr(at, next - at);
        if (line.compare(in_line, literal.size(), literal) != 0) return std::nullopt;
        in_line += literal.size();
        if (next == std::string::npos) break;
        std::size_t used = 0;
        double value = 0;
        try {
            value = std::stod(line.substr(in_line), &used);
        } catch (const std::exception&) {
            return std::nullopt;
        }
        in_line += used;
        if (pattern.compare(next, 4, "SIZE") == 0) {
            const std::string rest = line.substr(in_line);
            const double unit = rest.starts_with(" MB") ? 1e6 : rest.starts_with(" kB") ? 1e3 : 1;
            if (unit == 1 && !rest.starts_with(" bytes")) return std::nullopt;
            in_line += unit == 1 ? 6 : 3;
            bytes = value * unit;
        }
        at = next + 4;
    }
    if (in_line != line.size()) return std::nullopt;
    return bytes;
}

// Every export ends with one line on standard error: what was written where, its size on disk,
// how long it took, and how many files of an earlier set of its name it removed.
TEST(ExportSummary, EveryExportEndsWithOneLineOfWhatWasWritten) {
    TemporaryFolder folder;
    std::filesystem::create_directory(folder / "set");
    ASSERT_EQ(export_status(intro, "--export " + quoted(folder / "set/") + " --frames 975- 2>&1"),
              0);
    struct Case {
        const Subject* subject;
        std::string arguments;
        std::string line; // SIZE stands for the size on disk, TIME for the seconds it took
        std::string written;
    };
    const Case cases[] = {
        {&intro, "--frames 10-12 --export " + quoted(folder / "set/"),
         "intro: wrote 3 frames to '" + folder / "set/" +
             "', SIZE, in TIME s; removed 6 earlier files of that name\n",
         folder / "set"},
        {&intro, "--frames 560 --export " + quoted(folder / "one.png"),
         "intro: wrote frame 560 to '" + folder / "one.png" + "', SIZE, in TIME s\n",
         folder / "one.png"},
        {&intro, "--frames 975- --hold 0.1 --export " + quoted(folder / "end.gif"),
         "intro: wrote 5 frames and the text screen to '" + folder / "end.gif" +
             "', SIZE, in TIME s\n",
         folder / "end.gif"},
        {&burn, "--frames 1 --export " + quoted(folder / "burn.webp"),
         "burn: wrote 1 frame to '" + folder / "burn.webp" + "', SIZE, in TIME s\n",
         folder / "burn.webp"},
        {&burn, "--frames 1-2 --export -", "burn: wrote 2 frames to standard output in TIME s\n",
         ""},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.arguments);
        const std::string said = test_support::shell_output(quoted(row.subject->binary) + " " +
                                                            row.arguments + " 2>&1 >/dev/null");
        const std::optional<double> said_bytes = line_of(row.line, said);
        ASSERT_TRUE(said_bytes) << said;
        if (row.written.empty()) continue;
        uintmax_t bytes = 0;
        if (std::filesystem::is_directory(row.written)) {
            for (const auto& file : std::filesystem::directory_iterator(row.written))
                bytes += file.file_size();
        } else {
            bytes = std::filesystem::file_size(row.written);
        }
        // Within the rounding of the figure shown.
        EXPECT_NEAR(*said_bytes, static_cast<double>(bytes), 0.06 * static_cast<double>(bytes));
    }
}

// A whole run of each program through standard output, every frame against the golden hash.
TEST(ExportRaw, WholeRunMatchesTheGoldenFramehash) {
    for (const Subject* subject : {&intro, &burn}) {
        SCOPED_TRACE(std::string(subject->demo->name));
        const auto golden = golden_frames(*subject->demo);
        const auto bytes = output_bytes(quoted(subject->binary) + " --export -");
        constexpr std::size_t frame_bytes = 320 * 200 * 3;
        ASSERT_EQ(bytes.size(), frame_bytes * golden.size());
        for (std::size_t frame = 0; frame < golden.size(); ++frame) {
            std::vector<uint8_t> six_bit_rgb(bytes.begin() + static_cast<long>(frame * frame_bytes),
                                             bytes.begin() +
                                                 static_cast<long>((frame + 1) * frame_bytes));
            bool expanded_by_rule = true;
            for (uint8_t& channel : six_bit_rgb) {
                const uint8_t value = six_bit(channel);
                expanded_by_rule = expanded_by_rule && vga::to_8_bit(value) == channel;
                channel = value;
            }
            ASSERT_TRUE(expanded_by_rule) << "boundary " << frame + 1;
            ASSERT_EQ(test_support::sha256_hex(six_bit_rgb), golden[frame].rgb_hash)
                << "boundary " << frame + 1;
        }
    }
}

TEST(ExportRaw, SizedFileFramesAreScaledPictures) {
    TemporaryFolder folder;
    ASSERT_EQ(export_status(burn, "--export " + quoted(folder / "burn.rgb") +
                                      " --frames 500-503 --size 640x400"),
              0);
    const auto bytes = output_bytes("cat " + quoted(folder / "burn.rgb"));
    const auto pictures = core_pictures(burn, 500, 503);
    ASSERT_EQ(bytes.size(), pictures.size() * 640 * 400 * 3);
    for (std::size_t i = 0; i < pictures.size(); ++i) {
        const auto scaled = test_support::scaled(pictures[i], 640, 400);
        EXPECT_TRUE(std::equal(scaled.pixels.begin(), scaled.pixels.end(),
                               bytes.begin() + static_cast<long>(i * scaled.pixels.size())))
            << "frame " << i;
    }
}

// An animation as decoded: each stored frame as shown, when each starts in units of
// 1 / per_second (and last, when the last ends).
struct Timeline {
    std::vector<player::RgbImage> frames;
    std::vector<int64_t> starts;
    int per_second = 0;
};

// A GIF through ffmpeg, its times in centiseconds.
Timeline gif_timeline(const std::string& path, player::Size size) {
    Timeline timeline{test_support::decode_frames(path, size.width, size.height),
                      test_support::frame_times(path), 100};
    timeline.starts.push_back(std::llround(test_support::probe(path).duration_seconds * 100));
    return timeline;
}

// A WebP through libwebp, its times in milliseconds; every frame shown must be opaque.
Timeline webp_timeline(const std::string& path) {
    test_support::DecodedAnimation decoded = test_support::decode_webp(path);
    for (std::size_t i = 0; i < decoded.opaque.size(); ++i)
        EXPECT_TRUE(decoded.opaque[i]) << "WebP frame " << i << " shows transparent pixels";
    return {std::move(decoded.frames), std::move(decoded.starts), 1000};
}

// What an animation shows at a moment: the last stored frame whose time has come.
const player::RgbImage& shown_at(int64_t moment, const Timeline& timeline) {
    std::size_t shown = 0;
    while (shown + 1 < timeline.frames.size() && timeline.starts[shown + 1] <= moment) ++shown;
    return timeline.frames[shown];
}

// Frame i of an animation at `fps` starts at i / fps seconds, rounded to the animation's unit,
// and shows the boundary the VGA's display (25,175,000 refreshes in 359,200 seconds) shows
// then; the text screen follows with its cursor blinking on the count of text mode's refreshes
// (28,322,000 in 404,100 seconds), and the animation ends when its hold does.
void expect_timeline(const Timeline& timeline, const std::vector<player::RgbImage>& boundaries,
                     int fps, const std::array<player::RgbImage, 2>* text, double hold_seconds) {
    constexpr int64_t graphics_refreshes = 25'175'000;
    constexpr int64_t graphics_seconds = 359'200;
    constexpr int64_t text_refreshes = 28'322'000;
    constexpr int64_t text_seconds = 404'100;
    const int64_t units = timeline.per_second;
    ASSERT_EQ(timeline.frames.size() + 1, timeline.starts.size());
    ASSERT_FALSE(timeline.frames.empty());
    const auto count = static_cast<int64_t>(boundaries.size());
    const int64_t frames =
        (count * graphics_seconds * fps + graphics_refreshes - 1) / graphics_refreshes;
    for (int64_t i = 0; i < frames; ++i) {
        const int64_t at = (2 * units * i + fps) / (2 * fps);
        const auto boundary =
            static_cast<std::size_t>(i * graphics_refreshes / (graphics_seconds * fps));
        ASSERT_TRUE(same_pixels(shown_at(at, timeline), boundaries[boundary]))
            << "frame " << i << " at " << at << " / " << units << " s should show boundary index "
            << boundary;
    }
    const int64_t graphics_end = (2 * units * frames + fps) / (2 * fps);
    const int64_t hold =
        text != nullptr ? std::llround(hold_seconds * static_cast<double>(units)) : 0;
    const auto text_moment = [&](int64_t refresh) {
        return (2 * units * refresh * text_seconds + text_refreshes) / (2 * text_refreshes);
    };
    for (int64_t refresh = 0; text != nullptr && text_moment(refresh) < hold; ++refresh) {
        const int64_t at = graphics_end + text_moment(refresh);
        const bool lit = player::cursor_lit(refresh);
        ASSERT_TRUE(same_pixels(shown_at(at, timeline), (*text)[lit ? 0 : 1]))
            << "text screen at refresh " << refresh;
    }
    EXPECT_EQ(timeline.starts.back(), graphics_end + hold);
}

TEST(ExportGif, TheBoundariesOfEachMomentAt50FramesASecondWithTheTextScreen) {
    TemporaryFolder folder;
    const std::string path = folder / "intro end.gif";
    ASSERT_EQ(export_status(intro, "--export " + quoted(path) +
                                       " --frames 900- --size 320x200 --no-aspect --fps 50 "
                                       "--hold 1"),
              0);
    std::array<player::RgbImage, 2> scaled_text = square_text_in_320x200(intro);
    expect_timeline(gif_timeline(path, {320, 200}), core_pictures(intro, 900, 979), 50,
                    &scaled_text, 1);
}

TEST(ExportGif, DefaultRateShowsWhatTheVgasDisplayShows) {
    for (int fps : {50, 25, 40}) {
        SCOPED_TRACE("--fps " + std::to_string(fps));
        TemporaryFolder folder;
        const std::string path = folder / "circles.gif";
        const std::string rate = fps == 50 ? "" : " --fps " + std::to_string(fps);
        ASSERT_EQ(export_status(intro, "--export " + quoted(path) + " --frames 20-420" + rate +
                                           " --size 320x200 --no-aspect"),
                  0);
        expect_timeline(gif_timeline(path, {320, 200}), core_pictures(intro, 20, 420), fps, nullptr,
                        0);
    }
}

TEST(ExportGif, DefaultSizeIsFourByThree) {
    TemporaryFolder folder;
    const std::string path = folder / "burn.gif";
    ASSERT_EQ(export_status(burn, "--export " + quoted(path) + " --frames 1-30"), 0);
    const auto facts = test_support::probe(path);
    EXPECT_EQ(facts.width, 640);
    EXPECT_EQ(facts.height, 480);
    std::vector<player::RgbImage> scaled;
    for (const auto& picture : core_pictures(burn, 1, 30))
        scaled.push_back(test_support::scaled(picture, 640, 480));
    expect_timeline(gif_timeline(path, {640, 480}), scaled, 50, nullptr, 0);
}

// Played once, only what changed stored, nothing disposed; images share the file's colour table
// where the palette stays (burn's), and leave what stayed the same transparent where they draw
// many colours (burn's, not the intro's few). The decoded pictures are held by the timeline
// tests.
TEST(ExportGif, StoresChangedRectanglesSharedColoursAndTransparencyAndPlaysOnce) {
    struct Case {
        const Subject* subject;
        std::string frames;
        bool shares_colours; // burn's palette stays
        bool partial;        // the sort wipe changes part of the picture at a time
        bool transparent;    // many colours
    };
    for (const Case& row :
         {Case{&intro, "650-700", false, true, false}, Case{&burn, "500-560", true, false, true}}) {
        SCOPED_TRACE(std::string(row.subject->demo->name) + " " + row.frames);
        TemporaryFolder folder;
        const std::string path = folder / "part.gif";
        ASSERT_EQ(
            export_status(*row.subject, "--export " + quoted(path) + " --frames " + row.frames), 0);
        int error = 0;
        GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
        ASSERT_NE(gif, nullptr);
        ASSERT_EQ(DGifSlurp(gif), GIF_OK);
        EXPECT_EQ(gif->SWidth, 640);
        EXPECT_EQ(gif->SHeight, 480);
        EXPECT_NE(gif->SColorMap, nullptr);
        ASSERT_GT(gif->ImageCount, 1);
        int partial = 0, shared = 0, transparent = 0;
        for (int i = 0; i < gif->ImageCount; ++i) {
            SCOPED_TRACE("image " + std::to_string(i));
            const SavedImage& image = gif->SavedImages[i];
            for (int e = 0; e < image.ExtensionBlockCount; ++e) {
                EXPECT_NE(image.ExtensionBlocks[e].Function, APPLICATION_EXT_FUNC_CODE)
                    << "a loop extension would repeat the animation";
            }
            GraphicsControlBlock control{};
            ASSERT_EQ(DGifSavedExtensionToGCB(gif, i, &control), GIF_OK);
            EXPECT_EQ(control.DisposalMode, DISPOSE_DO_NOT);
            partial += image.ImageDesc.Width * image.ImageDesc.Height < 640 * 480 ? 1 : 0;
            shared += image.ImageDesc.ColorMap == nullptr ? 1 : 0;
            transparent += control.TransparentColor != NO_TRANSPARENT_COLOR ? 1 : 0;
        }
        EXPECT_EQ(gif->SavedImages[0].ImageDesc.Width, 640);
        EXPECT_EQ(partial > 0, row.partial);
        EXPECT_EQ(transparent > 0, row.transparent);
        EXPECT_EQ(shared > 0, row.shares_colours);
        DGifCloseFile(gif, &error);
    }
}

// With --loop, the NETSCAPE2.0 extension before the first image, a loop count of 0: for ever.
// The animation is the one played once, the text screen held for --hold seconds at its end.
TEST(ExportGif, LoopPlaysForEverAfterTheHeldTextScreen) {
    TemporaryFolder folder;
    const std::string path = folder / "loop.gif";
    ASSERT_EQ(export_status(intro, "--export " + quoted(path) +
                                       " --frames 960- --size 320x200 --no-aspect --hold 2 "
                                       "--loop"),
              0);
    int error = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &error);
    ASSERT_NE(gif, nullptr);
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    ASSERT_GT(gif->ImageCount, 0);
    const SavedImage& first = gif->SavedImages[0];
    std::vector<std::string> blocks;
    for (int e = 0; e < first.ExtensionBlockCount; ++e) {
        const ExtensionBlock& block = first.ExtensionBlocks[e];
        if (block.Function == APPLICATION_EXT_FUNC_CODE || block.Function == CONTINUE_EXT_FUNC_CODE)
            blocks.emplace_back(block.Bytes, block.Bytes + block.ByteCount);
    }
    EXPECT_EQ(blocks, (std::vector<std::string>{"NETSCAPE2.0", std::string{1, 0, 0}}));
    for (int i = 1; i < gif->ImageCount; ++i) {
        for (int e = 0; e < gif->SavedImages[i].ExtensionBlockCount; ++e)
            EXPECT_NE(gif->SavedImages[i].ExtensionBlocks[e].Function, APPLICATION_EXT_FUNC_CODE);
    }
    DGifCloseFile(gif, &error);
    std::array<player::RgbImage, 2> scaled_text = square_text_in_320x200(intro);
    expect_timeline(gif_timeline(path, {320, 200}), core_pictures(intro, 960, 979), 50,
                    &scaled_text, 2);
}

// A site's frame holds the picture with every pixel 6 x 7 screen pixels and the text screen's
// dots 2 x 3, each centred on black: decoded, every pixel of every frame is that.
TEST(ExportGif, UploadSizeHoldsPixelsOfOneWholeSize) {
    TemporaryFolder folder;
    const std::string path = folder / "1440p.gif";
    ASSERT_EQ(
        export_status(intro, "--export " + quoted(path) + " --frames 975- --size 1440p --hold 0.3"),
        0);
    const player::Size frame{2560, 1440};
    std::vector<player::RgbImage> boundaries;
    for (const auto& picture : core_pictures(intro, 975, 979))
        boundaries.push_back(test_support::placed(picture, {320, 20, 6 * 320, 7 * 200}, frame));
    const auto text = core_text_pictures(intro);
    const player::Rect text_area{560, 120, 2 * 720, 3 * 400};
    const std::array<player::RgbImage, 2> placed_text = {
        test_support::placed(text[0], text_area, frame),
        test_support::placed(text[1], text_area, frame)};
    expect_timeline(gif_timeline(path, frame), boundaries, 50, &placed_text, 0.3);
}

// A WebP shows what a GIF shows, in milliseconds: at 50 frames a second by default, up to 90,
// the text screen held at its end; every pixel exact and opaque.
TEST(ExportWebp, TheBoundariesOfEachMomentWithTheTextScreen) {
    struct Case {
        const Subject* subject;
        std::string arguments;
        int first;
        int last;
        int fps;
        player::Size size;
        double hold; // of the text screen; none when 0
    };
    const Case cases[] = {
        {&intro, "--frames 900- --size 320x200 --no-aspect --hold 1", 900, 979, 50, {320, 200}, 1},
        {&intro, "--frames 20-120 --fps 90 --size 320x200 --no-aspect", 20, 120, 90, {320, 200}, 0},
        {&burn, "--frames 1-40", 1, 40, 50, {640, 480}, 0},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(std::string(row.subject->demo->name) + " " + row.arguments);
        TemporaryFolder folder;
        const std::string path = folder / "picture.webp";
        ASSERT_EQ(export_status(*row.subject, "--export " + quoted(path) + " " + row.arguments), 0);
        std::vector<player::RgbImage> boundaries;
        for (const auto& picture : core_pictures(*row.subject, row.first, row.last))
            boundaries.push_back(test_support::scaled(picture, row.size.width, row.size.height));
        std::array<player::RgbImage, 2> text = square_text_in_320x200(intro);
        expect_timeline(webp_timeline(path), boundaries, row.fps, row.hold > 0 ? &text : nullptr,
                        row.hold);
    }
}

// Played once (a loop count of 1), or with --loop for ever (0).
TEST(ExportWebp, LoopCount) {
    for (const bool loop : {false, true}) {
        SCOPED_TRACE(loop ? "--loop" : "once");
        TemporaryFolder folder;
        const std::string path = folder / "loop.webp";
        ASSERT_EQ(export_status(burn, "--export " + quoted(path) + " --frames 1-3" +
                                          (loop ? " --loop" : "")),
                  0);
        EXPECT_EQ(test_support::decode_webp(path).loop_count, loop ? 0 : 1);
    }
}

TEST(ExportVideo, LosslessKeepsEveryPixelOfEveryBoundary) {
    struct Case {
        std::string name;
        std::string frames;
        int first;
        int last;
    };
    const Case cases[] = {{"intro.mkv", "330-400", 330, 400},
                          {"intro.mp4", "1-20", 1, 20},
                          {"intro.webm", "700-707", 700, 707},
                          // Long enough to be encoded in parts, where the machine has the cores.
                          {"parts.webm", "300-640", 300, 640}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        const std::string path = folder / row.name;
        ASSERT_EQ(export_status(intro, "--export " + quoted(path) + " --lossless --frames " +
                                           row.frames + " --size 320x200 --no-aspect"),
                  0);
        const auto frames = test_support::decode_frames(path, 320, 200);
        const auto pictures = core_pictures(intro, row.first, row.last);
        ASSERT_EQ(frames.size(), pictures.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            ASSERT_TRUE(same_pixels(frames[i], pictures[i])) << "frame " << i;
    }
}

// The text screen held after the last boundaries, its cursor blinking; in WebM across the
// parts it is encoded in, where the machine has the cores.
TEST(ExportVideo, LosslessEndsWithTheTextScreenHeld) {
    struct Case {
        std::string name;
        std::string arguments;
        std::size_t boundaries;
        std::size_t held;
    };
    const Case cases[] = {{"end.mkv", "--frames 975- --hold 0.5", 5, 35},
                          {"end.webm", "--frames 860- --hold 2.5", 120, 175}};
    const auto text = core_text_pictures(intro);
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        const std::string path = folder / row.name;
        ASSERT_EQ(export_status(intro, "--export " + quoted(path) + " --lossless " + row.arguments +
                                           " --size 720x400 --no-aspect"),
                  0);
        const auto frames = test_support::decode_frames(path, 720, 400);
        ASSERT_EQ(frames.size(), row.boundaries + row.held);
        for (std::size_t i = row.boundaries; i < frames.size(); ++i) {
            const bool lit = player::cursor_lit(static_cast<int64_t>(i - row.boundaries));
            EXPECT_TRUE(same_pixels(frames[i], text[lit ? 0 : 1]))
                << "text frame " << i - row.boundaries;
        }
    }
}

// A picture through the monitor's model, filling an image of `size`.
player::RgbImage monitor_picture(const player::IndexedPicture& picture, player::Size size) {
    player::CrtPainter painter;
    player::RgbImage image = player::RgbImage::black(size);
    painter.draw(picture, player::pixel_area(image));
    return image;
}

TEST(ExportCrt, PngFramesWebpAndLosslessVideoHoldTheMonitorsPicture) {
    player::Playback playback(player::intro_demo);
    std::vector<player::RgbImage> expected;
    for (int number = 560; number <= 562; ++number) {
        playback.seek(number);
        expected.push_back(
            monitor_picture(player::graphics_picture(playback.machine()), {1600, 1200}));
    }
    {
        SCOPED_TRACE("PNG frames, 1600 x 1200 by default");
        TemporaryFolder folder;
        ASSERT_EQ(
            export_status(intro, "--export " + quoted(folder / "") + " --crt --frames 560-562"), 0);
        for (int number = 560; number <= 562; ++number) {
            char name[16];
            std::snprintf(name, sizeof name, "%04d.png", number);
            const auto png = test_support::read_png_rgb(folder / name);
            ASSERT_TRUE(png);
            EXPECT_EQ(test_support::first_difference(*png, expected[number - 560]), std::nullopt)
                << name;
        }
    }
    {
        SCOPED_TRACE("PNG text screen");
        TemporaryFolder folder;
        ASSERT_EQ(export_status(intro, "--export " + quoted(folder / "") +
                                           " --crt --frames text --size 1440x1080"),
                  0);
        playback.run_to_end();
        const player::TextPainter text(player::load_psf_font(player::default_font_path()));
        const auto png = test_support::read_png_rgb(folder / "text.png");
        ASSERT_TRUE(png);
        EXPECT_EQ(
            test_support::first_difference(
                *png, monitor_picture(text.paint(playback.machine(), true).view(), {1440, 1080})),
            std::nullopt);
    }
    {
        SCOPED_TRACE("WebP, 1600 x 1200 by default");
        TemporaryFolder folder;
        const std::string path = folder / "crt.webp";
        ASSERT_EQ(export_status(intro, "--export " + quoted(path) + " --crt --frames 560-562"), 0);
        const auto decoded = test_support::decode_webp(path);
        ASSERT_EQ(decoded.frames.size(), expected.size()); // at 50 a second, one frame each
        for (std::size_t i = 0; i < expected.size(); ++i)
            EXPECT_EQ(test_support::first_difference(decoded.frames[i], expected[i]), std::nullopt)
                << "frame " << i;
    }
    {
        SCOPED_TRACE("lossless video");
        TemporaryFolder folder;
        const std::string path = folder / "crt.mkv";
        ASSERT_EQ(export_status(intro, "--export " + quoted(path) +
                                           " --crt --lossless --frames 560-562 --fps 70"),
                  0);
        const auto frames = test_support::decode_frames(path, 1600, 1200);
        ASSERT_EQ(frames.size(), expected.size());
        for (std::size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(test_support::first_difference(frames[i], expected[i]), std::nullopt)
                << "frame " << i;
    }
}

TEST(ExportVideo, LossyHasTheFramesSizeAndDuration) {
    struct Case {
        std::string name;
        std::string arguments;
        int frames;
        int width;
        int height;
        double seconds;
    };
    const Case cases[] = {{"burn.mp4", "--frames 1-35", 35, 1600, 1200, 0.5},
                          {"burn.webm", "--frames 1-35 --size 320x240", 35, 320, 240, 0.5},
                          {"burn.mkv", "--frames 1-70 --fps 35 --no-aspect", 35, 1600, 1000, 1}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        const std::string path = folder / row.name;
        ASSERT_EQ(export_status(burn, "--export " + quoted(path) + " " + row.arguments), 0);
        const auto facts = test_support::probe(path);
        EXPECT_EQ(facts.frames, row.frames);
        EXPECT_EQ(facts.width, row.width);
        EXPECT_EQ(facts.height, row.height);
        EXPECT_NEAR(facts.duration_seconds, row.seconds, 0.03);
    }
}

// Lossy video says BT.601 at limited range at every size, converted with that matrix: decoded
// as the tags say, the centre of every pixel shows its colour within a small tolerance (the
// encoder's loss; the matrix alone keeps within 2 levels), at 70 frames a second or at 60,
// where frame i shows the boundary the 70.086 Hz display shows at i / 60 seconds.
TEST(ExportVideo, LossyIsTaggedAndShowsEachPixelsColourAtItsCentre) {
    struct Case {
        std::string name;
        std::string arguments;
        int first;
        int last;
        int frames;
        player::Size size;
        player::Rect area; // where the picture is, each pixel area.width / 320 wide
        int fps;
    };
    const Case cases[] = {
        {"intro.mp4", "--frames 330-345", 330, 345, 16, {1600, 1200}, {0, 0, 1600, 1200}, 70},
        {"burn.webm",
         "--frames 500-515 --size 320x200 --no-aspect",
         500,
         515,
         16,
         {320, 200},
         {0, 0, 320, 200},
         70},
        {"intro.mkv",
         "--frames 600-620 --size 1080p --fps 60",
         600,
         620,
         18,
         {1920, 1080},
         {320, 40, 1280, 1000},
         60},
        {"burn.mov",
         "--frames 1-36 --size 640x400 --no-aspect --fps 60",
         1,
         36,
         31,
         {640, 400},
         {0, 0, 640, 400},
         60},
    };
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name + " " + row.arguments);
        const Subject& subject = row.name.starts_with("burn") ? burn : intro;
        TemporaryFolder folder;
        const std::string path = folder / row.name;
        ASSERT_EQ(export_status(subject, "--export " + quoted(path) + " " + row.arguments), 0);
        const auto facts = test_support::probe(path);
        EXPECT_EQ(facts.colour_range, "tv");
        EXPECT_EQ(facts.colour_space, "smpte170m");
        EXPECT_EQ(facts.colour_primaries, "bt709");
        EXPECT_EQ(facts.colour_transfer, "bt709");
        const auto frames = test_support::decode_frames(path, row.size.width, row.size.height);
        ASSERT_EQ(static_cast<int>(frames.size()), row.frames);
        const auto pictures = core_pictures(subject, row.first, row.last);
        const player::FrameTiming timing = player::FrameTiming::at(row.fps);
        const int columns = row.area.width / 320;
        const int rows = row.area.height / 200;
        std::vector<int> errors; // the largest of a centre's three
        for (std::size_t i = 0; i < frames.size(); ++i) {
            const auto& picture =
                pictures.at(static_cast<std::size_t>(timing.boundary_at(static_cast<int64_t>(i))));
            for (int y = 0; y < 200; ++y) {
                for (int x = 0; x < 320; ++x) {
                    const int at_x = row.area.x + x * columns + columns / 2;
                    const int at_y = row.area.y + y * rows + rows / 2;
                    const auto shown = static_cast<std::size_t>(3 * (at_y * row.size.width + at_x));
                    const auto exact = static_cast<std::size_t>(3 * (y * 320 + x));
                    int error = 0;
                    for (std::size_t c = 0; c < 3; ++c) {
                        error = std::max(error, std::abs(frames[i].pixels[shown + c] -
                                                         picture.pixels[exact + c]));
                    }
                    errors.push_back(error);
                }
            }
        }
        std::sort(errors.begin(), errors.end());
        const auto percentile = [&](double p) {
            return errors[static_cast<std::size_t>(p * static_cast<double>(errors.size() - 1))];
        };
        // Half the centres within a few levels, nearly all within what edges of strong
        // colours lose in 4:2:0: a wrong matrix or a wrong boundary is far more.
        EXPECT_LE(percentile(0.5), 6);
        EXPECT_LE(percentile(0.9), 12);
        EXPECT_LE(percentile(0.99), 24);
    }
}

// The upload sizes follow the video sites' recommendations, checked as ffprobe reads the file:
// H.264 with a closed group of pictures every half second, at most 2 B-frames, a level the
// size and rate allow and no edit list; Matroska and WebM with their index (cues) at the front.
// Other sizes keep the settings chosen for size and quality, edit list included.
TEST(ExportVideo, UploadSizesAreAsTheSitesAsk) {
    struct Case {
        std::string name;
        std::string arguments;
        int highest_level; // H.264's level times 10; 0 for VP9
        int keyframes_apart;
        bool edit_list;
    };
    const Case cases[] = {{"4k.mp4", "--size 4k --fps 60", 52, 30, false},
                          {"1080p.mp4", "--size 1080p --fps 60", 42, 30, false},
                          {"1440p.mov", "--size 1440p", 52, 35, false},
                          {"1080p.mkv", "--size 1080p", 50, 35, false},
                          {"1080p.webm", "--size 1080p", 0, 0, false},
                          {"default.mp4", "", 0, 0, true}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.name);
        TemporaryFolder folder;
        const std::string path = folder / row.name;
        ASSERT_EQ(
            export_status(intro, "--export " + quoted(path) + " --frames 300-380 " + row.arguments),
            0);
        const std::string probed = test_support::shell_output(
            "ffprobe -v error -select_streams v -show_entries stream=level,has_b_frames -of "
            "default=nw=1 " +
            quoted(path));
        const std::string keys = test_support::shell_output(
            "ffprobe -v error -select_streams v -show_entries frame=key_frame -of csv=p=0 " +
            quoted(path));
        const auto bytes = test_support::read_file(path);
        ASSERT_TRUE(bytes);
        if (row.highest_level > 0) {
            int level = 0;
            int b_frames = 0;
            std::sscanf(probed.c_str(), "has_b_frames=%d level=%d", &b_frames, &level);
            EXPECT_GT(level, 0) << probed;
            EXPECT_LE(level, row.highest_level);
            EXPECT_LE(b_frames, 2);
            std::istringstream lines(keys);
            std::vector<int> keyframes;
            int frame = 0;
            for (std::string line; std::getline(lines, line); ++frame) {
                if (line.starts_with('1')) keyframes.push_back(frame);
            }
            ASSERT_GE(keyframes.size(), 2U);
            // x264 may put the keyframe one frame late, where the frame due would have been
            // a B-frame.
            for (std::size_t i = 1; i < keyframes.size(); ++i) {
                EXPECT_LE(keyframes[i] - keyframes[i - 1], row.keyframes_apart + 1);
            }
        }
        if (row.name.ends_with(".mp4") || row.name.ends_with(".mov")) {
            EXPECT_EQ(bytes->find("elst") != std::string::npos, row.edit_list);
        }
        if (row.name.ends_with(".mkv") || row.name.ends_with(".webm")) {
            const std::size_t cues = bytes->find("\x1C\x53\xBB\x6B");
            const std::size_t cluster = bytes->find("\x1F\x43\xB6\x75");
            ASSERT_NE(cues, std::string::npos);
            EXPECT_LT(cues, cluster) << "the cues follow the first cluster";
        }
    }
}

// The page is the committed one, whichever way its target is named, and starts with the program
// that wrote it; the browser test plays it.
TEST(ExportWebPage, IsTheCommittedPageStartingWithTheProgramThatWroteIt) {
    const auto committed = test_support::read_file(WEB_PAGE_PATH);
    ASSERT_TRUE(committed);
    const std::string marker = "data-default-program=\"intro\"";
    ASSERT_NE(committed->find(marker), std::string::npos);
    std::string for_burn = *committed;
    for_burn.replace(for_burn.find(marker), marker.size(), "data-default-program=\"burn\"");
    struct Case {
        const Subject* subject;
        std::string target;
        std::string arguments;
        const std::string* expected;
    };
    TemporaryFolder folder;
    const Case cases[] = {{&intro, "intro.html", "", &*committed},
                          {&burn, "burn.HTML", "", &for_burn},
                          {&intro, "page", "--format html", &*committed},
                          {&burn, "-", "--format html", &for_burn}};
    for (const Case& row : cases) {
        SCOPED_TRACE(row.target);
        const std::string path = folder / row.target;
        const std::string redirect = row.target == "-" ? " > " + quoted(folder / "stdout") : "";
        ASSERT_EQ(export_status(*row.subject, "--export " +
                                                  (row.target == "-" ? "-" : quoted(path)) + " " +
                                                  row.arguments + redirect),
                  0);
        const auto written = test_support::read_file(row.target == "-" ? folder / "stdout" : path);
        ASSERT_TRUE(written);
        EXPECT_TRUE(*written == *row.expected) << written->size() << " bytes";
    }
}

} // namespace
