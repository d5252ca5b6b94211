// Start-up decisions: the developer mode, the language, the byte counts and the error report.
#include <map>

#include <gtest/gtest.h>

#include "core/lang.h"
#include "main/app.h"
#include "main/shell/fatal.h"
#include "main/shell/helpers.h"
#include "main/shell/program.h"
#include "test_env.h"

namespace {

std::map<std::string, std::string> g_env;
const char* fake_getenv(const char* name) {
    auto it = g_env.find(name);
    return it == g_env.end() ? nullptr : it->second.c_str();
}

struct LanguageRestore {
    ~LanguageRestore() { vz::set_language(vz::Language::Turkish); }
};

}  // namespace

TEST(Startup, DeveloperModeFirstWordInFixedOrderWins) {
    using vz::main::developer_mode;
    EXPECT_EQ(developer_mode({"verozeraz", "--fly-check", "--jsbsim-fit", "x"}), "--jsbsim-fit");
    EXPECT_EQ(developer_mode({"verozeraz", "--fg-install", "a", "--jsbsim-compare"}), "--jsbsim-compare");
    EXPECT_EQ(developer_mode({"verozeraz", "--lat", "10"}), std::nullopt);
}

TEST(Startup, LanguageChoiceOrder) {
    using vz::Language;
    struct Case {
        std::optional<Language> lang;
        std::optional<Language> saved;
        std::map<std::string, std::string> env;
        Language expected;
    };
    const Case cases[] = {
        {Language::English, Language::French, {}, Language::English},
        {std::nullopt, Language::French, {{"LANG", "en_US.UTF-8"}}, Language::French},
        {std::nullopt, std::nullopt, {}, Language::Turkish},
        {std::nullopt, std::nullopt, {{"LANG", "C.UTF-8"}}, Language::Turkish},  // decides, names nothing
        {std::nullopt, std::nullopt, {{"LC_ALL", ""}, {"LC_MESSAGES", "fr_FR"}}, Language::French},
        {std::nullopt, std::nullopt, {{"LC_ALL", "C"}, {"LANG", "POSIX"}, {"LANGUAGE", "en"}}, Language::English},
        {std::nullopt, std::nullopt, {{"LC_MESSAGES", "de_DE"}, {"LANG", "en_US"}}, Language::Turkish},
    };
    for (const Case& c : cases) {
        g_env = c.env;
        vz::settings::Settings saved;
        saved.language = c.saved;
        EXPECT_EQ(vz::main::choose_language(c.lang, saved, fake_getenv), c.expected);
    }
}

TEST(Startup, FormatBytes) {
    LanguageRestore restore;
    vz::set_language(vz::Language::English);
    struct Case { std::uint64_t n; const char* en; const char* fr; };
    for (Case c : {Case{0, "0 B", "0 o"}, Case{1023, "1023 B", "1023 o"}, Case{1024, "1 KB", "1 Ko"},
                   Case{1536, "2 KB", "2 Ko"}, Case{1048576, "1.0 MB", "1.0 Mo"},
                   Case{5000000000ull, "4.66 GB", "4.66 Go"}, Case{512, "512 B", "512 o"}}) {
        vz::set_language(vz::Language::English);
        EXPECT_EQ(vz::main::format_bytes(c.n), c.en);
        vz::set_language(vz::Language::French);
        EXPECT_EQ(vz::main::format_bytes(c.n), c.fr);
        vz::set_language(vz::Language::Turkish);
        EXPECT_EQ(vz::main::format_bytes(c.n), c.en);
    }
}

// The window opens at the size asked for, made no larger than the screen's room: the default
// 1600 x 900 on a 1280 x 720 screen would lay the screens out past its edges.
TEST(Startup, TheWindowFitsTheScreen) {
    using vz::main::WindowSize;
    struct Case {
        WindowSize wanted;
        std::optional<WindowSize> room;
        WindowSize got;
    };
    const Case cases[] = {
        {{1600, 900}, WindowSize{1280, 720}, {1280, 720}}, {{1600, 900}, WindowSize{1920, 1050}, {1600, 900}},
        {{1600, 900}, WindowSize{1400, 1050}, {1400, 900}}, {{1600, 900}, std::nullopt, {1600, 900}},
        {{1600, 900}, WindowSize{0, 0}, {1600, 900}},       {{0, 0}, WindowSize{800, 600}, {1, 1}},
    };
    for (const Case& c : cases) {
        const WindowSize z = vz::main::window_fitting(c.wanted, c.room);
        EXPECT_EQ(z.width, c.got.width) << c.wanted.width << "x" << c.wanted.height;
        EXPECT_EQ(z.height, c.got.height) << c.wanted.width << "x" << c.wanted.height;
    }
}

TEST(FatalReport, FrenchReportReplacesTheLastErrorFile) {
    LanguageRestore restore;
    vz::test::TempHome home;
    vz::main::set_headless(true);
    vz::set_language(vz::Language::French);
    // The local data folder does not exist yet: it is created with "verozeraz".
    ASSERT_FALSE(std::filesystem::exists(home.local()));
    vz::main::report_error("first failure with a long text");
    vz::main::report_error("second");
    std::string text = vz::test::read_file(home.local() / "son-hata.txt");
    EXPECT_EQ(text.rfind("Quorl Flight n'a pas pu démarrer.\n\nVérifiez que :\n", 0), 0u) << text;
    EXPECT_TRUE(text.ends_with("\n\nsecond"));
    EXPECT_EQ(text.find("first failure"), std::string::npos);
}

TEST(FatalReport, HeadlineAndCheckListFollowTheLanguage) {
    LanguageRestore restore;
    vz::set_language(vz::Language::Turkish);
    EXPECT_EQ(vz::main::build_report("x").rfind("Quorl Flight başlatılamadı.\n\nŞunları kontrol edin:\n", 0), 0u);
    vz::set_language_byte(7);  // any other value reads as English
    std::string en = vz::main::build_report("boom");
    EXPECT_EQ(en.rfind("Quorl Flight could not start.\n\nCheck that:\n• the graphics", 0), 0u);
    EXPECT_TRUE(en.ends_with("virtual machine.\n\nboom"));
}

TEST(FatalReport, WorkerThreadErrorStaysInItsThread) {
    vz::test::TempHome home;
    vz::main::mark_main_thread();
    bool caught = false;
    std::thread t([&] {
        try {
            vz::main::fatal("worker broke");
        } catch (const vz::main::ThreadPanic& p) {
            caught = p.message == "worker broke";
        }
    });
    t.join();
    EXPECT_TRUE(caught);
    EXPECT_FALSE(std::filesystem::exists(home.local() / "son-hata.txt"));
}

TEST(StartGraphics, FirstRunAdapterChoosesThePresetBeforeTheSampleCount) {
    using vz::settings::GraphicsLevel;
    const char* env = std::getenv("QUORL_MSAA");
    std::optional<std::string> saved_env = env ? std::optional<std::string>(env) : std::nullopt;
    unsetenv("QUORL_MSAA");
    vz::settings::GraphicsSettings read;  // the defaults, as from a missing file
    read.fps_cap = 60;
    struct Case {
        std::vector<std::string> args;
        bool file_existed;
        std::optional<bool> integrated;  // what the probe finds
        std::optional<GraphicsLevel> preset;
        std::uint32_t samples;
        bool probed;
    };
    const Case cases[] = {
        {{}, false, true, GraphicsLevel::Low, 2, true},
        {{}, false, false, GraphicsLevel::High, 4, true},
        {{}, false, std::nullopt, GraphicsLevel::High, 4, true},  // no context could be made
        {{}, true, true, GraphicsLevel::High, 4, false},
        {{"--graphics", "medium"}, false, true, GraphicsLevel::Medium, 4, false},
        {{"--graphics", "low"}, true, false, GraphicsLevel::Low, 2, false},
    };
    for (const Case& c : cases) {
        auto config = vz::main::parse_args(c.args, std::nullopt).config;
        bool probed = false;
        auto [g, samples] = vz::main::start_graphics(config, vz::settings::Settings{}, read, c.file_existed, [&] {
            probed = true;
            return c.integrated;
        });
        EXPECT_EQ(vz::settings::graphics_preset_of(g), c.preset) << c.args.size() << c.file_existed;
        EXPECT_EQ(samples, c.samples);
        EXPECT_EQ(probed, c.probed);
        EXPECT_EQ(g.fps_cap, 60);  // a preset leaves the cap alone
    }
    setenv("QUORL_MSAA", "+8", 1);
    EXPECT_EQ(vz::main::start_graphics({}, {}, read, false, [] { return std::optional<bool>(true); }).samples, 8u);
    setenv("QUORL_MSAA", "-8", 1);
    EXPECT_EQ(vz::main::start_graphics({}, {}, read, false, [] { return std::optional<bool>(true); }).samples, 2u);
    if (saved_env) setenv("QUORL_MSAA", saved_env->c_str(), 1);
    else unsetenv("QUORL_MSAA");
}
