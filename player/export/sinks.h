#pragma once

#include "player/export/frame_sink.h"
#include "player/export/job.h"

#include <memory>

namespace player {

// What an export did besides writing its frames, for the line that ends it: filled by finish().
struct ExportOutcome {
    int removed_files = 0; // earlier files of a PNG set's name that the new set does not hold
};

// The sink that writes the job's format. Making it opens the target (and starts an encoder
// where the format needs one), so a target that cannot be written fails before any frame is
// computed.
std::unique_ptr<FrameSink> make_sink(const ExportJob& job, ExportOutcome& outcome);

// One per format, each in its own file.
std::unique_ptr<FrameSink> make_png_sink(const ExportJob& job, ExportOutcome& outcome);
std::unique_ptr<FrameSink> make_gif_sink(const ExportJob& job);
std::unique_ptr<FrameSink> make_webp_sink(const ExportJob& job);
std::unique_ptr<FrameSink> make_raw_sink(const ExportJob& job);
std::unique_ptr<FrameSink> make_video_sink(const ExportJob& job);

} // namespace player
