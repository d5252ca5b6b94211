#pragma once
// A close of the program asked for while a long one-off job (a first frame's compiles, a bake)
// holds the thread that reads the window's events: the job looks for it at points of its own and
// the close is answered at once, instead of when the job is done.
#include <chrono>

namespace vz::close_watch {

// The shell's two hooks, called on the thread that installed them: `asked` looks whether a close
// has been asked for (reading the window system's events into the program's queue); `answer`
// keeps what must be kept and ends the process: it does not return.
void install(bool (*asked)(), void (*answer)());
void uninstall();

// A point in a job where a close can be answered: while a job runs (on the installing thread),
// at most every 100 ms it asks, and answers a close that was asked for.
void check();

// Marks a long job under way, by a name that the log of a close answered in it gives.
class Job {
public:
    explicit Job(const char* name);
    ~Job();
    Job(const Job&) = delete;
    Job& operator=(const Job&) = delete;

private:
    const char* outer_;
    std::chrono::steady_clock::time_point outer_since_;
};

// The job under way on the installing thread (none: nullptr), and since when.
const char* job_under_way();
std::chrono::steady_clock::time_point job_since();

}  // namespace vz::close_watch
