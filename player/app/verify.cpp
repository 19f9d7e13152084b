#include "player/app/verify.h"

#include "player/app/framehash.h"
#include "player/app/golden.h"

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace player {

namespace {

struct Golden {
    std::vector<std::string_view> boundaries; // "N PHASE INDEX_SHA256 RGB_SHA256"
    std::string_view text;                    // "text TEXT_SHA256"
};

Golden parse_golden(std::string_view hashes) {
    Golden golden;
    while (!hashes.empty()) {
        const auto end = hashes.find('\n');
        const std::string_view line = hashes.substr(0, end);
        hashes.remove_prefix(end == std::string_view::npos ? hashes.size() : end + 1);
        if (line.starts_with("text ")) {
            golden.text = line;
        } else if (!line.empty()) {
            golden.boundaries.push_back(line);
        }
    }
    return golden;
}

struct PathResult {
    int computed = 0;
    int matching = 0;
    int first_mismatch = 0; // 0: none
    bool text_matches = false;

    bool all_match(const Golden& golden) const {
        return text_matches && computed == static_cast<int>(golden.boundaries.size()) &&
               matching == computed;
    }
};

PathResult verify_path(const Demo& demo, vga::CodePath code_path, const Golden& golden) {
    PathResult result;
    vga::Machine machine;
    const auto program = demo.make(code_path);
    while (auto frame = program->advance(machine)) {
        const auto index = static_cast<std::size_t>(result.computed++);
        if (index < golden.boundaries.size() &&
            frame_line(machine, *frame) == golden.boundaries[index]) {
            ++result.matching;
        } else if (result.first_mismatch == 0) {
            result.first_mismatch = frame->number;
        }
    }
    result.text_matches = text_line(machine) == golden.text;
    return result;
}

} // namespace

int verify_paths(const Demo& demo) {
    const std::string name(demo.name);
    const Golden golden = parse_golden(golden_framehash(demo.name));
    if (golden.boundaries.empty() || golden.text.empty()) {
        std::fprintf(stderr, "%s: no golden framehash is built in\n", name.c_str());
        return 1;
    }
    const auto paths = vga::available_code_paths();
    std::vector<PathResult> results(paths.size());
    {
        // The paths are independent runs; each on its own thread.
        std::vector<std::jthread> runs;
        for (std::size_t i = 0; i < paths.size(); ++i)
            runs.emplace_back([&, i] { results[i] = verify_path(demo, paths[i], golden); });
    }
    bool all_match = true;
    for (std::size_t i = 0; i < paths.size(); ++i) {
        const PathResult& result = results[i];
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
        all_match = all_match && result.all_match(golden);
    }
    std::printf("%s: %s\n", name.c_str(),
                all_match ? "every path matches the golden framehash"
                          : "MISMATCH: this build does not compute the run exactly");
    if (std::fflush(stdout) != 0) return 1;
    return all_match ? 0 : 1;
}

} // namespace player
