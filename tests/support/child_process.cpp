#include "tests/support/child_process.h"

#include "tests/support/files.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

std::string temporary_file(const char* stem) {
    const char* folder = std::getenv("TMPDIR");
    std::string path = std::string(folder != nullptr ? folder : "/tmp") + "/" + stem + "-XXXXXX";
    const int descriptor = mkstemp(path.data());
    if (descriptor < 0) throw std::runtime_error("mkstemp failed for " + path);
    close(descriptor);
    return path;
}

// The null-terminated array of C strings that exec takes.
std::vector<char*> pointers(std::vector<std::string>& strings) {
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

int shell_status(int raw) {
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : 128 + WTERMSIG(raw);
}

} // namespace

namespace {

// Points `descriptor` of the child where `where` says; a broken pipe's write end is returned
// for the parent to close once the child has it.
int direct(posix_spawn_file_actions_t& actions, int descriptor, StandardOutput where,
           const std::string& captured) {
    switch (where) {
    case StandardOutput::captured:
        posix_spawn_file_actions_addopen(&actions, descriptor, captured.c_str(), O_WRONLY, 0);
        return -1;
    case StandardOutput::closed:
        posix_spawn_file_actions_addclose(&actions, descriptor);
        return -1;
    case StandardOutput::full_device:
        posix_spawn_file_actions_addopen(&actions, descriptor, "/dev/full", O_WRONLY, 0);
        return -1;
    case StandardOutput::broken_pipe: {
        std::array<int, 2> ends{-1, -1};
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        close(ends[0]);
        posix_spawn_file_actions_adddup2(&actions, ends[1], descriptor);
        return ends[1];
    }
    }
    return -1;
}

} // namespace

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : output_path_(temporary_file("child-output")), error_path_(temporary_file("child-error")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int output_pipe = direct(actions, STDOUT_FILENO, options.output, output_path_);
    const int error_pipe = direct(actions, STDERR_FILENO, options.error, error_path_);
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

    std::vector<std::string> environment;
    std::vector<std::string> replaced = options.unset_environment;
    for (const std::string& variable : options.set_environment)
        replaced.push_back(variable.substr(0, variable.find('=')));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool keep = true;
        for (const auto& name : replaced) keep = keep && !variable.starts_with(name + "=");
        if (keep) environment.push_back(variable);
    }
    environment.insert(environment.end(), options.set_environment.begin(),
                       options.set_environment.end());
    std::vector<std::string> arguments = argv;
    const int spawn_error = posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr,
                                         pointers(arguments).data(), pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    if (output_pipe >= 0) close(output_pipe);
    if (error_pipe >= 0) close(error_pipe);
    if (spawn_error != 0) pid_ = -1;
}

Child::~Child() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(output_path_.c_str());
    std::remove(error_path_.c_str());
}

void Child::signal(int number) const {
    if (pid_ > 0) ::kill(pid_, number);
}

bool Child::running() {
    int raw = 0;
    if (pid_ <= 0) return false;
    if (::waitpid(pid_, &raw, WNOHANG) == 0) return true;
    status_ = shell_status(raw);
    pid_ = -1;
    return false;
}

std::string Child::output_so_far() const {
    return read_file(output_path_).value_or("");
}

ChildResult Child::wait(std::optional<int> limit_ms) {
    if (limit_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(*limit_ms);
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        signal(SIGKILL);
    }
    int raw = 0;
    if (pid_ > 0) {
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        status_ = shell_status(raw);
        pid_ = -1;
    }
    return {status_, read_file(output_path_).value_or(""), read_file(error_path_).value_or("")};
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    Child child(argv, options);
    if (!child.started()) throw std::runtime_error("cannot start " + argv.at(0));
    return child.wait();
}

std::string quoted(const std::string& text) {
    std::string result = "'";
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

int run_shell(const std::string& command) {
    return run_child({"/bin/sh", "-c", command}).exit_status;
}

std::string shell_output(const std::string& command) {
    return run_child({"/bin/sh", "-c", command}).standard_output;
}

} // namespace test_support
