// Every screen of the running program, at 1280 x 720 and 1920 x 1080 and in the three
// languages, as a pupil goes through them: the start menu with its sections and the settings
// and hangar windows, then the flight screen with the flight panel's pages, a lesson, the
// pause screen's pages and the windows over the flight. On each, no two boxes overlap, no
// window covers a dialog over it, every box lies on the screen, and no text leaves its box.
#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "main/app.h"
#include "main/frame/flight.h"
#include "main/screens/menu.h"
#include "main/frame/world_frame.h"
#include "menu/fit.h"
#include "screen_cuts.h"
#include "scroll_view.h"

namespace {

using vz::test::FrameRunner;

constexpr vz::Language languages[] = {vz::Language::English, vz::Language::French, vz::Language::Turkish};
const char* code(vz::Language l) { return l == vz::Language::French ? "fr" : l == vz::Language::Turkish ? "tr" : "en"; }

bool overlap(const FrameRunner::Rect& a, const FrameRunner::Rect& b) {
    constexpr float slack = 0.5f;
    return a.min.x < b.max.x - slack && b.min.x < a.max.x - slack && a.min.y < b.max.y - slack && b.min.y < a.max.y - slack;
}

// The faults of the screen the last frame drew.
class ScreenCheck {
public:
    explicit ScreenCheck(FrameRunner& r) : r_(r) {
        vz::menu::set_cut_recorder([this](std::string_view t) { cut_.insert(std::string(t)); });
    }
    ~ScreenCheck() { vz::menu::set_cut_recorder(nullptr); }
    ScreenCheck(const ScreenCheck&) = delete;
    ScreenCheck& operator=(const ScreenCheck&) = delete;

    // Lets the boxes settle for some frames, then checks the last one.
    void check(const std::string& where, int settle = 5) {
        r_.frames(settle);
        cut_.clear();
        r_.frame();
        const ImVec2 screen = r_.s().gui->IO.DisplaySize;
        std::vector<std::pair<std::string, FrameRunner::Rect>> boxes, dialogs;
        for (const auto& [name, rect] : r_.items()) {
            if (name.starts_with("box:")) boxes.emplace_back(name.substr(4), rect);
            if (name.starts_with("dialog:")) dialogs.emplace_back(name.substr(7), rect);
        }
        for (const auto* list : {&boxes, &dialogs})
            for (const auto& [name, b] : *list)
                if (b.min.x < -1 || b.min.y < -1 || b.max.x > screen.x + 1 || b.max.y > screen.y + 1)
                    fault(where, fmt::format("{} lies off the screen ({:.0f},{:.0f} .. {:.0f},{:.0f})", name, b.min.x, b.min.y, b.max.x, b.max.y));
        for (std::size_t i = 0; i < boxes.size(); ++i)
            for (std::size_t j = i + 1; j < boxes.size(); ++j)
                if (overlap(boxes[i].second, boxes[j].second))
                    fault(where, fmt::format("{} overlaps {} ({})", boxes[i].first, boxes[j].first, rects(boxes[i].second, boxes[j].second)));
        for (const auto& [name, d] : dialogs) covered(where, name, d);
        for (const std::string& t : cut_) fault(where, "cut: " + t);
        // A sideways scroll bar under a page is a text cut at its right edge.
        for (ImGuiWindow* w : r_.s().gui->Windows)
            if (w->Active && !w->Hidden && w->ScrollbarX) fault(where, fmt::format("{} scrolls sideways by {:.0f}", w->Name, w->ScrollMax.x));
        ImGui::SetCurrentContext(r_.s().gui);
        for (const std::string& c : vz::test::cut_boxes()) fault(where, c);
        if (boxes.empty() && dialogs.empty()) fault(where, "no box was drawn");
    }
    const std::vector<std::string>& faults() const { return faults_; }

private:
    static std::string rects(const FrameRunner::Rect& a, const FrameRunner::Rect& b) {
        return fmt::format("{:.0f},{:.0f}..{:.0f},{:.0f} and {:.0f},{:.0f}..{:.0f},{:.0f}", a.min.x, a.min.y, a.max.x, a.max.y, b.min.x,
                           b.min.y, b.max.x, b.max.y);
    }
    void fault(const std::string& where, const std::string& what) { faults_.push_back(where + ": " + what); }
    // A window drawn over a dialog, other than its own child windows and tooltips.
    void covered(const std::string& where, const std::string& name, const FrameRunner::Rect& d) {
        ImGuiContext& g = *r_.s().gui;
        int at = -1;
        for (int i = 0; i < g.Windows.Size; ++i) {
            const ImGuiWindow* w = g.Windows[i];
            if (w->Active && !(w->Flags & ImGuiWindowFlags_ChildWindow) && std::abs(w->Pos.x - d.min.x) < 0.5f &&
                std::abs(w->Pos.y - d.min.y) < 0.5f)
                at = i;
        }
        if (at < 0) return;
        for (int i = at + 1; i < g.Windows.Size; ++i) {
            const ImGuiWindow* w = g.Windows[i];
            if (!w->Active || w->Hidden || (w->Flags & (ImGuiWindowFlags_ChildWindow | ImGuiWindowFlags_Tooltip | ImGuiWindowFlags_Popup)))
                continue;
            if (w->RootWindow == g.Windows[at]) continue;
            const FrameRunner::Rect r{w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y)};
            if (overlap(r, d)) fault(where, fmt::format("{} is drawn over the {} window", w->Name, name));
        }
    }
    FrameRunner& r_;
    std::set<std::string> cut_;
    std::vector<std::string> faults_;
};

void every_screen(int width, int height) {
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .width = width, .height = height});
    ASSERT_TRUE(r.started()) << r.failure();
    auto& s = r.s();
    ScreenCheck c(r);
    const std::string size = fmt::format("{}x{}", width, height);
    // A start airport and a destination fill the start sections with their longest rows.
    vz::main::choose_start_airport(s, *vz::airports::find_by_code(vz::airports::db(), "LTBF"));
    vz::main::route_to_airport(s, *vz::airports::find_by_code(vz::airports::db(), "LTFD"));
    // The middle of the window stays clear of the panels: the title at the top and the globe's
    // centre, where the start marker and its label stand (the version line under the title
    // belongs to it).
    auto middle_clear = [&](const std::string& where) {
        const float cx = width * 0.5f, cy = height * 0.5f;
        const FrameRunner::Rect title{{cx - 240, 28}, {cx + 240, 90}}, centre{{cx - 16, cy - 16}, {cx + 110, cy + 16}};
        for (const auto& [name, rect] : r.items())
            if (name.starts_with("box:") && name != "box:credit" && (overlap(rect, title) || overlap(rect, centre)))
                ADD_FAILURE() << where << ": " << name << " covers the middle of the window";
    };
    for (vz::Language lang : languages) {
        vz::set_language(lang);
        const std::string at = size + " " + code(lang);
        vz::menu::set_every_section_open(false);
        c.check(at + " start menu");
        middle_clear(at + " start menu");
        // The keys beside the start and quit buttons by the names the pause screen gives them.
        const auto [enter, escape] = lang == vz::Language::French ? std::pair{"Entrée", "Échap"} : std::pair{"Enter", "Esc"};
        EXPECT_TRUE(r.shown(enter) && r.shown(escape)) << at << ": no " << enter << " and " << escape << " beside the buttons";
        vz::menu::set_every_section_open(true);
        c.check(at + " start menu, every section open");
        middle_clear(at + " start menu, every section open");
        // The runway row: its word, then its chips, none over the word or over another.
        {
            const std::string wind = lang == vz::Language::French ? "face au vent" : lang == vz::Language::Turkish ? "rüzgâra karşı" : "into the wind";
            std::set<std::string> names = {"runway label", wind};
            for (const auto& rw : vz::airports::get(vz::airports::db(), *s.menu.chosen_airport)->runways) names.insert({rw.low_ident, rw.high_ident});
            std::vector<std::pair<std::string, FrameRunner::Rect>> row;
            for (const auto& [name, rect] : r.items())
                if (names.contains(name)) row.emplace_back(name, rect);
            EXPECT_EQ(row.size(), names.size()) << at << ": the runway row is not drawn whole";
            for (std::size_t i = 0; i < row.size(); ++i)
                for (std::size_t j = i + 1; j < row.size(); ++j)
                    if (overlap(row[i].second, row[j].second)) ADD_FAILURE() << at << ": " << row[i].first << " and " << row[j].first << " overlap";
            // A gap one can see between the word and its first chip.
            if (r.items().contains("runway label") && r.items().contains(wind)) {
                EXPECT_GE(r.items().at(wind).min.x, r.items().at("runway label").max.x + 2) << at << ": the chip touches the word";
            }
        }
        // The start sections keep room to be used, not a sliver of a scroll box.
        if (auto view = vz::test::window_view(s.gui, "##start_sections"))
            EXPECT_GE(view->max.y - view->min.y, 240) << at << ": the start sections get " << view->max.y - view->min.y;
        else
            ADD_FAILURE() << at << ": the start sections are not drawn";
        s.menu.settings_open = true;
        c.check(at + " settings window");
        s.menu.settings_open = false;
        vz::menu::set_every_section_open(false);
        for (std::uint8_t page : {0, 1}) {
            s.menu.hangar_page = page;
            // From the hangar's first frame on, as the pupil sees it open.
            if (page == 0) c.check(fmt::format("{} hangar page {}, its first frame", at, page), 0);
            c.check(fmt::format("{} hangar page {}", at, page));
            if (page == 0) {
                s.menu.hangar_page = 2;
                r.frames(2);
            }
        }
        s.menu.hangar_page = 2;
    }
    vz::set_language(vz::Language::English);
    r.frames(2);
    r.click("take off");
    ASSERT_TRUE(r.run_until([&] { return s.flying && !s.start_pending && !vz::main::loading_holds(s); }, 120))
        << "the flight did not start";
    for (vz::Language lang : languages) {
        vz::set_language(lang);
        const std::string at = size + " " + code(lang);
        c.check(at + " flight screen");
        s.flight_panel_open = true;
        for (std::uint8_t page = 0; page < 8; ++page) {
            s.screens.panel_page = page;
            c.check(fmt::format("{} flight panel page {}", at, page));
        }
        s.flight_panel_open = false;
        vz::main::set_pause_menu(s, true);
        // The pause window and its tab row stand still from tab to tab, from the first frame of
        // each page on: the window keeps its size, so its edges do not move either.
        r.frames(3);
        std::map<std::string, FrameRunner::Rect> tabs_at;
        auto stand_still = [&](const std::string& where) {
            for (const auto& [name, rect] : r.items()) {
                if (!name.starts_with("tab:") && name != "dialog:pause") continue;
                const auto [first, fresh] = tabs_at.emplace(name, rect);
                const auto moved = [](ImVec2 a, ImVec2 b) { return std::abs(a.x - b.x) > 0.5f || std::abs(a.y - b.y) > 0.5f; };
                if (!fresh && (moved(first->second.min, rect.min) || moved(first->second.max, rect.max)))
                    ADD_FAILURE() << where << ": " << name << " moved from " << first->second.min.x << "," << first->second.min.y << ".."
                                  << first->second.max.x << "," << first->second.max.y << " to " << rect.min.x << "," << rect.min.y
                                  << ".." << rect.max.x << "," << rect.max.y;
            }
        };
        for (std::uint8_t page = 8; page <= 13; ++page) {
            s.screens.pause_page = page;
            r.frame();
            stand_still(fmt::format("{} pause page {}, its first frame", at, page));
            c.check(fmt::format("{} pause page {}", at, page));
            stand_still(fmt::format("{} pause page {}", at, page));
        }
        EXPECT_TRUE(tabs_at.contains("dialog:pause")) << "the pause window's box was not recorded";
        vz::main::set_pause_menu(s, false);
        s.keys_help_open = true;
        c.check(at + " keys help");
        s.keys_help_open = false;
        s.goto_input_open = true;
        c.check(at + " place search");
        s.goto_input_open = false;
        s.weather.window_open = true;
        c.check(at + " weather window");
        s.weather.window_open = false;
    }
    // A lesson: its panel beside the flight panel, then its result.
    vz::main::start_lesson(s, 0);
    ASSERT_TRUE(r.run_until([&] { return s.lesson_run && s.lesson_run->started && !vz::main::loading_holds(s); }, 120));
    for (vz::Language lang : languages) {
        vz::set_language(lang);
        const std::string at = size + " " + code(lang);
        c.check(at + " lesson");
        s.flight_panel_open = true;
        c.check(at + " lesson with the flight panel");
        s.flight_panel_open = false;
    }
    vz::set_language(vz::Language::English);
    EXPECT_TRUE(c.faults().empty()) << c.faults().size() << " faults:\n" << fmt::format("{}", fmt::join(c.faults(), "\n"));
}

TEST(EveryScreen, At1280By720) { every_screen(1280, 720); }

// A window too low and too narrow for the start panel beside or fully under the card: the card
// gives up its picture rather than the panel covering it.
TEST(EveryScreen, TheStartMenuAt960By540KeepsTheCardUncovered) {
    FrameRunner r({.args = {"--menu", "--lang", "en"}, .width = 960, .height = 540});
    ASSERT_TRUE(r.started()) << r.failure();
    ScreenCheck c(r);
    for (bool open : {false, true}) {
        vz::menu::set_every_section_open(open);
        c.check(open ? "960x540 start menu, every section open" : "960x540 start menu");
    }
    vz::menu::set_every_section_open(false);
    for (const std::string& f : c.faults()) ADD_FAILURE() << f;
}
TEST(EveryScreen, At1920By1080) { every_screen(1920, 1080); }

}  // namespace
