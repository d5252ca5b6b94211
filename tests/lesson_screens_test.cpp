// The lessons', pupils' and club's screens: the texts they compose, the score tables and their
// files, and the pages drawn in GUI frames of their own, clicked and typed into as a pupil
// would, the club page against a loopback fake of the club's hub.
#include <algorithm>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <spdlog/sinks/ostream_sink.h>

#include "core/log.h"
#include "gui/gui.h"
#include "aircraft/aircraft.h"
#include "hub_fakes.h"
#include "main/app.h"
#include "main/screens/flight_panel_ui.h"
#include "main/screens/flight_screen.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/pause_screen.h"
#include "menu/widgets.h"
#include "panel/ui.h"
#include "screen_fixture.h"
#include "test_env.h"

namespace {

using namespace std::chrono_literals;
using vz::Language;
namespace main = vz::main;
namespace scores = vz::scores;

struct LangScope {
    explicit LangScope(Language l) { vz::set_language(l); }
    ~LangScope() { vz::set_language(Language::English); }
};

scores::ScoreRow row(std::string student, unsigned lesson, double points, bool passed, std::string unfinished = "") {
    scores::ScoreRow r;
    r.student = std::move(student);
    r.date = "2026-03-07";
    r.time = "14:05";
    r.lesson = lesson;
    r.points = points;
    r.passed = passed;
    r.unfinished_reason = std::move(unfinished);
    return r;
}

TEST(ClubTexts, UserNamesFoldIntoAddressesAtTheClubsDomain) {
    struct Case {
        std::string typed, address;
    };
    const Case cases[] = {
        {"  Gökyüzü.Öğrenci ", "gokyuzu.ogrenci@club.example"},
        {"Gökyüzü Öğrenci", "gokyuzuogrenci@club.example"},
        {"ad.soyad", "ad.soyad@club.example"},
        {"IŞIL_İnce-2", "isil_ince-2@club.example"},  // dotless and dotted capitals
        {"Zoë Brontë", "zobront@club.example"},          // other accents are dropped
        {"!!!", "@club.example"},                        // only the raw name is checked for emptiness
        {"  Ada@School.Example ", "Ada@School.Example"},  // an address goes as typed, trimmed
    };
    for (const Case& c : cases) EXPECT_EQ(main::club_email(c.typed, "club.example"), c.address) << c.typed;
}

TEST(ClubTexts, SessionLineCountsTimeWaitingResultsAndTheLastUpload) {
    LangScope lang(Language::English);
    const auto now = std::chrono::system_clock::now();
    EXPECT_EQ(main::session_line(3725.9, 0, std::nullopt, now), "This session: 1:02:05");
    EXPECT_EQ(main::session_line(59, 0, std::nullopt, now), "This session: 0:00:59");
    EXPECT_EQ(main::session_line(-5, 0, std::nullopt, now), "This session: 0:00:00");
    EXPECT_EQ(main::session_line(0, 2, now - 12s, now), "This session: 0:00:00 · 2 result(s) waiting to be sent · last sent 12 s ago");
    // A clock that reads earlier than the upload says 0 s.
    EXPECT_EQ(main::session_line(0, 0, now + 5s, now), "This session: 0:00:00 · last sent 0 s ago");
    vz::set_language(Language::Turkish);
    EXPECT_EQ(main::session_line(61, 1, std::nullopt, now), "Bu oturumda sayılan süre: 0:01:01 · 1 sonuç gönderilmeyi bekliyor");
}

TEST(ScoreTables, BestMarksAttemptsAndTheExportedFiles) {
    LangScope lang(Language::English);
    scores::ScoreStore st;
    st.students = {"Ali;Veli", "Ayşe"};
    // Lesson 3 failed twice and passed once; lesson 5 left unfinished (an attempt, no best).
    st.rows = {row("Ayşe", 2, 40, false), row("AYŞE", 2, 55, false), row("ayşe", 2, 80, true),
               row("Ayşe", 4, 90, false, "Too low"), row("Ali;Veli", 0, 20, false, "Crashed")};
    auto m = main::lesson_marks(st.rows, "Ayşe", 2);
    EXPECT_EQ(m.best, 80);
    EXPECT_EQ(m.attempts, 3u);
    EXPECT_TRUE(m.passed);
    m = main::lesson_marks(st.rows, "Ayşe", 4);
    EXPECT_FALSE(m.best);
    EXPECT_EQ(m.attempts, 1u);
    EXPECT_FALSE(m.passed);

    std::string table = main::students_table_file(st);
    ASSERT_TRUE(table.starts_with("\xEF\xBB\xBF" "Student;Lessons passed;Mean of bests;1. ")) << table;
    std::vector<std::string> lines;
    for (std::size_t at = 3; at < table.size();) {
        std::size_t end = table.find("\r\n", at);
        ASSERT_NE(end, std::string::npos);
        lines.push_back(table.substr(at, end - at));
        at = end + 2;
    }
    ASSERT_EQ(lines.size(), 3u);
    // A name with a semicolon is quoted; no finished flight leaves the mean and the bests empty.
    EXPECT_EQ(lines[1], "\"Ali;Veli\";0/17;" + std::string(18, ';') + "2026-03-07 14:05");
    EXPECT_EQ(lines[2], "Ayşe;1/17;80;;;80" + std::string(15, ';') + "2026-03-07 14:05");

    vz::test::TempHome home;
    auto written = main::export_scores(st, true, home.root());
    ASSERT_TRUE(written) << written.error();
    EXPECT_EQ(written->parent_path(), home.root());
    EXPECT_TRUE(written->filename().string().starts_with("QuorlFlight-ders-kayitlari-" + scores::local_time_text().date));
    EXPECT_EQ(vz::test::read_file(*written), scores::table_text(st.rows));
    written = main::export_scores(st, false, home.root());
    ASSERT_TRUE(written);
    EXPECT_TRUE(written->filename().string().starts_with("QuorlFlight-puan-tablosu-"));
    EXPECT_EQ(main::export_scores(st, false, std::nullopt).error(), "no desktop");
    EXPECT_EQ(main::export_scores(st, false, home.root() / "absent").error(), "no desktop");
}

TEST(StartCard, FadeTipsSizesAndTheWeatherLine) {
    LangScope lang(Language::English);
    main::LoadingOverlay card;
    EXPECT_EQ(main::start_card_alpha(card, 50), 1.0);
    card.finished = 10;
    EXPECT_NEAR(main::start_card_alpha(card, 10.3), 0.5, 1e-9);
    EXPECT_EQ(main::start_card_alpha(card, 11), 0.0);
    EXPECT_EQ(main::start_card_tip(17), "F1 lists every key; joysticks and pedals are set up in Settings, Bindings.");
    auto z = main::start_card_sizes(1000);
    EXPECT_EQ(z.picture_w, 500);
    EXPECT_NEAR(z.picture_h, 288.2, 0.05);
    EXPECT_EQ(z.bar_w, 460);
    z = main::start_card_sizes(600);
    EXPECT_EQ(z.picture_w, 300);
    EXPECT_EQ(z.bar_w, 300);
    EXPECT_EQ(main::start_card_weather(360, 10 / 1.94384, 1013.25), "Wind 000° / 10 kt  ·  QNH 1013 hPa");
    vz::set_language(Language::French);
    EXPECT_EQ(main::start_card_weather(-90, 0, 998), "Vent 270° / 0 kt  ·  QNH 998 hPa");
}

// While the card is opaque nothing of the scene shows, so the renderer may leave it undrawn; from
// the first frame of the fade the scene must be drawn again.
TEST(StartCard, CoversTheWindowOnlyWhileOpaqueOverAFlightWithTheGui) {
    main::AppState s;
    s.flying = true;
    s.flight.spec = vz::aircraft::all_specs().front();
    s.loading = main::LoadingOverlay{};
    s.real_clock = 4;
    EXPECT_FALSE(main::start_card_covers(s)) << "no GUI: no card is drawn";
    ImGuiContext* ctx = ImGui::CreateContext();
    EXPECT_TRUE(main::start_card_covers(s));
    s.loading->finished = 4;
    s.real_clock = 4.01;
    EXPECT_FALSE(main::start_card_covers(s)) << "fading: the scene shows through";
    s.loading->finished.reset();
    s.flying = false;
    EXPECT_FALSE(main::start_card_covers(s)) << "the menu's frame";
    s.flying = true;
    s.loading.reset();
    EXPECT_FALSE(main::start_card_covers(s));
    ImGui::DestroyContext(ctx);
}

// --- Pages in GUI frames ---

struct Rect {
    ImVec2 min, max;
    ImVec2 centre() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

class ScreenFrames : public ::testing::Test {
protected:
    void SetUp() override {
        vz::set_language(Language::English);
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(1400, 3000);
        io.IniFilename = nullptr;
        vz::menu::set_item_recorder([this](std::string_view n, ImVec2 a, ImVec2 b) { items_[std::string(n)] = {a, b}; });
        s_.scores.folder = home_.roaming();
    }
    void TearDown() override {
        vz::menu::set_item_recorder(nullptr);
        vz::set_language(Language::English);
    }
    // One frame of the page in a window as large as the display, then the frame's choice.
    void frame() {
        ImGui::NewFrame();
        s_.screens.drawn.clear();
        items_.clear();
        vz::panel::set_drawn_sink(&s_.screens.drawn);
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImGui::GetIO().DisplaySize);
        ImGui::Begin("##page", nullptr, ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings);
        page_();
        ImGui::End();
        vz::panel::set_drawn_sink(nullptr);
        ImGui::Render();
    }
    void frames(int n) {
        for (int i = 0; i < n; ++i) frame();
    }
    void click(const std::string& item) {
        frame();
        ASSERT_TRUE(items_.contains(item)) << item << " is not on the page";
        ImGuiIO& io = ImGui::GetIO();
        io.MousePos = items_[item].centre();
        frame();
        io.MouseDown[0] = true;
        frame();
        io.MouseDown[0] = false;
        frame();
        io.MousePos = ImVec2(-1, -1);
        frame();
    }
    // Clicks a text field, types into it and, when asked, presses Enter.
    void type(const std::string& item, const std::string& text, bool enter) {
        click(item);
        ImGuiIO& io = ImGui::GetIO();
        io.AddInputCharactersUTF8(text.c_str());
        frame();
        if (!enter) return;
        io.KeysDown[SDL_SCANCODE_RETURN] = true;
        frame();
        io.KeysDown[SDL_SCANCODE_RETURN] = false;
        frame();
    }
    bool drew(std::string_view text) const {
        const auto& d = s_.screens.drawn;
        return std::find(d.begin(), d.end(), text) != d.end();
    }

    vz::test::TempHome home_;
    vz::test::GuiScreen screen_;
    main::AppState s_;
    std::function<void()> page_;
    std::map<std::string, Rect> items_;
};

TEST_F(ScreenFrames, ThePupilChooserAddsChoosesAndGoesBackToTheGuest) {
    page_ = [&] {
        main::lessons_page(s_);
        main::lesson_start_question(s_);
    };
    frame();
    EXPECT_TRUE(drew("Guest"));
    EXPECT_FALSE(items_.contains("guest")) << "no guest button while the guest flies";
    // Blanks around and between the words go; the box empties.
    type("student name box", "  Ada   Yılmaz ", true);
    EXPECT_EQ(s_.scores.current, "Ada Yılmaz");
    EXPECT_TRUE(s_.scores.name_box.empty());
    type("student name box", "veli", false);
    click("choose student");
    EXPECT_EQ(s_.scores.current, "veli");
    EXPECT_EQ(s_.scores.students, (std::vector<std::string>{"Ada Yılmaz", "veli"}));
    // Only blanks: nothing happens.
    type("student name box", "   ", true);
    EXPECT_EQ(s_.scores.current, "veli");
    // An equal name keeps the stored spelling.
    type("student name box", "ADA YILMAZ", true);
    EXPECT_EQ(s_.scores.current, "Ada Yılmaz") << "Turkish case folding: I is ı";
    click("pupil veli");
    EXPECT_EQ(s_.scores.current, "veli");
    click("guest");
    EXPECT_TRUE(s_.scores.current.empty());
    // The list was saved each time.
    EXPECT_NE(vz::test::read_file(home_.roaming() / "students.json").find("\"veli\""), std::string::npos);

    // Each lesson row starts its lesson through the frame's choice, once confirmed; the best
    // mark shows.
    s_.scores.current = "veli";
    s_.scores.rows = {row("veli", 3, 77, true)};
    frame();
    EXPECT_TRUE(drew("best 77"));
    click("start lesson 4");
    EXPECT_EQ(s_.screens.choice, 255) << "started without asking";
    EXPECT_EQ(s_.screens.lesson_to_confirm, 3u);
    frame();
    click("confirm lesson start");
    EXPECT_EQ(s_.screens.choice, std::to_underlying(main::ScreenChoice::StartLesson));
    EXPECT_EQ(s_.screens.choice_lesson, 3u);
    EXPECT_FALSE(s_.screens.lesson_to_confirm);
}

TEST_F(ScreenFrames, TheRealTimeBoxWritesWhereTheSettingLivesDuringALesson) {
    page_ = [&] { main::lessons_page(s_); };
    s_.weather.real_time = false;
    click("real time");
    EXPECT_TRUE(s_.weather.real_time);
    // A lesson holds the setting aside: the box shows and changes the held value.
    s_.lesson_run = vz::lessons::begin(2);
    s_.held_aside_live = std::pair{false, true};
    s_.weather.real_time = false;
    frame();
    EXPECT_TRUE(drew("Now flying lesson 3"));
    click("real time");
    EXPECT_TRUE(s_.held_aside_live->first);
    EXPECT_FALSE(s_.weather.real_time);
    click("stop lesson");
    EXPECT_EQ(s_.screens.choice, std::to_underlying(main::ScreenChoice::StopLesson));
    main::apply_screen_choice(s_);
    EXPECT_FALSE(s_.lesson_run);
    EXPECT_TRUE(s_.weather.real_time) << "the held choice comes back";
    EXPECT_FALSE(s_.held_aside_live);
    // A lesson over but not closed: no lesson-in-progress line.
    s_.lesson_run = vz::lessons::begin(2);
    s_.lesson_run->result = vz::lessons::LessonResult{};
    frame();
    EXPECT_FALSE(drew("Now flying lesson 3"));
}

TEST_F(ScreenFrames, TheScoresPageSelectsAndDeletesAfterASecondPress) {
    page_ = [&] { main::scores_page(s_); };
    frame();
    EXPECT_TRUE(drew("No one yet: choose a student on the Lessons page and fly a lesson."));
    EXPECT_FALSE(items_.contains("delete all"));

    s_.scores.students = {"Ali", "Veli"};
    s_.scores.current = "Ali";
    s_.scores.rows = {row("Ali", 2, 40, false), row("Ali", 2, 80, true), row("Veli", 0, 30, false, "Too low")};
    frame();
    EXPECT_TRUE(drew("1/17"));
    EXPECT_TRUE(drew("80"));
    click("student Ali");
    ASSERT_EQ(s_.scores.selected, "Ali");
    EXPECT_TRUE(drew("2 tries"));
    click("delete student");
    EXPECT_TRUE(drew("Press again to delete this student"));
    // Another pupil selected: the button asks for its first press again.
    click("student Veli");
    EXPECT_TRUE(drew("Delete this student"));
    EXPECT_FALSE(s_.scores.pending_deletion) << "a click in the table clears a pending deletion";
    click("student Ali");
    click("delete student");
    click("delete all");  // replaces the pending deletion
    EXPECT_TRUE(drew("Press again: every score is deleted"));
    click("delete student");
    EXPECT_TRUE(drew("Delete every score (a new term)"));
    click("delete student");
    EXPECT_EQ(s_.scores.students, std::vector<std::string>{"Veli"});
    EXPECT_EQ(s_.scores.rows.size(), 1u);
    EXPECT_TRUE(s_.scores.current.empty()) << "the deleted pupil was flying: the guest flies now";
    EXPECT_FALSE(s_.scores.selected);
    const std::string csv = vz::test::read_file(home_.roaming() / "scores.csv");
    EXPECT_EQ(csv.find("Ali;"), std::string::npos);
    EXPECT_NE(csv.find("Veli;"), std::string::npos);
    click("delete all");
    click("delete all");
    EXPECT_TRUE(s_.scores.students.empty());
    EXPECT_TRUE(s_.scores.rows.empty());
}

TEST_F(ScreenFrames, TheResultWindowOffersTheNextLessonUntilTheLast) {
    vz::lessons::LessonResult r;
    r.lesson = 15;
    r.score = 62;
    r.lost = {{"Sert iniş", 10}};
    r.message = "62 puan: geçmek için 70 gerekli";
    s_.flight.spec = vz::aircraft::find_spec(vz::lessons::lesson(15).aircraft);
    page_ = [&] { main::lesson_result(s_, "Lesson 16", r); };
    frames(3);  // the centred window settles on its size
    EXPECT_TRUE(drew("62"));
    EXPECT_TRUE(drew("Not passed"));
    EXPECT_TRUE(drew("\u221210"));
    EXPECT_TRUE(drew("62 puan: geçmek için 70 gerekli"));
    EXPECT_FALSE(drew("Nothing lost: well flown!"));
    // The next lesson is the airliner's at Izmir: asked first. Again is the Cessna's, at once.
    click("next lesson");
    EXPECT_NE(s_.screens.choice, std::to_underlying(main::ScreenChoice::StartLesson));
    EXPECT_EQ(s_.screens.lesson_to_confirm, 16u);
    s_.screens.lesson_to_confirm.reset();
    click("try again");
    EXPECT_EQ(s_.screens.choice, std::to_underlying(main::ScreenChoice::StartLesson));
    EXPECT_EQ(s_.screens.choice_lesson, 15u);
    r.lesson = 16;
    r.passed = true;
    r.lost.clear();
    r.message.reset();
    frame();
    EXPECT_FALSE(items_.contains("next lesson"));
    EXPECT_TRUE(drew("Nothing lost: well flown!"));
    EXPECT_TRUE(drew("Passed"));
    click("close result");
    EXPECT_EQ(s_.screens.choice, std::to_underlying(main::ScreenChoice::StopLesson));
}

// The club page over a hub thread that talks to the loopback fake.
class ClubPage : public ScreenFrames {
protected:
    void SetUp() override {
        ScreenFrames::SetUp();
        log_ = std::make_shared<spdlog::sinks::ostream_sink_mt>(log_text_);
        for (const char* target : {"verozeraz::hub", "verozeraz::net", "verozeraz::screen", "verozeraz::menu", "verozeraz"}) {
            auto l = vz::log::get(target);
            l->sinks().push_back(log_);
            saved_levels_.emplace_back(l, l->level());
            l->set_level(spdlog::level::trace);
        }
        page_ = [&] { main::club_sign_in_page(s_); };
    }
    void TearDown() override {
        s_.hub_tx.reset();  // the hub thread ends with its last sender
        // and is waited for before its log sink goes: it may still be logging its last command.
        worker_.tx.reset();
        if (worker_.thread.joinable()) worker_.thread.join();
        for (auto& [l, level] : saved_levels_) {
            l->sinks().pop_back();
            l->set_level(level);
        }
        ScreenFrames::TearDown();
    }
    void start_hub() {
        worker_.start(club_.config());
        s_.hub_shared = worker_.shared;
        s_.hub_tx = *worker_.tx;
        s_.club.domain = "school.example";
    }
    // Frames until the hub's status is of a kind.
    template <class T>
    bool frames_until_status() {
        bool got = worker_.wait_for_status<T>().has_value();
        frames(2);
        return got;
    }
    std::vector<vz::test::FakeRequest> sign_ins() const { return club_.to("auth", "/accounts:signInWithPassword"); }

    vz::test::Club club_;
    vz::test::HubWorker worker_;
    std::ostringstream log_text_;
    std::shared_ptr<spdlog::sinks::ostream_sink_mt> log_;
    std::vector<std::pair<std::shared_ptr<spdlog::logger>, spdlog::level::level_enum>> saved_levels_;
};

TEST_F(ClubPage, SignsInWithTheFoldedNameShowsWhoAndSignsOut) {
    start_hub();
    frame();
    EXPECT_TRUE(drew("Sign in"));
    // Nothing typed: the page's own message, nothing sent.
    click("sign in");
    EXPECT_TRUE(drew("Kullanıcı adı ve şifreyi yaz."));
    type("club user name", " Gökyüzü.Öğrenci ", false);
    type("club password", "s3cret-pass", true);  // Enter in the password field signs in
    EXPECT_TRUE(s_.club.password.empty()) << "the password leaves the field when it is sent";
    ASSERT_TRUE(frames_until_status<vz::hub::SignedIn>());
    ASSERT_EQ(sign_ins().size(), 1u);
    EXPECT_NE(sign_ins()[0].body.find("\"gokyuzu.ogrenci@school.example\""), std::string::npos) << sign_ins()[0].body;
    EXPECT_NE(sign_ins()[0].body.find("s3cret-pass"), std::string::npos);
    EXPECT_TRUE(drew("Ada Yılmaz · 8-B"));
    EXPECT_TRUE(drew("Sign out"));
    EXPECT_TRUE(std::any_of(s_.screens.drawn.begin(), s_.screens.drawn.end(),
                            [](const std::string& t) { return t.starts_with("This session: 0:00:"); }));
    EXPECT_EQ(main::club_summary(s_), "Ada Yılmaz");
    EXPECT_EQ(s_.club.user_name, " Gökyüzü.Öğrenci ") << "the typed name stays";
    click("sign out");
    ASSERT_TRUE(frames_until_status<vz::hub::SignedOut>());
    EXPECT_TRUE(drew("Sign in"));
    EXPECT_EQ(main::club_summary(s_), "Not signed in");
    EXPECT_EQ(log_text_.str().find("s3cret-pass"), std::string::npos) << log_text_.str();
}

TEST_F(ClubPage, AWrongPasswordShowsTheHubsErrorAndIsNeverLogged) {
    club_.fake.script("auth", "POST", "/accounts:signInWithPassword",
                      {vz::test::json_answer(400, R"({"error":{"code":400,"message":"INVALID_PASSWORD"}})")});
    start_hub();
    type("club user name", "ada@school.example", false);
    type("club password", "not-the-password-42", false);
    click("sign in");
    ASSERT_TRUE(frames_until_status<vz::hub::Message>());
    EXPECT_TRUE(drew("Wrong e-mail address or password"));
    EXPECT_TRUE(drew("Sign in")) << "the form is back for another try";
    ASSERT_EQ(sign_ins().size(), 1u);
    EXPECT_NE(sign_ins()[0].body.find("\"ada@school.example\""), std::string::npos);
    EXPECT_TRUE(s_.club.password.empty());
    EXPECT_NE(log_text_.str().find("sign-in refused"), std::string::npos) << "the refusal is logged: " << log_text_.str();
    EXPECT_EQ(log_text_.str().find("not-the-password-42"), std::string::npos) << log_text_.str();
}

TEST_F(ClubPage, WhileSigningInTheFormIsDisabled) {
    // The hub thread gone: the page still marks the attempt and drops the command.
    s_.hub_shared = std::make_shared<vz::hub::HubShared>();
    type("club user name", "ada", false);
    type("club password", "pw", true);
    EXPECT_TRUE(std::holds_alternative<vz::hub::SigningIn>(vz::hub::clone_status(*s_.hub_shared)));
    frame();
    EXPECT_TRUE(drew("Signing in…"));
    // A click on the disabled button asks nothing.
    s_.club.password = "again";
    click("sign in");
    EXPECT_EQ(s_.club.password, "again");
}

}  // namespace
