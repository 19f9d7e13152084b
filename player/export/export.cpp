/*
 * Carries out one export and closes it with a line on standard error. export_frames makes the job,
 * then takes one of three routes: a web page, a video made in parts, or a sink from make_sink that
 * feed_sink fills. The outcome goes by reference to the PNG sink and afterwards to the closing
 * line. Whatever is thrown underway as one of the handled types becomes an exit status here.
 */
#include "player/export/export.h"

#include "player/export/drive.h"
#include "player/export/sinks.h"
#include "player/export/video_parts.h"
#include "player/export/web_page.h"
#include "player/os/output_file.h"
#include "player/os/stop_signals.h"
#include "player/session/pacing.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

namespace player {

namespace {

// "979 frames and the text screen", "frame 560", "the text screen".
std::string what_was_written(const ExportJob& job) {
    const int count = job.frames.count();
    std::string what;
    if (job.format == ExportFormat::html) return "the web page";
    // A lone picture is named by its boundary, "frame 560"; a one-frame export of another kind is
    // counted, "1 frame".
    if (job.one_picture && count == 1) {
        what = "frame " + std::to_string(job.frames.first);
    } else if (count > 0) {
        what = count == 1 ? "1 frame" : std::to_string(count) + " frames";
    }
    // With no frames selected the text so far is empty, and the text screen is named without
    // "and".
    if (job.text_screen) what += what.empty() ? "the text screen" : " and the text screen";
    return what;
}

// What the export takes on disk: the file, or the files of a set; nothing for standard output,
// a device or a pipe.
std::optional<uintmax_t> bytes_on_disk(const ExportJob& job) {
    // A set has no single file to ask, so the regular files in its folder whose names fit the
    // pattern are added up.
    if (job.format == ExportFormat::png && !job.one_picture) {
        uintmax_t bytes = 0;
        std::error_code error;
        for (const auto& entry : std::filesystem::directory_iterator(job.pattern.folder(), error)) {
            if (job.pattern.names(entry.path().filename().string()) && entry.is_regular_file(error))
                bytes += entry.file_size(error);
        }
        return bytes;
    }
    struct stat status {};
    if (job.target == "-" || stat(job.target.c_str(), &status) != 0 || !S_ISREG(status.st_mode))
        return std::nullopt;
    return static_cast<uintmax_t>(status.st_size);
}

// Units are decimal: 1500 gives "1.5 kB" and 2345678 gives "2.35 MB".
std::string size_text(uintmax_t bytes) {
    if (bytes < 1000) return std::to_string(bytes) + (bytes == 1 ? " byte" : " bytes");
    const auto value = static_cast<double>(bytes);
    std::array<char, 32> text{};
    if (value < 1e6)
        std::snprintf(text.data(), text.size(), "%.1f kB", value / 1e3);
    else if (value < 1e9)
        std::snprintf(text.data(), text.size(), "%.2f MB", value / 1e6);
    else
        std::snprintf(text.data(), text.size(), "%.2f GB", value / 1e9);
    return text.data();
}

// Short times get a second decimal: 9.5 gives "9.50 s", 12.34 gives "12.3 s".
std::string seconds_text(double seconds) {
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), seconds < 10 ? "%.2f s" : "%.1f s", seconds);
    return text.data();
}

// Whether the target is standard error itself (by a name such as /dev/stderr, or standard
// output sent there): a line there would land in what was written.
bool writes_to_standard_error(const ExportJob& job) {
    // Device and inode together identify a file, whatever name or descriptor leads to it. If
    // either lookup fails the two count as different, and the closing line is printed.
    struct stat target {};
    struct stat error {};
    const int status =
        job.target == "-" ? fstat(STDOUT_FILENO, &target) : stat(job.target.c_str(), &target);
    return status == 0 && fstat(STDERR_FILENO, &error) == 0 && target.st_dev == error.st_dev &&
           target.st_ino == error.st_ino;
}

// The one line that ends an export: what went where, its size on disk, how long it took, and
// what a set removed.
void say_what_was_written(const ExportJob& job, std::string_view program,
                          const ExportOutcome& outcome, Clock::time_point start) {
    if (writes_to_standard_error(job)) return;
    std::string line = std::string(program) + ": wrote " + what_was_written(job) + " to " +
                       describe_target(job.target);
    // Taken before the size is looked up, so reading a set's folder does not count as export time.
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // The size brings a comma on both sides, as in ", 1.5 kB, in 2.00 s"; without a size only " in
    // 2.00 s" follows the target.
    if (const auto bytes = bytes_on_disk(job)) line += ", " + size_text(*bytes) + ",";
    line += " in " + seconds_text(seconds);
    if (outcome.removed_files > 0) {
        line += "; removed " + std::to_string(outcome.removed_files) + " earlier " +
                (outcome.removed_files == 1 ? "file" : "files") + " of that name";
    }
    std::fprintf(stderr, "%s\n", line.c_str());
}

} // namespace

std::unique_ptr<FrameSink> make_sink(const ExportJob& job, ExportOutcome& outcome) {
    switch (job.format) {
    case ExportFormat::png:
        return make_png_sink(job, outcome);
    case ExportFormat::gif:
        return make_gif_sink(job);
    case ExportFormat::webp:
        return make_webp_sink(job);
    case ExportFormat::rgb:
        return make_raw_sink(job);
    case ExportFormat::mp4:
    case ExportFormat::webm:
    case ExportFormat::mkv:
    case ExportFormat::mov:
        return make_video_sink(job);
    case ExportFormat::html:
        break; // a page, not frames: export_frames writes it
    }
    // The caller must deal with html before it asks for a sink, since export_frames dereferences
    // the result unchecked.
    return nullptr;
}

int export_frames(const Demo& demo, const Options& options) {
    const std::string name(demo.name);
    // Stays in place for the whole export; a stop signal it notes comes back as Interrupted from
    // the checks made while frames are computed.
    const StopSignals signals;
    const Clock::time_point start = Clock::now();
    try {
        // Made inside the try because a Failure thrown here carries its own exit status, which
        // tells a wrong command line from other failures.
        const ExportJob job = make_job(demo, options);
        ExportOutcome outcome;
        if (job.format == ExportFormat::html) {
            // The condition that follows does work: export_video_in_parts makes the video itself
            // where it returns true, and only false leads on to a single sink.
            write_web_page(job.target, demo.name, job.existing);
        } else if (!export_video_in_parts(demo, job)) {
            // The sink ends with this block, so it is already destroyed when the closing line
            // measures the file.
            const std::unique_ptr<FrameSink> sink = make_sink(job, outcome);
            feed_sink(demo, job.code_path, job.frames, *sink, true);
        }
        say_what_was_written(job, demo.name, outcome, start);
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "%s: %s\n", name.c_str(), failure.what());
        return failure.exit_status;
    } catch (const Interrupted& interrupted) {
        // The job is out of scope in the handlers, so the target is named from the options.
        std::fprintf(stderr, "%s: export to %s interrupted\n", name.c_str(),
                     describe_target(options.export_target).c_str());
        return signal_status(interrupted.signal_number);
    } catch (const ReaderGone&) {
        // A reader that closed its end early is no error: the export stops without a message and
        // with status 0.
        return 0;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", name.c_str());
        return failure_status;
    }
}

} // namespace player
