#pragma once

#include "player/session/pacing.h"

#include <string>

namespace player {

// A one-line bar on standard error while an export runs, only when it is a terminal.
class ExportProgress {
  public:
    explicit ExportProgress(int total);
    ~ExportProgress();
    ExportProgress(const ExportProgress&) = delete;
    ExportProgress& operator=(const ExportProgress&) = delete;

    void update(int done);
    // Clears the bar so that messages after it start on a clean line.
    void finish();

  private:
    int total_;
    bool enabled_;
    bool shown_ = false;
    Clock::time_point start_ = Clock::now();
    Clock::time_point last_drawn_{};
};

// "[#####-----] 12/34 56.7/s 0:05 left" in `columns` characters at most.
std::string progress_line(int done, int total, double elapsed_seconds, int columns);

} // namespace player
