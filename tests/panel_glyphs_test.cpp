// Glyph texts (the gamepad's controls drawn as small pictures among words), the hint bar, the
// amber badge and the value field that never stays in typed entry.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "menu/widgets.h"
#include "panel/glyphs.h"
#include "panel/uihelper.h"
#include "screen_fixture.h"

namespace {

class Glyphs : public ::testing::Test {
protected:
    // A frame with one window, whose draw list the test reads.
    ImDrawList* begin() {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0, 0));
        ImGui::SetNextWindowSize(ImVec2(600, 300));
        ImGui::Begin("##glyphs", nullptr, ImGuiWindowFlags_NoDecoration);
        return ImGui::GetWindowDrawList();
    }
    void end() {
        ImGui::End();
        ImGui::Render();
    }
    // The vertices drawn from `from` on in a straight-alpha colour of the opaque palette.
    static std::vector<ImVec2> vertices_of(const ImDrawList* dl, int from, int r, int g, int b) {
        std::vector<ImVec2> out;
        const ImU32 want = IM_COL32(r, g, b, 255);
        for (int i = from; i < dl->VtxBuffer.Size; ++i)
            if (dl->VtxBuffer[i].col == want) out.push_back(dl->VtxBuffer[i].pos);
        return out;
    }
    vz::test::GuiScreen screen_;
};

TEST_F(Glyphs, WidthsFollowTheControlsAndTheWords) {
    ImDrawList* dl = begin();
    const float e = 20;
    const float plus = vz::menu::text_width("+", 0.7f * e);
    struct Case {
        const char* text;
        float width;
    } cases[] = {
        {"", 0},
        {"  \t ", 0},
        {"Dpad", e},
        {"LB RB", 1.65f * e + 3 + 1.65f * e},
        {"LT", 1.35f * e},
        {"  Y   +  View ", e + 3 + plus + 3 + e},
        {"Up", e},
    };
    for (const Case& c : cases) EXPECT_FLOAT_EQ(vz::panel::glyph_text_width(c.text, e), c.width) << '"' << c.text << '"';
    // The controls' words in lower case are ordinary text.
    EXPECT_FLOAT_EQ(vz::panel::glyph_text_width("view", e), vz::menu::text_width("view", 0.7f * e));
    const int before = dl->VtxBuffer.Size;
    vz::panel::draw_glyph(dl, 10, 100, "   ", e, IM_COL32_WHITE);
    EXPECT_EQ(dl->VtxBuffer.Size, before) << "a blank text draws nothing";
    end();
}

TEST_F(Glyphs, EachControlIsDrawnAsItsPicture) {
    ImDrawList* dl = begin();
    const float e = 40, y = 100;
    // "Up": a D-pad with its top arm lit in the mark white, the other arms not.
    int from = dl->VtxBuffer.Size;
    vz::panel::draw_glyph(dl, 100, y, "Up", e, IM_COL32_WHITE);
    auto lit = vertices_of(dl, from, 240, 242, 245);
    ASSERT_FALSE(lit.empty());
    EXPECT_TRUE(std::all_of(lit.begin(), lit.end(), [&](ImVec2 p) { return p.y <= y && std::abs(p.x - 120) <= 0.2f * e; }));
    EXPECT_TRUE(vertices_of(dl, from, 120, 128, 140).empty()) << "no dimmed arms";
    // "Dpad": all four arms dimmed, none lit.
    from = dl->VtxBuffer.Size;
    vz::panel::draw_glyph(dl, 100, y, "Dpad", e, IM_COL32_WHITE);
    auto dim = vertices_of(dl, from, 120, 128, 140);
    EXPECT_TRUE(std::any_of(dim.begin(), dim.end(), [&](ImVec2 p) { return p.y > y + 2; }));
    EXPECT_TRUE(std::any_of(dim.begin(), dim.end(), [&](ImVec2 p) { return p.x < 118; }));
    EXPECT_TRUE(vertices_of(dl, from, 240, 242, 245).empty());
    // "Y + View": a yellow face button, then the word, then the View button's body 3 points
    // after the word.
    from = dl->VtxBuffer.Size;
    vz::panel::draw_glyph(dl, 100, y, "Y + View", e, IM_COL32_WHITE);
    auto yellow = vertices_of(dl, from, 236, 182, 24);
    ASSERT_FALSE(yellow.empty());
    EXPECT_TRUE(std::all_of(yellow.begin(), yellow.end(), [&](ImVec2 p) { return p.x >= 100 && p.x <= 100 + e; }));
    auto body = vertices_of(dl, from, 46, 52, 62);
    const float view_from = 100 + e + 3 + vz::menu::text_width("+", 0.7f * e) + 3;
    ASSERT_FALSE(body.empty());
    EXPECT_TRUE(std::all_of(body.begin(), body.end(), [&](ImVec2 p) { return p.x >= view_from - 0.5f; }));
    // The face buttons in their own colours; the same letters in lower case are no buttons.
    for (auto [word, r, g, b] : {std::tuple{"A", 84, 168, 58}, std::tuple{"B", 212, 52, 48}, std::tuple{"X", 38, 112, 214}}) {
        from = dl->VtxBuffer.Size;
        vz::panel::draw_glyph(dl, 100, y, word, e, IM_COL32_WHITE);
        EXPECT_FALSE(vertices_of(dl, from, r, g, b).empty()) << word;
        from = dl->VtxBuffer.Size;
        std::string lower(1, static_cast<char>(word[0] + 32));
        vz::panel::draw_glyph(dl, 100, y, lower, e, IM_COL32_WHITE);
        EXPECT_TRUE(vertices_of(dl, from, r, g, b).empty()) << lower;
    }
    end();
}

TEST_F(Glyphs, AHintBarShowsEachGlyphThenItsLabel) {
    begin();
    const std::vector<vz::panel::HintEntry> entries = {{"A", "respawn"}, {"Menu", "menu"}};
    std::vector<std::string> shown;
    vz::menu::set_shown_recorder([&](std::string_view t) { shown.emplace_back(t); });
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const int from = dl->VtxBuffer.Size;
    vz::panel::hint_bar(entries, 24, IM_COL32_WHITE, 18);
    vz::menu::set_shown_recorder(nullptr);
    EXPECT_EQ(shown, (std::vector<std::string>{"respawn", "menu"}));
    EXPECT_FALSE(vertices_of(dl, from, 84, 168, 58).empty()) << "the A button";
    EXPECT_FLOAT_EQ(vz::panel::hint_bar_width(entries, 24, 18),
                    24 + 6 + vz::menu::text_width("respawn", 18) + 22 + 24 + 6 + vz::menu::text_width("menu", 18));
    end();
}

TEST_F(Glyphs, TheBadgeIsAmberWithDarkText) {
    ImDrawList* dl = begin();
    const ImVec2 empty = vz::uihelper::badge_size("");
    EXPECT_FLOAT_EQ(empty.x, 12);
    EXPECT_FLOAT_EQ(empty.y, 10.5f + 4) << "an empty line's height and the margins";
    const ImVec2 size = vz::uihelper::badge_size("JSBSim");
    const int from = dl->VtxBuffer.Size;
    vz::uihelper::badge(dl, ImVec2(50, 60), "JSBSim");
    auto amber = vertices_of(dl, from, 255, 196, 64);
    ASSERT_FALSE(amber.empty());
    float x1 = 0, y1 = 0;
    for (ImVec2 p : amber) x1 = std::max(x1, p.x), y1 = std::max(y1, p.y);
    // Anti-aliased: the opaque inside ends half a point within the edge.
    EXPECT_NEAR(x1, 50 + size.x, 0.75f);
    EXPECT_NEAR(y1, 60 + size.y, 0.75f);
    EXPECT_FALSE(vertices_of(dl, from, 24, 18, 4).empty()) << "the dark brown text";
    end();
}

// A click on a value field adjusts it and leaves no widget holding the keyboard; a field
// reached by keyboard navigation keeps its focus.
TEST_F(Glyphs, AClickedFieldLetsTheKeyboardGo) {
    ImGuiIO& io = ImGui::GetIO();
    float value = 0.5f;
    ImRect slider;
    auto frame = [&] {
        begin();
        vz::uihelper::field_response(ImGui::SliderFloat("##field", &value, 0, 1));
        slider = ImRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
        end();
    };
    frame();
    const ImVec2 mid = slider.GetCenter();
    io.MousePos = mid;
    frame();
    io.MouseDown[0] = true;
    frame();
    io.MouseDown[0] = false;
    frame();
    frame();
    EXPECT_EQ(GImGui->NavId, 0u) << "the click left the field without the keyboard";
    // Focused by the keyboard, and neither clicked nor dragged: it keeps the focus.
    begin();
    ImGui::SetKeyboardFocusHere();
    vz::uihelper::field_response(ImGui::SliderFloat("##field", &value, 0, 1));
    const ImGuiID id = ImGui::GetItemID();
    end();
    frame();
    frame();
    EXPECT_EQ(GImGui->NavId, id);
}

}  // namespace
