#include "player/terminal/terminal_abilities.h"

#include <algorithm>
#include <charconv>
#include <vector>

namespace player {

namespace {

constexpr std::string_view escape = "\x1b";
constexpr std::string_view string_terminator = "\x1b\\";
// A kitty query (a=q) of a one-pixel image that is checked and never stored.
constexpr std::string_view kitty_query_id = "31";
constexpr int sixel_attribute = 4;
// The colour set for the true-colour question: one no 256-colour palette holds as it is.
constexpr std::string_view probe_colour = "1;2;3";

// A control sequence as a terminal sends it back: ESC [, a private marker, numbers, a final byte.
struct ControlSequence {
    char marker = 0; // '?' or '>', or 0 for none
    std::vector<int> numbers;
    char final_byte = 0;
};

// The fields of a list parted by `separators`, empty ones kept.
std::vector<std::string_view> fields(std::string_view text, std::string_view separators) {
    std::vector<std::string_view> parts;
    while (true) {
        const auto end = text.find_first_of(separators);
        parts.push_back(text.substr(0, end));
        if (end == std::string_view::npos) return parts;
        text.remove_prefix(end + 1);
    }
}

std::vector<int> numbers_of(std::string_view text) {
    std::vector<int> numbers;
    for (const std::string_view part : fields(text, ";")) {
        int value = 0;
        std::from_chars(part.data(), part.data() + part.size(), value);
        numbers.push_back(value);
    }
    return numbers;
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
        ++abilities.device_attributes;
        // The first number is the terminal's class; the rest are what it offers.
        if (!n.empty()) abilities.terminal_class = n[0];
        for (std::size_t i = 1; i < n.size(); ++i) abilities.sixel |= n[i] == sixel_attribute;
    } else if (sequence.marker == '?' && sequence.final_byte == 'S' && n.size() >= 3 && n[1] == 0) {
        if (n[0] == 1 && n[2] > 0) abilities.colour_registers = n[2];
        // Taken as said, 0 included: a terminal that says it takes no image gets none.
        if (n[0] == 2 && n.size() >= 4) abilities.sixel_limit = Size{n[2], n[3]};
    } else if (sequence.marker == 0 && sequence.final_byte == 't' && n.size() >= 3 && n[0] == 6 &&
               n[1] > 0 && n[2] > 0) {
        abilities.cell_pixels = Size{n[2], n[1]}; // height first
    }
}

// Whether the graphic rendition read back holds the probe colour as the background, as
// "48;2;1;2;3" or "48:2::1:2:3" (the colon form may name a colour space first).
bool keeps_probe_colour(std::string_view rendition) {
    const std::vector<std::string_view> parts = fields(rendition, ";:");
    const std::vector<std::string_view> probe = fields(probe_colour, ";");
    for (std::size_t i = 0; i + 1 < parts.size(); ++i) {
        if (parts[i] != "48" || parts[i + 1] != "2") continue;
        for (const std::size_t first : {i + 2, i + 3}) {
            if (first + probe.size() > parts.size()) continue;
            if (std::equal(probe.begin(), probe.end(),
                           parts.begin() + static_cast<std::ptrdiff_t>(first)))
                return true;
        }
    }
    return false;
}

// An APC or DCS string's content: kitty's answer "Gi=31;OK", XTVERSION's ">|name", or the
// graphic rendition DECRQSS reads back, "1$r0;48;2;1;2;3m".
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
    } else if (introducer == 'P' && content.starts_with("1$r") && content.ends_with("m")) {
        abilities.true_colour |= keeps_probe_colour(content.substr(3, content.size() - 4));
    }
}

std::string question_text(Question question) {
    switch (question) {
    case Question::kitty_graphics:
        return "\x1b_Gi=" + std::string(kitty_query_id) + ",s=1,v=1,a=q,t=d,f=24;AAAA\x1b\\";
    case Question::name:
        return "\x1b[>0q";
    case Question::sixel_registers:
        return "\x1b[?1;1;0S";
    case Question::sixel_limit:
        return "\x1b[?2;4;0S";
    case Question::cell_size:
        return "\x1b[16t";
    case Question::true_colour:
        return "\x1b[48;2;" + std::string(probe_colour) + "m\x1bP$qm\x1b\\\x1b[0m";
    case Question::device_attributes:
        return "\x1b[c";
    }
    return {};
}

} // namespace

std::string asking(std::span<const Question> questions) {
    std::string text;
    for (const Question question : questions) text += question_text(question);
    return text;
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
