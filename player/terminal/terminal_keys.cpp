#include "player/terminal/terminal_keys.h"

#include <array>

namespace player {

namespace {

constexpr char escape = '\x1b';
// How long a lone escape byte waits for the rest of a sequence before it is the Escape key.
constexpr auto escape_wait = std::chrono::milliseconds(50);
// How long a longer sequence waits for its rest. A terminal sends a key or an answer in one
// write, which a slow connection can still part.
constexpr auto sequence_wait = std::chrono::seconds(1);
// Longer than any answer: a sequence that grows past this is dropped.
constexpr std::size_t longest_sequence = 65536;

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

std::string named(std::string_view sequence) {
    for (const Sequence& known : sequences)
        if (known.bytes == sequence.substr(1)) return std::string(known.key);
    return "Other";
}

// One key, one answer, or the start of a sequence whose rest is still to come.
struct Piece {
    enum class Kind : uint8_t { key, answer, incomplete } kind = Kind::incomplete;
    std::size_t length = 0;
    std::string key; // for a key; empty for the rest of a character beyond ASCII
};

Piece key(std::size_t length, std::string name) {
    return {Piece::Kind::key, length, std::move(name)};
}

Piece answer(std::size_t length) {
    return {Piece::Kind::answer, length, {}};
}

// After ESC [: parameters, intermediates, a final byte. Keys carry plain numbers; answers to
// questions a private marker (? > =) or, for the window's reports, the final byte t.
Piece control_sequence(std::string_view rest) {
    std::size_t at = 2;
    while (at < rest.size() && rest[at] >= 0x30 && rest[at] <= 0x3F) ++at;
    while (at < rest.size() && rest[at] >= 0x20 && rest[at] <= 0x2F) ++at;
    if (at >= rest.size()) return {};
    const char final_byte = rest[at];
    if (final_byte < 0x40 || final_byte > 0x7E) return key(2, "Other"); // Alt+[, then more
    const std::size_t length = at + 1;
    const bool marked = rest.size() > 2 && (rest[2] == '?' || rest[2] == '>' || rest[2] == '=');
    if (marked || final_byte == 't') return answer(length);
    return key(length, named(rest.substr(0, length)));
}

// After ESC P, ESC _, ESC ], ESC ^ or ESC X: a string to the string terminator (ESC \), or for
// ESC ] also to BEL. Keys send none of these; another escape inside is a key after Alt+P.
Piece control_string(std::string_view rest) {
    for (std::size_t at = 2; at < rest.size(); ++at) {
        if (rest[at] == '\a' && rest[1] == ']') return answer(at + 1);
        if (rest[at] != escape) continue;
        if (at + 1 >= rest.size()) return {};
        if (rest[at + 1] == '\\') return answer(at + 2);
        return key(2, "Other");
    }
    return {};
}

Piece next_piece(std::string_view rest) {
    const auto byte = static_cast<unsigned char>(rest[0]);
    if (byte == escape) {
        if (rest.size() < 2) return {};
        switch (rest[1]) {
        case '[':
            return control_sequence(rest);
        case 'O':
            return rest.size() < 3 ? Piece{} : key(3, named(rest.substr(0, 3)));
        case 'P':
        case '_':
        case ']':
        case '^':
        case 'X':
            return control_string(rest);
        default:
            return key(2, "Other"); // Alt with a key
        }
    }
    if (byte == '\r' || byte == '\n') return key(1, "Enter");
    if (byte >= 0x20 && byte < 0x7F) return key(1, std::string(1, static_cast<char>(byte)));
    // Other control bytes, and a character beyond ASCII, whose further bytes name no key.
    return key(1, byte < 0x80 || byte >= 0xC0 ? "Other" : "");
}

} // namespace

TerminalInput TerminalKeys::feed(std::string_view bytes, Clock::time_point now) {
    if (pending_.empty()) pending_since_ = now;
    pending_ += bytes;
    TerminalInput input;
    std::size_t at = 0;
    while (at < pending_.size()) {
        Piece piece = next_piece(std::string_view(pending_).substr(at));
        if (piece.kind == Piece::Kind::incomplete) break;
        if (piece.kind == Piece::Kind::answer) {
            input.answers.append(pending_, at, piece.length);
        } else if (!piece.key.empty()) {
            input.keys.push_back(std::move(piece.key));
        }
        at += piece.length;
    }
    pending_.erase(0, at);
    if (at > 0) pending_since_ = now;
    if (pending_.size() > longest_sequence) pending_.clear();
    return input;
}

Clock::time_point TerminalKeys::deadline() const {
    return pending_since_ +
           (pending_.size() == 1 ? Clock::duration(escape_wait) : Clock::duration(sequence_wait));
}

TerminalInput TerminalKeys::idle(Clock::time_point now) {
    TerminalInput input;
    if (pending_.empty() || now < deadline()) return input;
    // A lone escape is the key; Alt with the first byte of a sequence is a key with no name; a
    // longer sequence never completed is an answer cut short, and no key.
    if (pending_.size() == 1) {
        input.keys.emplace_back("Escape");
    } else if (pending_.size() == 2) {
        input.keys.emplace_back("Other");
    }
    pending_.clear();
    return input;
}

} // namespace player
