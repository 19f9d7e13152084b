// Exporters' throughput: boundaries written per second for PNG, GIF, WebP and raw frames,
// computing the boundaries included, next to computing them alone; and a lossy video's 4:2:0
// frame made both ways, through the scaled RGB picture and from the indices.

#include "player/export/export.h"
#include "player/export/frame_canvas.h"
#include "player/export/yuv_frame.h"
#include "player/session/playback.h"

#include <benchmark/benchmark.h>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace {

// Both ends count, so this is 200 boundaries: 300 to 340 are circles (41), 341 to 404 smear (64)
// and 405 to 499 rotozoom (95).
constexpr player::FrameSelection selection{300, 499, false}; // circles, smear and rotozoom

// Call it after the timing loop, when the iteration count is final: 3 iterations give 600 frames,
// which the library divides by the measured time.
void set_rate(benchmark::State& state) {
    state.counters["frames_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * (selection.last - selection.first + 1),
        benchmark::Counter::kIsRate);
}

// Standard error sent to /dev/null while it lives: every export ends with a line there.
class QuietStandardError {
  public:
    // The real standard error must be duplicated before dup2 replaces it, or there would be
    // nothing to restore. The descriptor from open can be closed at once, as STDERR_FILENO keeps
    // /dev/null open.
    QuietStandardError() : saved_(dup(STDERR_FILENO)) {
        const int null = open("/dev/null", O_WRONLY | O_CLOEXEC);
        dup2(null, STDERR_FILENO);
        close(null);
    }
    ~QuietStandardError() {
        dup2(saved_, STDERR_FILENO);
        close(saved_);
    }
    // A copy would restore and close the same saved descriptor a second time.
    QuietStandardError(const QuietStandardError&) = delete;
    QuietStandardError& operator=(const QuietStandardError&) = delete;

  private:
    int saved_;
};

void run_export(benchmark::State& state, const std::string& target, const std::string& format,
                std::optional<player::Size> size) {
    player::Options options;
    options.export_target = target;
    options.format = format;
    options.frames = selection;
    options.size = size;
    // Lives until the function returns, so the early return after a failed export restores
    // standard error too.
    const QuietStandardError quiet;
    for (auto _ : state) {
        if (player::export_frames(player::intro_demo, options) != 0) {
            // Returning here leaves out the rate, so a failed export reports no throughput.
            state.SkipWithError("export failed");
            return;
        }
    }
    set_rate(state);
}

void compute_only(benchmark::State& state) {
    for (auto _ : state) {
        // A new playback each time, so that no iteration profits from states an earlier one kept.
        // Getting to boundary 300 is in the time, though the rate counts only the 200 selected.
        player::Playback playback(player::intro_demo);
        for (int number = selection.first; number <= selection.last; ++number)
            benchmark::DoNotOptimize(playback.seek(number));
    }
    set_rate(state);
}

void png_sequence(benchmark::State& state) {
    // Creating and removing the folder stay outside the timed loop; later iterations export into
    // the same folder.
    const auto folder = std::filesystem::temp_directory_path() / "export-bench-png";
    std::filesystem::create_directories(folder);
    run_export(state, folder.string() + "/", "", std::nullopt);
    std::filesystem::remove_all(folder);
}

void gif(benchmark::State& state) {
    // Writing to /dev/null keeps the disk out of the figure, and the format is given by name
    // because the target has no extension.
    run_export(state, "/dev/null", "gif",
               player::Size{static_cast<int>(state.range(0)), static_cast<int>(state.range(1))});
}

void webp(benchmark::State& state) {
    run_export(state, "/dev/null", "webp", player::Size{640, 480});
}

void raw(benchmark::State& state) {
    run_export(state, "/dev/null", "rgb", std::nullopt);
}

// One rotozoom boundary as a 1600 x 1200 4:2:0 frame.
void yuv420_frame(benchmark::State& state) {
    player::Playback playback(player::intro_demo);
    playback.seek(560);
    const player::IndexedPicture picture = player::graphics_picture(playback.machine());
    const player::Size size{1600, 1200};
    const player::Rect area{0, 0, size.width, size.height};
    player::FrameCanvas canvas(size);
    std::vector<uint8_t> planes;
    // Argument 0 times scaling to RGB together with the conversion; argument 1 goes straight from
    // the indices to the planes.
    const bool from_rgb = state.range(0) == 0;
    for (auto _ : state) {
        if (from_rgb)
            player::to_yuv420(canvas.draw(picture, area), planes);
        else
            player::to_yuv420(picture, area, size, planes);
        benchmark::DoNotOptimize(planes.data());
    }
    state.SetLabel(from_rgb ? "scaled RGB" : "indices");
}

} // namespace

BENCHMARK(yuv420_frame)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);
BENCHMARK(compute_only)->Unit(benchmark::kMillisecond);
BENCHMARK(png_sequence)->Unit(benchmark::kMillisecond);
BENCHMARK(gif)->Args({320, 200})->Args({640, 480})->Unit(benchmark::kMillisecond);
BENCHMARK(webp)->Unit(benchmark::kMillisecond);
BENCHMARK(raw)->Unit(benchmark::kMillisecond);
