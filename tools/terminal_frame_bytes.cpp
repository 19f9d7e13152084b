// Bytes the terminal viewer sends per shown boundary when every boundary is shown in turn, for
// each program, phase and colour depth, at a terminal size given as COLUMNSxROWS (160x50).

#include "player/playback.h"
#include "player/terminal_encoder.h"
#include "player/terminal_picture.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>

namespace {

// The budget a frame at 160 x 50 cells is held to.
constexpr std::size_t budget_bytes = 40 * 1024;

// Tallies for one phase or for a whole run. The mean is not kept: it is total / frames when
// printed, so a tally needs at least one frame by then.
struct PhaseBytes {
    int frames = 0;
    int over_budget = 0;
    std::size_t total = 0;
    std::size_t largest = 0;
};

// Plays one program from its start at one colour depth and prints a row per phase, one for the
// whole run and the first frame's size. A single encoder takes the boundaries in turn, as a
// viewer's would, so their order is part of what is measured.
void measure(const player::ProgramSpec& spec, player::ColourDepth depth, int columns, int rows) {
    player::Playback playback(spec);
    player::TerminalEncoder encoder(depth);
    std::map<int, std::pair<std::string_view, PhaseBytes>> phases; // in run order
    std::size_t first_frame = 0;
    PhaseBytes whole;
    // Asking for one past the last computed boundary advances the run a single step, so none is
    // skipped. The step that ends the run is left out of the tallies.
    while (auto frame = playback.seek(playback.computed() + 1)) {
        if (playback.ended()) break;
        const std::size_t bytes =
            encoder
                .encode(player::terminal_canvas(player::graphics_picture(playback.machine()),
                                                columns, rows, true))
                .size();
        if (frame->number == 1) first_frame = bytes;
        // The first boundary of a phase creates its entry with zero counts, and it is counted just
        // below, so a phase that gets a row has at least one frame to divide by.
        auto& [name, phase] = phases[static_cast<int>(frame->phase)];
        name = vga::phase_name(frame->phase);
        for (PhaseBytes* counted : {&phase, &whole}) {
            ++counted->frames;
            counted->total += bytes;
            counted->largest = std::max(counted->largest, bytes);
            // Exactly 40960 bytes is still within the budget.
            if (bytes > budget_bytes) ++counted->over_budget;
        }
    }
    const char* depth_name = depth == player::ColourDepth::true_colour ? "24-bit" : "256";
    const auto print = [&](std::string_view name, const PhaseBytes& bytes) {
        // A string_view need not end in a zero, so the phase name is printed with its length as
        // the precision.
        std::printf("%-6s %-7s %-10.*s %6d %10.0f %10zu %8d\n", spec.name.data(), depth_name,
                    static_cast<int>(name.size()), name.data(), bytes.frames,
                    static_cast<double>(bytes.total) / bytes.frames, bytes.largest,
                    bytes.over_budget);
    };
    for (const auto& [order, entry] : phases) print(entry.first, entry.second);
    print("whole run", whole);
    std::printf("%-6s %-7s first frame (every cell) %zu bytes\n", spec.name.data(), depth_name,
                first_frame);
}

} // namespace

int main(int argc, char** argv) {
    int columns = 160;
    int rows = 50;
    // Both numbers must be read: "160" or "160x" yields one and ends in the usage line with status
    // 2. Without an argument 160 x 50 stands.
    if (argc > 1 && (std::sscanf(argv[1], "%dx%d", &columns, &rows) != 2 || columns < 1 ||
                     rows < 1 || columns > 1000 || rows > 1000)) {
        std::fprintf(stderr, "usage: terminal_frame_bytes [COLUMNSxROWS]\n");
        return 2;
    }
    std::printf("terminal viewer, bytes per shown boundary at %d x %d cells, 4:3\n", columns, rows);
    std::printf("%-6s %-7s %-10s %6s %10s %10s %8s\n", "prog", "colours", "phase", "frames", "mean",
                "largest", ">40 KiB");
    for (const auto* spec : {&player::intro_spec, &player::burn_spec}) {
        for (const auto depth : {player::ColourDepth::true_colour, player::ColourDepth::xterm_256})
            measure(*spec, depth, columns, rows);
    }
}
