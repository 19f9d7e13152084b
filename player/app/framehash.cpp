/*
 * Reduces a machine's picture and text screen to SHA-256 digests and writes them as lines of text.
 * A boundary line hashes the same visible pixels twice, as palette indices and as the colours
 * these select, so a change to the palette alone can alter only the second digest. The sink prints
 * one such line per boundary, then the text line in end, which also sets the exit status.
 */
#include "player/app/framehash.h"

#include <cstdio>
#include <openssl/evp.h>
#include <span>
#include <vector>

namespace player {

namespace {

Sha256 sha256(std::span<const uint8_t> bytes) {
    Sha256 digest{};
    unsigned int length = 0;
    EVP_Digest(bytes.data(), bytes.size(), digest.data(), &length, EVP_sha256(), nullptr);
    return digest;
}

} // namespace

std::string hex(const Sha256& digest) {
    static constexpr char digits[] = "0123456789abcdef";
    std::string text;
    for (uint8_t byte : digest) {
        // The high half comes first, so 0x3a gives "3a".
        text += digits[byte >> 4];
        text += digits[byte & 15];
    }
    return text;
}

Sha256 index_hash(const vga::Machine& machine) {
    // Video memory past the visible bytes has no effect on the digest.
    return sha256(std::span(machine.video_memory).first(vga::visible_bytes));
}

Sha256 rgb_hash(const vga::Machine& machine) {
    std::vector<uint8_t> rgb(3 * vga::visible_bytes); // too large for a small stack
    for (std::size_t i = 0; i < vga::visible_bytes; ++i) {
        // The pixel's byte is an index into the palette as it stands at this call.
        const vga::PaletteEntry& colour = machine.palette[machine.video_memory[i]];
        rgb[3 * i] = colour.red;
        rgb[3 * i + 1] = colour.green;
        rgb[3 * i + 2] = colour.blue;
    }
    return sha256(rgb);
}

Sha256 text_hash(const vga::Machine& machine) {
    return sha256(machine.text_screen);
}

std::string frame_line(const vga::Machine& machine, const vga::FrameInfo& frame) {
    return std::to_string(frame.number) + " " + std::string(vga::phase_name(frame.phase)) + " " +
           hex(index_hash(machine)) + " " + hex(rgb_hash(machine));
}

std::string text_line(const vga::Machine& machine) {
    return "text " + hex(text_hash(machine));
}

void FramehashSink::boundary(const vga::Machine& machine, const vga::FrameInfo& frame) {
    std::printf("%s\n", frame_line(machine, frame).c_str());
}

void FramehashSink::end(const vga::Machine& machine) {
    std::printf("%s\n", text_line(machine).c_str());
    exit_status_ = machine.exit_status.value_or(0);
}

} // namespace player
