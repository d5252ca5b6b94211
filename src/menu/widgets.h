#pragma once
// The menus' common look: colours, text at a size, the full-width button with a key or
// gamepad hint, the two headings, the turning triangle and the collapsible section.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include <imgui.h>

namespace vz::menu {

// Colours are given premultiplied, as the designs have them; Dear ImGui blends straight
// alpha, so each is divided out once here.
constexpr ImU32 premultiplied(int r, int g, int b, int a) {
    auto un = [a](int c) { return a == 0 ? 0u : static_cast<unsigned>(std::min(255, (c * 255 + a / 2) / a)); };
    return IM_COL32(un(r), un(g), un(b), static_cast<unsigned>(a));
}
inline constexpr ImU32 amber = premultiplied(255, 196, 64, 255);
inline constexpr ImU32 light_text = premultiplied(232, 235, 240, 255);
inline constexpr ImU32 muted_text = premultiplied(150, 158, 170, 255);
inline constexpr ImU32 warning_text = premultiplied(255, 120, 70, 255);
inline constexpr ImU32 panel_fill = premultiplied(9, 12, 17, 228);
inline constexpr ImU32 hairline = premultiplied(18, 18, 18, 18);
inline constexpr ImU32 shadow_text = premultiplied(0, 0, 0, 200);
inline constexpr ImU32 white = premultiplied(255, 255, 255, 255);

// The size every face is rasterised at, in points; other sizes scale it.
inline constexpr float base_font_size = 16.0f;

// Text in a size and colour as one label of the current window.
void label(std::string_view text, float size, ImU32 colour);
void wrapped_label(std::string_view text, float size, ImU32 colour);
// Width of a text at a size, in points.
float text_width(std::string_view text, float size);
// The height of a text wrapped to `width` points, as a wrapped label lays it out.
float wrapped_height(std::string_view text, float size, float width);
// Paints text at a point (top-left unless anchored otherwise) without laying anything out.
enum class Anchor { TopLeft, LeftCentre, RightCentre, Centre };
void paint_text(ImDrawList* dl, ImVec2 at, Anchor anchor, std::string_view text, float size, ImU32 colour);
// The same with a shadow one point right and down.
void paint_shadowed(ImDrawList* dl, ImVec2 at, Anchor anchor, std::string_view text, float size, ImU32 colour);

// Sets the current window's font size for a scope.
class FontSize {
public:
    explicit FontSize(float size);
    ~FontSize();
    FontSize(const FontSize&) = delete;
    FontSize& operator=(const FontSize&) = delete;

private:
    float previous_;
};

struct GlyphHint {
    enum class Kind { None, Key, PadButton } kind = Kind::None;
    std::string text;  // a key name ("Enter") or a gamepad button ("Menu")
    static GlyphHint none() { return {}; }
    static GlyphHint key(std::string_view k) { return {Kind::Key, std::string(k)}; }
    static GlyphHint pad(std::string_view b) { return {Kind::PadButton, std::string(b)}; }
};

struct Response {
    bool clicked = false;
    bool hovered = false;
    ImVec2 min, max;
    ImGuiID id = 0;
};

// The style of a glyph button for (accent, enabled).
struct ButtonStyle {
    ImU32 fill, label;
    float label_size;
    ImU32 hint;
    float height, glyph_size;
};
ButtonStyle button_style(bool accent, bool enabled);

// A full-width button; a key hint follows the label after three spaces, a gamepad hint is a
// glyph 10 points from the right end.
Response glyph_button(std::string_view label, const GlyphHint& hint, bool accent, bool enabled);
// A checkbox whose label wraps within the room left; a click on the label ticks it as well.
// Noted under `id`; gives whether it changed.
bool checkbox(std::string_view id, std::string_view label, bool* value, float size = 13, ImU32 colour = light_text);
// A panel heading with a hairline under it.
void heading_rule(std::string_view text);
// An amber section heading (4 points of space before it in a vertical layout).
void section_heading(std::string_view text);
// The triangle of a collapsible section: pointing right at openness 0, down at 1.
struct Triangle {
    ImVec2 a, b, c;
};
Triangle chevron_points(float cx, float cy, float openness);
void chevron(ImDrawList* dl, float cx, float cy, float openness, ImU32 colour);

// A section with a 36-point header (title, fading summary, chevron) that a click opens and
// closes; the body is drawn while the section is not fully closed. Its open flag lives in
// the window's storage under the key, starting from `open_by_default`.
void collapsible_section(std::string_view key, std::string_view title, std::string_view summary,
                         bool open_by_default, const std::function<void()>& body);
// The section's openness now (0 closed .. 1 open), for tests and summaries.
float section_openness(std::string_view key);

// The colour of a summary at an openness: fades out as the section opens.
ImU32 summary_colour(float openness);

// Every translated text the menus draw goes through here, so that a test can list them.
std::string_view tr(std::string_view english);
// Records the keys passed to tr() while set (tests); none to stop.
void set_text_recorder(std::function<void(std::string_view)> recorder);
// Records every text the widgets above draw while set (tests).
void set_shown_recorder(std::function<void(std::string_view)> recorder);

// Notes where the last item lies under a name while a recorder is set (tests find the
// widgets they click this way).
void note_item(std::string_view name);
// The same for one of a row of choices, saying whether it is the one chosen (drawn selected).
void note_item(std::string_view name, bool selected);
// Notes a box of a screen (a panel, an area) under "box:" and its name, for the tests that
// check that no two boxes of one screen overlap; "dialog:" for a window over the others.
void note_box(std::string_view name, ImVec2 min, ImVec2 max, bool dialog = false);
// The same for the current window's rectangle.
void note_window_box(std::string_view name, bool dialog = false);
// A text painted on the globe's layer, as "label:NAME" with the box it covers.
void note_label(std::string_view name, ImVec2 min, ImVec2 max);
void set_item_recorder(std::function<void(std::string_view, ImVec2, ImVec2)> recorder);
// Records the names of the choices noted as selected, after their item (tests).
void set_selected_recorder(std::function<void(std::string_view)> recorder);

// Called by a scroll area's contents after they are added: scrolls the area so that the
// widget holding the keyboard (or gamepad) focus, when it lies inside it, is in view.
void scroll_to_focus();
// Gives the keyboard (and gamepad) focus to the last item drawn, with its highlight shown.
void take_focus();

// A scroll area as large as its contents were in the last frame, at most `max_height` high,
// showing its scroll bar when they are higher; `width` 0 takes the contents' width too.
void fitted_scroll_area(const char* id, float width, float max_height, const std::function<void()>& body, int flags = 0);

// Items one after the other, wrapping to a new line when the next would not fit.
class WrapRow {
public:
    explicit WrapRow(float spacing = 5) : spacing_(spacing) {}
    // Call before each item with its width.
    void next(float width);

private:
    float spacing_;
    bool first_ = true;
};
// The width pick_label() takes for a text at a size.
float pick_width(std::string_view text, float size);

// A selectable label at a size; a hover text when given.
bool pick_label(std::string_view text, bool selected, float size, std::string_view hover = {});

}  // namespace vz::menu
