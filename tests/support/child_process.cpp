/*
 * Starts programs either with output redirected or on a pseudo-terminal, and hands back what they
 * wrote and how they ended. Both classes make their temporary files first, build an environment
 * from this process's own, start the program, and turn the raw wait status into a shell-style
 * number. A positive `pid_` means a process not yet reaped; reaping stores `status_` and sets
 * `pid_` to -1, so later calls neither signal nor wait for a number the kernel may reuse.
 * Redirected output is read back from files, while terminal output gathers in memory as the test
 * reads. The shell helpers run on top of the redirected kind.
 */
#include "tests/support/child_process.h"

#include "tests/support/files.h"

#include <array>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <spawn.h>
#include <stdexcept>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

extern char** environ;

namespace test_support {

namespace {

// `mkstemp` writes the unique name over the X's in place and creates the file. Its descriptor is
// closed at once because the child opens the file again by path; the caller has to remove the
// file.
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
    // The result points into `strings`, which must stay alive and unchanged until exec has taken
    // the array.
    std::vector<char*> result;
    result.reserve(strings.size() + 1);
    for (std::string& text : strings) result.push_back(text.data());
    result.push_back(nullptr);
    return result;
}

// Expects the status of a process that has ended: exit code 3 gives 3, and death by SIGKILL,
// signal 9, gives 128 + 9 = 137.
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
        // Close-on-exec keeps the original write end out of the program; the copy made by dup2
        // onto `descriptor` does not carry that flag.
        if (pipe2(ends.data(), O_CLOEXEC) != 0) throw std::runtime_error("pipe2 failed");
        // With the only read end closed before the child starts, even its first write meets a
        // broken pipe.
        close(ends[0]);
        posix_spawn_file_actions_adddup2(&actions, ends[1], descriptor);
        return ends[1];
    }
    }
    return -1;
}

} // namespace

// The file actions run in the child in the order they are added here.
Child::Child(const std::vector<std::string>& argv, const ChildOptions& options)
    : output_path_(temporary_file("child-output")), error_path_(temporary_file("child-error")) {
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    const int output_pipe = direct(actions, STDOUT_FILENO, options.output, output_path_);
    const int error_pipe = direct(actions, STDERR_FILENO, options.error, error_path_);
    // Added after the opens, so a relative TMPDIR is still resolved from this process's folder.
    if (!options.working_directory.empty())
        posix_spawn_file_actions_addchdir_np(&actions, options.working_directory.c_str());

    std::vector<std::string> environment;
    // Variables about to be set count as replaced too, so the child gets no inherited duplicate
    // beside the new value.
    std::vector<std::string> replaced = options.unset_environment;
    for (const std::string& variable : options.set_environment)
        replaced.push_back(variable.substr(0, variable.find('=')));
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool keep = true;
        // The "=" makes the whole name match: replacing TERM drops "TERM=xterm" but keeps
        // "TERMINFO=...".
        for (const auto& name : replaced) keep = keep && !variable.starts_with(name + "=");
        if (keep) environment.push_back(variable);
    }
    environment.insert(environment.end(), options.set_environment.begin(),
                       options.set_environment.end());
    std::vector<std::string> arguments = argv;
    // The temporary pointer arrays live until the end of this full expression, which is long
    // enough for the call.
    const int spawn_error = posix_spawnp(&pid_, arguments[0].c_str(), &actions, nullptr,
                                         pointers(arguments).data(), pointers(environment).data());
    posix_spawn_file_actions_destroy(&actions);
    // The child has its own copy by now, so the parent's write end is no longer needed.
    if (output_pipe >= 0) close(output_pipe);
    if (error_pipe >= 0) close(error_pipe);
    // `posix_spawnp` returns its error instead of setting errno. With `pid_` at -1 and `status_`
    // still -1, started() is false and the destructor has nothing to kill.
    if (spawn_error != 0) pid_ = -1;
}

Child::~Child() {
    // Waiting after the kill reaps the process, so no zombie outlives the object.
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    std::remove(output_path_.c_str());
    std::remove(error_path_.c_str());
}

void Child::signal(int number) const {
    // The guard matters: kill with -1 would signal every process this one may signal.
    if (pid_ > 0) ::kill(pid_, number);
}

bool Child::running() {
    int raw = 0;
    if (pid_ <= 0) return false;
    // Zero means still running. Otherwise the process is reaped by this very call, so its status
    // has to be stored here for wait() to return later.
    if (::waitpid(pid_, &raw, WNOHANG) == 0) return true;
    status_ = shell_status(raw);
    pid_ = -1;
    return false;
}

std::string Child::output_so_far() const {
    // Reads the whole file again at each call; text the program still holds in its own buffers is
    // not in it yet.
    return read_file(output_path_).value_or("");
}

ChildResult Child::wait(std::optional<int> limit_ms) {
    if (limit_ms) {
        const auto deadline =
            std::chrono::steady_clock::now() + std::chrono::milliseconds(*limit_ms);
        // Each turn may reap the child through running(); the kill below then does nothing because
        // `pid_` is already -1.
        while (running() && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        signal(SIGKILL);
    }
    int raw = 0;
    if (pid_ > 0) {
        // A signal handled by this process can interrupt the wait, which is then simply repeated.
        while (::waitpid(pid_, &raw, 0) < 0 && errno == EINTR) {
        }
        status_ = shell_status(raw);
        pid_ = -1;
    }
    // The files stay until destruction, so a second wait() gives the same status and reads them
    // again.
    return {status_, read_file(output_path_).value_or(""), read_file(error_path_).value_or("")};
}

ChildResult run_child(const std::vector<std::string>& argv, const ChildOptions& options) {
    Child child(argv, options);
    if (!child.started()) throw std::runtime_error("cannot start " + argv.at(0));
    return child.wait();
}

TerminalChild::TerminalChild(const std::vector<std::string>& argv,
                             const TerminalChildOptions& options)
    : error_path_(temporary_file("terminal-child-error")) {
    // Passed to forkpty so that the terminal has its size before the program can first ask for it.
    winsize size{};
    size.ws_col = static_cast<unsigned short>(options.columns);
    size.ws_row = static_cast<unsigned short>(options.rows);
    size.ws_xpixel = static_cast<unsigned short>(options.pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(options.pixel_height);
    // Everything the child needs is made before fork: after it, only exec and what it may call.
    std::vector<std::string> arguments = argv;
    std::vector<char*> argument_pointers = pointers(arguments);
    std::vector<std::string> environment;
    for (char** entry = environ; *entry != nullptr; ++entry) {
        const std::string variable(*entry);
        bool keep = true;
        for (const auto& name : options.unset_environment)
            keep = keep && !variable.starts_with(name + "=");
        for (const auto& set : options.environment)
            keep = keep && !variable.starts_with(set.substr(0, set.find('=') + 1));
        if (keep) environment.push_back(variable);
    }
    environment.insert(environment.end(), options.environment.begin(), options.environment.end());
    std::vector<char*> environment_pointers = pointers(environment);
    // Standard error gets its own file so that it does not mix with the terminal output. The
    // descriptor closes on exec, but its copy on standard error stays open.
    const int error_file = ::open(error_path_.c_str(), O_WRONLY | O_CLOEXEC);
    // The child gets the new terminal as its controlling terminal and its three standard streams;
    // the parent keeps the master end.
    pid_ = forkpty(&master_, nullptr, nullptr, &size);
    if (pid_ == 0) {
        ::dup2(error_file, STDERR_FILENO);
        ::execvpe(argument_pointers[0], argument_pointers.data(), environment_pointers.data());
        ::_exit(127);
    }
    ::close(error_file);
    // Non-blocking, so a read or write that cannot proceed returns EAGAIN and the loops below keep
    // control.
    if (master_ >= 0) ::fcntl(master_, F_SETFL, ::fcntl(master_, F_GETFL) | O_NONBLOCK);
}

TerminalChild::~TerminalChild() {
    if (pid_ > 0) {
        ::kill(pid_, SIGKILL);
        ::waitpid(pid_, nullptr, 0);
    }
    if (master_ >= 0) ::close(master_);
    std::remove(error_path_.c_str());
}

bool TerminalChild::read_until(const std::function<bool(const std::string&)>& done,
                               std::chrono::milliseconds timeout) {
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    // `done` is tried before any reading, so a condition that already holds returns at once. It
    // sees all output gathered so far, which finds a match split between two reads.
    while (!done(output_)) {
        // The cast drops fractions, so less than a millisecond left counts as over.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd ready{master_, POLLIN, 0};
        // A timeout or an interrupted poll goes round again, where the deadline decides.
        if (::poll(&ready, 1, static_cast<int>(left.count())) <= 0) continue;
        std::array<char, 65536> bytes{};
        const auto count = ::read(master_, bytes.data(), bytes.size());
        // EIO: every descriptor of the other side is closed; the program is gone.
        if (count < 0 && errno != EAGAIN && errno != EINTR) return done(output_);
        if (count > 0) output_.append(bytes.data(), static_cast<std::size_t>(count));
    }
    return true;
}

void TerminalChild::type(std::string_view bytes) const {
    while (!bytes.empty()) {
        // The terminal may take only part of the bytes; the rest is offered again. Errors other
        // than EAGAIN and EINTR end the attempt without a report.
        const auto written = ::write(master_, bytes.data(), bytes.size());
        if (written < 0 && errno != EAGAIN && errno != EINTR) return;
        if (written > 0) bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

void TerminalChild::resize(int columns, int rows, int pixel_width, int pixel_height) const {
    winsize size{};
    size.ws_col = static_cast<unsigned short>(columns);
    size.ws_row = static_cast<unsigned short>(rows);
    size.ws_xpixel = static_cast<unsigned short>(pixel_width);
    size.ws_ypixel = static_cast<unsigned short>(pixel_height);
    ::ioctl(master_, TIOCSWINSZ, &size);
}

ChildResult TerminalChild::wait(int limit_ms) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(limit_ms);
    int raw = 0;
    while (pid_ > 0) {
        // A condition that never holds turns read_until into a timed drain. Reading between the
        // checks is needed because a program blocked on a full terminal buffer could not reach its
        // end.
        read_until([](const std::string&) { return false; }, std::chrono::milliseconds(20));
        if (::waitpid(pid_, &raw, WNOHANG) == pid_) {
            status_ = shell_status(raw);
            pid_ = -1;
        } else if (std::chrono::steady_clock::now() > deadline) {
            ::kill(pid_, SIGKILL);
        }
    }
    // Collects what the program wrote just before ending; it stops early once the other side is
    // closed.
    read_until([](const std::string&) { return false; }, std::chrono::milliseconds(50));
    return {status_, output_, read_file(error_path_).value_or("")};
}

std::string quoted(const std::string& text) {
    std::string result = "'";
    // Nothing can be escaped inside single quotes, so a quote closes the string, adds an escaped
    // one and reopens it: it's becomes 'it'\''s'.
    for (char c : text) result += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return result + "'";
}

int run_shell(const std::string& command) {
    return run_child({"/bin/sh", "-c", command}).exit_status;
}

std::string shell_output(const std::string& command) {
    // The exit status and standard error are dropped, so a failing command gives whatever it
    // printed before failing.
    return run_child({"/bin/sh", "-c", command}).standard_output;
}

} // namespace test_support
