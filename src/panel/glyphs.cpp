#include "panel/glyphs.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <imgui_internal.h>

#include "bind.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::panel {

namespace {

using menu::premultiplied;

// Glyph codes, in the order bind::parse_pad_button numbers the words.
enum Glyph : int {
    A, B, X, Y, LB, RB, LT, RT, View, Menu, LS, RS, L3, R3, Dpad, Up, Down, Left, Right,
};

const ImU32 shadow = premultiplied(0, 0, 0, 90);
const ImU32 body = premultiplied(46, 52, 62, 255);
const ImU32 outline = premultiplied(196, 202, 212, 255);
const ImU32 mark = premultiplied(240, 242, 245, 255);
const ImU32 dim_arm = premultiplied(120, 128, 140, 255);
const ImU32 rim = premultiplied(60, 60, 60, 60);
const ImU32 stick_top = premultiplied(70, 70, 70, 70);

ImFont* proportional() {
    const ImFontAtlas* atlas = ImGui::GetIO().Fonts;
    return atlas->Fonts.Size > 0 ? atlas->Fonts[0] : ImGui::GetFont();
}

ImVec2 measure(std::string_view t, float size) {
    return proportional()->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size());
}

void centred_text(ImDrawList* dl, ImVec2 c, std::string_view t, float size, ImU32 colour, bool strong = false) {
    ImVec2 ts = measure(t, size);
    ImVec2 at(c.x - ts.x * 0.5f, c.y - ts.y * 0.5f);
    dl->AddText(proportional(), size, at, colour, t.data(), t.data() + t.size());
    if (strong) dl->AddText(proportional(), size, ImVec2(at.x + 0.45f, at.y), colour, t.data(), t.data() + t.size());
}

float box_width(int g, float e) {
    if (g == LB || g == RB) return 1.65f * e;
    if (g == LT || g == RT) return 1.35f * e;
    return e;
}

// A rectangle path with a radius of its own at each corner (each limited to 0 .. 255).
void rounded_path(ImDrawList* dl, ImVec2 a, ImVec2 b, float tl, float tr, float br, float bl) {
    auto lim = [&](float r) { return std::clamp(std::min(r, std::min(b.x - a.x, b.y - a.y) * 0.5f), 0.0f, 255.0f); };
    tl = lim(tl), tr = lim(tr), br = lim(br), bl = lim(bl);
    constexpr float pi = 3.14159265358979f;
    dl->PathArcTo(ImVec2(a.x + tl, a.y + tl), tl, pi, 1.5f * pi);
    dl->PathArcTo(ImVec2(b.x - tr, a.y + tr), tr, 1.5f * pi, 2.0f * pi);
    dl->PathArcTo(ImVec2(b.x - br, b.y - br), br, 0.0f, 0.5f * pi);
    dl->PathArcTo(ImVec2(a.x + bl, b.y - bl), bl, 0.5f * pi, pi);
}

void rounded_fill(ImDrawList* dl, ImVec2 a, ImVec2 b, const float (&r)[4], ImU32 colour) {
    rounded_path(dl, a, b, r[0], r[1], r[2], r[3]);
    dl->PathFillConvex(colour);
}
void rounded_stroke(ImDrawList* dl, ImVec2 a, ImVec2 b, const float (&r)[4], ImU32 colour) {
    // One point inside the edge.
    rounded_path(dl, ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), r[0] - 0.5f, r[1] - 0.5f, r[2] - 0.5f,
                 r[3] - 0.5f);
    dl->PathStroke(colour, ImDrawFlags_Closed, 1.0f);
}

void round_button(ImDrawList* dl, int g, float U, float y, float e) {
    const float o = 0.5f * e - 0.5f;
    dl->AddCircleFilled(ImVec2(U, y + 1), o, shadow, 24);
    if (g <= Y) {
        static const ImU32 faces[] = {premultiplied(84, 168, 58, 255), premultiplied(212, 52, 48, 255),
                                      premultiplied(38, 112, 214, 255), premultiplied(236, 182, 24, 255)};
        static constexpr const char* letters[] = {"A", "B", "X", "Y"};
        dl->AddCircleFilled(ImVec2(U, y), o, faces[g], 24);
        dl->AddCircle(ImVec2(U, y), o - 0.5f, rim, 24, 1.0f);
        centred_text(dl, ImVec2(U, y + 0.02f * e), letters[g], 0.6f * e,
                     g == Y ? premultiplied(40, 30, 0, 255) : premultiplied(255, 255, 255, 255), true);
        return;
    }
    dl->AddCircleFilled(ImVec2(U, y), o, body, 24);
    const bool pressed = g == L3 || g == R3;
    dl->AddCircle(ImVec2(U, y), o - 0.5f, outline, 24, pressed ? 2.0f : 1.0f);
    const float J = 0.11f * e, stroke = std::max(0.07f * e, 1.0f);
    if (g == View) {
        ImVec2 a(U - 2.3f * J, y - 1.9f * J), b(a.x + 3 * J, a.y + 2.4f * J);
        dl->AddRect(a, b, mark, 1, 0, stroke);
        ImVec2 c(a.x + 1.5f * J, a.y + 1.4f * J), d(c.x + 3 * J, c.y + 2.4f * J);
        dl->AddRectFilled(c, d, body, 1);
        dl->AddRect(c, d, mark, 1, 0, stroke);
    } else if (g == Menu) {
        for (float dy : {-1.5f * J, 0.0f, 1.5f * J}) dl->AddLine(ImVec2(U - 2.2f * J, y + dy), ImVec2(U + 2.2f * J, y + dy), mark, stroke);
    } else {
        dl->AddCircle(ImVec2(U, y), 0.62f * o, stick_top, 24, 1.0f);
        if (pressed) {
            centred_text(dl, ImVec2(U, y + 0.02f * e), g == L3 ? "LS" : "RS", 0.42f * e, mark);
            return;
        }
        centred_text(dl, ImVec2(U, y + 0.02f * e), g == LS ? "L" : "R", 0.5f * e, mark, true);
        const float u = 0.09f * e, t = o - 1.2f;
        dl->AddTriangleFilled(ImVec2(U, y - t), ImVec2(U - u, y - t + 1.3f * u), ImVec2(U + u, y - t + 1.3f * u), mark);
        dl->AddTriangleFilled(ImVec2(U, y + t), ImVec2(U + u, y + t - 1.3f * u), ImVec2(U - u, y + t - 1.3f * u), mark);
        dl->AddTriangleFilled(ImVec2(U - t, y), ImVec2(U - t + 1.3f * u, y + u), ImVec2(U - t + 1.3f * u, y - u), mark);
        dl->AddTriangleFilled(ImVec2(U + t, y), ImVec2(U + t - 1.3f * u, y - u), ImVec2(U + t - 1.3f * u, y + u), mark);
    }
}

void shoulder(ImDrawList* dl, int g, float x, float w, float y, float e) {
    const bool bumper = g == LB || g == RB;
    const float inset = bumper ? 0.06f * e : 0.0f;
    ImVec2 a(x, y - 0.5f * e + inset), b(x + w, y + 0.5f * e - inset);
    const float big = 0.5f * e, small = 0.16f * e;
    float r[4] = {small, small, small, small};  // top left, top right, bottom right, bottom left
    if (g == LB) r[0] = big;
    else if (g == RB) r[1] = big;
    else r[0] = r[1] = big;
    rounded_fill(dl, ImVec2(a.x, a.y + 1), ImVec2(b.x, b.y + 1), r, shadow);
    rounded_fill(dl, a, b, r, body);
    rounded_stroke(dl, a, b, r, outline);
    static constexpr const char* words[] = {"LB", "RB", "LT", "RT"};
    centred_text(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f + 0.03f * e), words[g - LB], 0.54f * e, mark);
}

void dpad(ImDrawList* dl, int g, float U, float y, float e) {
    const float o = 0.5f * e - 0.5f, h = 0.2f * e;
    const ImVec2 v0(U - h, y - o), v1(U + h, y + o), h0(U - o, y - h), h1(U + o, y + h);
    dl->AddRectFilled(ImVec2(v0.x, v0.y + 1), ImVec2(v1.x, v1.y + 1), shadow, 2);
    dl->AddRectFilled(ImVec2(h0.x, h0.y + 1), ImVec2(h1.x, h1.y + 1), shadow, 2);
    dl->AddRectFilled(v0, v1, body, 2);
    dl->AddRectFilled(h0, h1, body, 2);
    struct Arm {
        ImVec2 a, b;
    };
    const Arm arms[] = {{{U - h + 1, y - o + 1}, {U + h - 1, y - 1}},
                        {{U - h + 1, y + 1}, {U + h - 1, y + o - 1}},
                        {{U - o + 1, y - h + 1}, {U - 1, y + h - 1}},
                        {{U + 1, y - h + 1}, {U + o - 1, y + h - 1}}};
    if (g == Dpad)
        for (const Arm& arm : arms) dl->AddRectFilled(arm.a, arm.b, dim_arm, 2);
    else
        dl->AddRectFilled(arms[g - Up].a, arms[g - Up].b, mark, 2);
    dl->AddRect(ImVec2(v0.x + 0.5f, v0.y + 0.5f), ImVec2(v1.x - 0.5f, v1.y - 0.5f), outline, 2, 0, 1.0f);
    dl->AddRect(ImVec2(h0.x + 0.5f, h0.y + 0.5f), ImVec2(h1.x - 0.5f, h1.y - 0.5f), outline, 2, 0, 1.0f);
}

// The walk of draw_glyph; draws only with a draw list.
float walk(ImDrawList* dl, float x, float y, std::string_view text, float e, ImU32 text_colour) {
    const float start = x;
    bool first = true;
    for (const bind::PadWord& w : bind::parse_pad_button(text)) {
        if (!first) x += 3;
        first = false;
        if (!w.glyph) {
            ImVec2 ts = measure(w.word, 0.7f * e);
            if (dl) dl->AddText(proportional(), 0.7f * e, ImVec2(x, y - ts.y * 0.5f), text_colour, w.word.data(), w.word.data() + w.word.size());
            x += ts.x;
            continue;
        }
        const int g = *w.glyph;
        const float width = box_width(g, e);
        if (dl) {
            const float U = x + width * 0.5f;
            if (g >= LB && g <= RT) shoulder(dl, g, x, width, y, e);
            else if (g >= Dpad) dpad(dl, g, U, y, e);
            else round_button(dl, g, U, y, e);
        }
        x += width;
    }
    return x - start;
}

}  // namespace

void draw_glyph(ImDrawList* dl, float x, float y, std::string_view text, float e, ImU32 text_colour) {
    walk(dl, x, y, text, e, text_colour);
}

float glyph_text_width(std::string_view text, float e) { return walk(nullptr, 0, 0, text, e, 0); }

GlyphRect glyph_hint(std::string_view text, float e) {
    const float w = glyph_text_width(text, e);
    ImGui::Dummy(ImVec2(w, e));
    GlyphRect r{ImGui::GetItemRectMin(), ImGui::GetItemRectMax()};
    draw_glyph(ImGui::GetWindowDrawList(), r.min.x, (r.min.y + r.max.y) * 0.5f, text, e, premultiplied(200, 200, 200, 200));
    note_drawn(text);
    return r;
}

float hint_bar_width(std::span<const HintEntry> entries, float glyph_size, float label_size) {
    float w = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) w += 6 + 10 + 6;
        w += glyph_text_width(entries[i].first, glyph_size) + 6 + menu::text_width(entries[i].second, label_size);
    }
    return w;
}

void hint_bar(std::span<const HintEntry> entries, float glyph_size, ImU32 label_colour, float label_size, bool right_to_left) {
    const float room = std::max(ImGui::GetContentRegionAvail().x, 1.0f);
    const float height = std::max(ImGui::GetFrameHeight(), glyph_size);
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(room, height));
    const float cy = at.y + height * 0.5f;
    const float used = hint_bar_width(entries, glyph_size, label_size);
    float x = right_to_left ? at.x + room - used : at.x;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i > 0) x += 6 + 10 + 6;
        const auto& [glyph, label] = entries[i];
        draw_glyph(dl, x, cy, glyph, glyph_size, premultiplied(200, 200, 200, 200));
        note_drawn(glyph);
        x += glyph_text_width(glyph, glyph_size) + 6;
        menu::paint_text(dl, ImVec2(x, cy), menu::Anchor::LeftCentre, label, label_size, label_colour);
        note_drawn(label);
        x += menu::text_width(label, label_size);
    }
    menu::check_fits(entries.empty() ? std::string_view{} : entries.back().second, right_to_left ? at.x + room - used : at.x, used);
}

}  // namespace vz::panel
