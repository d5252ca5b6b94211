// The start menu's texts as the frame runner lays them out, in each language on a 1280 x 720 and a
// 1920 x 1080 window: a settings section opened for the first time shows its whole body at once,
// the start panel's buttons stay inside it when a notice comes, the globe's labels leave the
// title, the credit lines and the start marker's label clear, and a lower card picture leaves the
// start panel's sections their room.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "frame_runner.h"
#include "main/screens/menu.h"
#include "render/logo.h"

namespace {

using vz::test::FrameRunner;

struct Size {
    int width, height;
};
constexpr Size sizes[] = {{1280, 720}, {1920, 1080}};
constexpr vz::Language languages[] = {vz::Language::English, vz::Language::French, vz::Language::Turkish};
const char* code(vz::Language l) { return l == vz::Language::French ? "fr" : l == vz::Language::Turkish ? "tr" : "en"; }

bool overlap(const FrameRunner::Rect& a, const FrameRunner::Rect& b) {
    return a.min.x < b.max.x && b.min.x < a.max.x && a.min.y < b.max.y && b.min.y < a.max.y;
}

std::string at(Size z, vz::Language l) { return fmt::format("{}x{} {}", z.width, z.height, code(l)); }

// A closed section opened for the first time had no height to slide over: it was drawn as a strip
// a few points high that grew by 4 points a frame, then jumped to its whole body.
TEST(MenuLayout, ASettingsSectionOpenedForTheFirstTimeShowsItsWholeBodyAtOnce) {
    struct Opened {
        const char* section;
        const char* next;  // the header under it
    };
    // One section a language: each is opened for the first time.
    constexpr Opened opened[] = {{"graphics", "bindings"}, {"network", "graphics"}, {"imagery", "network"}};
    for (Size z : sizes) {
        FrameRunner r({.args = {"--lang", "en", "--settings"}, .width = z.width, .height = z.height});
        ASSERT_TRUE(r.started()) << r.failure();
        r.frames(4);
        for (std::size_t i = 0; i < std::size(languages); ++i) {
            vz::set_language(languages[i]);
            SCOPED_TRACE(at(z, languages[i]));
            r.frames(2);
            const std::string next = std::string("section:") + opened[i].next;
            ASSERT_TRUE(r.items().contains(next));
            const float closed = r.items().at(next).min.y;
            // The frame of the click is the first that draws the body.
            r.click(std::string("section:") + opened[i].section);
            const float first = r.items().at(next).min.y;
            r.frames(30);
            const float settled = r.items().at(next).min.y;
            EXPECT_GT(settled - closed, 60) << "the body is laid out";
            EXPECT_NEAR(first, settled, 1) << "the first frame drew " << first - closed << " of " << settled - closed;
        }
    }
    vz::set_language(vz::Language::English);
}

// A notice that comes under the club row (here the place search's "Place not found", while the
// search field's list of airports is open) grew the panel's bottom for one frame before the
// sections gave it room: the Quit and Settings buttons were pushed out of the panel.
TEST(MenuLayout, TheStartPanelsButtonsStayInsideItWhenANoticeComes) {
    for (Size z : sizes)
        for (vz::Language lang : languages) {
            SCOPED_TRACE(at(z, lang));
            FrameRunner r({.args = {"--lang", code(lang)}, .width = z.width, .height = z.height});
            ASSERT_TRUE(r.started()) << r.failure();
            r.frames(4);
            r.click("search field");
            r.type("anta");
            r.frames(3);
            ASSERT_TRUE(std::ranges::any_of(r.shown_texts(), [](const std::string& t) { return t.starts_with("✈ "); }))
                << "the list of airports is open";
            // The search's answer comes from a thread of its own, in its own time: every frame is
            // checked until the notice has shown for 20 frames.
            const std::string notice(vz::pick("Place not found", "Lieu introuvable", "Yer bulunamadı"));
            int frame = 0, since_notice = 0;
            const auto buttons_inside = [&] {
                const auto& items = r.items();
                const auto box = items.find("box:start_location");
                if (box == items.end()) {
                    ADD_FAILURE() << "no start panel in frame " << frame;
                    return true;
                }
                const float bottom = box->second.max.y - 14;  // its inner margin
                for (const char* button : {"take off", "settings", "quit"}) {
                    const auto b = items.find(button);
                    if (b == items.end()) {
                        ADD_FAILURE() << "no " << button << " in frame " << frame;
                        return true;
                    }
                    EXPECT_LE(b->second.max.y, bottom + 0.5f) << button << " in frame " << frame;
                }
                if (since_notice > 0 || r.shown(notice)) ++since_notice;
                ++frame;
                return since_notice >= 20;
            };
            r.key_down("Enter");
            r.frame();
            r.key_up("Enter");
            EXPECT_TRUE(r.wait_for(buttons_inside, 30)) << "the notice came";
        }
    vz::set_language(vz::Language::English);
}

// The box the start screen's title covers, as the renderer draws its mask for the window.
std::optional<FrameRunner::Rect> title_rect(Size z) {
    const auto font = vz::render::logo::find_title_font();
    const auto w = static_cast<std::uint32_t>(z.width), h = static_cast<std::uint32_t>(z.height);
    const auto ink = vz::render::logo::ink_box(vz::render::logo::title_mask(font, w, h, 1.0f), w, h);
    if (!ink) return std::nullopt;
    return FrameRunner::Rect{ImVec2(static_cast<float>(ink->left), static_cast<float>(ink->top)),
                             ImVec2(static_cast<float>(ink->right), static_cast<float>(ink->bottom))};
}

// Over the home airfield from 3,000 km, Berlin, Amsterdam and Moscow lay on the title's letters.
TEST(MenuLayout, NoCityLabelIsDrawnOverTheTitle) {
    for (Size z : sizes) {
        const auto title = title_rect(z);
        if (!title) GTEST_SKIP() << "no font for the title on this computer";
        for (vz::Language lang : languages) {
            SCOPED_TRACE(at(z, lang));
            FrameRunner r({.args = {"--lang", code(lang)}, .width = z.width, .height = z.height});
            ASSERT_TRUE(r.started()) << r.failure();
            ASSERT_TRUE(r.run_until([&] { return std::abs(r.s().menu.globe_distance - 3'000'000) < 1'000; }, 30));
            r.frames(2);
            int cities = 0;
            for (const auto& [name, rect] : r.items()) {
                if (!name.starts_with("label:city:")) continue;
                ++cities;
                EXPECT_FALSE(overlap(rect, *title)) << name << " at " << rect.min.x << "," << rect.min.y;
            }
            EXPECT_GE(cities, 8);
        }
    }
    vz::set_language(vz::Language::English);
}

// Seen from south of Berlin, the names of the cities north of it (Oslo, Stockholm) lay under
// the credit line at the top centre: a city gives way to that line, and to the map's credit
// line in the corner, as it does to the title.
TEST(MenuLayout, NoCityLabelIsDrawnUnderTheCreditLines) {
    for (Size z : sizes)
        for (vz::Language lang : languages) {
            SCOPED_TRACE(at(z, lang));
            int berlin = 0;
            // From 3,000 km over points ever further south of Berlin, which climbs the window
            // through the credit line's height.
            for (const char* view : {"49,13.4,3000000", "48,13.4,3000000", "47,13.4,3000000", "46,13.4,3000000", "45,13.4,3000000"}) {
                SCOPED_TRACE(view);
                FrameRunner r({.args = {"--lang", code(lang), "--menu-view", view}, .width = z.width, .height = z.height});
                ASSERT_TRUE(r.started()) << r.failure();
                r.frames(4);
                ASSERT_TRUE(r.items().contains("box:credit"));
                berlin += r.items().contains("label:city:Berlin");
                for (const char* credit : {"box:credit", "box:attribution"}) {
                    if (!r.items().contains(credit)) continue;  // the map's credits come with its scenery
                    const FrameRunner::Rect line = r.items().at(credit);
                    for (const auto& [name, rect] : r.items())
                        if (name.starts_with("label:city:")) { EXPECT_FALSE(overlap(rect, line)) << name << " under " << credit; }
                }
            }
            EXPECT_GE(berlin, 2) << "Berlin's label is drawn from some of the views";
        }
    vz::set_language(vz::Language::English);
}

// At a start airport the marker's code stood right of its square, where "Start here" is written.
TEST(MenuLayout, AnAirportsCodeGivesWayToTheStartLabel) {
    for (Size z : sizes)
        for (vz::Language lang : languages) {
            SCOPED_TRACE(at(z, lang));
            FrameRunner r({.args = {"--lang", code(lang)}, .width = z.width, .height = z.height});
            ASSERT_TRUE(r.started()) << r.failure();
            for (const char* start : {"LTBF", "LTFM"}) {
                SCOPED_TRACE(start);
                vz::main::choose_start_airport(r.s(), *vz::airports::find_by_code(vz::airports::db(), start));
                ASSERT_TRUE(r.run_until([&] { return r.s().menu.globe_distance < 26'000; }, 30));
                r.frames(2);
                ASSERT_TRUE(r.items().contains("label:start here"));
                const FrameRunner::Rect label = r.items().at("label:start here");
                int codes = 0;
                for (const auto& [name, rect] : r.items()) {
                    if (!name.starts_with("label:airport:")) continue;
                    ++codes;
                    EXPECT_FALSE(overlap(rect, label)) << name;
                }
                EXPECT_GE(codes, 1) << "the airports around are marked";
            }
        }
    vz::set_language(vz::Language::English);
}

}  // namespace
