/*
 * Draws a one-line progress bar on standard error, redrawn in place, when standard error is a
 * terminal. update() decides whether a redraw is due, and progress_line() builds the text from
 * plain numbers without touching the terminal. shown_ says that a line is on the screen, so
 * finish(), which the destructor also calls, erases it once and otherwise does nothing.
 */
#include "player/export_progress.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <sys/ioctl.h>
#include <unistd.h>

namespace player {

namespace {

constexpr auto redraw_interval = std::chrono::milliseconds(100);
constexpr int default_columns = 80;

int terminal_columns() {
    winsize size{};
    if (ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
    return default_columns;
}

std::string clock_text(double seconds) {
    const auto whole = static_cast<long>(seconds + 0.5);
    char text[32];
    std::snprintf(text, sizeof text, "%ld:%02ld", whole / 60, whole % 60);
    return text;
}

} // namespace

std::string progress_line(int done, int total, double elapsed_seconds, int columns) {
    const double rate = elapsed_seconds > 0 ? done / elapsed_seconds : 0;
    char figures[96];
    std::snprintf(figures, sizeof figures, " %d/%d %.0f/s %s left", done, total, rate,
                  rate > 0 ? clock_text((total - done) / rate).c_str() : "-:--");
    // The 3 stands for two brackets and the last column, left empty so that the terminal does not
    // wrap: 80 columns and 24 characters of figures leave 53, capped to 40.
    const int bar_width =
        std::max(0, std::min(40, columns - 3 - static_cast<int>(std::strlen(figures))));
    // Multiplied in 64 bits, as 40 times a large count would overflow an int.
    const int filled = total > 0 ? static_cast<int>(int64_t{bar_width} * done / total) : 0;
    std::string line = "[" + std::string(static_cast<std::size_t>(filled), '#') +
                       std::string(static_cast<std::size_t>(bar_width - filled), '-') + "]" +
                       figures;
    if (static_cast<int>(line.size()) > columns - 1)
        line.resize(static_cast<std::size_t>(std::max(0, columns - 1)));
    return line;
}

ExportProgress::ExportProgress(int total) : total_(total), enabled_(isatty(STDERR_FILENO) != 0) {}

ExportProgress::~ExportProgress() {
    finish();
}

void ExportProgress::update(int done) {
    if (!enabled_) return;
    const auto now = Clock::now();
    // The first call and the one that reaches the total are drawn whatever the interval.
    if (shown_ && now - last_drawn_ < redraw_interval && done < total_) return;
    last_drawn_ = now;
    shown_ = true;
    const double elapsed = std::chrono::duration<double>(now - start_).count();
    std::fprintf(stderr, "\r%s\033[K",
                 progress_line(done, total_, elapsed, terminal_columns()).c_str());
    std::fflush(stderr);
}

void ExportProgress::finish() {
    if (!shown_) return;
    shown_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace player
