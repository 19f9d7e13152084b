#pragma once

// The one way the tests start another program: the players as a person runs them, a shell for
// pipelines, tmux, xdotool and ffmpeg.

#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <sys/types.h>
#include <vector>

namespace test_support {

// Where a child's standard output (or error) goes: kept for the result, closed, /dev/full, or
// a pipe whose reader has already gone.
enum class StandardOutput : uint8_t { captured, closed, full_device, broken_pipe };

struct ChildOptions {
    StandardOutput output = StandardOutput::captured;
    StandardOutput error = StandardOutput::captured;
    std::vector<std::string> unset_environment; // names the child does not inherit
    std::vector<std::string> set_environment;   // NAME=VALUE, over what it inherits
    std::string working_directory;              // empty: this process's

    ChildOptions& with_output(StandardOutput where) {
        output = where;
        return *this;
    }
    ChildOptions& with_error(StandardOutput where) {
        error = where;
        return *this;
    }
    ChildOptions& without(std::vector<std::string> names) {
        unset_environment = std::move(names);
        return *this;
    }
    ChildOptions& with(std::string variable) {
        set_environment.push_back(std::move(variable));
        return *this;
    }
    ChildOptions& in(std::string folder) {
        working_directory = std::move(folder);
        return *this;
    }
};

struct ChildResult {
    int exit_status = -1; // 128 + N when ended by signal N, as a shell reports it
    std::string standard_output;
    std::string standard_error;
};

// A program started without a shell (argv[0] looked up on PATH), standard input from /dev/null,
// standard output and error kept in files. Killed when destroyed while it runs.
class Child {
  public:
    explicit Child(const std::vector<std::string>& argv, const ChildOptions& options = {});
    ~Child();
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;

    bool started() const { return pid_ > 0 || status_ >= 0; }
    pid_t pid() const { return pid_; }
    void signal(int number) const;
    // Whether it is still running; once it has ended, its status is kept for wait().
    bool running();
    // What it has written on standard output so far.
    std::string output_so_far() const;
    // Waits for it to end; with a limit in milliseconds, kills it once that has passed.
    ChildResult wait(std::optional<int> limit_ms = std::nullopt);

  private:
    std::string output_path_;
    std::string error_path_;
    pid_t pid_ = -1;
    int status_ = -1;
};

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options = {});

struct TerminalChildOptions {
    int columns = 80;
    int rows = 24;
    int pixel_width = 0; // of the text area, as the terminal reports it with its size
    int pixel_height = 0;
    std::vector<std::string> environment;       // NAME=VALUE, set for the child
    std::vector<std::string> unset_environment; // names the child does not inherit
};

// A program started on a pseudo-terminal of its own (standard input, output and error on it
// but for standard error, kept in a file), the test playing the terminal: it reads what the
// program writes there and can answer, type and resize. Killed when destroyed while it runs.
class TerminalChild {
  public:
    TerminalChild(const std::vector<std::string>& argv, const TerminalChildOptions& options);
    ~TerminalChild();
    TerminalChild(const TerminalChild&) = delete;
    TerminalChild& operator=(const TerminalChild&) = delete;

    // Reads what the program writes until `done` holds for all of it so far, or `timeout` is
    // over; whether it held.
    bool read_until(const std::function<bool(const std::string&)>& done,
                    std::chrono::milliseconds timeout);
    const std::string& output() const { return output_; }
    // Bytes on the program's input: keys, or a terminal's answers.
    void type(std::string_view bytes) const;
    // A new size, which the kernel announces to the program with SIGWINCH.
    void resize(int columns, int rows, int pixel_width, int pixel_height) const;
    pid_t pid() const { return pid_; }
    // Reads to the end and waits for the program, killing it after `limit_ms`.
    ChildResult wait(int limit_ms);

  private:
    int master_ = -1;
    pid_t pid_ = -1;
    int status_ = -1;
    std::string error_path_;
    std::string output_;
};

// Single-quoted for /bin/sh.
std::string quoted(const std::string& text);
// Runs a command through /bin/sh, for pipelines and redirections; its exit status.
int run_shell(const std::string& command);
// What a command run through /bin/sh wrote on standard output.
std::string shell_output(const std::string& command);

} // namespace test_support
