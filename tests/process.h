#pragma once
// Runs the program as a child process with its own environment, for tests of the whole binary.
#include <fcntl.h>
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
#include "test_paths.h"

namespace vz::test {

struct Child {
    pid_t pid = -1;
    std::filesystem::path out, err;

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
    std::string stdout_text() const { return read_file(out); }
    std::string stderr_text() const { return read_file(err); }
};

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
