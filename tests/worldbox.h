#pragma once
// The worldbox scenery server (shared data): started on a free port for one test, with a log
// of every request, and stopped when the test ends.
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "test_paths.h"

namespace vz::test {

class Worldbox {
public:
    // None when the data set or python3 is missing.
    static std::optional<std::filesystem::path> folder() {
        auto dir = shared_data_dir() / "worldbox";
        if (!std::filesystem::exists(dir / "serve.py") || std::system("python3 -c '' >/dev/null 2>&1") != 0)
            return std::nullopt;
        return dir;
    }

    Worldbox(const std::filesystem::path& dir, std::filesystem::path log) : log_(std::move(log)) {
        int out[2];
        if (pipe(out) != 0) return;
        pid_ = fork();
        if (pid_ == 0) {
            // The server goes with the test process, however that ends.
            prctl(PR_SET_PDEATHSIG, SIGTERM);
            dup2(out[1], 1);
            close(out[0]);
            std::string script = (dir / "serve.py").string(), lp = log_.string();
            execlp("python3", "python3", script.c_str(), "0", "--log", lp.c_str(), static_cast<char*>(nullptr));
            _exit(127);
        }
        close(out[1]);
        // "serving DIR on http://127.0.0.1:PORT"
        std::string line;
        char c;
        while (read(out[0], &c, 1) == 1 && c != '\n') line.push_back(c);
        close(out[0]);
        auto at = line.rfind("http://");
        if (at != std::string::npos) base_ = line.substr(at);
    }
    ~Worldbox() {
        if (pid_ > 0) {
            kill(pid_, SIGTERM);
            waitpid(pid_, nullptr, 0);
        }
    }
    Worldbox(const Worldbox&) = delete;
    Worldbox& operator=(const Worldbox&) = delete;

    // "http://127.0.0.1:PORT", empty when the server did not start.
    const std::string& base() const { return base_; }
    std::string imagery_template() const { return base_ + "/ArcGIS/rest/services/World_Imagery/MapServer/tile/{z}/{y}/{x}"; }
    std::string tilejson() const { return base_ + "/planet"; }

    // The statuses of the GET requests per path, from the server's log.
    std::map<std::string, std::vector<int>> requests() const { return requests_in(log_); }
    // The same of the log a server wrote at `log`.
    static std::map<std::string, std::vector<int>> requests_in(const std::filesystem::path& log) {
        std::map<std::string, std::vector<int>> n;
        std::ifstream in(log);
        std::string line;
        while (std::getline(in, line)) {
            std::istringstream f(line);
            std::string time, client, method, path;
            int status = 0;
            f >> time >> client >> method >> path >> status;
            if (method == "GET") n[path].push_back(status);
        }
        return n;
    }

private:
    std::filesystem::path log_;
    pid_t pid_ = -1;
    std::string base_;
};

}  // namespace vz::test
