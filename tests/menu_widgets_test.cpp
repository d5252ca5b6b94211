// The menus' common widgets (button styles, the section triangle, the collapsible section)
// and the search for the computer's GUI fonts.
#include <cfloat>
#include <cmath>
#include <map>

#include <gtest/gtest.h>
#include <imgui.h>

#include "gui/gui.h"
#include "menu/help.h"
#include "menu/fit.h"
#include "menu/widgets.h"

namespace {

using vz::menu::premultiplied;

// The arguments are accent and enabled, in that order. Disabling may change only the colours: the
// disabled accent borrows fill and label from the disabled normal style but keeps its own height
// of 42 and label size of 17, so a layout around it does not jump.
TEST(MenuWidgets, ButtonStylesKeepTheAccentSizeWhenDisabled) {
    auto accent = vz::menu::button_style(true, true), accent_off = vz::menu::button_style(true, false);
    auto normal = vz::menu::button_style(false, true), normal_off = vz::menu::button_style(false, false);
    EXPECT_EQ(accent.height, 42);
    EXPECT_EQ(accent_off.height, 42);
    EXPECT_EQ(accent_off.label_size, 17);
    EXPECT_EQ(accent_off.fill, normal_off.fill);
    EXPECT_EQ(accent_off.label, normal_off.label);
    EXPECT_NE(accent.fill, accent_off.fill);
    EXPECT_EQ(normal.height, 34);
    EXPECT_EQ(normal.label_size, 15);
    EXPECT_EQ(accent.fill, vz::menu::amber);
}

TEST(MenuWidgets, PremultipliedColoursBecomeStraightAlpha) {
    EXPECT_EQ(premultiplied(18, 18, 18, 18), IM_COL32(255, 255, 255, 18));
    EXPECT_EQ(premultiplied(0, 0, 0, 110), IM_COL32(0, 0, 0, 110));
    // Each channel is divided by alpha / 255 and rounded: 9 * 255 / 228 = 10.07 gives 10, 12
    // becomes 13.42 and so 13, 17 becomes 19.01 and so 19. Alpha passes through unchanged.
    EXPECT_EQ(premultiplied(9, 12, 17, 228), IM_COL32(10, 13, 19, 228));
    // The summary fades with the openness, channel by channel.
    EXPECT_EQ(vz::menu::summary_colour(0), vz::menu::muted_text);
    EXPECT_EQ(vz::menu::summary_colour(0.5f), premultiplied(75, 79, 85, 128));
    EXPECT_EQ(vz::menu::summary_colour(1), IM_COL32(0, 0, 0, 0));
}

TEST(MenuWidgets, ChevronPointsRightWhenClosedAndDownWhenOpen) {
    auto tip = [](const vz::menu::Triangle& t) { return t.b; };  // the corner on the pointing side
    // The arguments are the centre x and y and then the openness from 0 to 1, which carries the
    // tip from (1.8, 0) to (0, 1.8).
    auto closed = vz::menu::chevron_points(0, 0, 0);
    EXPECT_NEAR(tip(closed).x, 1.8f, 1e-5f);
    EXPECT_NEAR(tip(closed).y, 0.0f, 1e-5f);
    EXPECT_NEAR(std::abs(closed.a.y - closed.c.y), 7.2f, 1e-5f);
    auto open = vz::menu::chevron_points(0, 0, 1);
    EXPECT_NEAR(tip(open).x, 0.0f, 1e-5f);
    EXPECT_NEAR(tip(open).y, 1.8f, 1e-5f);  // screen y grows downward
    auto half = vz::menu::chevron_points(0, 0, 0.5f);
    EXPECT_NEAR(tip(half).x, tip(half).y, 1e-5f);
    EXPECT_GT(tip(half).x, 0.0f);
}

// A GUI context without a window: frames are driven by hand with the mouse set directly.
class MenuGui : public ::testing::Test {
protected:
    void SetUp() override { ctx_ = vz::gui::create_context(1.0f); }
    void TearDown() override { ImGui::DestroyContext(ctx_); }

    // Runs one whole ImGui frame with body drawn inside a bare 400 x 600 panel in the display's
    // top left corner, so tests can aim the mouse with fixed coordinates. A click takes several
    // calls, since ImGui finds presses and releases by comparing the button's state with the
    // previous frame's.
    template <class F>
    void frame(F&& body, std::optional<ImVec2> mouse = std::nullopt, bool down = false) {
        ImGuiIO& io = ImGui::GetIO();
        io.DisplaySize = ImVec2(800, 600);
        // A fixed step makes animations advance equally on each run: 30 frames are half a second.
        io.DeltaTime = 1.0f / 60;
        io.MousePos = mouse.value_or(ImVec2(-FLT_MAX, -FLT_MAX));
        io.MouseDown[0] = down;
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(400, 600));
        ImGui::Begin("panel", nullptr, ImGuiWindowFlags_NoDecoration);
        body();
        ImGui::End();
        ImGui::Render();
    }
    ImGuiContext* ctx_ = nullptr;
};

TEST_F(MenuGui, SectionsStartAtTheirDefaultAndAClickOnTheHeaderTurnsThem) {
    int drawn_a = 0, drawn_b = 0;
    std::map<std::string, std::pair<ImVec2, ImVec2>> items;
    // The recorder writes into the local map by reference and stays set until it is replaced, so
    // it must be cleared before the test returns. An ASSERT in between would return past that
    // reset.
    vz::menu::set_item_recorder([&](std::string_view n, ImVec2 a, ImVec2 b) { items[std::string(n)] = {a, b}; });
    auto sections = [&] {
        vz::menu::collapsible_section("a", "Open one", "sum", true, [&] {
            ++drawn_a;
            ImGui::Button("inside", ImVec2(100, 40));
        });
        vz::menu::collapsible_section("b", "Closed one", "", false, [&] { ++drawn_b; });
        ImGui::Button("after");
        vz::menu::note_item("after");
    };
    frame(sections);
    EXPECT_EQ(drawn_a, 1);
    EXPECT_EQ(drawn_b, 0);
    float below_open = items["after"].first.y;

    // Click the first header (36 points high at the top of the panel): it closes over a few frames.
    ImVec2 header(50, 20);
    frame(sections, header);
    frame(sections, header, true);
    frame(sections, header, false);
    for (int i = 0; i < 30; ++i) frame(sections);
    // The body may still be drawn while the section closes, so the count is taken after the
    // animation and must stand still over one more frame.
    int a_after = drawn_a;
    frame(sections);
    EXPECT_EQ(drawn_a, a_after) << "a closed section draws no body";
    float openness = -1;
    frame([&] {
        sections();
        openness = vz::menu::section_openness("a");
    });
    EXPECT_EQ(openness, 0.0f);
    EXPECT_LT(items["after"].first.y, below_open - 30) << "the layout no longer holds the body";
    vz::menu::set_item_recorder(nullptr);
}

TEST_F(MenuGui, ButtonsReportTheirClicksOnlyWhenEnabled) {
    bool on = false, off = false;
    auto body = [&] {
        // A click is reported in a single frame, so the answers are gathered with |= over all six;
        // a plain assignment would keep just the last one.
        on |= vz::menu::glyph_button("Go", vz::menu::GlyphHint::key("Enter"), true, true).clicked;
        off |= vz::menu::glyph_button("Stop", vz::menu::GlyphHint::pad("Menu"), false, false).clicked;
    };
    // Counted from the top of the first button, the second spans 46 to 80, so y = 70 hits it. A
    // point beside it would leave off false as well, and the test would no longer show that a
    // disabled button ignores clicks.
    ImVec2 first(100, 20), second(100, 70);  // 42 points, 4 of spacing, then 34
    frame(body, first);
    frame(body, first, true);
    frame(body, first, false);
    frame(body, second);
    frame(body, second, true);
    frame(body, second, false);
    EXPECT_TRUE(on);
    EXPECT_FALSE(off);
}

// The gamepad's focus: an amber ring 2 points outside the focused widget, over every
// window; none without the gamepad, and none for a widget too thin to ring.
TEST_F(MenuGui, TheFocusRingSurroundsTheFocusedWidgetOnlyWhileTheGamepadDrives) {
    ImVec2 min, max;
    auto body = [&](float height, bool focus) {
        ImGui::Button("focused", ImVec2(120, height));
        min = ImGui::GetItemRectMin();
        max = ImGui::GetItemRectMax();
        if (focus) vz::menu::take_focus();
    };
    auto amber_box = [] {
        const ImDrawList* fg = ImGui::GetForegroundDrawList();
        // The box starts inside out so that the first amber vertex sets both corners. With no
        // amber vertex it stays that way and the position checks fail.
        ImVec2 lo(FLT_MAX, FLT_MAX), hi(-FLT_MAX, -FLT_MAX);
        for (const ImDrawVert& v : fg->VtxBuffer)
            if (v.col == vz::menu::amber) {
                lo = ImVec2(std::min(lo.x, v.pos.x), std::min(lo.y, v.pos.y));
                hi = ImVec2(std::max(hi.x, v.pos.x), std::max(hi.y, v.pos.y));
            }
        return std::pair(lo, hi);
    };
    frame([&] { body(30, true); });
    bool with_pad = false, without = true;
    std::pair<ImVec2, ImVec2> ring;
    frame([&] {
        body(30, false);
        without = vz::menu::pad_focus_ring(false);
    });
    frame([&] {
        body(30, false);
        with_pad = vz::menu::pad_focus_ring(true);
        // Read straight after the ring is drawn and before the frame ends, as ImGui starts the
        // foreground list afresh in each frame.
        ring = amber_box();
    });
    EXPECT_FALSE(without);
    ASSERT_TRUE(with_pad);
    // The stroke's outer edge lies 4 points out (2 of gap, 2 of stroke), its inner edge 2.
    EXPECT_NEAR(ring.first.x, min.x - 4, 0.75f);
    EXPECT_NEAR(ring.first.y, min.y - 4, 0.75f);
    EXPECT_NEAR(ring.second.x, max.x + 4, 0.75f);
    EXPECT_NEAR(ring.second.y, max.y + 4, 0.75f);

    bool thin = true;
    // The same button, now 1 point high. The gamepad drives and the widget has taken the focus, so
    // its height alone accounts for the missing ring.
    frame([&] { body(1, true); });
    frame([&] {
        body(1, false);
        thin = vz::menu::pad_focus_ring(true);
    });
    EXPECT_FALSE(thin);
}

TEST_F(MenuGui, HelpListsDrawBothLayoutsWithTheirKeysTranslated) {
    std::vector<std::string> keys;
    vz::menu::set_text_recorder([&](std::string_view k) { keys.emplace_back(k); });
    frame([] { vz::menu::controls_help(false); });
    frame([] { vz::menu::controls_help(true); });
    vz::menu::set_text_recorder(nullptr);
    std::size_t rows = 0;
    for (auto* list : {&vz::menu::keyboard_sections, &vz::menu::gamepad_sections})
        for (const auto& sec : (*list)()) rows += sec.rows.size() + 1;
    // Every heading, key and label of both lists went through the translation (keys twice:
    // once as a cap).
    std::size_t key_rows = 0;
    // By this count a keyboard section of 3 rows adds 1 + 3 + 3 = 7 strings, a gamepad section of
    // 3 rows only 1 + 3 = 4.
    for (const auto& sec : vz::menu::keyboard_sections()) key_rows += sec.rows.size();
    EXPECT_EQ(keys.size(), rows + key_rows);
    EXPECT_NE(std::find(keys.begin(), keys.end(), "GAMEPAD · GLOBE"), keys.end());
    EXPECT_NE(std::find(keys.begin(), keys.end(), "Mouse wheel"), keys.end());
}

TEST(GuiFontSearch, MatcherAnswersThatAreNoFontFileFallBackToTheFixedPaths) {
    // These are the only files the search can read, whatever fonts the computer has. Each holds
    // one byte that tells which path was taken.
    std::map<std::string, std::vector<unsigned char>> files = {
        {"/usr/share/fonts/truetype/dejavu/DejaVuSansMono.ttf", {1}},
        {"/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", {2}},
        {"/fonts/picked.otf", {3}},
    };
    auto read = [&](const std::string& p) -> std::optional<std::vector<unsigned char>> {
        auto it = files.find(p);
        if (it == files.end()) return std::nullopt;
        return it->second;
    };
    // A collection file for the monospace family, a readable OpenType file for sans.
    auto set = vz::gui::find_system_fonts(
        [](std::string_view pattern) -> std::optional<std::string> {
            // Both answers end in a newline and one starts with a space, so a path must be trimmed
            // before it is read: untrimmed, /fonts/picked.otf would not match its key and byte 3
            // would never turn up.
            return pattern == "monospace" ? "/fonts/mono.ttc\n" : " /fonts/picked.otf\n";
        },
        read);
    ASSERT_EQ(set.fonts.size(), 3u);
    EXPECT_EQ(set.fonts[0].first, "mono");
    EXPECT_EQ(set.fonts[0].second, std::vector<unsigned char>{1});
    EXPECT_EQ(set.fonts[1].first, "sans");
    EXPECT_EQ(set.fonts[1].second, std::vector<unsigned char>{3});
    EXPECT_EQ(set.fonts[2].first, "symbols");
    EXPECT_EQ(set.proportional, (std::vector<std::string>{"sans", "symbols"}));
    EXPECT_EQ(set.monospace, (std::vector<std::string>{"mono", "symbols"}));

    // A matcher path that cannot be read, no monospace file and no symbol font anywhere.
    files = {{"/usr/share/fonts/google-noto/NotoSans-Regular.ttf", {4}}};
    // read holds files by reference, so the same function now sees just the one Noto file. The
    // matcher's path fails for each pattern, which leaves the fixed paths to supply sans.
    set = vz::gui::find_system_fonts([](std::string_view) { return std::optional<std::string>("/gone.ttf"); }, read);
    ASSERT_EQ(set.fonts.size(), 1u);
    EXPECT_EQ(set.fonts[0].second, std::vector<unsigned char>{4});
    EXPECT_TRUE(set.monospace.empty());
    EXPECT_EQ(set.proportional, std::vector<std::string>{"sans"});
}

}  // namespace
