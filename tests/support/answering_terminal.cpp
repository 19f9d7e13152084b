/*
 * Runs a program as a child and plays the terminal it talks to. A persona gives the window size
 * and the reply to each question; the child's output is searched for questions and the replies are
 * typed back after a set delay. This happens only inside read_until, on which pass and wait are
 * built, so a child waiting for a reply gets none while the test does something else.
 */
#include "tests/support/answering_terminal.h"

#include <algorithm>
#include <array>
#include <sys/wait.h>
#include <unistd.h>

namespace test_support {

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A question not listed here is never noticed. The order matters only if two match at the same
// place in the output, where the earlier entry wins.
constexpr std::array<std::string_view, 7> every_question{
    question::kitty_graphics,   question::name,      question::sixel_registers,
    question::sixel_limit,      question::cell_size, question::true_colour,
    question::device_attributes};

// A setting from the options replaces the default of the same name. The name is compared with its
// '=', so "TERM=vt100" removes "TERM=xterm-256color" but leaves COLORTERM alone.
std::vector<std::string> environment_of(const AnsweringOptions& options) {
    std::vector<std::string> environment{"TERM=xterm-256color", "COLORTERM=truecolor",
                                         "LC_ALL=C.UTF-8"};
    for (const std::string& set : options.environment) {
        const std::string name = set.substr(0, set.find('=') + 1);
        std::erase_if(environment, [&](const std::string& old) { return old.starts_with(name); });
        environment.push_back(set);
    }
    return environment;
}

std::vector<std::string> started(const std::vector<std::string>& argv, const std::string& folder) {
    if (folder.empty()) return argv;
    // The shell takes the folder as $0 and the program with its arguments as "$@", so spaces in
    // them need no escaping. With && nothing runs if the folder cannot be entered, and exec lets
    // the program keep the shell's process id, which ended() watches.
    std::vector<std::string> command{"/bin/sh", "-c", "cd \"$0\" && exec \"$@\"", folder};
    command.insert(command.end(), argv.begin(), argv.end());
    return command;
}

} // namespace

// Works on a copy, so the persona it is called on keeps its replies. The old reply must go first,
// because answer() takes the first match.
TerminalPersona TerminalPersona::answering(std::string_view asked, std::string reply) const {
    TerminalPersona changed = *this;
    std::erase_if(changed.replies, [&](const auto& known) { return known.first == asked; });
    changed.replies.emplace_back(asked, std::move(reply));
    return changed;
}

// Has no reply for kitty graphics or cell size. The window size does not divide evenly: 724 = 120
// * 6 + 4 and 550 = 42 * 13 + 4.
TerminalPersona xterm_vt340() {
    return {"xterm as a VT340",
            120,
            42,
            724,
            550,
            {{question::name, "\x1bP>|XTerm(379)\x1b\\"},
             {question::sixel_registers, "\x1b[?1;0;256S"},
             {question::sixel_limit, "\x1b[?2;0;1000;1000S"},
             {question::true_colour, "\x1bP1$r0;48:2::1:2:3m\x1b\\"},
             {question::device_attributes, "\x1b[?63;1;2;4;6;9;15;16;22;28c"}}};
}

TerminalPersona xterm_vt340_16() {
    TerminalPersona persona = xterm_vt340().answering(question::sixel_registers, "\x1b[?1;0;16S");
    persona.name = "xterm as a VT340 with 16 registers";
    return persona;
}

// The same window as the VT340 persona, but the sixel questions stay unanswered and the device
// attributes lack 4, the code for sixel graphics.
TerminalPersona plain_xterm() {
    return {"xterm",
            120,
            42,
            724,
            550,
            {{question::name, "\x1bP>|XTerm(379)\x1b\\"},
             {question::true_colour, "\x1bP1$r0;48:2::1:2:3m\x1b\\"},
             {question::device_attributes, "\x1b[?64;1;2;6;9;15;16;17;18;21;22;28c"}}};
}

// The cell size reply agrees with the window: 576 / 32 = 18 high and 990 / 110 = 9 wide.
TerminalPersona kitty() {
    return {"kitty",
            110,
            32,
            990,
            576,
            {{question::kitty_graphics, "\x1b_Gi=31;OK\x1b\\"},
             {question::name, "\x1bP>|kitty(0.26.5)\x1b\\"},
             {question::cell_size, "\x1b[6;18;9t"},
             {question::true_colour, "\x1bP1$r48:2:1:2:3m\x1b\\"},
             {question::device_attributes, "\x1b[?62;c"}}};
}

// The pixel size is zero, so no cell size can be worked out from the window.
TerminalPersona linux_console() {
    return {"the Linux console", 80, 25, 0, 0, {{question::device_attributes, "\x1b[?6c"}}};
}

TerminalPersona tmux() {
    return {
        "tmux",
        120,
        42,
        0,
        0,
        {{question::name, "\x1bP>|tmux 3.3a\x1b\\"}, {question::device_attributes, "\x1b[?1;2c"}}};
}

// TMUX and STY are set inside tmux and GNU screen; unsetting them keeps the surroundings in which
// the tests run from reaching the child.
AnsweringTerminal::AnsweringTerminal(const TerminalPersona& persona,
                                     const std::vector<std::string>& argv,
                                     const AnsweringOptions& options)
    : persona_(persona), delay_(options.delay),
      child_(started(argv, options.working_directory), {.columns = persona.columns,
                                                        .rows = persona.rows,
                                                        .pixel_width = persona.pixel_width,
                                                        .pixel_height = persona.pixel_height,
                                                        .environment = environment_of(options),
                                                        .unset_environment = {"TMUX", "STY"}}) {}

void AnsweringTerminal::answer() {
    const std::string& output = child_.output();
    // Each question in the order it was asked; one still coming in part waits for its rest.
    while (true) {
        // npos is the largest value, so the test below also passes over questions that were not
        // found.
        std::size_t first = std::string::npos;
        std::string_view found;
        for (const std::string_view asked : every_question) {
            const std::size_t at = output.find(asked, scanned_);
            if (at < first) {
                first = at;
                found = asked;
            }
        }
        if (first == std::string::npos) break;
        // Moving past the question makes sure it is answered once. When nothing is found the
        // position stays, so a question cut off in the middle is found whole on a later call.
        scanned_ = first + found.size();
        asked_.push_back(found);
        const auto reply = std::find_if(persona_.replies.begin(), persona_.replies.end(),
                                        [&](const auto& known) { return known.first == found; });
        // Without a delay no reply is ever given, though the question is still noted as asked.
        if (delay_ && reply != persona_.replies.end())
            due_.emplace_back(Clock::now() + *delay_, reply->second);
    }
    // Every reply waits equally long, so the queue is in order of time and looking at its front is
    // enough.
    while (!due_.empty() && due_.front().first <= Clock::now()) {
        child_.type(due_.front().second);
        due_.erase(due_.begin());
    }
}

bool AnsweringTerminal::ended() const {
    siginfo_t info{};
    // WNOWAIT leaves the exit status for child_.wait to collect. WNOHANG returns at once, with
    // si_pid still 0 while the child runs. A failing call counts as ended, so no loop waits for a
    // child that is not there.
    return ::waitid(P_PID, static_cast<id_t>(child_.pid()), &info, WEXITED | WNOHANG | WNOWAIT) !=
               0 ||
           info.si_pid != 0;
}

bool AnsweringTerminal::read_until(const std::function<bool(const std::string&)>& done,
                                   std::chrono::milliseconds timeout) {
    const auto deadline = Clock::now() + timeout;
    while (true) {
        answer();
        if (done(child_.output())) return true;
        if (Clock::now() >= deadline) return false;
        const std::size_t before = child_.output().size();
        const bool gone = ended(); // what it wrote before it ended is read once more
        // Waits at most 10 ms, so that replies falling due are typed even while the child is
        // silent.
        child_.read_until([&](const std::string& output) { return output.size() > before; }, 10ms);
        if (gone && child_.output().size() == before) return done(child_.output());
    }
}

void AnsweringTerminal::pass(std::chrono::milliseconds time) {
    // The condition never holds, so this lasts the full time unless the child ends and has nothing
    // more to read.
    read_until([](const std::string&) { return false; }, time);
}

ChildResult AnsweringTerminal::wait(int limit_ms) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(limit_ms);
    while (Clock::now() < deadline && !ended()) pass(20ms);
    // Both waits share one limit. What is left can be negative after the last slice, and is then
    // passed on as 0.
    const auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return child_.wait(std::max(static_cast<int>(left.count()), 0));
}

} // namespace test_support
