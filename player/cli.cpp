/*
 * Reads the command line with CLI11 into Options, or answers it on the spot. CLI11 leaves parse by
 * an exception for help, version and errors alike; each handler prints its text and sets
 * exit_status, so an empty exit_status means that the program should go on.
 */
#include "player/cli.h"

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>

namespace player {

constexpr const char* version = "1.0.0";
constexpr int usage_status = 2;

ParseResult parse_command_line(const ProgramSpec& spec, int argc, const char* const* argv) {
    const std::string name(spec.name);
    CLI::App app{name + ": the " + name + " VGA demo, computed frame by frame as on a DOS PC",
                 name};
    ParseResult result;
    Options& options = result.options;
    app.add_flag("--framehash", options.framehash,
                 "Print one line per frame boundary (N PHASE INDEX_SHA256 RGB_SHA256), then the "
                 "text screen's hash, without showing anything");
    app.set_version_flag("--version", name + " " + version);
    // The help and version exceptions derive from ParseError, so their handlers must stand before
    // the general one, or both requests would end as usage errors.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp&) {
        std::cout << app.help();
        result.exit_status = 0;
    } catch (const CLI::CallForVersion&) {
        std::cout << name << " " << version << "\n";
        result.exit_status = 0;
    } catch (const CLI::ParseError& error) {
        std::cerr << name << ": " << error.what() << " (try --help)\n";
        result.exit_status = usage_status;
    }
    return result;
}

} // namespace player
