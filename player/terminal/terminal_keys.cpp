#include "player/terminal/terminal_keys.h"

#include <array>

namespace player {

namespace {

struct Sequence {
    std::string_view bytes;
    std::string_view key;
};

// What xterm and its followers send, in normal and application cursor mode.
constexpr std::array<Sequence, 26> sequences{{
    {"[D", "ArrowLeft"},
    {"OD", "ArrowLeft"},
    {"[C", "ArrowRight"},
    {"OC", "ArrowRight"},
    {"[A", "ArrowUp"},
    {"OA", "ArrowUp"},
    {"[B", "ArrowDown"},
    {"OB", "ArrowDown"},
    {"[1;2D", "Shift+ArrowLeft"},
    {"[1;2C", "Shift+ArrowRight"},
    {"[5~", "PageUp"},
    {"[6~", "PageDown"},
    {"[H", "Home"},
    {"OH", "Home"},
    {"[1~", "Home"},
    {"[7~", "Home"},
    {"[F", "End"},
    {"OF", "End"},
    {"[4~", "End"},
    {"[8~", "End"},
    {"[23~", "F11"},
    {"[24~", "F12"},
    {"[2~", "Other"},
    {"[3~", "Other"},
    {"OM", "Enter"},
    {"[Z", "Other"},
}};

// Where a control sequence ends: a byte from @ to ~ after the introducer and its parameters.
std::size_t sequence_end(std::string_view rest) {
    if (rest.size() < 2) return std::string_view::npos;
    if (rest[1] == 'O') return rest.size() >= 3 ? 3 : std::string_view::npos;
    if (rest[1] != '[') return 2; // Alt with a key
    for (std::size_t i = 2; i < rest.size(); ++i) {
        if (rest[i] >= '@' && rest[i] <= '~') return i + 1;
    }
    return std::string_view::npos;
}

std::string named(std::string_view sequence) {
    for (const Sequence& known : sequences)
        if (known.bytes == sequence.substr(1)) return std::string(known.key);
    return "Other";
}

} // namespace

std::vector<std::string> TerminalKeys::feed(std::string_view bytes) {
    pending_ += bytes;
    std::vector<std::string> keys;
    std::size_t at = 0;
    while (at < pending_.size()) {
        const std::string_view rest = std::string_view(pending_).substr(at);
        const auto byte = static_cast<unsigned char>(rest[0]);
        if (byte == 0x1B) {
            const std::size_t end = sequence_end(rest);
            if (end == std::string_view::npos) break; // the rest is still to come
            keys.push_back(named(rest.substr(0, end)));
            at += end;
        } else if (byte == '\r' || byte == '\n') {
            keys.emplace_back("Enter");
            ++at;
        } else if (byte >= 0x20 && byte < 0x7F) {
            keys.emplace_back(1, static_cast<char>(byte));
            ++at;
        } else {
            // Other control bytes, and the rest of a character beyond ASCII.
            if (byte < 0x80 || byte >= 0xC0) keys.emplace_back("Other");
            ++at;
        }
    }
    pending_.erase(0, at);
    return keys;
}

std::vector<std::string> TerminalKeys::idle() {
    std::vector<std::string> keys;
    if (pending_ == "\x1b")
        keys.emplace_back("Escape");
    else if (!pending_.empty())
        keys.emplace_back("Other");
    pending_.clear();
    return keys;
}

} // namespace player
