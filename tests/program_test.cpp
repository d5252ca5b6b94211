// The whole program, run as a user runs it: command-line answers, a headless run that is
// closed, and a start whose renderer cannot be made.
#include <signal.h>

#include <gtest/gtest.h>

#include "main/cmdline.h"
#include "process.h"

using namespace std::chrono_literals;
using vz::test::spawn;

namespace {
const std::map<std::string, std::string> headless_env = {
    {"SDL_VIDEODRIVER", "offscreen"}, {"SDL_AUDIODRIVER", "dummy"}, {"LANG", "-"}, {"LC_ALL", "-"},
    {"LC_MESSAGES", "-"}, {"LANGUAGE", "-"}};

// Waits until `pred(stderr)` holds or the time is up.
template <class Pred>
bool wait_for_stderr(const vz::test::Child& c, std::chrono::milliseconds limit, Pred pred) {
    auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        if (pred(c.stderr_text())) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}
}  // namespace

TEST(Program, CommandLineAnswersWithoutAWindow) {
    vz::test::TempHome home;
    struct Case {
        std::vector<std::string> args;
        int status;
        std::string out, err;
    };
    const Case cases[] = {
        {{"--help"}, 0, std::string(vz::main::usage_text()) + "\n", ""},
        {{"--lang", "de"}, 2, "", "--lang takes en or fr\n"},
        {{"--lang"}, 2, "", "--lang takes en or fr\n"},
        {{"--photo-detail", "max"}, 2, "", "--photo-detail takes low, medium, high or ultra\n"},
        {{"--bogus", "-h"}, 0, std::string(vz::main::usage_text()) + "\n", "unknown argument --bogus\n"},
        {{"--fly-check", "--jsbsim-fit"}, 2, "", "--jsbsim-fit: this developer mode is not built yet\n"},
    };
    for (const Case& c : cases) {
        auto child = spawn(home.root(), c.args, headless_env);
        EXPECT_EQ(child.wait(20s), c.status) << c.args[0];
        EXPECT_EQ(child.stdout_text(), c.out) << c.args[0];
        EXPECT_EQ(child.stderr_text(), c.err) << c.args[0];
    }
}

TEST(Program, HeadlessRunLogsFramesAndEndsOnAClose) {
    vz::test::TempHome home;
    auto env = headless_env;
    env["VEROZERAZ_LOG"] = "warn,verozeraz=info";
    auto child = spawn(home.root(), {"--headless", "--fps-log", "--bogus"}, env);
    // The statistics line comes once a second.
    bool logged = wait_for_stderr(child, 30s, [](const std::string& e) {
        auto first = e.find("fps avg (");
        return first != std::string::npos && e.find("fps avg (", first + 1) != std::string::npos;
    });
    std::string err = child.stderr_text();
    EXPECT_TRUE(logged) << err;
    EXPECT_NE(err.find("unknown argument --bogus"), std::string::npos);
    EXPECT_NE(err.find("slowest frame"), std::string::npos);
    // A close request ends the run with status 0 within 3 s.
    auto asked = std::chrono::steady_clock::now();
    kill(child.pid, SIGTERM);
    EXPECT_EQ(child.wait(10s), 0) << child.stderr_text();
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s);
    // Nothing was changed, so nothing was written.
    EXPECT_FALSE(std::filesystem::exists(home.roaming() / "settings.json"));
}

TEST(Program, RendererFailureIsReportedInTheChosenLanguage) {
    vz::test::TempHome home;
    auto env = headless_env;
    // Mesa then offers no OpenGL 4.5 core context.
    env["MESA_GL_VERSION_OVERRIDE"] = "3.3";
    env["MESA_GLSL_VERSION_OVERRIDE"] = "330";
    auto child = spawn(home.root(), {"--headless", "--lang", "fr"}, env);
    EXPECT_EQ(child.wait(30s), 1) << child.stderr_text();
    std::string err = child.stderr_text();
    EXPECT_NE(err.find("failed to start: no graphics adapter can draw to this window"), std::string::npos) << err;
    std::string report = vz::test::read_file(home.local() / "son-hata.txt");
    EXPECT_EQ(report.rfind("Quorl Flight n'a pas pu démarrer.\n\nVérifiez que :\n", 0), 0u) << report;
    EXPECT_NE(report.find("no graphics adapter can draw to this window"), std::string::npos);
}
