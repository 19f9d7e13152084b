// Each effect over its whole phase from the picture the run gives it, plain against every fast
// path. Only the frames are timed: preparing the starting picture and the tables is not.
#include "bench/workloads.h"
#include "burn/burn.h"
#include "burn/burn_fast.h"
#include "intro/circles_fast.h"
#include "intro/intro.h"
#include "intro/rotozoom_fast.h"
#include "intro/smear_fast.h"
#include "intro/sort_wipe_fast.h"

#include <benchmark/benchmark.h>
#include <chrono>
#include <functional>

namespace bench {

std::string effect_benchmark_name(std::string_view effect, vga::CodePath code_path) {
    return "effect/" + std::string(effect) + "/" + std::string(vga::code_path_name(code_path));
}

namespace {

using Clock = std::chrono::steady_clock;

// The intro's machine at a boundary (0: just after the mode switch).
vga::Machine intro_at(int boundary) {
    // Boundary 0 returns before any program is made, since the first advance would already compute
    // a frame.
    vga::Machine machine;
    if (boundary == 0) {
        machine.enter_graphics_mode();
        return machine;
    }
    // Only the picture at the boundary matters here, not the time to reach it, so the fastest path
    // does the work.
    intro::Intro program(vga::fastest_code_path());
    // The check comes after advance has changed the machine, so on leaving the machine holds the
    // picture of that very boundary. A number the run never reaches gives the machine as the run's
    // end left it.
    while (auto frame = program.advance(machine)) {
        if (frame->number == boundary) break;
    }
    return machine;
}

vga::Machine burn_start() {
    vga::Machine machine;
    machine.enter_graphics_mode();
    burn::load_fire_palette(machine);
    return machine;
}

// One iteration runs a whole phase: set up the effect's state, then draw frames until it ends.
using PhaseRun = std::function<void(vga::Machine&)>;

// Uses manual timing: the clock readings enclose only the run, so copying the start machine is
// left out. Each iteration needs that fresh copy because the phase overwrites the picture it began
// from.
void time_phase(benchmark::State& state, const vga::Machine& start, const EffectWorkload& workload,
                const PhaseRun& run) {
    for (auto _ : state) {
        vga::Machine machine = start;
        const auto begin = Clock::now();
        run(machine);
        const auto end = Clock::now();
        benchmark::DoNotOptimize(machine.video_memory.data());
        state.SetIterationTime(std::chrono::duration<double>(end - begin).count());
    }
    const double frames = workload.frames;
    // An invariant rate, inverted, is time divided by count: an iteration of 640 us over smear's
    // 64 frames shows as 10 us per frame.
    state.counters["per_frame"] = benchmark::Counter(
        frames, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
    state.counters["per_pixel"] = benchmark::Counter(frames * workload.pixels_per_frame,
                                                     benchmark::Counter::kIsIterationInvariantRate |
                                                         benchmark::Counter::kInvert);
}

// Adds one benchmark for each path this machine offers. The closure holds its own copies of the
// workload, the start machine and the phase, because it runs long after this call has returned.
void register_effect(const EffectWorkload& workload, vga::Machine start,
                     const std::function<PhaseRun(vga::CodePath)>& phase_for) {
    for (vga::CodePath code_path : vga::available_code_paths()) {
        benchmark::RegisterBenchmark(
            effect_benchmark_name(workload.name, code_path).c_str(),
            [workload, start, run = phase_for(code_path)](benchmark::State& s) {
                time_phase(s, start, workload, run);
            })
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    }
}

} // namespace

// Call it before the benchmarks are run. Registration itself computes the starting pictures,
// running the intro afresh for each later phase, so it takes some time even if a filter then drops
// these effects.
void register_effect_benchmarks() {
    // Built once, as the programs build them at start.
    static const intro::RingTables ring_tables;
    // Static storage lets the closures below use the tables without capturing them, and keeps them
    // alive until the benchmarks run.
    static const intro::RingRows ring_rows;
    static const burn::FoldTables fold_tables;
    // Both edge columns belong to the window, hence the + 1. Circles' time per pixel is over this
    // area, not the whole screen.
    constexpr int window_pixels =
        (intro::Circles::window_right - intro::Circles::window_left + 1) * vga::screen_height;

    // The frame count only divides the time; the loops stop when the effect itself reports its
    // end. If the phase's length changes, this number and the summary's in main.cpp must follow.
    register_effect({"circles", 340, window_pixels}, intro_at(0),
                    [](vga::CodePath code_path) -> PhaseRun {
                        return [code_path](vga::Machine& m) {
                            // Made anew in every run, since drawing uses the effect up: one that
                            // has reached its end would have no frames left to time.
                            intro::Circles circles;
                            if (code_path == vga::CodePath::plain) {
                                while (circles.draw_frame(m, ring_tables)) {
                                }
                            } else {
                                while (draw_frame_fast(circles, m, ring_rows, code_path)) {
                                }
                            }
                        };
                    });
    // Starts from boundary 340, the picture the 340 frames of circles leave behind.
    register_effect({"smear", intro::Smear::pass_count, vga::visible_bytes}, intro_at(340),
                    [](vga::CodePath code_path) -> PhaseRun {
                        return [code_path](vga::Machine& m) {
                            intro::Smear smear;
                            intro::SmearBlocks blocks;
                            // Inside the timed part, and before the first pass on either path.
                            smear.set_up(m);
                            if (code_path == vga::CodePath::plain) {
                                while (smear.draw_pass(m)) {
                                }
                            } else {
                                while (draw_pass_fast(smear, blocks, m, code_path)) {
                                }
                            }
                        };
                    });
    // Smear's 64 passes follow the 340 circles frames, so this phase starts from boundary 404.
    register_effect({"rotozoom", 254, vga::visible_bytes}, intro_at(340 + 64),
                    [](vga::CodePath code_path) -> PhaseRun {
                        return [code_path](vga::Machine& m) {
                            intro::Rotozoom rotozoom;
                            rotozoom.set_up(m);
                            if (code_path == vga::CodePath::plain) {
                                while (rotozoom.draw_frame(m)) {
                                }
                            } else {
                                while (draw_frame_fast(rotozoom, m, code_path)) {
                                }
                            }
                        };
                    });
    // The phases before it add up to 340 + 64 + 254 = 658, the boundary whose picture the wipe
    // sorts away.
    register_effect({"sort_wipe", intro::SortWipe::pass_count, vga::visible_bytes},
                    intro_at(340 + 64 + 254), [](vga::CodePath code_path) -> PhaseRun {
                        return [code_path](vga::Machine& m) {
                            intro::SortWipe wipe;
                            wipe.set_up(m);
                            if (code_path == vga::CodePath::plain) {
                                while (wipe.draw_pass(m)) {
                                }
                            } else {
                                while (draw_pass_fast(wipe, m, code_path)) {
                                }
                            }
                        };
                    });
    // Burn is a program of its own, so it starts from a fresh graphics screen with the fire
    // palette loaded, not from a boundary of the intro.
    register_effect({"burn", burn::boundary_count, vga::visible_bytes}, burn_start(),
                    [](vga::CodePath code_path) -> PhaseRun {
                        return [code_path](vga::Machine& m) {
                            burn::BurnEffect effect;
                            if (code_path == vga::CodePath::plain) {
                                while (effect.draw_frame(m, fold_tables)) {
                                }
                            } else {
                                while (draw_frame_fast(effect, m, fold_tables, code_path)) {
                                }
                            }
                        };
                    });
}

} // namespace bench
