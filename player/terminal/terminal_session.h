#pragma once

#include "player/picture/layout.h"
#include "player/session/pacing.h"
#include "player/terminal/terminal_encoder.h"

#include <string>
#include <string_view>
#include <termios.h>

namespace player {

struct TerminalSize {
    int columns = 0;
    int rows = 0;
    Size pixels; // of the text area, where the terminal reports it; zero elsewhere
};

// What the locale in the environment (LC_ALL, LC_CTYPE, LANG) shows: UTF-8, or ASCII alone.
Charset locale_charset();

// The size of the terminal on standard output; 80 x 24 where it reports none.
TerminalSize terminal_size();

// Standard output's terminal while the picture plays on it: keys neither echo nor stop the
// program (only Ctrl+C and Ctrl+\ act, as signals), the cursor is hidden, the picture drawn on
// the alternate screen. Every way out restores the terminal as it was: finish() at the normal
// end, the destructor after a stop signal (noted by the StopSignals the viewer holds) or a
// failed write, and the watchdog's last resort. A stop from outside (SIGTSTP) gives the
// terminal back before the program stops and takes it again when it continues, the picture
// then drawn anew.
class TerminalSession {
  public:
    TerminalSession();
    ~TerminalSession();
    TerminalSession(const TerminalSession&) = delete;
    TerminalSession& operator=(const TerminalSession&) = delete;

    // Writes all of `bytes`; false once a signal asks to stop or the terminal is gone.
    bool write(std::string_view bytes);
    // What came from the terminal since the last call: its answers to questions, and keys.
    std::string read_input();
    // Whether the terminal's keys can be read.
    bool reads_keys() const { return input_fd_ >= 0; }
    // Escapes that take the picture away, written first on every way out.
    void set_leaving(std::string escapes);
    // Sleeps until `deadline`, or less when a signal or input arrives or the terminal is
    // resized.
    void wait_until(Clock::time_point deadline);
    // Whether the terminal changed size, or must be drawn anew, since the last call.
    bool take_resize();
    // The signal that asks the viewer to stop, or 0.
    int stop_signal() const;
    bool write_failed() const { return write_failed_; }

    // Leaves the alternate screen, writes `final_screen` on the terminal's own screen and
    // restores the terminal.
    void finish(std::string_view final_screen);

  private:
    void restore(std::string_view final_screen);

    bool restored_ = false;
    bool write_failed_ = false;
    int input_fd_ = -1;
};

} // namespace player
