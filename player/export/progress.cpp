/*
 * Draws a progress bar over itself on one line of standard error. update() limits how often it
 * draws and has progress_line() build the text from the count, the elapsed time and the terminal's
 * width; finish() wipes the line. The shown_ flag links the two: it marks that a bar is on the
 * screen to be cleared.
 */
#include "player/export/progress.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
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

// "M:SS" of a number of seconds.
std::string clock_text(double seconds) {
    // Rounded before it is split, so 59.7 seconds reads "1:00" and not "0:60".
    const long whole = std::lround(seconds);
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%ld:%02ld", whole / 60, whole % 60);
    return text.data();
}

} // namespace

std::string progress_line(int done, int total, double elapsed_seconds, int columns) {
    // No elapsed time or nothing done gives a rate of 0, and the time left shows as "-:--" instead
    // of a division by zero.
    const double rate = elapsed_seconds > 0 ? done / elapsed_seconds : 0;
    const std::string left = rate > 0 ? clock_text((total - done) / rate) : "-:--";
    std::array<char, 96> figures{};
    const int figures_length = std::snprintf(
        figures.data(), figures.size(), " %d/%d %.0f/s %s left", done, total, rate, left.c_str());
    // The 3 is the two brackets and one column left free. With 50 columns and 21 characters of
    // figures the bar gets 26, and 12 of 34 done fills 9 of them.
    const int bar_width = std::clamp(columns - 3 - figures_length, 0, 40);
    const int filled = total > 0 ? static_cast<int>(int64_t{bar_width} * done / total) : 0;
    std::string line;
    line.reserve(static_cast<std::size_t>(bar_width) + figures.size() + 2);
    line.push_back('[');
    line.append(static_cast<std::size_t>(filled), '#');
    line.append(static_cast<std::size_t>(bar_width - filled), '-');
    line.push_back(']');
    line.append(figures.data());
    // A full last column could wrap the cursor to the next line, where the carriage return would
    // no longer reach the bar.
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
    // The escape code clears what a longer earlier line left behind.
    std::fprintf(stderr, "\r%s\033[K",
                 progress_line(done, total_, elapsed, terminal_columns()).c_str());
    std::fflush(stderr);
}

void ExportProgress::finish() {
    // A second call does nothing, so the destructor may follow an explicit finish().
    if (!shown_) return;
    shown_ = false;
    std::fputs("\r\033[K", stderr);
    std::fflush(stderr);
}

} // namespace player
