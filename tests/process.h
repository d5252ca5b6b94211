#pragma once
// Runs the program as a child process with its own environment, for tests of the whole binary.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "test_env.h"
#include <utility>

#include "test_paths.h"

namespace vz::test {

struct Child {
    pid_t pid = -1;
    std::filesystem::path out, err;

    Child() = default;
    Child(const Child&) = delete;
    Child& operator=(const Child&) = delete;
    Child(Child&& o) noexcept : pid(std::exchange(o.pid, -1)), out(std::move(o.out)), err(std::move(o.err)) {}
    // A test that stops early (a failed assertion) still ends its program.
    ~Child() {
        if (pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }

    // Waits up to `limit`; the exit status, or -1 on a time-out (the child is then killed).
    int wait(std::chrono::milliseconds limit) {
        auto end = std::chrono::steady_clock::now() + limit;
        int status = 0;
        while (std::chrono::steady_clock::now() < end) {
            pid_t r = waitpid(pid, &status, WNOHANG);
            if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
        return -1;
    }
    // Whether the child has ended (it is left to be reaped by wait()).
    bool ended() const {
        siginfo_t info{};
        return waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid == pid;
    }
    std::string stdout_text() const { return read_file(out); }
    std::string stderr_text() const { return read_file(err); }

    // Waits until `pred(stderr)` holds, the child ends, or the time is up.
    template <class Pred>
    bool wait_for_stderr(std::chrono::milliseconds limit, Pred pred) const {
        auto end = std::chrono::steady_clock::now() + limit;
        while (std::chrono::steady_clock::now() < end) {
            if (pred(stderr_text())) return true;
            if (ended()) return pred(stderr_text());
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return false;
    }
    bool wait_for_log(std::chrono::milliseconds limit, const std::string& text) const {
        return wait_for_stderr(limit, [&](const std::string& e) { return e.find(text) != std::string::npos; });
    }
};

// A loopback TCP port that nothing listens on now, for a program under test to take.
inline std::uint16_t free_port() {
    int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    socklen_t len = sizeof a;
    std::uint16_t port = 0;
    if (fd >= 0 && ::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
        getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) == 0)
        port = ntohs(a.sin_port);
    if (fd >= 0) close(fd);
    return port;
}

// How much slower than an ordinary build the program under test runs: the sanitized build sets
// VZ_TEST_TIME_SCALE (a whole number, 1 when unset or not one).
inline int time_scale() {
    const char* s = std::getenv("VZ_TEST_TIME_SCALE");
    const int v = s != nullptr ? std::atoi(s) : 1;
    return v >= 1 ? v : 1;
}

// How long a test waits for the program to report something: generous, for a loaded 2-core
// machine on software rendering. The test ends as soon as the report comes.
inline const std::chrono::seconds report_deadline{240 * time_scale()};

// Starts the program with `args`; `env` entries are added to (or, with an empty value named
// "-", removed from) the current environment.
inline Child spawn(const std::filesystem::path& dir, const std::vector<std::string>& args,
                   const std::map<std::string, std::string>& env = {}) {
    Child c;
    static int serial = 0;
    ++serial;
    c.out = dir / ("out" + std::to_string(serial) + ".txt");
    c.err = dir / ("err" + std::to_string(serial) + ".txt");
    std::filesystem::create_directories(dir);
    c.pid = fork();
    if (c.pid == 0) {
        int o = open(c.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int e = open(c.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int in = open("/dev/null", O_RDONLY);
        dup2(o, 1);
        dup2(e, 2);
        dup2(in, 0);
        for (auto& [k, v] : env) {
            if (v == "-") unsetenv(k.c_str());
            else setenv(k.c_str(), v.c_str(), 1);
        }
        std::vector<std::string> all{program_path()};
        all.insert(all.end(), args.begin(), args.end());
        std::vector<char*> argv;
        for (auto& a : all) argv.push_back(a.data());
        argv.push_back(nullptr);
        execv(program_path(), argv.data());
        _exit(127);
    }
    return c;
}

}  // namespace vz::test
