// Programs linked on the compiler threads: while deferral is on, `compile_shader` keeps a
// stage's text and `link_program` names the program at once and queues its compile and link.
// Whoever needs a program first waits for it, or compiles it itself when no thread has begun.
#include "gpu/programs.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "core/close_watch.h"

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
// Queued while `queue_later` is on: left for the compiler threads until they are released.
std::deque<GLuint> later;
std::atomic<bool> queueing_later{false};
std::vector<std::string> failures;    // since the last `finish_programs` or `take_program_failure`

// The texts' switch, and the programs built with it by name, with their texts on its side now.
constexpr std::string_view line_on = "#define VZ_SWITCH 1\n", line_off = "#define VZ_SWITCH 0\n";
std::atomic<bool> switch_state{true};
// A switched program's stage as it waits for the next turn of the switch. Its text is a head of
// its own (up to its first line directive), a body that the stages of one module share, and a
// tail from its last line on (the stage's entry): the fifty switched programs of a flight held
// 11 MB of texts, and hold 3 MB of bodies.
struct PackedStage {
    GLenum kind = GL_VERTEX_SHADER;
    std::string label, head, tail;
    std::shared_ptr<const std::string> body;
};
struct Switched {
    std::string label;
    std::vector<PackedStage> stages;
};

// The bodies held, one of each text (under `m`).
struct BodyHash {
    using is_transparent = void;
    std::size_t operator()(std::string_view v) const { return std::hash<std::string_view>{}(v); }
    std::size_t operator()(const std::shared_ptr<const std::string>& p) const { return (*this)(std::string_view(*p)); }
};
struct BodyEq {
    using is_transparent = void;
    static std::string_view of(std::string_view v) { return v; }
    static std::string_view of(const std::shared_ptr<const std::string>& p) { return *p; }
    bool operator()(const auto& a, const auto& b) const { return of(a) == of(b); }
};
std::unordered_set<std::shared_ptr<const std::string>, BodyHash, BodyEq> bodies;

std::shared_ptr<const std::string> body_of(std::string_view text) {
    if (auto at = bodies.find(text); at != bodies.end()) return *at;
    return *bodies.insert(std::make_shared<const std::string>(text)).first;
}

// The bodies no switched program holds any more go.
void forget_bodies() {
    std::erase_if(bodies, [](const std::shared_ptr<const std::string>& b) { return b.use_count() == 1; });
}

std::vector<PackedStage> pack(const std::vector<KeptStage>& stages) {
    std::vector<PackedStage> out;
    for (const KeptStage& st : stages) {
        const std::string_view text = st.source;
        const std::size_t line = text.find("\n#line ");
        const std::size_t from = line == std::string_view::npos ? 0 : text.find('\n', line + 1) + 1;
        const std::size_t last = text.size() > from + 1 ? text.rfind('\n', text.size() - 2) : std::string_view::npos;
        const std::size_t to = last == std::string_view::npos || last < from ? from : last;
        out.push_back(PackedStage{st.kind, st.label, std::string(text.substr(0, from)), std::string(text.substr(to)),
                                  body_of(text.substr(from, to - from))});
    }
    return out;
}

std::vector<KeptStage> unpack(const std::vector<PackedStage>& stages) {
    std::vector<KeptStage> out;
    for (const PackedStage& p : stages) out.push_back(KeptStage{p.kind, p.label, p.head + *p.body + p.tail});
    return out;
}

std::unordered_map<GLuint, Switched> switched;
// One link at a time of a program linked again on the calling thread.
std::mutex relinking;

// The side a text is built for; none when it holds no switch.
std::optional<bool> side_of(std::string_view text) {
    if (text.find(line_on) != std::string_view::npos) return true;
    if (text.find(line_off) != std::string_view::npos) return false;
    return std::nullopt;
}

void turn(std::vector<KeptStage>& stages, bool on) {
    const std::string_view from = on ? line_off : line_on, to = on ? line_on : line_off;
    for (KeptStage& st : stages)
        if (auto at = st.source.find(from); at != std::string::npos) st.source.replace(at, from.size(), to);
}

std::optional<bool> side_of(const std::vector<KeptStage>& stages) {
    for (const KeptStage& st : stages)
        if (auto side = side_of(st.source)) return side;
    return std::nullopt;
}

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

// Links `program` again from `stages` on the calling thread.
std::string relink_now(GLuint program, std::string label, std::vector<KeptStage> stages) {
    std::lock_guard one(relinking);
    Job job;
    job.label = std::move(label);
    job.stages = std::move(stages);
    return run(program, job);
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

// Programs at rest, by name, under `rest_m` (never taken with `m` held).
struct Rest {
    std::uint64_t frame = 0;  // the frame it was linked or last applied in
    double seconds = 0;       // and when that frame began
    bool resting = false;
    bool woken = false;  // once loaded back it has shown that it comes back: it stays awake
    ProgramBinary binary;  // its own, while at rest
};
std::mutex rest_m;
std::unordered_map<GLuint, Rest> rests;
std::atomic<std::uint64_t> rest_frame{0};  // frames counted by `rest_idle_programs`
std::size_t woken = 0;         // programs loaded back so far
double rest_clock = 0;         // when the current one began
double clock_seconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}
// The start of the current frame; before the first, now.
double frame_clock() { return rest_clock > 0 ? rest_clock : clock_seconds(); }

// The binary of a program that does nothing, loaded into a program at rest; none where the
// driver hands out no binaries.
const std::optional<ProgramBinary>& stand_in() {
    static const std::optional<ProgramBinary> s = []() -> std::optional<ProgramBinary> {
        auto cs = compile_shader_now(GL_COMPUTE_SHADER, "at rest", "#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() {}\n");
        if (!cs) return std::nullopt;
        const GLuint p = glCreateProgram();
        glAttachShader(p, cs->get());
        glLinkProgram(p);
        glDetachShader(p, cs->get());
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        std::optional<ProgramBinary> out = ok == GL_TRUE ? program_binary(p) : std::nullopt;
        glDeleteProgram(p);
        return out;
    }();
    return s;
}

// Applied now: a program at rest gets its own binary back (`rest_m` held).
void wake(GLuint program, Rest& r) {
    r.frame = rest_frame;
    r.seconds = frame_clock();
    if (!r.resting) return;
    r.resting = false;
    r.woken = true;
    woken += 1;
    const bool ok = load_binary(program, r.binary);
    r.binary = {};
    // Its own binary loaded before it went to rest; should the driver refuse it now, the name
    // stays the program that does nothing, and the draws with it draw nothing.
    if (!ok) rests.erase(program);
}

void note_applied(GLuint program) {
    // The draws of a pass ask for their program again and again: once a frame is enough.
    thread_local GLuint last = 0;
    thread_local std::uint64_t last_frame = ~std::uint64_t{0};
    const std::uint64_t frame = rest_frame.load(std::memory_order_relaxed);
    if (program == last && frame == last_frame) return;
    std::lock_guard lock(rest_m);
    if (auto at = rests.find(program); at != rests.end()) wake(program, at->second);
    last = program;
    last_frame = rest_frame.load(std::memory_order_relaxed);
}

}  // namespace

void note_linked(GLuint_t program) {
    std::lock_guard lock(rest_m);
    Rest& r = rests[program];
    r = Rest{};
    r.frame = rest_frame;
    r.seconds = frame_clock();
}

std::size_t rest_idle_programs(std::uint64_t idle_frames, double idle_seconds, std::size_t most) {
    std::lock_guard lock(rest_m);
    rest_frame += 1;
    rest_clock = clock_seconds();
    // A link on a compiler thread may be of any of them.
    if (outstanding.load() > 0) return 0;
    std::size_t n = 0;
    for (auto at = rests.begin(); at != rests.end() && n < most;) {
        const GLuint program = at->first;
        Rest& r = at->second;
        if (r.resting || r.woken || rest_frame - r.frame < idle_frames || rest_clock - r.seconds < idle_seconds) {
            ++at;
            continue;
        }
        const std::optional<ProgramBinary>& s = stand_in();
        if (!s) {
            rests.clear();  // no binaries: nothing rests
            break;
        }
        // A program whose binary does not come back whole stays as linked, and is not asked again.
        std::optional<ProgramBinary> own = program_binary(program);
        if (!own || !load_binary(program, *s)) {
            if (own) (void)load_binary(program, *own);
            at = rests.erase(at);
            continue;
        }
        r.binary = std::move(*own);
        r.resting = true;
        ++n;
        ++at;
    }
    return n;
}

RestCount programs_at_rest() {
    std::lock_guard lock(rest_m);
    RestCount c;
    c.woken = woken;
    for (const auto& [p, r] : rests)
        if (r.resting) {
            c.resting += 1;
            c.bytes += r.binary.bytes.size();
        }
    return c;
}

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
    if (auto side = side_of(job.stages)) {
        // Its texts were made before the switch last turned: built for the side it is on now.
        if (*side != switch_state) turn(job.stages, switch_state);
        switched[p] = Switched{job.label, pack(job.stages)};
    }
    jobs.emplace(p, std::move(job));
    (queueing_later ? later : queue).push_back(p);
    outstanding += 1;
    changed.notify_all();
    return Handle(p, [](GLuint n) {
        forget_program(n);
        glDeleteProgram(n);
    });
}

namespace {
// Takes `program` out of the queue it waits in (`m` held): true when it was queued, not begun.
bool take_queued(GLuint program) {
    for (std::deque<GLuint>* q : {&queue, &later})
        if (auto at = std::find(q->begin(), q->end(), program); at != q->end()) {
            q->erase(at);
            return true;
        }
    return false;
}
}  // namespace

void queue_later(bool on) { queueing_later = on; }

std::size_t release_later_programs() {
    std::lock_guard lock(m);
    const std::size_t n = later.size();
    queue.insert(queue.end(), later.begin(), later.end());
    later.clear();
    changed.notify_all();
    return n;
}

std::size_t later_programs() {
    std::lock_guard lock(m);
    return later.size();
}

void wait_program(GLuint_t program) {
    if (outstanding.load(std::memory_order_acquire) > 0) {
        std::unique_lock lock(m);
        if (take_queued(program)) {
            run_locked(lock, program);
        } else {
            // Waited for in slices: a close asked for meanwhile is answered.
            while (!changed.wait_for(lock, std::chrono::milliseconds(100), [program] { return !jobs.contains(program); })) {
                lock.unlock();
                close_watch::check();
                lock.lock();
            }
        }
    }
    note_applied(program);
}

std::uint32_t programs_outstanding() { return outstanding.load(); }

std::expected<void, std::string> finish_programs(bool with_later) {
    std::unique_lock lock(m);
    if (with_later) {
        queue.insert(queue.end(), later.begin(), later.end());
        later.clear();
    }
    while (!queue.empty()) {
        GLuint p = queue.front();
        queue.pop_front();
        run_locked(lock, p);
    }
    changed.wait(lock, [] { return outstanding.load() == later.size(); });
    if (failures.empty()) return {};
    std::string first = failures.front();
    failures.clear();
    return std::unexpected(first);
}

std::optional<std::string> take_program_failure() {
    std::lock_guard lock(m);
    if (failures.empty()) return std::nullopt;
    std::string first = std::move(failures.front());
    failures.clear();
    return first;
}

std::string_view switch_line(bool on) { return on ? line_on : line_off; }
bool switch_on() { return switch_state; }

std::expected<void, std::string> set_switch(bool on) {
    std::vector<std::pair<GLuint, Job>> now;
    {
        std::unique_lock lock(m);
        if (switch_state == on) return {};
        switch_state = on;
        std::vector<GLuint> names;
        names.reserve(switched.size());
        for (const auto& [p, sw] : switched) names.push_back(p);
        for (GLuint p : names) {
            // A job already running links the old texts: the new one follows it.
            if (auto j = jobs.find(p); j != jobs.end() && j->second.state == JobState::Running)
                changed.wait(lock, [p] { return !jobs.contains(p); });
            auto at = switched.find(p);
            if (at == switched.end()) continue;  // deleted meanwhile
            std::vector<KeptStage> stages = unpack(at->second.stages);
            turn(stages, on);
            at->second.stages = pack(stages);
            forget_bodies();
            if (auto j = jobs.find(p); j != jobs.end()) {
                j->second.stages = std::move(stages);  // queued, not begun: it links the new texts
            } else if (deferring) {
                Job job;
                job.label = at->second.label;
                job.stages = std::move(stages);
                jobs.emplace(p, std::move(job));
                queue.push_back(p);
                outstanding += 1;
            } else {
                Job job;
                job.label = at->second.label;
                job.stages = std::move(stages);
                now.emplace_back(p, std::move(job));
            }
        }
        changed.notify_all();
    }
    std::string first;
    for (auto& [p, job] : now)
        if (std::string error = relink_now(p, std::move(job.label), std::move(job.stages)); !error.empty() && first.empty())
            first = std::move(error);
    if (first.empty()) return {};
    return std::unexpected(first);
}

std::size_t switched_programs() {
    std::lock_guard lock(m);
    return switched.size();
}

bool is_switched(GLuint_t program) {
    std::lock_guard lock(m);
    return switched.contains(program);
}

std::expected<void, std::string> note_switched(GLuint_t program, std::string_view label, std::span<const GLuint_t> shaders) {
    struct {
        std::string label;
        std::vector<KeptStage> stages;
    } sw{std::string(label), {}};
    for (GLuint s : shaders) {
        GLint length = 0, kind = 0;
        glGetShaderiv(s, GL_SHADER_SOURCE_LENGTH, &length);
        glGetShaderiv(s, GL_SHADER_TYPE, &kind);
        std::string text(static_cast<std::size_t>(std::max(length, 1)), '\0');
        glGetShaderSource(s, length, nullptr, text.data());
        text.resize(static_cast<std::size_t>(std::max(length - 1, 0)));
        sw.stages.push_back(KeptStage{static_cast<GLenum>(kind), std::string(label), std::move(text)});
    }
    const std::optional<bool> side = side_of(sw.stages);
    if (!side) return {};
    bool again = false;
    {
        std::lock_guard lock(m);
        if (*side != switch_state) {
            turn(sw.stages, switch_state);
            again = true;
        }
        switched[program] = Switched{sw.label, pack(sw.stages)};
    }
    if (!again) return {};
    if (std::string error = relink_now(program, std::move(sw.label), std::move(sw.stages)); !error.empty())
        return std::unexpected(error);
    return {};
}

void forget_program(GLuint_t program) {
    {
        std::lock_guard rest(rest_m);
        rests.erase(program);
    }
    std::unique_lock lock(m);
    if (switched.erase(program) > 0) forget_bodies();
    // A job queued for it and not begun is dropped (nobody needs it any more); one running is
    // waited for.
    if (take_queued(program)) {
        jobs.erase(program);
        outstanding -= 1;
        changed.notify_all();
    }
    changed.wait(lock, [program] { return !jobs.contains(program); });
}

void serve_programs(std::stop_token stop, std::size_t most) {
    std::unique_lock lock(m);
    for (std::size_t served = 0; served < most && !stop.stop_requested(); ++served) {
        if (!changed.wait(lock, stop, [] { return !queue.empty(); })) return;
        GLuint p = queue.front();
        queue.pop_front();
        run_locked(lock, p);
    }
}

}  // namespace vz::gpu
