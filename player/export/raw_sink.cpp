#include "player/export/sinks.h"
#include "player/os/output_file.h"

namespace player {

void export_raw(const ExportJob& job) {
    OutputFile output(job.target);
    const Rect whole{0, 0, job.size.width, job.size.height};
    Playback playback(*job.demo, chosen_code_path(*job.options));
    walk_boundaries(job, playback, [&](const vga::Machine& machine, int) {
        output.write(framed(graphics_picture(machine), whole, job.size).pixels);
    });
    output.commit();
}

} // namespace player
