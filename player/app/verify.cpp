/*
 * Runs the whole demo once per available code path and holds every run against the same golden
 * lines. parse_golden splits the golden text into views, feed_sink drives one VerifySink per path,
 * and verify_paths turns the counters into a report and an exit status. The runs share the demo
 * and the golden lines, which they only read; each writes to a sink of its own.
 */
#include "player/app/verify.h"

#include "player/app/framehash.h"
#include "player/app/golden.h"
#include "player/export/drive.h"
#include "player/os/exit_status.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace player {

namespace {

// Holds views, not copies: the text given to parse_golden must outlive this and every sink that
// points to it.
struct Golden {
    std::vector<std::string_view> boundaries; // "N PHASE INDEX_SHA256 RGB_SHA256"
    std::string_view text;                    // "text TEXT_SHA256"
};

Golden parse_golden(std::string_view hashes) {
    Golden golden;
    while (!hashes.empty()) {
        // Without a closing newline find gives npos; substr then takes the rest and the text is
        // emptied, so the last line still counts.
        const auto end = hashes.find('\n');
        const std::string_view line = hashes.substr(0, end);
        hashes.remove_prefix(end == std::string_view::npos ? hashes.size() : end + 1);
        // The line is kept whole, with its "text " in front, because end compares it with a whole
        // line too.
        if (line.starts_with("text ")) {
            golden.text = line;
        } else if (!line.empty()) {
            golden.boundaries.push_back(line);
        }
    }
    return golden;
}

// One code path's run held against the golden lines, boundary by boundary.
class VerifySink final : public FrameSink {
  public:
    explicit VerifySink(const Golden& golden) : golden_(&golden) {}

    void boundary(const vga::Machine& machine, const vga::FrameInfo& frame) override {
        // Golden lines are matched by position in the run, not by the frame's own number.
        const auto index = static_cast<std::size_t>(computed++);
        // The size is tested first, so a boundary beyond the last golden line counts as a mismatch
        // and is never looked up.
        if (index < golden_->boundaries.size() &&
            frame_line(machine, frame) == golden_->boundaries[index]) {
            ++matching;
        } else if (first_mismatch == 0) {
            first_mismatch = frame.number;
        }
    }
    void end(const vga::Machine& machine) override {
        text_matches = text_line(machine) == golden_->text;
    }
    void finish() override {}

    // Matching equal to computed is not enough: a run that stopped after 3 of 5 boundaries, all 3
    // right, must still fail.
    bool all_match() const {
        return text_matches && computed == static_cast<int>(golden_->boundaries.size()) &&
               matching == computed;
    }

    int computed = 0;
    int matching = 0;
    int first_mismatch = 0; // 0: none
    bool text_matches = false;

  private:
    const Golden* golden_;
};

} // namespace

int verify_paths(const Demo& demo) {
    const std::string name(demo.name);
    const Golden golden = parse_golden(golden_framehash(demo.name));
    if (golden.boundaries.empty() || golden.text.empty()) {
        std::fprintf(stderr, "%s: no golden framehash is built in\n", name.c_str());
        return failure_status;
    }
    const auto paths = vga::available_code_paths();
    // Made at full size before a thread starts, so the reference each thread holds to its element
    // stays valid.
    std::vector<VerifySink> results(paths.size(), VerifySink(golden));
    {
        // The paths are independent runs; each on its own thread.
        std::vector<std::jthread> runs;
        // Leaving this block destroys the jthreads, which joins them; the counters read below are
        // therefore final. The index is captured by value because the loop goes on changing it.
        for (std::size_t i = 0; i < paths.size(); ++i) {
            runs.emplace_back(
                [&, i] { feed_sink(demo, paths[i], demo.whole_run(), results[i], false); });
        }
    }
    bool all_match = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const VerifySink& result = results[i];
        const std::string path(vga::code_path_name(paths[i]));
        std::string line = name;
        line += " " + path + ": " + std::to_string(result.matching);
        line += " of " + std::to_string(golden.boundaries.size()) + " boundaries match";
        if (result.computed != static_cast<int>(golden.boundaries.size()))
            line += " (" + std::to_string(result.computed) + " computed)";
        if (result.first_mismatch != 0)
            line += ", first difference at boundary " + std::to_string(result.first_mismatch);
        line += result.text_matches ? ", text screen matches" : ", text screen differs";
        std::printf("%s\n", line.c_str());
        all_match = all_match && result.all_match();
    }
    std::printf("%s: %s\n", name.c_str(),
                all_match ? "every path matches the golden framehash"
                          : "MISMATCH: this build does not compute the run exactly");
    // Output that could not be written fails the check, even when every path matched.
    if (std::fflush(stdout) != 0) return failure_status;
    return all_match ? 0 : failure_status;
}

} // namespace player
