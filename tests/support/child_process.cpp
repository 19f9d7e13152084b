#include "tests/support/child_process.h"

#include "tests/support/files.h"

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

Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : output_path_(temporary_file("child-output")), error_path_(temporary_file("child-error")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    switch (options.output) {
    case StandardOutput::captured:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, output_path_.c_str(), O_WRONLY,
                                         0);
        break;
    case StandardOutput::closed:
        posix_spawn_file_actions_addclose(&actions, STDOUT_FILENO);
        break;
    case StandardOutput::full_device:
        posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/full", O_WRONLY, 0);
        break;
    }
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, error_path_.c_str(), O_WRONLY, 0);

    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool keep = true;
        for (const auto& name : options.unset_environment)
            keep = keep && !variable.starts_with(name + "=");
        if (keep) environment.push_back(variable);
    }
    std::vector<std::string> arguments = argv;
    const int spawn_error = posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr,
                                         pointers(arguments).data(), pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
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
