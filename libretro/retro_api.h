#pragma once

// What this core uses of the libretro API, version 1, declared as the API publishes it: the
// entry points a front end looks up by name, the structures they pass (their layout is the
// API's), and the numbers of the environment calls, pixel formats and RetroPad buttons.

#include <cstddef>
#include <cstdint>

namespace retro {

constexpr unsigned api_version = 1;

// Environment calls: what a core asks of its front end, or tells it.
constexpr unsigned environment_get_can_dupe = 3;           // bool*: a null frame repeats the last
constexpr unsigned environment_set_message = 6;            // const Message*
constexpr unsigned environment_set_pixel_format = 10;      // const PixelFormat*
constexpr unsigned environment_set_input_descriptors = 11; // const InputDescriptor[], null-ended
constexpr unsigned environment_get_variable = 15;          // Variable*: the value for the key
constexpr unsigned environment_set_variables = 16;         // const Variable[], null-ended
constexpr unsigned environment_get_variable_update = 17;   // bool*: a variable changed
constexpr unsigned environment_set_support_no_game = 18;   // const bool*: runs without content
constexpr unsigned environment_set_geometry = 37;          // const GameGeometry*, from retro_run

enum class PixelFormat : int { xrgb1555 = 0, xrgb8888 = 1, rgb565 = 2 };

constexpr unsigned device_joypad = 1;

// The RetroPad's buttons, by their numbers in input queries.
enum class Button : unsigned {
    b = 0,
    y = 1,
    select = 2,
    start = 3,
    up = 4,
    down = 5,
    left = 6,
    right = 7,
    a = 8,
    x = 9,
    l = 10,
    r = 11,
    l2 = 12,
    r2 = 13,
    l3 = 14,
    r3 = 15,
};
constexpr unsigned button_count = 16;

constexpr unsigned region_ntsc = 0;

struct SystemInfo {
    const char* library_name;
    const char* library_version;
    const char* valid_extensions; // "|"-separated; none for a core without content
    bool need_fullpath;
    bool block_extract;
};

struct GameGeometry {
    unsigned base_width;
    unsigned base_height;
    unsigned max_width;
    unsigned max_height;
    float aspect_ratio; // of the shown picture, width over height
};

struct SystemTiming {
    double fps;
    double sample_rate;
};

struct SystemAvInfo {
    GameGeometry geometry;
    SystemTiming timing;
};

// A core option: its key, and "Description; first|second|..." (the first value the default)
// when declared, or the value chosen when asked for.
struct Variable {
    const char* key;
    const char* value;
};

struct GameInfo {
    const char* path;
    const void* data;
    std::size_t size;
    const char* meta;
};

struct InputDescriptor {
    unsigned port;
    unsigned device;
    unsigned index;
    unsigned id;
    const char* description;
};

struct Message {
    const char* msg;
    unsigned frames; // how long it stays, in frames of the core
};

using EnvironmentCallback = bool (*)(unsigned command, void* data);
using VideoRefreshCallback = void (*)(const void* data, unsigned width, unsigned height,
                                      std::size_t pitch);
using AudioSampleCallback = void (*)(int16_t left, int16_t right);
using AudioSampleBatchCallback = std::size_t (*)(const int16_t* data, std::size_t frames);
using InputPollCallback = void (*)();
using InputStateCallback = int16_t (*)(unsigned port, unsigned device, unsigned index, unsigned id);

} // namespace retro

// The entry points, found by name in the core's shared object.
#define RETRO_ENTRY extern "C" __attribute__((visibility("default")))

RETRO_ENTRY unsigned retro_api_version();
RETRO_ENTRY void retro_set_environment(retro::EnvironmentCallback callback);
RETRO_ENTRY void retro_set_video_refresh(retro::VideoRefreshCallback callback);
RETRO_ENTRY void retro_set_audio_sample(retro::AudioSampleCallback callback);
RETRO_ENTRY void retro_set_audio_sample_batch(retro::AudioSampleBatchCallback callback);
RETRO_ENTRY void retro_set_input_poll(retro::InputPollCallback callback);
RETRO_ENTRY void retro_set_input_state(retro::InputStateCallback callback);
RETRO_ENTRY void retro_init();
RETRO_ENTRY void retro_deinit();
RETRO_ENTRY void retro_get_system_info(retro::SystemInfo* info);
RETRO_ENTRY void retro_get_system_av_info(retro::SystemAvInfo* info);
RETRO_ENTRY void retro_set_controller_port_device(unsigned port, unsigned device);
RETRO_ENTRY void retro_reset();
RETRO_ENTRY void retro_run();
RETRO_ENTRY std::size_t retro_serialize_size();
RETRO_ENTRY bool retro_serialize(void* data, std::size_t size);
RETRO_ENTRY bool retro_unserialize(const void* data, std::size_t size);
RETRO_ENTRY void retro_cheat_reset();
RETRO_ENTRY void retro_cheat_set(unsigned index, bool enabled, const char* code);
RETRO_ENTRY bool retro_load_game(const retro::GameInfo* game);
RETRO_ENTRY bool retro_load_game_special(unsigned type, const retro::GameInfo* info,
                                         std::size_t count);
RETRO_ENTRY void retro_unload_game();
RETRO_ENTRY unsigned retro_get_region();
RETRO_ENTRY void* retro_get_memory_data(unsigned id);
RETRO_ENTRY std::size_t retro_get_memory_size(unsigned id);
