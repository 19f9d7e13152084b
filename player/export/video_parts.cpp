#include "player/export/video_parts.h"

#include "player/export/drive.h"
#include "player/export/ffmpeg_process.h"
#include "player/export/progress.h"
#include "player/os/blocking.h"
#include "player/os/scratch_folder.h"
#include "player/os/stop_signals.h"
#include "player/os/worker_pool.h"

#include <exception>
#include <fstream>
#include <thread>

namespace player {

namespace {

// libvpx keeps about two and a half cores busy: one part for every two cores.
constexpr int cores_per_part = 2;
constexpr int progress_step_ms = 100;

// Where each part begins, the frames from one keyframe to the next shared out among them;
// the last entry is the end of the video.
std::vector<int64_t> part_starts(const ExportJob& job) {
    const int64_t frames = video_frames(job);
    const int64_t groups = (frames + vp9_keyframe_frames - 1) / vp9_keyframe_frames;
    const int64_t parts = std::clamp<int64_t>(available_cores() / cores_per_part, 1, groups);
    std::vector<int64_t> starts;
    for (int64_t i = 0; i < parts; ++i) starts.push_back(groups * i / parts * vp9_keyframe_frames);
    starts.push_back(frames);
    return starts;
}

// The boundaries whose frames fall in [first_frame, end_frame), and whether the part holds
// the end (the text screen's frames).
FrameSelection part_selection(const ExportJob& job, int64_t first_frame, int64_t end_frame) {
    const int64_t graphics = graphics_frames(job);
    const bool holds_end = end_frame > graphics;
    if (first_frame >= graphics) return {job.frames.last + 1, job.frames.last, true};
    const auto first = static_cast<int>(job.timing.boundary_at(first_frame));
    const auto last = static_cast<int>(job.timing.boundary_at(std::min(end_frame, graphics) - 1));
    return {job.frames.first + first, job.frames.first + last, holds_end && job.frames.reaches_end};
}

// Each part's thread, its sink made and fed there; what went wrong is kept for the joiner.
struct PartRun {
    VideoPart part;
    FrameSelection selection;
    std::exception_ptr failure;
};

} // namespace

bool export_video_in_parts(const Demo& demo, const ExportJob& job) {
    if (!encoded_in_parts(job)) return false;
    const std::vector<int64_t> starts = part_starts(job);
    const auto parts = static_cast<int>(starts.size() - 1);
    if (parts < 2) return false;
    OutputFile output(job.target, job.existing);
    // Beside the file it makes, named for it, or where temporary files go for a stream.
    const ScratchFolder scratch(output.replaces_a_file()
                                    ? folder_of(output.write_path()) + "/" + base_name(job.target)
                                    : temporary_folder() + "/video");
    const int64_t frames = video_frames(job);
    std::atomic<int64_t> written{0};
    std::atomic<bool> abandoned{false};
    std::atomic<int> running{parts};
    std::vector<PartRun> runs;
    std::string list;
    for (int i = 0; i < parts; ++i) {
        const std::string name = "part-" + std::to_string(i) + ".mkv";
        const int64_t first = starts[static_cast<std::size_t>(i)];
        const int64_t end = starts[static_cast<std::size_t>(i) + 1];
        runs.push_back({{first, end, scratch / name, &written, &abandoned},
                        part_selection(job, first, end),
                        {}});
        list += "file '" + name + "'\n";
    }
    {
        std::vector<std::jthread> threads;
        threads.reserve(runs.size());
        // Destroyed before the threads are joined: a part still running stops at its next frame.
        struct Abandon {
            std::atomic<bool>* flag;
            ~Abandon() { flag->store(true); }
        };
        const Abandon abandon{&abandoned};
        for (PartRun& run : runs) {
            threads.emplace_back([&demo, &job, &run, &abandoned, &running] {
                try {
                    const std::unique_ptr<FrameSink> sink = make_video_part_sink(job, run.part);
                    feed_sink(demo, job.code_path, run.selection, *sink, false);
                } catch (...) {
                    run.failure = std::current_exception();
                    abandoned.store(true);
                }
                --running;
            });
        }
        ExportProgress progress(static_cast<int>(frames));
        while (running.load() > 0) {
            progress.update(static_cast<int>(written.load()));
            pause_for(progress_step_ms);
        }
    }
    // The first part's failure that is its own, not another's.
    for (const PartRun& run : runs) {
        if (!run.failure) continue;
        try {
            std::rethrow_exception(run.failure);
        } catch (const PartAbandoned&) {
        }
    }
    check_interrupted();
    const std::string list_path = scratch / "parts.txt";
    std::ofstream(list_path) << list;
    FfmpegProcess join(join_arguments(job, output, list_path), output.stream_descriptor());
    join.finish();
    commit_video(output, job.format);
    return true;
}

} // namespace player
