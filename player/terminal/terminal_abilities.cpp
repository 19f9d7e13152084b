#include "player/terminal/terminal_abilities.h"

#include <charconv>
#include <vector>

namespace player {

namespace {

constexpr std::string_view escape = "\x1b";
constexpr std::string_view string_terminator = "\x1b\\";
// A kitty query (a=q) of a one-pixel image that is checked and never stored.
constexpr std::string_view kitty_query_id = "31";
constexpr int sixel_attribute = 4;

// A control sequence as a terminal sends it back: ESC [, a private marker, numbers, a final byte.
struct ControlSequence {
    char marker = 0; // '?' or '>', or 0 for none
    std::vector<int> numbers;
    char final_byte = 0;
};

std::vector<int> numbers_of(std::string_view text) {
    std::vector<int> numbers;
    while (true) {
        const auto semicolon = text.find(';');
        const std::string_view part = text.substr(0, semicolon);
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        numbers.push_back(value);
        if (semicolon == std::string_view::npos) return numbers;
        text.remove_prefix(semicolon + 1);
    }
}

// Reads the sequence that starts after ESC [ at `text`; nothing when it is not complete yet.
std::optional<ControlSequence> control_sequence(std::string_view text, std::size_t& length) {
    ControlSequence sequence;
    std::size_t at = 0;
    if (at < text.size() && (text[at] == '?' || text[at] == '>')) sequence.marker = text[at++];
    const std::size_t numbers_at = at;
    while (at < text.size() && ((text[at] >= '0' && text[at] <= '9') || text[at] == ';')) ++at;
    const std::string_view numbers = text.substr(numbers_at, at - numbers_at);
    while (at < text.size() && text[at] >= 0x20 && text[at] <= 0x2F) ++at; // intermediates
    if (at >= text.size()) return std::nullopt;
    if (text[at] < 0x40 || text[at] > 0x7E) {
        length = at; // not a control sequence after all: pass over what was read
        return ControlSequence{};
    }
    sequence.final_byte = text[at];
    if (!numbers.empty()) sequence.numbers = numbers_of(numbers);
    length = at + 1;
    return sequence;
}

void take(const ControlSequence& sequence, TerminalAbilities& abilities) {
    const std::vector<int>& n = sequence.numbers;
    if (sequence.marker == '?' && sequence.final_byte == 'c') {
        abilities.answered = true;
        // The first number is the terminal's class; the rest are what it offers.
        for (std::size_t i = 1; i < n.size(); ++i) abilities.sixel |= n[i] == sixel_attribute;
    } else if (sequence.marker == '?' && sequence.final_byte == 'S' && n.size() >= 3 && n[1] == 0) {
        if (n[0] == 1 && n[2] > 0) abilities.colour_registers = n[2];
        if (n[0] == 2 && n.size() >= 4 && n[2] > 0 && n[3] > 0)
            abilities.sixel_limit = Size{n[2], n[3]};
    } else if (sequence.marker == 0 && sequence.final_byte == 't' && n.size() >= 3 && n[0] == 6 &&
               n[1] > 0 && n[2] > 0) {
        abilities.cell_pixels = Size{n[2], n[1]}; // height first
    }
}

// An APC or DCS string's content: kitty's answer "Gi=31;OK", or XTVERSION's ">|name".
void take_string(char introducer, std::string_view content, TerminalAbilities& abilities) {
    if (introducer == '_' && content.starts_with("G")) {
        const auto semicolon = content.find(';');
        if (semicolon == std::string_view::npos) return;
        const std::string_view keys = content.substr(1, semicolon - 1);
        const std::string_view message = content.substr(semicolon + 1);
        if (keys == "i=" + std::string(kitty_query_id) && message == "OK")
            abilities.kitty_graphics = true;
    } else if (introducer == 'P' && content.starts_with(">|")) {
        abilities.name = content.substr(2);
    }
}

} // namespace

const std::string& ability_queries() {
    static const std::string queries = "\x1b_Gi=" + std::string(kitty_query_id) +
                                       ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\"
                                       "\x1b[>0q"     // XTVERSION
                                       "\x1b[?1;1;0S" // colour registers
                                       "\x1b[?2;4;0S" // the largest sixel image
                                       "\x1b[16t"     // cell size
                                       "\x1b[c";      // primary device attributes
    return queries;
}

TerminalAbilities read_abilities(std::string_view replies) {
    TerminalAbilities abilities;
    std::size_t at = 0;
    while ((at = replies.find(escape, at)) != std::string_view::npos) {
        if (at + 1 >= replies.size()) break;
        const char introducer = replies[at + 1];
        if (introducer == '[') {
            std::size_t length = 0;
            const auto sequence = control_sequence(replies.substr(at + 2), length);
            if (!sequence) break;
            take(*sequence, abilities);
            at += 2 + length;
        } else if (introducer == '_' || introducer == 'P') {
            const auto end = replies.find(string_terminator, at + 2);
            if (end == std::string_view::npos) break;
            take_string(introducer, replies.substr(at + 2, end - at - 2), abilities);
            at = end + string_terminator.size();
        } else {
            at += 1;
        }
    }
    return abilities;
}

} // namespace player
