#include "menu/widgets.h"

#include "menu/fit.h"

#include <cmath>

#include <imgui_internal.h>

#include "i18n.h"
#include "panel/glyphs.h"

namespace vz::menu {

namespace {

std::function<void(std::string_view)>& recorder() {
    static std::function<void(std::string_view)> r;
    return r;
}

ImFont* font() { return ImGui::GetFont(); }

std::function<void(std::string_view)>& shown_recorder() {
    static std::function<void(std::string_view)> r;
    return r;
}
void shown(std::string_view text) {
    if (auto& r = shown_recorder()) r(text);
}

ImVec2 text_size(std::string_view text, float size) {
    return font()->CalcTextSizeA(size, FLT_MAX, 0.0f, text.data(), text.data() + text.size());
}

std::function<void(std::string_view)>& cut_recorder() {
    static std::function<void(std::string_view)> r;
    return r;
}
void report_cut(std::string_view text) {
    if (auto& r = cut_recorder()) r(text);
}
// Whether a span of x lies outside what the window shows there (its clip rectangle, which
// tables and child areas narrow to the cell or the area).
bool beyond_clip(float left, float right) {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImVec2 lo = dl->GetClipRectMin(), hi = dl->GetClipRectMax();
    return left < lo.x - 0.5f || right > hi.x + 0.5f;
}

// The same for the last item: selectables reach half the item spacing beyond their text on
// each side, and into the cell's padding in a table, both of which are their own room.
bool item_beyond_clip() {
    const ImGuiStyle& st = ImGui::GetStyle();
    const float slack = std::max(std::floor(st.ItemSpacing.x * 0.5f), ImGui::GetCurrentTable() != nullptr ? st.CellPadding.x : 0.0f);
    return beyond_clip(ImGui::GetItemRectMin().x + slack, ImGui::GetItemRectMax().x - slack);
}

bool every_section_open = false;

}  // namespace

void set_cut_recorder(std::function<void(std::string_view)> r) { cut_recorder() = std::move(r); }
void set_every_section_open(bool open) { every_section_open = open; }

void check_fits(std::string_view text, float left, float width) {
    if (cut_recorder() && beyond_clip(left, left + width)) report_cut(text);
}

void check_button_text(std::string_view text) {
    if (!cut_recorder()) return;
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    float need = ImGui::CalcTextSize(text.data(), text.data() + text.size()).x + 2 * ImGui::GetStyle().FramePadding.x;
    if (need > max.x - min.x + 0.5f || beyond_clip(min.x, max.x)) report_cut(text);
}

void check_field_hint(std::string_view hint, float margin) {
    if (!cut_recorder() || hint.empty()) return;
    // The field clips its hint at its own edge, which the window's clip does not see.
    const float room = ImGui::GetItemRectSize().x - 2 * margin;
    if (ImGui::CalcTextSize(hint.data(), hint.data() + hint.size()).x > room + 0.5f) report_cut(hint);
}

std::string_view tr(std::string_view english) {
    if (auto& r = recorder()) r(english);
    return i18n::tr(english);
}

void set_text_recorder(std::function<void(std::string_view)> r) { recorder() = std::move(r); }
void set_shown_recorder(std::function<void(std::string_view)> r) { shown_recorder() = std::move(r); }

namespace {
std::function<void(std::string_view, ImVec2, ImVec2)>& item_recorder() {
    static std::function<void(std::string_view, ImVec2, ImVec2)> r;
    return r;
}
std::function<void(std::string_view)>& selected_recorder() {
    static std::function<void(std::string_view)> r;
    return r;
}
}  // namespace

void note_item(std::string_view name) {
    if (auto& r = item_recorder()) r(name, ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
    if (cut_recorder() && item_beyond_clip()) report_cut(name);
}

void note_item(std::string_view name, bool selected) {
    note_item(name);
    if (auto& r = selected_recorder(); r && selected) r(name);
}

void set_selected_recorder(std::function<void(std::string_view)> r) { selected_recorder() = std::move(r); }

void note_box(std::string_view name, ImVec2 min, ImVec2 max, bool dialog) {
    if (auto& r = item_recorder()) r(std::string(dialog ? "dialog:" : "box:").append(name), min, max);
}

void note_label(std::string_view name, ImVec2 min, ImVec2 max) {
    if (auto& r = item_recorder()) r(std::string("label:").append(name), min, max);
}

void note_window_box(std::string_view name, bool dialog) {
    const ImVec2 p = ImGui::GetWindowPos(), z = ImGui::GetWindowSize();
    note_box(name, p, ImVec2(p.x + z.x, p.y + z.y), dialog);
}

void set_item_recorder(std::function<void(std::string_view, ImVec2, ImVec2)> r) { item_recorder() = std::move(r); }

void scroll_to_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImGuiWindow* nav = g.NavWindow;
    if (g.NavId == 0 || nav == nullptr || nav->RootWindow != w->RootWindow) return;
    // The focused widget's rectangle of the previous frame, in screen space; it must lie
    // wholly inside this area's contents.
    ImRect r = ImGui::WindowRectRelToAbs(nav, nav->NavRectRel[g.NavLayer]);
    ImVec2 origin = w->DC.CursorStartPos;
    ImRect inside(origin, ImVec2(origin.x + w->ContentSize.x, origin.y + w->ContentSize.y));
    if (nav != w || !inside.Contains(r)) return;
    // Only a focus that has just moved is followed, for a few frames while the page settles
    // (an opened body pushes it down): a header clicked once must not hold the view, or the
    // wheel and the scroll bar could never move it out and reach what lies below.
    ImGuiStorage& seen = w->StateStorage;
    const ImGuiID last_key = ImHashStr("##focus_followed"), frames_key = ImHashStr("##focus_frames");
    if (static_cast<ImGuiID>(seen.GetInt(last_key)) != g.NavId) {
        seen.SetInt(last_key, static_cast<int>(g.NavId));
        seen.SetInt(frames_key, 0);
    }
    const int followed = seen.GetInt(frames_key);
    if (followed >= 3) return;
    seen.SetInt(frames_key, followed + 1);
    r.Expand(8);
    ImGui::ScrollToRect(w, r, ImGuiScrollFlags_KeepVisibleEdgeX | ImGuiScrollFlags_KeepVisibleEdgeY);
}

void take_focus() {
    ImGuiContext& g = *ImGui::GetCurrentContext();
    ImGuiWindow* w = ImGui::GetCurrentWindow();
    ImGui::FocusWindow(w);
    ImGui::SetFocusID(ImGui::GetItemID(), w);
    g.NavDisableHighlight = false;
    g.NavDisableMouseHover = true;
}

bool pad_focus_ring(bool pad_drives_ui) {
    if (!pad_drives_ui) return false;
    ImGuiContext& g = *ImGui::GetCurrentContext();
    if (g.NavId == 0 || g.NavWindow == nullptr) return false;
    ImRect r = ImGui::WindowRectRelToAbs(g.NavWindow, g.NavWindow->NavRectRel[g.NavLayer]);
    if (r.GetWidth() < 2 || r.GetHeight() < 2) return false;
    // Grown by 2 points, with the 2-point stroke lying wholly outside that edge.
    r.Expand(3);
    ImGui::GetForegroundDrawList()->AddRect(r.Min, r.Max, amber, 6.0f, 0, 2.0f);
    return true;
}

void fitted_scroll_area(const char* id, float width, float max_height, const std::function<void()>& body, int flags) {
    ImGuiStorage* st = ImGui::GetStateStorage();
    const ImGuiID hkey = ImGui::GetID(id), wkey = hkey + 1;
    const ImGuiStyle& style = ImGui::GetStyle();
    const float content = st->GetFloat(hkey, max_height);
    const float height = std::clamp(content, 24.0f, std::max(max_height, 24.0f));
    float w = width;
    if (!(w > 0)) w = st->GetFloat(wkey, 200) + (content > height + 0.5f ? style.ScrollbarSize : 0.0f);
    if (ImGui::BeginChild(id, ImVec2(w, height), false, flags | ImGuiWindowFlags_NoBackground)) {
        body();
        const ImGuiWindow* win = ImGui::GetCurrentWindow();
        st->SetFloat(hkey, win->DC.CursorMaxPos.y - win->DC.CursorStartPos.y + 2 * win->WindowPadding.y);
        // The width its contents would take at ease (a table's stretched column at its fit).
        st->SetFloat(wkey, std::max(std::max(win->DC.IdealMaxPos.x, win->DC.CursorMaxPos.x) - win->DC.CursorStartPos.x + 2 * win->WindowPadding.x, 40.0f));
    }
    ImGui::EndChild();
}

void WrapRow::next(float width) {
    if (!first_) {
        float right = ImGui::GetItemRectMax().x + spacing_ + width;
        // What the window shows, not how far its contents reach: a row that ran past the edge
        // once would otherwise widen a scrolling area for good.
        ImGuiWindow* w = ImGui::GetCurrentWindow();
        float limit = std::min(ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x, w->InnerRect.Max.x - w->WindowPadding.x);
        if (ImGuiTable* t = ImGui::GetCurrentTable()) limit = t->WorkRect.Max.x;
        if (right <= limit) ImGui::SameLine(0, spacing_);
        else ImGui::Dummy(ImVec2(0, spacing_ - ImGui::GetStyle().ItemSpacing.y));
    }
    first_ = false;
}

float pick_width(std::string_view text, float size) { return text_size(text, size).x + 12; }

bool pick_label(std::string_view text, bool selected, float size, std::string_view hover) {
    FontSize fs(size);
    ImVec2 ts = text_size(text, size);
    ImVec2 pad(6, 4);
    std::string id(text);
    shown(text);
    ImGui::PushStyleVar(ImGuiStyleVar_SelectableTextAlign, ImVec2(0.5f, 0.5f));
    ImGui::PushStyleColor(ImGuiCol_Header, premultiplied(64, 49, 16, 110));
    ImGui::PushStyleColor(ImGuiCol_Text, selected ? amber : light_text);
    // The chip as wide as its own padding: the toolkit's half item spacing on each side would
    // lay it over a word or a chip close beside it.
    bool clicked = ImGui::Selectable(id.c_str(), selected, static_cast<ImGuiSelectableFlags>(ImGuiSelectableFlags_NoPadWithHalfSpacing),
                                     ImVec2(ts.x + pad.x * 2, ts.y + pad.y));
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar();
    if (cut_recorder() && item_beyond_clip()) report_cut(text);
    note_item(text);
    if (!hover.empty() && ImGui::IsItemHovered()) {
        ImGui::BeginTooltip();
        ImGui::TextUnformatted(hover.data(), hover.data() + hover.size());
        ImGui::EndTooltip();
    }
    return clicked;
}

FontSize::FontSize(float size) : previous_(ImGui::GetCurrentWindow()->FontWindowScale) {
    ImGui::SetWindowFontScale(size / base_font_size);
}
FontSize::~FontSize() { ImGui::SetWindowFontScale(previous_); }

void label(std::string_view text, float size, ImU32 colour) {
    shown(text);
    // A label under a wrap position wraps instead of running out of its box.
    if (cut_recorder() && ImGui::GetCurrentWindow()->DC.TextWrapPos < 0.0f) {
        float left = ImGui::GetCursorScreenPos().x;
        check_fits(text, left, text_size(text, size).x);
    }
    FontSize fs(size);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    ImGui::PopStyleColor();
}

void wrapped_label(std::string_view text, float size, ImU32 colour) {
    shown(text);
    if (cut_recorder()) {
        // Wrapping breaks at spaces only: a word wider than the room is cut.
        float left = ImGui::GetCursorScreenPos().x;
        for (std::size_t i = 0; i < text.size();) {
            std::size_t j = text.find_first_of(" \n", i);
            if (j == std::string_view::npos) j = text.size();
            if (j > i) check_fits(text, left, text_size(text.substr(i, j - i), size).x);
            i = j + 1;
        }
    }
    FontSize fs(size);
    ImGui::PushStyleColor(ImGuiCol_Text, colour);
    // A measure the caller set (a panel as wide as its text needs) holds; without one the
    // text wraps at the visible edge of the window or the cell. (Wrapping at the edge of a
    // window that sizes itself to its contents would narrow it to its widest word; the
    // toolkit's own edge of a window that scrolls sideways is its contents' width, which a
    // scroll bar's coming keeps too wide for good.)
    ImGuiWindow* window = ImGui::GetCurrentWindow();
    const bool at_edge = window->DC.TextWrapPos < 0.0f;
    if (at_edge) ImGui::PushTextWrapPos(ImGui::GetContentRegionMax().x + window->Scroll.x);
    ImGui::TextUnformatted(text.data(), text.data() + text.size());
    if (at_edge) ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
}

float wrapped_height(std::string_view text, float size, float width) {
    return font()->CalcTextSizeA(size, FLT_MAX, std::max(width, 1.0f), text.data(), text.data() + text.size()).y;
}

float text_width(std::string_view text, float size) { return text_size(text, size).x; }

void paint_text(ImDrawList* dl, ImVec2 at, Anchor anchor, std::string_view text, float size, ImU32 colour) {
    ImVec2 ts = text_size(text, size);
    ImVec2 p = at;
    switch (anchor) {
        case Anchor::TopLeft: break;
        case Anchor::LeftCentre: p.y -= ts.y * 0.5f; break;
        case Anchor::RightCentre:
            p.x -= ts.x;
            p.y -= ts.y * 0.5f;
            break;
        case Anchor::Centre:
            p.x -= ts.x * 0.5f;
            p.y -= ts.y * 0.5f;
            break;
    }
    dl->AddText(font(), size, p, colour, text.data(), text.data() + text.size());
    shown(text);
}

void paint_shadowed(ImDrawList* dl, ImVec2 at, Anchor anchor, std::string_view text, float size, ImU32 colour) {
    ImVec2 ts = text_size(text, size);
    ImVec2 p = at;
    if (anchor == Anchor::LeftCentre) p.y -= ts.y * 0.5f;
    else if (anchor != Anchor::TopLeft) return paint_text(dl, at, anchor, text, size, colour);
    dl->AddText(font(), size, ImVec2(p.x + 1, p.y + 1), shadow_text, text.data(), text.data() + text.size());
    paint_text(dl, p, Anchor::TopLeft, text, size, colour);
}

ButtonStyle button_style(bool accent, bool enabled) {
    const ImU32 disabled_fill = premultiplied(40, 44, 50, 255);
    const ImU32 disabled_label = premultiplied(110, 114, 120, 255);
    const ImU32 accent_hint = premultiplied(17, 13, 3, 179);
    if (accent)
        return enabled ? ButtonStyle{amber, premultiplied(24, 18, 4, 255), 17, accent_hint, 42, 22}
                       : ButtonStyle{disabled_fill, disabled_label, 17, accent_hint, 42, 22};
    return enabled ? ButtonStyle{premultiplied(34, 40, 50, 255), light_text, 15, muted_text, 34, 19}
                   : ButtonStyle{disabled_fill, disabled_label, 15, muted_text, 34, 19};
}

Response glyph_button(std::string_view text, const GlyphHint& hint, bool accent, bool enabled) {
    ButtonStyle st = button_style(accent, enabled);
    Response r;
    ImVec2 size(std::max(ImGui::GetContentRegionAvail().x, 1.0f), st.height);
    ImGui::PushID(text.data(), text.data() + text.size());
    if (!enabled) ImGui::BeginDisabled();
    r.clicked = ImGui::InvisibleButton("##glyph_button", size) && enabled;
    r.hovered = ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled);
    if (!enabled) ImGui::EndDisabled();
    r.id = ImGui::GetItemID();
    ImGui::PopID();
    r.min = ImGui::GetItemRectMin();
    r.max = ImGui::GetItemRectMax();

    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImU32 fill = st.fill;
    if (enabled && r.hovered) fill = ImGui::GetColorU32(ImLerp(ImGui::ColorConvertU32ToFloat4(fill), ImVec4(1, 1, 1, 1), 0.12f));
    dl->AddRectFilled(r.min, r.max, fill, 8.0f);
    float cy = (r.min.y + r.max.y) * 0.5f, cx = (r.min.x + r.max.x) * 0.5f;
    if (cut_recorder()) {
        // The label is centred: it must keep clear of the ends, and of the glyph at the right.
        float content = text_width(text, st.label_size);
        if (hint.kind == GlyphHint::Kind::Key) content += text_width("   ", 12) + text_width(hint.text, 12);
        float room = r.max.x - r.min.x - 16;
        if (hint.kind == GlyphHint::Kind::PadButton)
            room = 2 * (r.max.x - 10 - panel::glyph_text_width(hint.text, st.glyph_size) - 4 - cx);
        if (content > room || beyond_clip(r.min.x, r.max.x)) report_cut(text);
    }
    if (hint.kind == GlyphHint::Kind::Key) {
        std::string gap = "   ";
        float lw = text_width(text, st.label_size), gw = text_width(gap, 12), kw = text_width(hint.text, 12);
        float x = cx - (lw + gw + kw) * 0.5f;
        paint_text(dl, ImVec2(x, cy), Anchor::LeftCentre, text, st.label_size, st.label);
        paint_text(dl, ImVec2(x + lw + gw, cy), Anchor::LeftCentre, hint.text, 12, st.hint);
    } else {
        paint_text(dl, ImVec2(cx, cy), Anchor::Centre, text, st.label_size, st.label);
    }
    if (hint.kind == GlyphHint::Kind::PadButton) {
        float w = panel::glyph_text_width(hint.text, st.glyph_size);
        panel::draw_glyph(dl, r.max.x - 10 - w, cy, hint.text, st.glyph_size, st.hint);
    }
    return r;
}

bool checkbox(std::string_view id, std::string_view label, bool* value, float size, ImU32 colour) {
    bool changed = false;
    {
        FontSize fs(size);
        changed = ImGui::Checkbox(std::string("##").append(id).c_str(), value);
    }
    note_item(id);
    const bool disabled = (ImGui::GetItemFlags() & ImGuiItemFlags_Disabled) != 0;
    ImGui::SameLine(0, ImGui::GetStyle().ItemInnerSpacing.x);
    ImGui::BeginGroup();
    wrapped_label(label, size, colour);
    ImGui::EndGroup();
    if (!disabled && ImGui::IsItemClicked()) {
        *value = !*value;
        changed = true;
    }
    return changed;
}

void heading_rule(std::string_view text) {
    // Letter-spaced, strong (drawn twice half a point apart), muted.
    const float size = 11.5f, spacing = 1.5f;
    ImVec2 at = ImGui::GetCursorScreenPos();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    float x = at.x;
    for (std::size_t i = 0; i < text.size();) {
        std::size_t n = 1;
        auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0xF0) n = 4;
        else if (c >= 0xE0) n = 3;
        else if (c >= 0xC0) n = 2;
        std::string_view ch = text.substr(i, n);
        paint_text(dl, ImVec2(x, at.y), Anchor::TopLeft, ch, size, muted_text);
        paint_text(dl, ImVec2(x + 0.5f, at.y), Anchor::TopLeft, ch, size, muted_text);
        x += text_width(ch, size) + spacing;
        i += n;
    }
    float h = text_size(text, size).y;
    ImGui::Dummy(ImVec2(x - at.x, h));
    ImVec2 below = ImGui::GetCursorScreenPos();
    float w = ImGui::GetContentRegionAvail().x;
    dl->AddLine(ImVec2(below.x, below.y + 2), ImVec2(below.x + w, below.y + 2), hairline, 1.0f);
    ImGui::Dummy(ImVec2(0, 8));
}

void section_heading(std::string_view text) {
    if (ImGui::GetCurrentWindow()->DC.LayoutType == ImGuiLayoutType_Vertical) ImGui::Dummy(ImVec2(0, 4));
    ImVec2 at = ImGui::GetCursorScreenPos();
    label(text, 11.5f, amber);
    // Strong: the same text again half a point to the right.
    paint_text(ImGui::GetWindowDrawList(), ImVec2(at.x + 0.5f, at.y), Anchor::TopLeft, text, 11.5f, amber);
}

Triangle chevron_points(float cx, float cy, float openness) {
    float a = openness * 1.5707963267948966f;
    float s = std::sin(a), c = std::cos(a);
    auto pt = [&](float x, float y) { return ImVec2(cx + 6 * x, cy + 6 * y); };
    return {pt(0.6f * s - 0.3f * c, -0.3f * s - 0.6f * c), pt(0.3f * c, 0.3f * s), pt(-0.3f * c - 0.6f * s, 0.6f * c - 0.3f * s)};
}

void chevron(ImDrawList* dl, float cx, float cy, float openness, ImU32 colour) {
    Triangle t = chevron_points(cx, cy, openness);
    ImVec2 pts[3] = {t.a, t.b, t.c};
    dl->AddPolyline(pts, 3, colour, ImDrawFlags_Closed, 1.8f);
}

ImU32 summary_colour(float openness) {
    float k = std::clamp(1.0f - openness, 0.0f, 1.0f);
    auto ch = [k](float v) { return static_cast<int>(std::clamp(std::lround(v * k), 0L, 255L)); };
    return premultiplied(ch(150), ch(158), ch(170), ch(255));
}

namespace {
ImGuiID section_id(std::string_view key) {
    ImGui::PushID("section");
    ImGuiID id = ImGui::GetID(key.data(), key.data() + key.size());
    ImGui::PopID();
    return id;
}
}  // namespace

float section_openness(std::string_view key) {
    return ImGui::GetStateStorage()->GetFloat(section_id(key) + 1, 0.0f);
}

void collapsible_section(std::string_view key, std::string_view title, std::string_view summary, bool open_by_default,
                         const std::function<void()>& body) {
    ImGuiStorage* store = ImGui::GetStateStorage();
    ImGuiID id = section_id(key);
    // Open flag, the animated openness and the measured body height live beside each other.
    bool seen = store->GetInt(id + 3, 0) != 0;
    if (!seen) {
        store->SetInt(id + 3, 1);
        store->SetInt(id, open_by_default ? 1 : 0);
        store->SetFloat(id + 1, open_by_default ? 1.0f : 0.0f);
    }
    if (every_section_open) {
        store->SetInt(id, 1);
        store->SetFloat(id + 1, 1.0f);
    }
    bool open = store->GetInt(id, 0) != 0;
    float openness = store->GetFloat(id + 1, 0.0f);

    float w = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    ImGui::PushID(id);
    bool clicked = ImGui::InvisibleButton("##header", ImVec2(w, 36));
    bool highlighted = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    ImGui::PopID();
    note_item(std::string("section:").append(key));
    ImVec2 min = ImGui::GetItemRectMin(), max = ImGui::GetItemRectMax();
    float cy = (min.y + max.y) * 0.5f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(min, max, highlighted ? premultiplied(16, 16, 16, 16) : premultiplied(7, 7, 7, 7), 8.0f);
    ImU32 title_colour = openness > 0.5f ? amber : highlighted ? white : light_text;
    paint_text(dl, ImVec2(min.x + 12, cy), Anchor::LeftCentre, title, 15, title_colour);
    if (cut_recorder()) {
        // The title, the summary and the chevron share the row without overlapping.
        float title_right = min.x + 12 + text_width(title, 15);
        float right = summary.empty() || openness >= 1.0f ? max.x - 24 : max.x - 30 - text_width(summary, 12) - 6;
        if (title_right > right || beyond_clip(min.x, max.x)) report_cut(title);
    }
    if (openness < 1.0f && !summary.empty())
        paint_text(dl, ImVec2(max.x - 30, cy), Anchor::RightCentre, summary, 12, summary_colour(openness));
    chevron(dl, max.x - 15, cy, openness, highlighted ? white : muted_text);
    if (clicked) {
        open = !open;
        store->SetInt(id, open ? 1 : 0);
    }

    // Ease toward the open state: a quick, responsive slide of about a sixth of a second. A body
    // never drawn before has no height to slide over: it opens whole at once, and is measured.
    const bool measured = store->GetFloat(id + 2, -1.0f) >= 0.0f;
    float target = open ? 1.0f : 0.0f;
    float step = ImGui::GetIO().DeltaTime * 6.0f;
    openness = open ? (measured ? std::min(target, openness + step) : 1.0f) : std::max(target, openness - step);
    store->SetFloat(id + 1, openness);

    if (openness > 0.0f) {
        ImGui::Dummy(ImVec2(0, 2));
        ImVec2 top = ImGui::GetCursorScreenPos();
        float full = std::max(store->GetFloat(id + 2, 0.0f), 0.0f);
        bool partial = openness < 1.0f;
        if (partial) ImGui::PushClipRect(top, ImVec2(top.x + w, top.y + full * openness), true);
        ImGui::Indent(4);
        ImGui::BeginGroup();
        ImGui::PushItemWidth(w - 8);
        body();
        ImGui::PopItemWidth();
        ImGui::EndGroup();
        ImGui::Unindent(4);
        ImGui::Dummy(ImVec2(0, 4));
        // The body is laid out whole even while it is clipped: its height is this frame's.
        float drawn = ImGui::GetCursorScreenPos().y - top.y;
        store->SetFloat(id + 2, drawn);
        if (partial) {
            ImGui::PopClipRect();
            ImGui::SetCursorScreenPos(ImVec2(top.x, top.y + drawn * openness));
        }
    }
    ImGui::Dummy(ImVec2(0, 2));
}

}  // namespace vz::menu
