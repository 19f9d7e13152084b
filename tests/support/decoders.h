#pragma once

// Running the programs and independent decoders (libpng, ffmpeg) from end-to-end tests.

#include "player/session/picture.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace export_test {

// A fresh folder removed with everything in it at the end of the test.
struct TemporaryFolder {
    TemporaryFolder();
    ~TemporaryFolder();
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;
    std::string operator/(const std::string& name) const { return (path / name).string(); }
    std::filesystem::path path;
};

// Single-quoted for /bin/sh.
std::string quoted(const std::string& text);

// Runs a shell command; its exit status (128 + signal when killed).
int run(const std::string& command);
// Runs a shell command and returns what it wrote on standard output.
std::vector<uint8_t> output_of(const std::string& command);

// Every frame of a video or GIF as rgb24, in decoding order, one per stored frame.
std::vector<player::RgbImage> decode_frames(const std::string& path, int width, int height);
// The presentation time of each stored frame, in the stream's time base units.
std::vector<int64_t> frame_times(const std::string& path);
// ffprobe's view: frames, width, height, duration in seconds.
struct StreamFacts {
    int frames = 0;
    int width = 0;
    int height = 0;
    double duration_seconds = 0;
};
StreamFacts probe(const std::string& path);

// A PNG read with libpng: palette indices and its palette, or RGB for other colour types.
struct DecodedPng {
    int width = 0;
    int height = 0;
    bool indexed = false;
    std::vector<uint8_t> pixels;                 // indices, or RGB triples
    std::vector<std::array<uint8_t, 3>> palette; // 8-bit colours
};
DecodedPng read_png(const std::string& path);

// SHA-256 in lower-case hex.
std::string sha256_hex(const std::vector<uint8_t>& bytes);

} // namespace export_test
