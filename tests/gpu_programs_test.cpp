// Programs queued for compiler threads at the set-up: linked where first needed, their failures
// kept for the start, and dropped unbuilt when nobody needs them any more.
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include <SDL.h>
#include <epoxy/gl.h>
#include <gtest/gtest.h>

#include "gpu/gpu.h"
#include "gpu/programs.h"
#include "render/scene.h"

namespace vz::gpu {
namespace {

constexpr const char* good_cs = "#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() {}\n";
constexpr const char* bad_cs = "#version 450 core\nlayout(local_size_x = 1) in;\nvoid main() { nonsense(); }\n";

class QueuedPrograms : public ::testing::Test {
protected:
    static inline SDL_Window* window = nullptr;
    static inline SDL_GLContext context = nullptr;
    static void SetUpTestSuite() {
        if (SDL_InitSubSystem(SDL_INIT_VIDEO) != 0) return;
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 4);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 5);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        window = SDL_CreateWindow("programs test", 0, 0, 16, 16, SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN);
        if (window != nullptr) context = SDL_GL_CreateContext(window);
    }
    static void TearDownTestSuite() {
        if (context != nullptr) SDL_GL_DeleteContext(context);
        if (window != nullptr) SDL_DestroyWindow(window);
        context = nullptr;
        window = nullptr;
        SDL_QuitSubSystem(SDL_INIT_VIDEO);
    }
    void SetUp() override {
        if (context == nullptr) GTEST_SKIP() << "no GL 4.5 context";
        SDL_GL_MakeCurrent(window, context);
    }
    void TearDown() override { defer_programs(false); }

    static Pipeline queued(const char* label, const char* source) {
        auto cs = compile_shader(Stage::Compute, label, source);
        EXPECT_TRUE(cs) << (cs ? "" : cs.error());
        GLuint_t objs[1] = {cs->get()};
        auto prog = link_program(label, objs);
        EXPECT_TRUE(prog) << (prog ? "" : prog.error());
        Pipeline p;
        p.label = label;
        p.program = std::move(*prog);
        return p;
    }
    // A compute program that writes k x 3 + 1 and m + k into the buffer at binding 0.
    static constexpr const char* km_cs =
        "#version 450 core\nlayout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { uint v[2]; };\n"
        "uniform uint k;\nuniform uint m;\nvoid main() { v[0] = k * 3u + 1u; v[1] = m + k; }\n";
    // Runs it once into `out` (8 bytes) with k and m set by name.
    static std::pair<GLuint, GLuint> run_km(GLuint_t program, GLuint out, GLuint k, GLuint m) {
        glProgramUniform1ui(program, glGetUniformLocation(program, "k"), k);
        glProgramUniform1ui(program, glGetUniformLocation(program, "m"), m);
        glUseProgram(program);
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, out);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        GLuint v[2] = {0, 0};
        glGetNamedBufferSubData(out, 0, 8, v);
        return std::pair{v[0], v[1]};
    }
    static bool linked(GLuint_t p) {
        GLint ok = GL_FALSE;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    }
};

TEST_F(QueuedPrograms, ACompilerThreadLinksThemAndAUseWaitsForItsOwn) {
    auto shared = render::make_shared_context(window, context, "compiler test");
    ASSERT_TRUE(shared) << shared.error();
    std::jthread compiler([c = *shared](std::stop_token stop) {
        render::SdlThreadRecord record;
        (void)render::with_shared_context(*c, [&] { serve_programs(stop); });
    });
    defer_programs(true);
    std::vector<Pipeline> pipes;
    for (int i = 0; i < 6; ++i) pipes.push_back(queued("good", good_cs));
    defer_programs(false);
    // The last one is needed first: taken from the queue or waited for, it is linked.
    EXPECT_TRUE(linked(pipes.back().id()));
    ASSERT_TRUE(finish_programs());
    EXPECT_EQ(programs_outstanding(), 0u);
    for (const Pipeline& p : pipes) EXPECT_TRUE(linked(p.id()));
    compiler.request_stop();
    compiler.join();
}

// Programs left for later: a compiler thread links the others and leaves these until they are
// released; a use links one at once; a thread given a share ends after it.
TEST_F(QueuedPrograms, ProgramsLeftForLaterWaitForTheirReleaseUnlessAUseNeedsOne) {
    auto shared = render::make_shared_context(window, context, "compiler test");
    ASSERT_TRUE(shared) << shared.error();
    SDL_GL_MakeCurrent(window, context);
    defer_programs(true);
    Pipeline now = queued("now", good_cs);
    std::vector<Pipeline> later;
    {
        LaterPrograms scope;
        for (int i = 0; i < 3; ++i) later.push_back(queued("later", good_cs));
    }
    Pipeline after = queued("after the scope", good_cs);
    defer_programs(false);
    EXPECT_EQ(later_programs(), 3u);
    auto linked_yet = [](const Pipeline& p) { return linked(p.program.get()); };  // no wait
    {
        std::jthread compiler([c = *shared](std::stop_token stop) {
            render::SdlThreadRecord record;
            (void)render::with_shared_context(*c, [&] { serve_programs(stop); });
        });
        ASSERT_TRUE(finish_programs(false));
        EXPECT_TRUE(linked_yet(now));
        EXPECT_TRUE(linked_yet(after));
        EXPECT_EQ(programs_outstanding(), 3u);
        for (const Pipeline& p : later) EXPECT_FALSE(linked_yet(p));
    }
    EXPECT_TRUE(linked(later[1].id()));  // needed: linked here
    EXPECT_EQ(later_programs(), 2u);
    EXPECT_EQ(release_later_programs(), 2u);
    EXPECT_EQ(later_programs(), 0u);
    ASSERT_EQ(programs_outstanding(), 2u);  // else the thread below would wait for ever
    std::jthread one([c = *shared](std::stop_token stop) {
        render::SdlThreadRecord record;
        (void)render::with_shared_context(*c, [&] { serve_programs(stop, 1); });
    });
    one.join();  // ends after its one
    EXPECT_EQ(programs_outstanding(), 1u);
    ASSERT_TRUE(finish_programs());
    for (const Pipeline& p : later) EXPECT_TRUE(linked_yet(p));
}

TEST_F(QueuedPrograms, WithoutAThreadTheFirstUseCompilesAndAFailureWaitsForTheStart) {
    defer_programs(true);
    Pipeline good = queued("good", good_cs);
    Pipeline bad = queued("broken stage", bad_cs);
    defer_programs(false);
    EXPECT_EQ(programs_outstanding(), 2u);
    EXPECT_TRUE(linked(good.id()));  // compiled here, on the first use
    EXPECT_EQ(programs_outstanding(), 1u);
    auto finished = finish_programs();
    ASSERT_FALSE(finished);
    EXPECT_NE(finished.error().find("shader \"broken stage\" does not compile"), std::string::npos) << finished.error();
    EXPECT_NE(finished.error().find("nonsense"), std::string::npos) << finished.error();
    // Told once.
    EXPECT_TRUE(finish_programs());
}

TEST_F(QueuedPrograms, AProgramNobodyNeedsAnyMoreIsDroppedUnbuilt) {
    defer_programs(true);
    { Pipeline bad = queued("dropped", bad_cs); }
    defer_programs(false);
    EXPECT_EQ(programs_outstanding(), 0u);
    EXPECT_TRUE(finish_programs());  // never compiled, so never failed
}

TEST_F(QueuedPrograms, WithDeferralOffAStageFailsAtOnce) {
    auto cs = compile_shader(Stage::Compute, "at once", bad_cs);
    ASSERT_FALSE(cs);
    EXPECT_NE(cs.error().find("shader \"at once\" does not compile"), std::string::npos);
    EXPECT_EQ(programs_outstanding(), 0u);
}

// Every link is reloaded in place from the program's own binary: the name, the uniforms'
// locations and what the program computes are those of the program as linked.
TEST_F(QueuedPrograms, ALinkedProgramReloadedFromItsBinaryRunsAsLinked) {
    Pipeline p = queued("reloaded", km_cs);
    const GLuint name = p.id();
    GLuint out = 0;
    glCreateBuffers(1, &out);
    glNamedBufferStorage(out, 8, nullptr, GL_DYNAMIC_STORAGE_BIT);
    auto run = [&](GLuint k, GLuint m) { return run_km(name, out, k, m); };
    EXPECT_EQ(run(5, 100), (std::pair<GLuint, GLuint>{16, 105}));
    const GLint k_at = glGetUniformLocation(name, "k"), m_at = glGetUniformLocation(name, "m");
    // Once more, by hand: still linked, the same locations, the same results.
    ASSERT_TRUE(compact_program(name));
    EXPECT_TRUE(linked(name));
    EXPECT_EQ(glGetUniformLocation(name, "k"), k_at);
    EXPECT_EQ(glGetUniformLocation(name, "m"), m_at);
    EXPECT_EQ(run(2, 40), (std::pair<GLuint, GLuint>{7, 42}));
    // A program that never linked has nothing to reload and stays as it is.
    const GLuint empty = glCreateProgram();
    EXPECT_TRUE(compact_program(empty));
    EXPECT_FALSE(linked(empty));
    glDeleteProgram(empty);
    glDeleteBuffers(1, &out);
}

// A program no frame has applied for the given frames and seconds rests: a program that does
// nothing stands in its name until it is next needed, when it comes back as linked. One that
// came back, or was applied since, stays awake.
TEST_F(QueuedPrograms, AnIdleProgramRestsAndComesBackAsLinkedWhereNextNeeded) {
    Pipeline p = queued("resting", km_cs);
    Pipeline q = queued("applied", km_cs);
    const GLuint name = p.id();
    const GLint k_at = glGetUniformLocation(name, "k"), m_at = glGetUniformLocation(name, "m");
    GLuint out = 0;
    glCreateBuffers(1, &out);
    glNamedBufferStorage(out, 8, nullptr, GL_DYNAMIC_STORAGE_BIT);
    // Asked for through the pipeline, which wakes a program at rest.
    auto run = [&](const Pipeline& pl, GLuint k, GLuint m) { return run_km(pl.id(), out, k, m); };
    // What a program holds of its own, read without waking it.
    auto uniforms = [](GLuint n) {
        GLint u = -1;
        glGetProgramiv(n, GL_ACTIVE_UNIFORMS, &u);
        return u;
    };
    ASSERT_EQ(uniforms(name), 2);
    // Not idle long enough by the clock: nothing rests.
    EXPECT_EQ(rest_idle_programs(1, 3600, 100), 0u);
    EXPECT_EQ(uniforms(name), 2);
    // Applied in the frame before: `q` stays awake while `p` goes to rest.
    (void)q.id();
    EXPECT_GE(rest_idle_programs(2, 0, 100), 1u);
    EXPECT_EQ(uniforms(name), 0);
    EXPECT_EQ(uniforms(q.program.get()), 2);
    const RestCount resting = programs_at_rest();
    EXPECT_GE(resting.resting, 1u);
    EXPECT_GT(resting.bytes, 0u);
    // Needed again: the same name, the same locations, the same results.
    EXPECT_EQ(run(p, 5, 100), (std::pair<GLuint, GLuint>{16, 105}));
    EXPECT_EQ(p.id(), name);
    EXPECT_TRUE(linked(name));
    EXPECT_EQ(glGetUniformLocation(name, "k"), k_at);
    EXPECT_EQ(glGetUniformLocation(name, "m"), m_at);
    EXPECT_EQ(programs_at_rest().woken, resting.woken + 1);
    // It came back once: it stays awake. At most `most` go to rest in one call.
    EXPECT_EQ(rest_idle_programs(1, 0, 1), 1u);
    EXPECT_EQ(uniforms(name), 2);
    EXPECT_EQ(uniforms(q.program.get()), 0);
    EXPECT_EQ(run(q, 2, 40), (std::pair<GLuint, GLuint>{7, 42}));
    // A program deleted at rest is forgotten with it.
    Pipeline r = queued("deleted at rest", km_cs);
    (void)rest_idle_programs(1, 0, 100);
    ASSERT_EQ(uniforms(r.program.get()), 0);
    const std::size_t before = programs_at_rest().resting;
    r.program.reset();
    EXPECT_EQ(programs_at_rest().resting, before - 1);
    glDeleteBuffers(1, &out);
}

// A program of the switch writes the side its text was built for; a plain one writes 7.
std::string side_cs(std::string_view line) {
    return "#version 450 core\n" + std::string(line) +
           "layout(local_size_x = 1) in;\nlayout(std430, binding = 0) buffer Out { uint v; };\n"
           "void main() {\n#ifdef VZ_SWITCH\n v = uint(VZ_SWITCH);\n#else\n v = 7u;\n#endif\n}\n";
}

TEST_F(QueuedPrograms, TheSwitchLinksItsProgramsAgainIntoTheirOwnNamesAndLeavesTheOthers) {
    ASSERT_TRUE(switch_on());
    struct Restore {
        ~Restore() { (void)set_switch(true); }
    } restore;
    GLuint out = 0;
    glCreateBuffers(1, &out);
    glNamedBufferStorage(out, 4, nullptr, GL_DYNAMIC_STORAGE_BIT);
    auto run = [&](const Pipeline& p) {
        const GLuint none = 99;
        glNamedBufferSubData(out, 0, 4, &none);
        glUseProgram(p.id());
        glBindBufferBase(GL_SHADER_STORAGE_BUFFER, 0, out);
        glDispatchCompute(1, 1, 1);
        glMemoryBarrier(GL_BUFFER_UPDATE_BARRIER_BIT);
        GLuint v = 0;
        glGetNamedBufferSubData(out, 0, 4, &v);
        return v;
    };
    const std::size_t before = switched_programs();
    Pipeline lit = queued("switched", side_cs(switch_line(true)).c_str());
    // Made from a text of the other side (made before the switch turned): built for this one.
    Pipeline late = queued("late", side_cs(switch_line(false)).c_str());
    Pipeline plain = queued("plain", side_cs("").c_str());
    const GLuint lit_name = lit.program.get();
    EXPECT_EQ(switched_programs(), before + 2);
    EXPECT_TRUE(is_switched(lit_name));
    EXPECT_FALSE(is_switched(plain.program.get()));
    EXPECT_EQ(run(lit), 1u);
    EXPECT_EQ(run(late), 1u);
    EXPECT_EQ(run(plain), 7u);

    // Off, at once without deferral: the same names, the other side's code.
    ASSERT_TRUE(set_switch(false));
    EXPECT_EQ(lit.program.get(), lit_name);
    EXPECT_EQ(run(lit), 0u);
    EXPECT_EQ(run(late), 0u);
    EXPECT_EQ(run(plain), 7u);

    // While deferral is on: a program queued and not begun links the texts of the side the
    // switch is on when it is built, and a linked one is queued again and waited for at its use.
    defer_programs(true);
    Pipeline queued_lit = queued("queued", side_cs(switch_line(false)).c_str());
    ASSERT_TRUE(set_switch(true));
    EXPECT_EQ(programs_outstanding(), 3u);  // the new one, and the two linked before
    defer_programs(false);
    EXPECT_EQ(run(queued_lit), 1u);
    EXPECT_EQ(run(lit), 1u);
    ASSERT_TRUE(finish_programs());
    EXPECT_EQ(run(late), 1u);
    EXPECT_EQ(run(plain), 7u);

    // A program deleted while its link again waits in the queue takes the job with it, and is
    // no longer the switch's.
    defer_programs(true);
    ASSERT_TRUE(set_switch(false));
    const std::uint32_t waiting = programs_outstanding();
    EXPECT_EQ(waiting, 3u);
    { Pipeline gone = std::move(late); }
    EXPECT_EQ(programs_outstanding(), waiting - 1);
    defer_programs(false);
    ASSERT_TRUE(finish_programs());
    EXPECT_EQ(run(lit), 0u);
    EXPECT_EQ(run(queued_lit), 0u);
    EXPECT_EQ(switched_programs(), before + 2);
    glDeleteBuffers(1, &out);
}

}  // namespace
}  // namespace vz::gpu
