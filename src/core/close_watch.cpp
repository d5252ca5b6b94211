#include "core/close_watch.h"

#include <thread>

namespace vz::close_watch {

namespace {
using Clock = std::chrono::steady_clock;
constexpr auto every = std::chrono::milliseconds(100);

// Only the installing thread reads and writes these, apart from the hooks' installation.
bool (*asked_hook)() = nullptr;
void (*answer_hook)() = nullptr;
std::thread::id owner;
const char* job = nullptr;
Clock::time_point since{}, last_look{};
bool answering = false;

bool on_owner() { return asked_hook != nullptr && std::this_thread::get_id() == owner; }
}  // namespace

void install(bool (*asked)(), void (*answer)()) {
    asked_hook = asked;
    answer_hook = answer;
    owner = std::this_thread::get_id();
}

void uninstall() {
    asked_hook = nullptr;
    answer_hook = nullptr;
}

void check() {
    if (job == nullptr || answering || !on_owner()) return;
    const auto now = Clock::now();
    if (now - last_look < every) return;
    last_look = now;
    if (!asked_hook()) return;
    answering = true;  // the answer's own work (a save, a hidden window) looks no further
    answer_hook();
    answering = false;
}

Job::Job(const char* name) : outer_(job), outer_since_(since) {
    if (job != nullptr || !on_owner()) return;  // an inner job keeps the outer one's name
    job = name;
    since = Clock::now();
    last_look = since;
}

Job::~Job() {
    if (!on_owner() || outer_ != nullptr) return;
    job = nullptr;
    since = outer_since_;
}

const char* job_under_way() { return on_owner() ? job : nullptr; }
Clock::time_point job_since() { return since; }

}  // namespace vz::close_watch
