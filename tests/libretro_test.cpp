// The libretro core through a front end of the test's own: the shared object loaded with dlopen,
// its entry points called in the order front ends call them, every frame it hands over kept.

#include "libretro/retro_api.h"
#include "player/picture/crt.h"
#include "player/picture/scale.h"
#include "player/session/playback.h"
#include "player/text/font_file.h"
#include "player/text/text_picture.h"
#include "tests/support/decoders.h"
#include "tests/support/golden.h"
#include "tests/support/pictures.h"

#include <algorithm>
#include <cstring>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

using retro::Button;

// What the front end gives the core and keeps of what it gets back. The API's callbacks are
// plain functions, so the one front end of a test lives here.
struct FrontEnd {
    bool accepts_xrgb8888 = true;
    bool can_dupe = false;
    std::map<std::string, std::string> options;
    bool options_changed = false;
    uint16_t buttons = 0;

    std::optional<bool> supports_no_game;
    std::vector<std::string> declared_options;
    std::vector<std::string> button_descriptions;
    retro::PixelFormat format = retro::PixelFormat::xrgb1555;
    std::vector<player::Size> geometries;
    std::vector<std::string> messages;

    int frames = 0;
    int repeated_frames = 0;
    player::Size size;
    std::vector<uint8_t> pixels; // the last frame, rows packed
    int64_t audio_frames = 0;
};
FrontEnd front;

bool environment(unsigned command, void* data) {
    switch (command) {
    case retro::environment_set_support_no_game:
        front.supports_no_game = *static_cast<const bool*>(data);
        return true;
    case retro::environment_set_variables:
        for (const auto* v = static_cast<const retro::Variable*>(data); v->key != nullptr; ++v)
            front.declared_options.push_back(std::string(v->key) + "=" + v->value);
        return true;
    case retro::environment_get_variable: {
        auto* variable = static_cast<retro::Variable*>(data);
        const auto chosen = front.options.find(variable->key);
        variable->value = chosen == front.options.end() ? nullptr : chosen->second.c_str();
        return true;
    }
    case retro::environment_get_variable_update:
        *static_cast<bool*>(data) = std::exchange(front.options_changed, false);
        return true;
    case retro::environment_set_pixel_format: {
        const auto format = *static_cast<const retro::PixelFormat*>(data);
        if (format == retro::PixelFormat::xrgb8888 && !front.accepts_xrgb8888) return false;
        front.format = format;
        return true;
    }
    case retro::environment_get_can_dupe:
        *static_cast<bool*>(data) = front.can_dupe;
        return true;
    case retro::environment_set_input_descriptors:
        for (const auto* d = static_cast<const retro::InputDescriptor*>(data);
             d->description != nullptr; ++d)
            front.button_descriptions.push_back(d->description);
        return true;
    case retro::environment_set_geometry: {
        const auto* geometry = static_cast<const retro::GameGeometry*>(data);
        front.geometries.push_back(
            {static_cast<int>(geometry->base_width), static_cast<int>(geometry->base_height)});
        return true;
    }
    case retro::environment_set_message:
        front.messages.emplace_back(static_cast<const retro::Message*>(data)->msg);
        return true;
    default:
        return false;
    }
}

void video(const void* data, unsigned width, unsigned height, std::size_t pitch) {
    ++front.frames;
    if (data == nullptr) {
        ++front.repeated_frames;
        return;
    }
    const std::size_t row_bytes = width * (front.format == retro::PixelFormat::rgb565 ? 2 : 4);
    front.size = {static_cast<int>(width), static_cast<int>(height)};
    front.pixels.resize(row_bytes * height);
    for (unsigned y = 0; y < height; ++y)
        std::memcpy(front.pixels.data() + y * row_bytes,
                    static_cast<const uint8_t*>(data) + y * pitch, row_bytes);
}

std::size_t audio(const int16_t* /*data*/, std::size_t frames) {
    front.audio_frames += static_cast<int64_t>(frames);
    return frames;
}

void input_poll() {}

int16_t input_state(unsigned port, unsigned device, unsigned /*index*/, unsigned id) {
    return port == 0 && device == retro::device_joypad && (front.buttons >> id & 1) != 0 ? 1 : 0;
}

// The core's shared object and its entry points.
struct Core {
    Core() : handle(dlopen(LIBRETRO_CORE_PATH, RTLD_NOW | RTLD_LOCAL)) {}
    ~Core() {
        if (handle != nullptr) dlclose(handle);
    }
    Core(const Core&) = delete;
    Core& operator=(const Core&) = delete;

    template <class Function> Function* entry(const char* name) const {
        return reinterpret_cast<Function*>(dlsym(handle, name));
    }

    void* handle;
};

// The picture of the last frame as 8-bit RGB, whatever the pixel format.
player::RgbImage last_picture() {
    player::RgbImage image = player::RgbImage::black(front.size);
    const bool rgb565 = front.format == retro::PixelFormat::rgb565;
    for (std::size_t i = 0; i < image.pixels.size() / 3; ++i) {
        uint8_t* rgb = image.pixels.data() + 3 * i;
        if (rgb565) {
            const unsigned pixel = front.pixels[2 * i] | front.pixels[2 * i + 1] << 8;
            rgb[0] = static_cast<uint8_t>((pixel >> 11) << 3);
            rgb[1] = static_cast<uint8_t>((pixel >> 5 & 63) << 2);
            rgb[2] = static_cast<uint8_t>((pixel & 31) << 3);
        } else {
            rgb[0] = front.pixels[4 * i + 2];
            rgb[1] = front.pixels[4 * i + 1];
            rgb[2] = front.pixels[4 * i];
        }
    }
    return image;
}

// The SHA-256 of a 320 x 200 frame's colours as the DAC's 6-bit intensities, as the golden
// framehash files hold them.
std::string six_bit_hash(const player::RgbImage& image) {
    std::vector<uint8_t> intensities(image.pixels.size());
    std::transform(image.pixels.begin(), image.pixels.end(), intensities.begin(),
                   [](uint8_t value) { return static_cast<uint8_t>(value >> 2); });
    return test_support::sha256_hex(intensities);
}

// The RGB hash of golden line `line`: "N PHASE INDEX_SHA256 RGB_SHA256".
std::string golden_rgb_hash(const std::string& line) {
    std::istringstream words(line);
    std::string number, phase, indices, rgb;
    words >> number >> phase >> indices >> rgb;
    return rgb;
}

// The text screen as the window paints it, in the system's console font.
player::RgbImage window_text_screen(const player::Demo& demo, bool cursor_lit) {
    player::Playback playback(demo);
    playback.run_to_end();
    const player::TextPainter painter(player::load_psf_font(player::default_font_path()));
    return test_support::rgb_of(painter.paint(playback.machine(), cursor_lit).view());
}

class Libretro : public testing::Test {
  protected:
    void SetUp() override {
        front = FrontEnd{};
        ASSERT_NE(core_.handle, nullptr) << dlerror();
    }
    void TearDown() override {
        if (loaded_) core_.entry<void()>("retro_unload_game")();
        if (initialised_) core_.entry<void()>("retro_deinit")();
    }

    // The calls a front end makes before the first frame; false if the core refuses content.
    bool load() {
        core_.entry<void(retro::EnvironmentCallback)>("retro_set_environment")(environment);
        core_.entry<void(retro::VideoRefreshCallback)>("retro_set_video_refresh")(video);
        core_.entry<void(retro::AudioSampleBatchCallback)>("retro_set_audio_sample_batch")(audio);
        core_.entry<void(retro::InputPollCallback)>("retro_set_input_poll")(input_poll);
        core_.entry<void(retro::InputStateCallback)>("retro_set_input_state")(input_state);
        core_.entry<void()>("retro_init")();
        initialised_ = true;
        loaded_ = core_.entry<bool(const retro::GameInfo*)>("retro_load_game")(nullptr);
        return loaded_;
    }
    void run(int times = 1) {
        for (int i = 0; i < times; ++i) core_.entry<void()>("retro_run")();
    }
    // Holds `buttons` for one frame, then lets go for one.
    void press(uint16_t buttons) {
        front.buttons = buttons;
        run();
        front.buttons = 0;
        run();
    }
    std::vector<uint8_t> save() const {
        std::vector<uint8_t> state(core_.entry<std::size_t()>("retro_serialize_size")());
        EXPECT_TRUE(
            core_.entry<bool(void*, std::size_t)>("retro_serialize")(state.data(), state.size()));
        return state;
    }
    bool restore(const std::vector<uint8_t>& state) const {
        return core_.entry<bool(const void*, std::size_t)>("retro_unserialize")(state.data(),
                                                                                state.size());
    }
    // The boundary of the last frame, by its colours; 0 when no boundary has them.
    int shown_boundary(const std::string& program) const {
        const std::string hash = six_bit_hash(last_picture());
        const std::vector<std::string> golden = golden_lines(program);
        for (std::size_t i = 0; i < golden.size(); ++i)
            if (golden_rgb_hash(golden[i]) == hash) return static_cast<int>(i) + 1;
        return 0;
    }

    // Several boundaries can share a picture (burn ends on black), so ask for one by number.
    bool shows_boundary(const std::string& program, int boundary) const {
        return six_bit_hash(last_picture()) ==
               golden_rgb_hash(golden_lines(program).at(static_cast<std::size_t>(boundary - 1)));
    }

    Core core_;
    bool initialised_ = false;
    bool loaded_ = false;
};

uint16_t bit(Button button) {
    return static_cast<uint16_t>(1U << static_cast<unsigned>(button));
}

TEST_F(Libretro, TellsTheFrontEndWhatItIs) {
    retro::SystemInfo info{};
    core_.entry<void(retro::SystemInfo*)>("retro_get_system_info")(&info);
    EXPECT_STREQ(info.library_name, "VGA Demos");
    EXPECT_STREQ(info.valid_extensions, "");
    EXPECT_FALSE(info.need_fullpath);
    EXPECT_EQ(core_.entry<unsigned()>("retro_api_version")(), retro::api_version);

    ASSERT_TRUE(load());
    EXPECT_EQ(front.supports_no_game, true);
    EXPECT_EQ(front.format, retro::PixelFormat::xrgb8888);
    EXPECT_EQ(front.declared_options.size(), 4U);
    EXPECT_EQ(front.button_descriptions.size(), 14U);

    retro::SystemAvInfo av{};
    core_.entry<void(retro::SystemAvInfo*)>("retro_get_system_av_info")(&av);
    EXPECT_EQ(av.geometry.base_width, 320U);
    EXPECT_EQ(av.geometry.base_height, 200U);
    EXPECT_FLOAT_EQ(av.geometry.aspect_ratio, 4.0F / 3.0F);
    EXPECT_DOUBLE_EQ(av.timing.fps, 25'175'000.0 / (800.0 * 449.0));

    // A second of frames brings a second of sound.
    run(701);
    EXPECT_NEAR(static_cast<double>(front.audio_frames),
                701 / av.timing.fps * av.timing.sample_rate, 1.0);
}

// Frame N is boundary N, exactly, for every boundary of both programs; then the intro's text
// screen as the window paints it.
TEST_F(Libretro, EveryFrameIsItsBoundaryThenTheTextScreen) {
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo}) {
        SCOPED_TRACE(demo->name);
        TearDown();
        SetUp();
        front.options["vga_demos_program"] = std::string(demo->name);
        ASSERT_TRUE(load());
        const std::vector<std::string> golden = golden_lines(std::string(demo->name));
        for (int boundary = 1; boundary <= demo->boundary_count; ++boundary) {
            run();
            ASSERT_EQ(front.size, (player::Size{320, 200}));
            ASSERT_EQ(six_bit_hash(last_picture()),
                      golden_rgb_hash(golden[static_cast<std::size_t>(boundary - 1)]))
                << "frame " << boundary;
        }
        run();
        if (!demo->leaves_text_screen) {
            // Burn's blank text screen is not shown: its end holds its last boundary.
            EXPECT_TRUE(shows_boundary("burn", demo->boundary_count));
            continue;
        }
        EXPECT_EQ(front.geometries.back(), (player::Size{720, 400}));
        const auto difference =
            test_support::first_difference(last_picture(), window_text_screen(*demo, true));
        EXPECT_FALSE(difference) << difference.value_or("");
    }
}

TEST_F(Libretro, ARepeatedPictureIsNotSentAgainWhereTheFrontEndRepeatsIt) {
    front.can_dupe = true;
    ASSERT_TRUE(load());
    run(10);
    press(bit(Button::start)); // pauses at boundary 10
    run(20);
    EXPECT_EQ(front.frames, 32);
    EXPECT_EQ(front.repeated_frames, 22);
    EXPECT_EQ(shown_boundary("intro"), 10);
}

TEST_F(Libretro, RefusedXrgb8888GivesRgb565) {
    front.accepts_xrgb8888 = false;
    ASSERT_TRUE(load());
    EXPECT_EQ(front.format, retro::PixelFormat::rgb565);
    run(560);
    player::Playback playback(player::intro_demo);
    playback.seek(560);
    const player::RgbImage exact =
        test_support::rgb_of(player::graphics_picture(playback.machine()));
    const player::RgbImage shown = last_picture();
    ASSERT_EQ(shown.pixels.size(), exact.pixels.size());
    for (std::size_t i = 0; i < exact.pixels.size(); ++i)
        ASSERT_EQ(shown.pixels[i] >> 3, exact.pixels[i] >> 3) << "byte " << i;
}

// What each button does, as the boundary on screen after it shows.
TEST_F(Libretro, TheButtonsMoveThroughTheRun) {
    struct Case {
        const char* what;
        std::vector<uint16_t> presses;
        std::string program;
        int boundary; // after the presses and one more frame; a press acts before its frame
    };
    const std::vector<Case> cases{
        {"start pauses", {bit(Button::start)}, "intro", 100},
        {"right steps forward, pausing", {bit(Button::right)}, "intro", 101},
        {"left steps back, pausing", {bit(Button::left)}, "intro", 99},
        {"R is a second forward", {bit(Button::r)}, "intro", 172},
        {"L is a second back", {bit(Button::l)}, "intro", 32},
        {"down is the next phase", {bit(Button::start), bit(Button::down)}, "intro", 341},
        {"up is the phase before",
         {bit(Button::start), bit(Button::down), bit(Button::up)},
         "intro",
         1},
        {"B is the first boundary", {bit(Button::start), bit(Button::b)}, "intro", 1},
        {"select is the other program", {bit(Button::start), bit(Button::select)}, "burn", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(load());
        run(100);
        for (const uint16_t buttons : c.presses) press(buttons);
        run();
        EXPECT_EQ(shown_boundary(c.program), c.boundary);
    }
}

TEST_F(Libretro, SpeedsAndTheMonitorsLook) {
    ASSERT_TRUE(load());
    press(bit(Button::l2)); // half speed from the first boundary on
    run(20);
    EXPECT_EQ(shown_boundary("intro"), 11);
    EXPECT_EQ(front.messages.back(), "speed 1/2x");
    press(bit(Button::x));
    run(10);
    EXPECT_EQ(shown_boundary("intro"), 22);

    press(bit(Button::y)); // boundaries 23 and 24
    EXPECT_EQ(front.size, (player::Size{1200, 900}));
    EXPECT_EQ(front.geometries.back(), (player::Size{1200, 900}));
    player::Playback playback(player::intro_demo);
    playback.seek(24);
    player::RgbImage monitor = player::RgbImage::black({1200, 900});
    player::CrtPainter painter;
    painter.draw(player::graphics_picture(playback.machine()), player::pixel_area(monitor));
    EXPECT_TRUE(last_picture().pixels == monitor.pixels);

    press(bit(Button::a)); // acts before its frame, on boundary 24
    EXPECT_NE(front.messages.back().find("boundary 24 of 979"), std::string::npos)
        << front.messages.back();
}

TEST_F(Libretro, OptionsChooseTheProgramTheSpeedAndTheLoop) {
    front.options = {{"vga_demos_program", "burn"}, {"vga_demos_speed", "2x"}};
    ASSERT_TRUE(load());
    run(10);
    EXPECT_EQ(shown_boundary("burn"), 19);

    // With the loop the end is held three seconds, then the run starts again.
    front.options = {{"vga_demos_program", "burn"}};
    front.options_changed = true;
    press(bit(Button::down)); // the end
    run(3 * 70 - 3);          // 209 refreshes of the end, 2.98 s
    EXPECT_TRUE(shows_boundary("burn", 1100));
    run(3); // 3 s is 210.3 refreshes
    EXPECT_EQ(shown_boundary("burn"), 1);

    // Without it the end stays; the loop chosen later goes on at once from an end held long.
    front.options["vga_demos_loop"] = "disabled";
    front.options_changed = true;
    press(bit(Button::down));
    run(5 * 70);
    EXPECT_TRUE(shows_boundary("burn", 1100));
    front.options["vga_demos_loop"] = "enabled";
    front.options_changed = true;
    run();
    EXPECT_EQ(shown_boundary("burn"), 1);
}

// A save state brings back the run as it was: the frames after it are the frames that followed
// when it was saved, wherever the run went in between.
TEST_F(Libretro, SaveStatesBringBackTheRunAsItWas) {
    struct Case {
        const char* what;
        int frames_before;
        std::vector<uint16_t> presses;
    };
    const std::vector<Case> cases{
        {"at the start", 1, {}},
        {"before a snapshot", 63, {}},
        {"just after one", 65, {}},
        {"in the rotozoom", 560, {}},
        {"at the last boundary", 979, {}},
        {"at the text screen", 1000, {}},
        {"paused", 300, {bit(Button::start)}},
        {"at half speed", 200, {bit(Button::l2)}},
        {"in the other program", 50, {bit(Button::select)}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        ASSERT_TRUE(load());
        run(c.frames_before);
        for (const uint16_t buttons : c.presses) press(buttons);
        const std::vector<uint8_t> state = save();
        std::vector<std::vector<uint8_t>> after;
        for (int i = 0; i < 12; ++i) {
            run();
            after.push_back(front.pixels);
        }
        press(bit(Button::select)); // elsewhere: the other program, further on
        run(90);
        ASSERT_TRUE(restore(state));
        for (int i = 0; i < 12; ++i) {
            run();
            ASSERT_EQ(front.pixels, after[static_cast<std::size_t>(i)]) << "frame " << i;
        }
    }
}

TEST_F(Libretro, RefusesAStateThatIsNotOne) {
    ASSERT_TRUE(load());
    run(100);
    std::vector<uint8_t> state = save();
    EXPECT_FALSE(restore(std::vector<uint8_t>(state.begin(), state.begin() + 10)));
    std::vector<uint8_t> other = state;
    other[0] = 'X';
    EXPECT_FALSE(restore(other));
    other = state;
    other[4] = 7; // no such program
    EXPECT_FALSE(restore(other));
    run();
    EXPECT_EQ(shown_boundary("intro"), 101);
}

} // namespace
