#pragma once

#include "player/export/frame_sink.h"
#include "player/export/job.h"
#include "player/os/output_file.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace player {

// A stretch of a video, frames [first_frame, end_frame) of the whole at the job's rate, encoded
// by an ffmpeg of its own from its own keyframe into `path` (Matroska), to be joined to the
// others without encoding again: libvpx keeps two or three cores busy whatever it is told, so
// parts side by side are how VP9 uses the machine.
struct VideoPart {
    int64_t first_frame = 0;
    int64_t end_frame = 0;
    std::string path;
    std::atomic<int64_t>* frames_written = nullptr; // counted as they go to the encoder
    const std::atomic<bool>* abandoned = nullptr;   // another part failed: stop
};

// VP9's frames from one keyframe to the next (libvpx's own default, given so that it is
// ours): parts begin where the whole video has its keyframes, so that they cost no more.
constexpr int vp9_keyframe_frames = 128;

// What a part's sink throws once its part is abandoned.
struct PartAbandoned {};

// The frames a video of the job holds: the graphics' at its rate (graphics_frames), then the
// text screen's hold.
int64_t graphics_frames(const ExportJob& job);
int64_t video_frames(const ExportJob& job);

// Whether the job's encoder is VP9 (WebM, lossless MP4), whose file is made in parts.
bool encoded_in_parts(const ExportJob& job);

std::unique_ptr<FrameSink> make_video_part_sink(const ExportJob& job, const VideoPart& part);

// ffmpeg's arguments for joining the parts named in the concat list `list` into the job's
// target as `output` writes it.
std::vector<std::string> join_arguments(const ExportJob& job, const OutputFile& output,
                                        const std::string& list);

// Commits `output` once ffmpeg has finished writing it: a file it replaces only if that begins as
// the job's container does (ffmpeg may say it succeeded and have written nothing usable).
void commit_video(OutputFile& output, ExportFormat format);

// The job's video in parts side by side, joined, when the job is for it and the machine has the
// cores; false, with nothing done, otherwise.
bool export_video_in_parts(const Demo& demo, const ExportJob& job);

} // namespace player
