// Makes what is installed with a program and describes it: its manual page, desktop entry and
// AppStream metadata from a template, the program's parts (dist/PROGRAM.parts), the options
// (dist/options.txt, with the export formats' names from player/export/naming.h) and the players'
// one table of keys, and its bash, zsh and fish completions from the options alone, so that none
// can drift from another:
//   make_docs page PROGRAM OPTIONS TEMPLATE PARTS OUTPUT [KEY=VALUE...]
//   make_docs bash|zsh|fish PROGRAM OPTIONS OUTPUT
#include "dist/option_table.h"
#include "player/export/naming.h"
#include "player/session/controls.h"

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <map>
#include <sstream>
#include <stdexcept>

namespace dist {

namespace {

// Binary mode keeps the bytes as they are on disk. A file that cannot be opened throws, which main
// turns into a message and exit status 1.
std::string read_file(const std::string& path) {
    std::ifstream file(path, std::ios::binary);
    if (!file) throw std::runtime_error("cannot read " + path);
    std::ostringstream text;
    text << file.rdbuf();
    return text.str();
}

// The folders on the way are made first, because opening a stream creates a file but not its
// folder. A bare file name has an empty parent path and skips that step.
void write_file(const std::string& path, const std::string& text) {
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder);
    std::ofstream file(path, std::ios::binary);
    file << text;
    // Flushing pushes the buffered text out while a failure can still be reported; the destructor
    // would swallow it. A failed open shows up here too, since the stream stays in its failed
    // state.
    if (!file.flush()) throw std::runtime_error("cannot write " + path);
}

// The search resumes after the inserted text, so a replacement that itself contains `from` is not
// replaced again: "-" becomes "\-" once and the loop ends. `from` must not be empty, as an empty
// string is found at every position.
std::string replace_all(std::string text, std::string_view from, std::string_view to) {
    for (std::size_t at = text.find(from); at != std::string::npos;
         at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// In roff a bare dash may be typeset as a hyphen, while "\-" stays the dash a user can type or
// copy.
std::string escaped_dashes(const std::string& text) {
    return replace_all(text, "-", "\\-");
}

// An option's names and value as the tag of its entry: names in bold, the value's capitals in
// italics, its lower-case words in bold, its punctuation upright.
std::string manual_tag(const DocumentedOption& option) {
    std::string tag;
    for (const std::string& name : option.names)
        tag += (tag.empty() ? "" : ", ") + std::string("\\fB") + escaped_dashes(name) + "\\fR";
    if (option.value.empty()) return tag;
    tag += ' ';
    // `font` holds the font in force, so an escape is written only where the kind of character
    // changes. "--fps N|max" becomes "\fB\-\-fps\fR \fIN\fR|\fBmax\fR", with the last "\fR" added
    // after the loop because the value ended in bold.
    char font = 'R';
    for (const char c : option.value) {
        const bool capital = c >= 'A' && c <= 'Z';
        const bool lower = (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '.';
        const char wanted = capital ? 'I' : lower ? 'B' : 'R';
        if (wanted != font) tag += std::string("\\f") + wanted;
        font = wanted;
        tag += c == '-' ? std::string("\\-") : std::string(1, c);
    }
    return font == 'R' ? tag : tag + "\\fR";
}

// The cast matters: std::isalnum is undefined for negative values, which bytes above 127 become
// where char is signed.
bool is_word_char(char c) {
    return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '_';
}

// The length of the option name --a-b at `at`, or 0.
std::size_t option_name_length(std::string_view text, std::size_t at) {
    if (text.substr(at, 2) != "--") return 0;
    std::size_t end = at + 2;
    // A dash continues the name only when a character follows it and none of its neighbours to the
    // left is a dash, so "--a-b" is one name but "--a--b" stops after "--a".
    while (end < text.size() &&
           ((std::islower(static_cast<unsigned char>(text[end])) != 0) ||
            std::isdigit(static_cast<unsigned char>(text[end])) != 0 ||
            (text[end] == '-' && end + 1 < text.size() && text[end - 1] != '-')))
        ++end;
    if (text[end - 1] == '-') --end; // a dash that ends a name is punctuation
    // A bare "--" has lost its second dash by now and measures 1, so it counts as no name, as does
    // "---".
    return end - at > 2 ? end - at : 0;
}

// A line of a description in roff: dashes as typed, other options in bold, the option's own
// placeholders in italics, and no line taken for a request.
std::string manual_line(const std::string& line, const std::vector<std::string>& placeholders) {
    std::string out;
    std::size_t at = 0;
    while (at < line.size()) {
        // An option or a placeholder is recognised only where no word character comes before it,
        // so the "--b" in "a--b" stays plain text.
        const bool word_start = at == 0 || !is_word_char(line[at - 1]);
        if (const std::size_t length = word_start ? option_name_length(line, at) : 0) {
            out += "\\fB" + escaped_dashes(line.substr(at, length)) + "\\fR";
            at += length;
            continue;
        }
        // The whole word is taken before it is compared, so the placeholder N matches "N" alone
        // and not the first letter of "NO". Away from a word start `end` stays at `at` and the
        // word is empty.
        std::size_t end = at;
        while (word_start && end < line.size() && is_word_char(line[end])) ++end;
        const std::string word = line.substr(at, end - at);
        if (!word.empty() &&
            std::find(placeholders.begin(), placeholders.end(), word) != placeholders.end()) {
            out += "\\fI" + word + "\\fR";
            at = end;
            continue;
        }
        // Takes the whole ordinary word, or a single character where no word starts, so each turn
        // of the loop moves on by at least one character.
        const std::size_t plain = std::max(end, at + 1);
        out += escaped_dashes(line.substr(at, plain - at));
        at = plain;
    }
    // "\&" prints nothing but keeps the full stop or apostrophe from being the first character of
    // the line, where roff would read a request and drop the text.
    return out.starts_with('.') || out.starts_with('\'') ? "\\&" + out : out;
}

// Each group becomes a subsection (.SS) and each option a tagged paragraph (.TP), whose first line
// is the tag and whose later lines are the indented description.
std::string manual_options(const std::vector<OptionGroup>& groups) {
    std::string text;
    for (const OptionGroup& group : groups) {
        text += ".SS " + manual_line(group.heading, {}) + "\n";
        for (const DocumentedOption& option : group.options) {
            text += ".TP\n" + manual_tag(option) + "\n";
            for (const std::string& line : option.description)
                text += manual_line(line, option.placeholders()) + "\n";
        }
    }
    // The last newline goes so that the text can stand in place of @OPTIONS@ without adding a line
    // break of its own. The check is needed because pop_back on an empty string is undefined.
    if (!text.empty()) text.pop_back();
    return text;
}

// The keys of a program's viewers as a list of tagged paragraphs: the keys in bold, as the help
// names them.
std::string manual_keys(const player::Demo& demo) {
    std::string text;
    for (const player::ShownControl& control : player::controls_in(player::in_the_viewers, demo)) {
        std::string tag;
        for (const std::string& label : control.labels)
            tag += (tag.empty() ? "" : ", ") + std::string("\\fB") + escaped_dashes(label) + "\\fR";
        std::string description(control.description);
        // The control's description is turned into a sentence: its first letter is raised here and
        // a full stop is added below, so "pause" is printed as "Pause.".
        description[0] =
            static_cast<char>(std::toupper(static_cast<unsigned char>(description[0])));
        text += ".TP\n" + tag + "\n" + escaped_dashes(description) + ".\n";
    }
    if (!text.empty()) text.pop_back();
    return text;
}

// Looks a demo up by the name it carries. Only the manual page needs this, for its keys; the
// completions accept a program name that is not in this list.
const player::Demo& demo_named(const std::string& program) {
    for (const player::Demo* demo : {&player::intro_demo, &player::burn_demo})
        if (demo->name == program) return *demo;
    throw std::runtime_error("no such program: " + program);
}

// The parts of a program's page: each "@KEY@" line starts the text of KEY.
std::map<std::string, std::string> read_parts(const std::string& text) {
    std::map<std::string, std::string> parts;
    std::istringstream lines(text);
    std::string line;
    // Points at the text being filled inside the map. Adding further keys leaves it valid, since
    // std::map does not move its elements.
    std::string* part = nullptr;
    while (std::getline(lines, line)) {
        // The key keeps its @ signs, so it can be searched for in the template as it is. The
        // length test stops "@@" from counting as a key, and a key that appears twice continues
        // its earlier text.
        if (line.size() > 2 && line.starts_with('@') && line.ends_with('@')) {
            part = &parts[line];
        } else if (part != nullptr) {
            *part += (part->empty() ? "" : "\n") + line;
        } else if (!line.empty() && !line.starts_with('#')) {
            // Comments and blank lines are skipped only before the first key; after it a line
            // starting with '#' belongs to the part. Blank lines directly after a key leave no
            // trace, because a newline is added only once the part has text.
            throw std::runtime_error("text before the first @KEY@ line: " + line);
        }
    }
    return parts;
}

// The template with each @KEY@ replaced: first by the program's parts, which may use the rest
// themselves, then by the KEY=VALUE settings, @PROGRAM@, @PROGRAM_UPPER@, the manual's
// @OPTIONS@ and @KEYS@.
std::string page(const std::string& program, const std::vector<OptionGroup>& groups,
                 const std::string& page_template, const std::string& parts_text,
                 const std::vector<std::string>& settings) {
    std::string upper = program;
    for (char& c : upper) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    std::map<std::string, std::string> values;
    values["@PROGRAM@"] = program;
    values["@PROGRAM_UPPER@"] = upper;
    values["@OPTIONS@"] = manual_options(groups);
    values["@KEYS@"] = manual_keys(demo_named(program));
    // The split is at the first '=', so "KEY=a=b" sets @KEY@ to "a=b". Settings come after the
    // built-in values and replace one of the same name.
    for (const std::string& setting : settings) {
        const std::size_t equals = setting.find('=');
        if (equals == std::string::npos) throw std::runtime_error("not KEY=VALUE: " + setting);
        values["@" + setting.substr(0, equals) + "@"] = setting.substr(equals + 1);
    }
    std::string text = page_template;
    // Keys are replaced in the map's sorted order, one pass each. Text put in for @A@ may
    // therefore use @B@, but an @A@ inside the text of @B@ comes too late and stays. In the same
    // way the options' text may use @PROGRAM@, which sorts after @OPTIONS@.
    for (const auto& [key, part] : read_parts(parts_text)) text = replace_all(text, key, part);
    for (const auto& [key, value] : values) text = replace_all(text, key, value);
    // Anything still shaped like @CAPITALS@ stops the run, so a misspelt or missing key does not
    // reach the output. A lone @ or "@@" passes. The search moves on by one character only, so the
    // second @ of a pair that fails the test can still open a key.
    for (std::size_t at = text.find('@'); at != std::string::npos; at = text.find('@', at + 1)) {
        const std::size_t end = text.find_first_not_of("ABCDEFGHIJKLMNOPQRSTUVWXYZ_", at + 1);
        if (end != std::string::npos && end > at + 1 && text[end] == '@')
            throw std::runtime_error(text.substr(at, end - at + 1) +
                                     " is neither in the program's parts nor set");
    }
    return text;
}

// Words separated by single spaces are the form that compgen -W, a zsh "(...)" action and fish's
// -a all take.
std::string word_list(const std::vector<std::string>& words) {
    std::string list;
    for (const std::string& word : words) list += (list.empty() ? "" : " ") + word;
    return list;
}

// Nothing can be escaped inside single quotes, so each quote closes the string, adds an escaped
// quote and opens it again: don't becomes 'don'\''t'.
std::string shell_quoted(const std::string& text) {
    return "'" + replace_all(text, "'", "'\\''") + "'";
}

std::string generated_by(const std::string& shell, const std::string& program) {
    return "# " + shell + " completion for " + program +
           ", made by dist/make_docs.cpp from dist/options.txt.\n";
}

// Builds one shell function that first looks at the word before the cursor: an option with a value
// has a case branch that offers the value and returns. Whatever gets past the case is offered the
// names of all options.
std::string bash_completion(const std::string& program, const std::vector<OptionGroup>& groups) {
    std::string names;
    std::string cases;
    for (const OptionGroup& group : groups) {
        for (const DocumentedOption& option : group.options) {
            std::string pattern;
            for (const std::string& name : option.names) {
                names += (names.empty() ? "" : " ") + name;
                pattern += (pattern.empty() ? "" : "|") + name;
            }
            // A flag needs no branch, because what follows it is another option. Its names were
            // already added to the list above.
            if (option.value.empty()) continue;
            std::string action;
            if (option.completes_files && option.file_pattern.empty()) {
                action = "compopt -o filenames 2>/dev/null\n"
                         "            mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";
            } else if (option.completes_files) {
                // compgen -X removes the names that match, and a leading "!" turns that round, so
                // "!*.png" keeps only the *.png files. Folders are listed separately by -d, or
                // there would be no way to go down into them.
                action = "compopt -o filenames 2>/dev/null\n"
                         "            mapfile -t COMPREPLY < <(compgen -d -- \"$cur\"; compgen "
                         "-f -X " +
                         shell_quoted("!" + option.file_pattern) + " -- \"$cur\")";
            } else if (!option.words.empty()) {
                action = "mapfile -t COMPREPLY < <(compgen -W " +
                         shell_quoted(word_list(option.words)) + " -- \"$cur\")";
            }
            // An optional value is taken only when one is being written.
            const std::string guard = option.value_optional ? "[[ $cur == [0-9]* ]] && " : "";
            // A value with nothing to offer gets a plain return, which leaves COMPREPLY empty. For
            // an optional one such as [RUNS] the guard returns only when the current word starts
            // with a digit; otherwise control leaves the case and the option names are offered.
            cases += "        " + pattern + ")\n            " +
                     (action.empty() ? guard + "return" : action + "\n            return") +
                     " ;;\n";
        }
    }
    const std::string function = "_" + program;
    // For "--fps=m" the current word is "m" and the previous one "=", so the script looks two
    // words back to find --fps. Right after "--fps=" the current word is the "=" itself, which is
    // emptied so that it does not filter the offers.
    return generated_by("bash", program) + function +
           "() {\n"
           "    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
           "    COMPREPLY=()\n"
           "    # --option=value arrives as the words --option, = and value.\n"
           "    if [[ $cur == = ]]; then\n"
           "        cur=\n"
           "    elif [[ $prev == = && $COMP_CWORD -ge 2 ]]; then\n"
           "        prev=${COMP_WORDS[COMP_CWORD - 2]}\n"
           "    fi\n"
           "    case $prev in\n" +
           cases +
           "    esac\n"
           "    mapfile -t COMPREPLY < <(compgen -W " +
           shell_quoted(names) +
           " -- \"$cur\")\n"
           "}\n"
           "complete -F " +
           function + " " + program + "\n";
}

// Square brackets enclose the description in an _arguments specification, so those in the text
// need a backslash. Backslashes are doubled first; done later, that would double the ones added
// for the brackets.
std::string zsh_escaped(const std::string& text) {
    return replace_all(replace_all(replace_all(text, "\\", "\\\\"), "[", "\\["), "]", "\\]");
}

// Each name gets its own specification for _arguments. "--fps N|max" with the summary S becomes
// '--fps=[S]:N|max:(max)': the name, its description, the message for the value and what to offer.
std::string zsh_completion(const std::string& program, const std::vector<OptionGroup>& groups) {
    std::string arguments;
    for (const OptionGroup& group : groups) {
        for (const DocumentedOption& option : group.options) {
            for (const std::string& name : option.names) {
                std::string argument = name;
                // The "=" lets zsh take the value either after an equals sign or as the next word.
                // An optional value goes without it and is marked by the double colon below.
                if (!option.value.empty() && !option.value_optional) argument += '=';
                argument += "[" + zsh_escaped(option.summary()) + "]";
                if (!option.value.empty()) {
                    // A single space tells _arguments that a value belongs here but that there is
                    // nothing to complete, so only the message is shown.
                    std::string action = " ";
                    if (option.completes_files) {
                        action = option.file_pattern.empty()
                                     ? "_files"
                                     : "_files -g \"" + option.file_pattern + "\"";
                    } else if (!option.words.empty()) {
                        action = "(" + word_list(option.words) + ")";
                    }
                    std::string message = option.value;
                    // Takes off the brackets, "[RUNS]" to "RUNS". The parser sets value_optional
                    // only when both are there, so the length is at least 2.
                    if (option.value_optional) message = message.substr(1, message.size() - 2);
                    argument += option.value_optional ? "::" : ":";
                    argument += message;
                    argument += ':';
                    argument += action;
                }
                arguments += " \\\n  " + shell_quoted(argument);
            }
        }
    }
    // zsh's completion system looks for #compdef on the first line of the file, so the
    // generated-by comment has to come second.
    return "#compdef " + program + "\n" + generated_by("zsh", program) + "_arguments" + arguments +
           "\n";
}

// Writes one complete command per option, with all its names on it. The command that lists files
// of a pattern is quoted, so fish runs it each time a completion is asked for and not when the
// script is loaded.
std::string fish_completion(const std::string& program, const std::vector<OptionGroup>& groups) {
    std::string text = generated_by("fish", program);
    // Turns file names off for the whole program; the options that take any file turn them on
    // again with -F.
    text += "complete -c " + program + " -f\n";
    for (const OptionGroup& group : groups) {
        for (const DocumentedOption& option : group.options) {
            std::string line = "complete -c " + program;
            for (const std::string& name : option.names)
                line +=
                    (name.starts_with("--") ? " -l " + name.substr(2) : " -s " + name.substr(1));
            // An optional value is left to the user: fish offers options after it.
            if (option.completes_files && option.file_pattern.empty()) {
                line += " -r -F";
            } else if (option.completes_files) {
                // Folders to go on into, and the files of the pattern.
                line += " -x -a " +
                        shell_quoted("(for f in (commandline -ct)*; if test -d $f; echo $f/; "
                                     "else if string match -q -- '" +
                                     option.file_pattern + "' $f; echo $f; end; end)");
            } else if (!option.value.empty() && !option.value_optional) {
                // -x means that a value is required and that no files are offered for it. The
                // words, if the value has some, are then the only suggestions.
                line += " -x";
                if (!option.words.empty()) line += " -a " + shell_quoted(word_list(option.words));
            }
            text += line + " -d " + shell_quoted(option.summary()) + "\n";
        }
    }
    return text;
}

int run(int argc, char** argv) {
    const std::vector<std::string> arguments(argv + 1, argv + argc);
    const bool is_page = !arguments.empty() && arguments[0] == "page";
    // The counts include the kind itself. A page needs six arguments and may have settings after
    // them, while a completion takes exactly four.
    if (arguments.size() < (is_page ? 6U : 4U) || (!is_page && arguments.size() > 4)) {
        std::cerr << "usage: make_docs page PROGRAM OPTIONS TEMPLATE PARTS OUTPUT [KEY=VALUE...]\n"
                     "       make_docs bash|zsh|fish PROGRAM OPTIONS OUTPUT\n";
        return 2;
    }
    const std::string& kind = arguments[0];
    const std::string& program = arguments[1];
    // @FORMATS@ is filled in before the table is parsed, so the format names are read like text
    // typed there and the lower-case ones among a value's alternatives reach the completions as
    // words.
    const std::vector<OptionGroup> groups = parse_option_table(
        replace_all(read_file(arguments[2]), "@FORMATS@", player::export_format_names("|", "|")));
    std::string text;
    if (is_page) {
        text = page(program, groups, read_file(arguments[3]), read_file(arguments[4]),
                    {arguments.begin() + 6, arguments.end()});
    } else if (kind == "bash") {
        text = bash_completion(program, groups);
    } else if (kind == "zsh") {
        text = zsh_completion(program, groups);
    } else if (kind == "fish") {
        text = fish_completion(program, groups);
    } else {
        // An unknown kind is noticed only after the table has been read, so a table with an error
        // is reported first, with status 1.
        std::cerr << "make_docs: no such kind: " << kind << "\n";
        return 2;
    }
    // The text is complete before the output is opened, so an error while making it leaves an
    // earlier output file as it was.
    write_file(arguments[is_page ? 5 : 3], text);
    return 0;
}

} // namespace

} // namespace dist

// Exit status 2 stands for wrong usage and comes from run; 1 stands for an exception, such as an
// unreadable file or a bad line in the table.
int main(int argc, char** argv) {
    try {
        return dist::run(argc, argv);
    } catch (const std::exception& error) {
        std::cerr << "make_docs: " << error.what() << "\n";
        return 1;
    }
}
