#pragma once

#include "tests/support/child_process.h"

#include <chrono>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

// A terminal as the tests play it on the other end of the viewer's pseudo-terminal: its size,
// and what it answers to each question the viewer may ask.
namespace test_support {

// The questions as the viewer asks them, each by a part only it holds.
namespace question {
inline constexpr std::string_view kitty_graphics = "\x1b_Gi=31,";
inline constexpr std::string_view name = "\x1b[>0q";
inline constexpr std::string_view sixel_registers = "\x1b[?1;1;0S";
inline constexpr std::string_view sixel_limit = "\x1b[?2;4;0S";
inline constexpr std::string_view cell_size = "\x1b[16t";
inline constexpr std::string_view true_colour = "\x1bP$qm\x1b\\";
inline constexpr std::string_view device_attributes = "\x1b[c";
} // namespace question

struct TerminalPersona {
    std::string name;
    int columns = 120;
    int rows = 42;
    int pixel_width = 0; // of the text area, reported with the size; 0 where it is not
    int pixel_height = 0;
    // Its reply to each question it answers; the others it lets pass.
    std::vector<std::pair<std::string_view, std::string>> replies;

    // The same terminal answering the question `asked` with `reply` instead.
    TerminalPersona answering(std::string_view asked, std::string reply) const;
};

// xterm 379 as a VT340 with 256 colour registers, 6 x 13 cells and its 2-pixel border.
TerminalPersona xterm_vt340();
// The same, with the VT340's own 16 registers.
TerminalPersona xterm_vt340_16();
// xterm 379 as it starts, without sixel.
TerminalPersona plain_xterm();
// kitty 0.26.5 in 110 x 32 cells of 9 x 18.
TerminalPersona kitty();
// The Linux console: the device attributes alone.
TerminalPersona linux_console();
// tmux 3.3a, which answers its name and device attributes itself.
TerminalPersona tmux();

struct AnsweringOptions {
    // How long after a question is read the terminal answers it; never, with none.
    std::optional<std::chrono::milliseconds> delay = std::chrono::milliseconds(0);
    std::vector<std::string> environment; // NAME=VALUE, over the usual ones
    std::string working_directory;        // empty: the test's
};

// The viewer started on a pseudo-terminal, with TERM=xterm-256color, COLORTERM=truecolor and a
// UTF-8 locale unless `options.environment` says otherwise, outside tmux and screen; the
// persona answers its questions as they come, while the test reads, waits or types.
class AnsweringTerminal {
  public:
    AnsweringTerminal(const TerminalPersona& persona, const std::vector<std::string>& argv,
                      const AnsweringOptions& options = {});

    // Reads, answering, until `done` holds for all the output so far or `timeout` is over.
    bool read_until(const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout);
    // Reads, answering, for `time`.
    void pass(std::chrono::milliseconds time);
    void type(std::string_view bytes) const { child_.type(bytes); }
    void resize(int columns, int rows, int pixel_width, int pixel_height) const {
        child_.resize(columns, rows, pixel_width, pixel_height);
    }
    const std::string& output() const { return child_.output(); }
    // The questions asked so far, in order, as `question` names them.
    const std::vector<std::string_view>& questions() const { return asked_; }
    // Reads, answering, until the viewer ends; killed after `limit_ms`.
    ChildResult wait(int limit_ms);

  private:
    void answer();
    bool ended() const;

    TerminalPersona persona_;
    std::optional<std::chrono::milliseconds> delay_;
    TerminalChild child_;
    std::size_t scanned_ = 0;
    std::vector<std::string_view> asked_;
    std::vector<std::pair<std::chrono::steady_clock::time_point, std::string>> due_;
};

} // namespace test_support
