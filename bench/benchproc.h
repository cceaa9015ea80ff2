#pragma once
// Whole processes for the benchmarks that time a program end to end (the start-up, a search):
// the program spawned directly (no shell in between, on either side), its output read in full
// through pipes, the time taken from just before the spawn to its exit, or to the first line it
// writes when that line is what marks the end of the work (a process that then exits spends the
// rest tearing down).

#include <fcntl.h>
#include <poll.h>
#include <sched.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

extern char **environ;

namespace benchproc {

struct Options {
    // The working folder of the process; empty: this process's.
    std::string cwd;
    // Variables set (or replaced) in the process's environment; the rest is inherited.
    std::map<std::string, std::string> env;
    // The time taken ends at the first line on standard output instead of at the exit.
    bool untilFirstLine = false;
    // Seconds after which the process is killed and the run fails.
    double timeoutSeconds = 600;
};

struct Result {
    bool ok = false;      // started, exited by itself with status 0
    int status = -1;      // exit status, or -1
    double seconds = 0;   // see Options::untilFirstLine
    std::string out, err; // standard output and error, whole
    std::string why;      // what went wrong, when not ok
};

// argv[0] is looked up in PATH when it holds no '/'.
inline Result run(const std::vector<std::string> &argv, const Options &o = {}) {
    Result r;
    int outPipe[2], errPipe[2];
    if (::pipe2(outPipe, O_CLOEXEC) != 0) return r.why = "pipe failed", r;
    if (::pipe2(errPipe, O_CLOEXEC) != 0) {
        ::close(outPipe[0]);
        ::close(outPipe[1]);
        return r.why = "pipe failed", r;
    }
    std::vector<std::string> envStrings;
    for (char **e = environ; *e; ++e) {
        const char *eq = std::strchr(*e, '=');
        const std::string name = eq ? std::string(*e, static_cast<size_t>(eq - *e)) : std::string(*e);
        if (!o.env.count(name)) envStrings.emplace_back(*e);
    }
    for (const auto &[name, value] : o.env)
        envStrings.push_back(name + "=" + value);
    std::vector<char *> envp, args;
    for (std::string &s : envStrings)
        envp.push_back(s.data());
    envp.push_back(nullptr);
    std::vector<std::string> argvCopy = argv;
    for (std::string &s : argvCopy)
        args.push_back(s.data());
    args.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    if (!o.cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, o.cwd.c_str());

    const auto t0 = std::chrono::steady_clock::now();
    const auto elapsed = [&t0] {
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    };
    pid_t pid = -1;
    const int spawned =
        posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(outPipe[1]);
    ::close(errPipe[1]);
    if (spawned != 0) {
        ::close(outPipe[0]);
        ::close(errPipe[0]);
        r.why = "cannot start " + argv[0] + ": " + std::strerror(spawned);
        return r;
    }

    bool lineSeen = false, timedOut = false;
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    int open = 2;
    char buf[65536];
    while (open > 0) {
        const double left = o.timeoutSeconds - elapsed();
        if (left <= 0) {
            timedOut = true;
            ::kill(pid, SIGKILL);
            break;
        }
        if (::poll(fds, 2, static_cast<int>(left * 1000) + 1) < 0) continue;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            const ssize_t n = ::read(fds[i].fd, buf, sizeof buf);
            if (n <= 0) {
                ::close(fds[i].fd);
                fds[i].fd = -1;
                --open;
                continue;
            }
            std::string &to = i == 0 ? r.out : r.err;
            to.append(buf, static_cast<size_t>(n));
            if (i == 0 && o.untilFirstLine && !lineSeen &&
                std::memchr(buf, '\n', static_cast<size_t>(n))) {
                lineSeen = true;
                r.seconds = elapsed();
            }
        }
    }
    for (const pollfd &f : fds)
        if (f.fd >= 0) ::close(f.fd);
    int wstatus = 0;
    while (::waitpid(pid, &wstatus, 0) < 0 && errno == EINTR) {
    }
    if (!o.untilFirstLine) r.seconds = elapsed();
    if (WIFEXITED(wstatus)) r.status = WEXITSTATUS(wstatus);
    if (timedOut)
        r.why = argv[0] + " took longer than " + std::to_string(o.timeoutSeconds) + " s";
    else if (r.status != 0)
        r.why = argv[0] + (r.status < 0 ? " was killed" : " exited with status " +
                                                              std::to_string(r.status));
    else if (o.untilFirstLine && !lineSeen)
        r.why = argv[0] + " wrote no line";
    r.ok = r.why.empty();
    return r;
}

// The processor cores this process may run on (the affinity set), which its children inherit.
inline int coresAvailable() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) != 0) return 1;
    return CPU_COUNT(&set);
}

// The lowest-numbered core of the affinity set.
inline int firstCore() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0)
        for (int c = 0; c < CPU_SETSIZE; ++c)
            if (CPU_ISSET(c, &set)) return c;
    return 0;
}

// Removes everything inside folder (not the folder itself).
inline void emptyFolder(const std::string &folder) {
    std::error_code ec;
    for (const auto &entry : std::filesystem::directory_iterator(folder, ec))
        std::filesystem::remove_all(entry.path(), ec);
}

// Files below folder, all levels.
inline size_t filesIn(const std::string &folder) {
    std::error_code ec;
    size_t n = 0;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec)) ++n;
    return n;
}

} // namespace benchproc
