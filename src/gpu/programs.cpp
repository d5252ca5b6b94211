// Programs linked on the compiler threads: while deferral is on, `compile_shader` keeps a
// stage's text and `link_program` names the program at once and queues its compile and link.
// Whoever needs a program first waits for it, or compiles it itself when no thread has begun.
#include "gpu/programs.h"

#include <algorithm>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/gpu.h"

namespace vz::gpu {

namespace {

struct KeptStage {
    GLenum kind = GL_VERTEX_SHADER;
    std::string label, source;
};

enum class JobState : std::uint8_t { Queued, Running };
struct Job {
    std::string label;
    std::vector<KeptStage> stages;
    JobState state = JobState::Queued;
};

std::mutex m;
std::condition_variable_any changed;
std::atomic<bool> deferring{false};
std::atomic<std::uint32_t> outstanding{0};  // jobs queued or running
// Kept texts of stages by their stand-in names, which lie far above the names GL hands out.
std::unordered_map<GLuint, KeptStage> kept_stages;
GLuint next_stage_name = 0xF0000000u;
std::unordered_map<GLuint, Job> jobs;  // by program name
std::deque<GLuint> queue;             // queued programs, oldest first
std::vector<std::string> failures;    // since the last `take_program_failures`

// Compiles and links in the current context; the failure's text, empty when it linked.
std::string run(GLuint program, const Job& job) {
    std::vector<Handle> shaders;
    std::vector<GLuint> names;
    for (const KeptStage& st : job.stages) {
        auto s = compile_shader_now(st.kind, st.label, st.source);
        if (!s) return s.error();
        names.push_back(s->get());
        shaders.push_back(std::move(*s));
    }
    auto linked = link_into(program, job.label, names);
    glFinish();  // complete before another context uses it
    return linked ? std::string() : linked.error();
}

// Runs the job of `program` (taken from the queue, `lock` held on entry and on return).
void run_locked(std::unique_lock<std::mutex>& lock, GLuint program) {
    Job& job = jobs.at(program);
    job.state = JobState::Running;
    lock.unlock();
    std::string error = run(program, job);
    lock.lock();
    jobs.erase(program);
    if (!error.empty()) failures.push_back(std::move(error));
    outstanding -= 1;
    changed.notify_all();
}

}  // namespace

void defer_programs(bool on) { deferring = on; }
bool deferring_programs() { return deferring; }

std::optional<Handle> keep_stage(GLenum_t kind, std::string_view label, std::string_view source) {
    if (!deferring) return std::nullopt;
    std::lock_guard lock(m);
    GLuint name = next_stage_name++;
    kept_stages[name] = KeptStage{kind, std::string(label), std::string(source)};
    return Handle(name, [](GLuint n) {
        std::lock_guard l(m);
        kept_stages.erase(n);
    });
}

std::optional<Handle> queue_program(std::string_view label, std::span<const GLuint_t> shaders) {
    if (!deferring) return std::nullopt;
    std::lock_guard lock(m);
    // A stage compiled before deferral began: the program is linked at once.
    if (!std::all_of(shaders.begin(), shaders.end(), [](GLuint s) { return kept_stages.contains(s); }))
        return std::nullopt;
    Job job;
    job.label = std::string(label);
    for (GLuint s : shaders) job.stages.push_back(kept_stages.at(s));
    GLuint p = glCreateProgram();
    gpu::label(GL_PROGRAM, p, label);
    jobs.emplace(p, std::move(job));
    queue.push_back(p);
    outstanding += 1;
    changed.notify_all();
    return Handle(p, [](GLuint n) {
        std::unique_lock l(m);
        // Not begun: nobody needs it any more.
        if (auto at = std::find(queue.begin(), queue.end(), n); at != queue.end()) {
            queue.erase(at);
            jobs.erase(n);
            outstanding -= 1;
            changed.notify_all();
        }
        changed.wait(l, [n] { return !jobs.contains(n); });
        l.unlock();
        glDeleteProgram(n);
    });
}

void wait_program(GLuint_t program) {
    if (outstanding.load(std::memory_order_acquire) == 0) return;
    std::unique_lock lock(m);
    if (auto at = std::find(queue.begin(), queue.end(), program); at != queue.end()) {
        queue.erase(at);
        run_locked(lock, program);
        return;
    }
    changed.wait(lock, [program] { return !jobs.contains(program); });
}

std::uint32_t programs_outstanding() { return outstanding.load(); }

std::expected<void, std::string> finish_programs() {
    std::unique_lock lock(m);
    while (!queue.empty()) {
        GLuint p = queue.front();
        queue.pop_front();
        run_locked(lock, p);
    }
    changed.wait(lock, [] { return outstanding.load() == 0; });
    if (failures.empty()) return {};
    std::string first = failures.front();
    failures.clear();
    return std::unexpected(first);
}

void serve_programs(std::stop_token stop) {
    std::unique_lock lock(m);
    while (!stop.stop_requested()) {
        if (!changed.wait(lock, stop, [] { return !queue.empty(); })) return;
        GLuint p = queue.front();
        queue.pop_front();
        run_locked(lock, p);
    }
}

}  // namespace vz::gpu
