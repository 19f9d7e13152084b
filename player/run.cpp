#include "player/run.h"

#include "player/cli.h"
#include "player/framehash.h"
#include "player/terminal_viewer.h"
#include "player/window.h"

#include <cstdio>
#include <unistd.h>

namespace player {

namespace {

constexpr int usage_status = 2;

int print_framehash(const ProgramSpec& spec) {
    vga::Machine machine;
    auto program = spec.make();
    while (auto frame = program->advance(machine))
        std::printf("%s\n", frame_line(machine, *frame).c_str());
    std::printf("%s\n", text_line(machine).c_str());
    return machine.exit_status.value_or(0);
}

// The window where a display can be opened, else this terminal; each viewer leaves the text
// screen in the terminal afterwards.
int play(const ProgramSpec& spec, const Options& options) {
    Viewer viewer = options.viewer;
    if (viewer == Viewer::automatic) {
        if (!options.screenshot_path.empty() || display_available()) {
            viewer = Viewer::window;
        } else if (::isatty(STDOUT_FILENO) != 0) {
            viewer = Viewer::terminal;
        } else {
            std::fprintf(stderr,
                         "%.*s: no display for a window and standard output is not a terminal; "
                         "use --framehash or --export to get the frames\n",
                         static_cast<int>(spec.name.size()), spec.name.data());
            return usage_status;
        }
    }
    return viewer == Viewer::window ? play_in_window(spec, options)
                                    : play_in_terminal(spec, options);
}

} // namespace

int run(const ProgramSpec& spec, int argc, const char* const* argv) {
    const ParseResult parsed = parse_command_line(spec, argc, argv);
    if (parsed.exit_status) return *parsed.exit_status;
    if (parsed.options.framehash) return print_framehash(spec);
    return play(spec, parsed.options);
}

} // namespace player
