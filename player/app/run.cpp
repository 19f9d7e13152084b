#include "player/app/run.h"

#include "player/app/benchmark.h"
#include "player/app/command_line.h"
#include "player/app/framehash.h"
#include "player/app/verify.h"
#include "player/export/drive.h"
#include "player/export/export.h"
#include "player/os/exit_status.h"
#include "player/os/output_file.h"
#include "player/terminal/terminal_viewer.h"
#include "player/window/window.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace player {

namespace {

int print_framehash(const Demo& demo, const Options& options) {
    FramehashSink sink;
    feed_sink(demo, options.code_path(), options.frames, sink, false);
    return sink.exit_status();
}

// The window where a display can be opened, else this terminal; each viewer leaves the text
// screen in the terminal afterwards.
int play(const Demo& demo, const Options& options) {
    Viewer viewer = options.viewer;
    if (viewer == Viewer::automatic) {
        if (display_available()) {
            viewer = Viewer::window;
        } else if (::isatty(STDOUT_FILENO) != 0) {
            viewer = Viewer::terminal;
        } else {
            std::fprintf(stderr,
                         "%.*s: no display for a window and standard output is not a terminal; "
                         "use --framehash or --export to get the frames\n",
                         static_cast<int>(demo.name.size()), demo.name.data());
            return usage_status;
        }
    }
    return viewer == Viewer::window ? play_in_window(demo, options)
                                    : play_in_terminal(demo, options);
}

// A standard descriptor closed at start would be handed to the next file opened, and output meant
// for standard output would land in it. Holding it with /dev/null opened for reading keeps the
// number taken while writes to it still fail, as to a closed descriptor.
void hold_closed_standard_descriptors() {
    for (const int descriptor : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        // open takes the lowest free number, which is this one: those below are open by now.
        if (fcntl(descriptor, F_GETFD) == -1 && errno == EBADF) open("/dev/null", O_RDONLY);
    }
}

// Output lost to a full disk or a closed descriptor must not pass as success; a reader that
// left early (`| head`) took what it wanted.
int checked_standard_output(std::string_view name, int status) {
    const bool flushed = std::fflush(stdout) == 0;
    const int error = flushed ? EIO : errno;
    if (flushed && std::ferror(stdout) == 0) return status;
    if (error == EPIPE) return status;
    std::fprintf(stderr, "%.*s: cannot write to standard output: %s\n",
                 static_cast<int>(name.size()), name.data(), std::strerror(error));
    return failure_status;
}

int run_chosen_mode(const Demo& demo, int argc, const char* const* argv) {
    const ParseResult parsed = parse_command_line(demo, argc, argv);
    if (parsed.exit_status) return *parsed.exit_status;
    const Options& options = parsed.options;
    switch (options.mode) {
    case Mode::verify:
        return verify_paths(demo);
    case Mode::benchmark:
        return run_benchmark(demo, options);
    case Mode::framehash:
        return print_framehash(demo, options);
    case Mode::export_frames:
        return export_frames(demo, options);
    case Mode::play:
        break;
    }
    return play(demo, options);
}

} // namespace

int run(const Demo& demo, int argc, const char* const* argv) {
    hold_closed_standard_descriptors();
    // A reader that went away (of a message on standard error too) is an error from write, never
    // the end of the program before it has cleaned up.
    ignore_broken_pipes();
    int status = 0;
    try {
        status = run_chosen_mode(demo, argc, argv);
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%.*s: out of memory\n", static_cast<int>(demo.name.size()),
                     demo.name.data());
        status = failure_status;
    }
    return checked_standard_output(demo.name, status);
}

} // namespace player
