#include "panel/instrument_panel.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <optional>
#include <string>
#include <string_view>

#include <fmt/format.h>

#include "gui/gui.h"
#include "menu/widgets.h"
#include "panel/ui.h"

namespace vz::panel {

namespace {

constexpr double deg = std::numbers::pi / 180.0;
constexpr ImU32 white = IM_COL32(236, 238, 240, 255), magenta = IM_COL32(235, 80, 235, 255), green = IM_COL32(70, 200, 90, 255),
                amber = IM_COL32(255, 176, 40, 255), red = IM_COL32(230, 50, 40, 255), cyan = IM_COL32(60, 220, 240, 255),
                yellow = IM_COL32(240, 200, 40, 255), black = IM_COL32(0, 0, 0, 255), bezel = IM_COL32(52, 55, 60, 255),
                tape = IM_COL32(70, 74, 80, 255), strip = IM_COL32(50, 52, 56, 255), mode_bar = IM_COL32(20, 20, 22, 255),
                sky = IM_COL32(40, 120, 200, 255), ground = IM_COL32(128, 82, 44, 255), track_line = IM_COL32(200, 200, 200, 255),
                dial_sector = IM_COL32(60, 62, 70, 255), box_outline = IM_COL32(120, 120, 120, 255),
                face = IM_COL32(12, 13, 15, 255), caption = IM_COL32(150, 155, 162, 255), arc_green = IM_COL32(70, 200, 90, 255),
                hub = IM_COL32(40, 40, 44, 255), tube = IM_COL32(200, 205, 190, 255);

// A point at a dial angle (degrees clockwise from up) and radius.
ImVec2 at(ImVec2 c, double r, double angle) {
    return ImVec2(static_cast<float>(c.x + r * std::sin(angle * deg)), static_cast<float>(c.y - r * std::cos(angle * deg)));
}

void mono(ImDrawList* dl, ImVec2 p, menu::Anchor a, const std::string& t, float size, ImU32 colour) { paint(dl, p, a, t, size, colour, true); }
void sans(ImDrawList* dl, ImVec2 p, const std::string& t, float size, ImU32 colour) { paint(dl, p, menu::Anchor::Centre, t, size, colour, false); }

// Text placed by the corner or edge of its box that lies on the point.
enum class Corner { LeftTop, RightTop, LeftBottom, CentreBottom };
void mono_at(ImDrawList* dl, ImVec2 p, Corner corner, const std::string& t, float size, ImU32 colour) {
    ImGui::PushFont(gui::mono_font());
    ImVec2 ts = ImGui::GetFont()->CalcTextSizeA(size, FLT_MAX, 0, t.data(), t.data() + t.size());
    ImGui::PopFont();
    ImVec2 q = p;
    if (corner == Corner::RightTop) q.x -= ts.x;
    if (corner == Corner::LeftBottom) q.y -= ts.y;
    if (corner == Corner::CentreBottom) q = ImVec2(p.x - ts.x / 2, p.y - ts.y);
    mono(dl, q, menu::Anchor::TopLeft, t, size, colour);
}

void arc(ImDrawList* dl, ImVec2 c, double r, double a0, double a1, float width, ImU32 colour) {
    if (a0 >= a1 || width <= 0) return;
    int n = std::max(static_cast<int>(std::ceil((a1 - a0) / 3)), 2);
    for (int k = 0; k <= n; ++k) dl->PathLineTo(at(c, r, a0 + k * (a1 - a0) / n));
    dl->PathStroke(colour, 0, width);
}

void needle(ImDrawList* dl, ImVec2 c, double length, double angle, double half_width) {
    ImVec2 tip = at(c, length, angle), back = at(c, 0.18 * length, angle + 180);
    ImVec2 across(static_cast<float>(std::cos(angle * deg) * half_width), static_cast<float>(std::sin(angle * deg) * half_width));
    dl->AddTriangleFilled(tip, ImVec2(back.x + across.x, back.y + across.y), ImVec2(back.x - across.x, back.y - across.y), white);
    dl->AddCircleFilled(c, static_cast<float>(1.1 * half_width), hub);
}

void radial(ImDrawList* dl, ImVec2 c, double r1, double r2, double angle, float width, ImU32 colour) {
    dl->AddLine(at(c, r1, angle), at(c, r2, angle), colour, width);
}

// A tape's bug: 10 wide and 16 high, notched 5 deep on the tape's edge at x (inward `dir`).
void notched_bug(ImDrawList* dl, float x, float y, float dir) {
    const ImVec2 a(x, y - 8), b(x + 10 * dir, y - 8), c(x + 10 * dir, y + 8), d(x, y + 8), e(x + 5 * dir, y);
    dl->AddTriangleFilled(a, b, e, magenta);
    dl->AddTriangleFilled(b, c, e, magenta);
    dl->AddTriangleFilled(c, d, e, magenta);
}

double wrap360(double a) {
    double r = std::fmod(a, 360.0);
    return r < 0 ? r + 360 : r;
}
double wrap180(double a) { return wrap360(a + 180) - 180; }

}  // namespace

float strip_height(float h) { return std::min(0.16f * h, 92.0f); }

std::vector<ImVec2> clip_polygon(const std::vector<ImVec2>& points, ImVec2 origin, ImVec2 normal) {
    std::vector<ImVec2> out;
    const std::size_t n = points.size();
    auto d = [&](ImVec2 p) { return (p.x - origin.x) * normal.x + (p.y - origin.y) * normal.y; };
    for (std::size_t i = 0; i < n; ++i) {
        ImVec2 p = points[i], q = points[(i + 1) % n];
        float dp = d(p), dq = d(q);
        if (dp >= 0) out.push_back(p);
        if ((dp >= 0) != (dq >= 0)) {
            float t = dp / (dp - dq);
            out.emplace_back(p.x + (q.x - p.x) * t, p.y + (q.y - p.y) * t);
        }
    }
    return out;
}

void paint_horizon(ImDrawList* dl, float cx, float cy, const std::vector<ImVec2>& outline, double pitch, double bank, double ppd) {
    const float s = static_cast<float>(std::sin(-bank * deg)), c = static_cast<float>(std::cos(-bank * deg));
    const float l = static_cast<float>(pitch * ppd);
    ImVec2 o(cx - s * l, cy + c * l);
    for (auto [normal, colour] : {std::pair{ImVec2(s, -c), sky}, std::pair{ImVec2(-s, c), ground}}) {
        std::vector<ImVec2> part = clip_polygon(outline, o, normal);
        if (part.size() > 2) dl->AddConvexPolyFilled(part.data(), static_cast<int>(part.size()), colour);
    }
}

double airspeed_scale_top(double vne) { return 20 * std::ceil(1.22 * vne / 20); }

// --- The glass displays ---

GlassGeometry glass_geometry(ImVec2 min, ImVec2 max) {
    GlassGeometry g;
    g.width = (max.x - min.x - 24) / 3;
    g.height = std::min(max.y - min.y, 1.05f * g.width);
    if (std::isnan(g.height)) g.height = max.y - min.y;
    g.top = (min.y + max.y) / 2 - g.height / 2;
    for (int k = 0; k < 3; ++k) g.left[k] = min.x + k * (g.width + 12);
    return g;
}

namespace {

void pfd(ImDrawList* dl, float x0, float T, float W, float H, const PanelSnapshot& p) {
    const AutopilotSnapshot& ap = p.autopilot;
    const float cx0 = x0 + W / 2;
    dl->AddRectFilled(ImVec2(x0, T), ImVec2(x0 + W, T + 26), mode_bar);
    if (ap.autothrottle) mono(dl, ImVec2(x0 + W / 6, T + 9), menu::Anchor::Centre, "SPD", 15, green);
    if (ap.engaged) {
        mono(dl, ImVec2(x0 + W / 2, T + 9), menu::Anchor::Centre, ap.lateral, 15, green);
        mono(dl, ImVec2(x0 + 5 * W / 6, T + 9), menu::Anchor::Centre, ap.vertical, 15, green);
        if (!ap.armed_lateral.empty()) mono_at(dl, ImVec2(x0 + W / 2, T + 24), Corner::CentreBottom, ap.armed_lateral, 11, white);
        if (!ap.armed_vertical.empty()) mono_at(dl, ImVec2(x0 + 5 * W / 6, T + 24), Corner::CentreBottom, ap.armed_vertical, 11, white);
    }
    const float Aw = 0.56f * W, Ha = 0.62f * (H - 26), Acy = T + 26 + 0.45f * (H - 26);
    const ImVec2 a0(cx0 - Aw / 2, Acy - Ha / 2), a1(cx0 + Aw / 2, Acy + Ha / 2);
    std::vector<ImVec2> box = {a0, ImVec2(a1.x, a0.y), a1, ImVec2(a0.x, a1.y)};
    paint_horizon(dl, cx0, Acy, box, p.pitch, p.bank, Ha / 50);
    dl->PushClipRect(a0, a1, true);
    {
        const float s = static_cast<float>(std::sin(-p.bank * deg)), c = static_cast<float>(std::cos(-p.bank * deg));
        const float ppd = Ha / 50;
        ImVec2 h(cx0 - s * static_cast<float>(p.pitch) * ppd, Acy + c * static_cast<float>(p.pitch) * ppd);
        dl->AddLine(ImVec2(h.x - c * W, h.y - s * W), ImVec2(h.x + c * W, h.y + s * W), white, 2);
        for (int k : {-20, -10, -5, 5, 10, 20}) {
            ImVec2 m(h.x + s * k * ppd, h.y - c * k * ppd);
            float half = (k % 10 == 0 ? 0.16f : 0.07f) * Aw;
            dl->AddLine(ImVec2(m.x - c * half, m.y - s * half), ImVec2(m.x + c * half, m.y + s * half), white, 1.5f);
            if (k % 10 == 0)
                mono(dl, ImVec2(m.x + c * (half + 14), m.y + s * (half + 14)), menu::Anchor::Centre, fmt::format("{}", std::abs(k)), 12, white);
        }
        for (float side : {-1.0f, 1.0f}) {
            ImVec2 b0(cx0 + side * 0.32f * Aw, Acy), b1(cx0 + side * 0.12f * Aw, Acy);
            dl->AddLine(b0, b1, black, 5);
            dl->AddLine(b0, b1, yellow, 3);
        }
        dl->AddRectFilled(ImVec2(cx0 - 4, Acy - 4), ImVec2(cx0 + 4, Acy + 4), yellow);
        const ImVec2 bc(cx0, a0.y + 0.62f * Ha);
        const float rb = 0.55f * Ha;
        for (int t : {0, -10, 10, -20, 20, -30, 30, -45, 45, -60, 60}) {
            float len = (t == 0 || std::abs(t) == 30 || std::abs(t) == 60) ? 12.0f : 7.0f;
            ImVec2 outer = at(bc, rb, t);
            if (outer.x >= a0.x && outer.x <= a1.x && outer.y >= a0.y && outer.y <= a1.y) radial(dl, bc, rb, rb - len, t, 2, white);
        }
        dl->AddTriangleFilled(at(bc, rb - 2, -p.bank), at(bc, rb - 14, -p.bank + 3), at(bc, rb - 14, -p.bank - 3), white);
        if (p.nav1 && p.nav1->ils && p.nav1->receiving) {
            for (int i = -2; i <= 2; ++i) dl->AddCircle(ImVec2(cx0 + i * 0.15f * Aw, a1.y - 12), 3, white, 12, 1.3f);
            float dx = cx0 + static_cast<float>(std::clamp(p.nav1->deviation, -1.0, 1.0)) * 0.3f * Aw;
            dl->AddQuadFilled(ImVec2(dx - 7, a1.y - 12), ImVec2(dx, a1.y - 17), ImVec2(dx + 7, a1.y - 12), ImVec2(dx, a1.y - 7), magenta);
            if (p.nav1->glide_slope) {
                for (int i = -2; i <= 2; ++i) dl->AddCircle(ImVec2(a1.x - 10, Acy + i * 0.13f * Ha), 3, white, 12, 1.3f);
                float gy = Acy - static_cast<float>(std::clamp(*p.nav1->glide_slope, -1.0, 1.0)) * 0.26f * Ha;
                dl->AddQuadFilled(ImVec2(a1.x - 15, gy), ImVec2(a1.x - 10, gy - 7), ImVec2(a1.x - 5, gy), ImVec2(a1.x - 10, gy + 7), magenta);
            }
        }
        if (p.radio_altitude < 2500)
            mono(dl, ImVec2(cx0, a1.y - 16), menu::Anchor::Centre, fmt::format("{:.0f}", std::max(p.radio_altitude, 0.0)), 16,
                 p.radio_altitude < 200 ? amber : white);
        if (ap.engaged) mono(dl, ImVec2(cx0, a0.y + 14), menu::Anchor::Centre, "AP", 14, green);
        if (p.stall_warning) mono(dl, ImVec2(cx0, a0.y + 34), menu::Anchor::Centre, "STALL", 18, red);
    }
    dl->PopClipRect();

    // Speed tape.
    const float sl = x0 + 8, sw = 0.15f * W, sr = sl + sw, mid = Acy;
    dl->AddRectFilled(ImVec2(sl, a0.y), ImVec2(sr, a1.y), tape);
    dl->PushClipRect(ImVec2(sl, a0.y), ImVec2(sr, a1.y), true);
    for (double v = std::floor((p.ias - Ha / 6.4) / 10) * 10; v <= p.ias + Ha / 6.4 + 10; v += 10) {
        float y = mid - static_cast<float>((v - p.ias) * 3.2);
        dl->AddLine(ImVec2(sr, y), ImVec2(sr - 10, y), white, 1.5f);
        if (std::fmod(std::abs(v), 20) < 1e-9)
            mono(dl, ImVec2(sr - 14, y), menu::Anchor::RightCentre, fmt::format("{:.0f}", std::max(v, 0.0)), 13, white);
    }
    const bool speed_bug = ap.speed_target > 0 || ap.autothrottle;
    if (speed_bug) {
        float y = std::clamp(mid - static_cast<float>((ap.speed_target - p.ias) * 3.2), a0.y, a1.y);
        notched_bug(dl, sr, y, -1);
    }
    dl->PopClipRect();
    dl->AddRectFilled(ImVec2(sl - 3, mid - 15), ImVec2(sr + 3, mid + 15), black, 2);
    dl->AddRect(ImVec2(sl - 3, mid - 15), ImVec2(sr + 3, mid + 15), white, 2, 0, 1.5f);
    mono(dl, ImVec2((sl + sr) / 2, mid), menu::Anchor::Centre, fmt::format("{:.0f}", std::max(p.ias, 0.0)), 17, white);
    mono(dl, ImVec2((sl + sr) / 2, a1.y + 12), menu::Anchor::Centre, fmt::format("M {:.3f}", p.mach), 13, white);
    if (speed_bug) mono(dl, ImVec2((sl + sr) / 2, a0.y - 10), menu::Anchor::Centre, fmt::format("{:.0f}", ap.speed_target), 14, magenta);

    // Altitude tape.
    const float al = a1.x + 8, aw = 0.165f * W, ar = al + aw;
    dl->AddRectFilled(ImVec2(al, a0.y), ImVec2(ar, a1.y), tape);
    dl->PushClipRect(ImVec2(al, a0.y), ImVec2(ar, a1.y), true);
    for (double h = std::floor((p.altitude - Ha / 0.6) / 100) * 100; h <= p.altitude + Ha / 0.6 + 100; h += 100) {
        float y = mid - static_cast<float>((h - p.altitude) * 0.3);
        dl->AddLine(ImVec2(al, y), ImVec2(al + 10, y), white, 1.5f);
        if (std::fmod(std::abs(h), 500) < 1e-9) mono(dl, ImVec2(al + 14, y), menu::Anchor::LeftCentre, fmt::format("{:.0f}", h + 0.0), 13, white);
    }
    const double bug_alt = ap.engaged && ap.vertical == "ALT" ? ap.held_altitude : ap.selected_altitude;
    {
        float y = std::clamp(mid - static_cast<float>((bug_alt - p.altitude) * 0.3), a0.y, a1.y);
        notched_bug(dl, al, y, 1);
    }
    dl->PopClipRect();
    mono(dl, ImVec2((al + ar) / 2, a0.y - 10), menu::Anchor::Centre, fmt::format("{:.0f}", bug_alt), 14, magenta);
    dl->AddRectFilled(ImVec2(al - 3, mid - 15), ImVec2(ar + 3, mid + 15), black, 2);
    dl->AddRect(ImVec2(al - 3, mid - 15), ImVec2(ar + 3, mid + 15), white, 2, 0, 1.5f);
    mono(dl, ImVec2((al + ar) / 2, mid), menu::Anchor::Centre, fmt::format("{:.0f}", p.altitude + 0.0), 17, white);
    mono(dl, ImVec2((al + ar) / 2, a1.y + 12), menu::Anchor::Centre, fmt::format("{:.0f} hPa", p.altimeter_setting), 13, cyan);

    // Vertical speed.
    const float vl = ar + 6, vw = std::max(x0 + W - ar - 12, 14.0f), vt = a0.y + 0.15f * Ha, vh = 0.7f * Ha;
    dl->AddRectFilled(ImVec2(vl, vt), ImVec2(vl + vw, vt + vh), strip, 2);
    const double v = std::clamp(p.vertical_speed, -6000.0, 6000.0);
    const float tip = vt + vh / 2 - 0.5f * vh * static_cast<float>((1 - std::exp(-std::abs(v) / 2000)) * (v > 0 ? 1 : v < 0 ? -1 : 0));
    dl->AddLine(ImVec2(vl + vw, vt + vh / 2), ImVec2(vl, tip), white, 2.5f);
    mono(dl, ImVec2(vl + vw / 2, vt + vh + 8), menu::Anchor::Centre, fmt::format("{:+.0f}", std::round(p.vertical_speed / 100) * 100 + 0.0), 11, white);

    // Heading tape.
    const float ht = a1.y + 26, hb = T + H - 6;
    if (hb > ht) {
        dl->AddRectFilled(ImVec2(a0.x, ht), ImVec2(a1.x, hb), strip);
        dl->PushClipRect(ImVec2(a0.x, ht), ImVec2(a1.x, hb), true);
        const float ppd = Aw / 60;
        for (double hd = std::floor((p.heading - 35) / 5) * 5; hd <= p.heading + 35; hd += 5) {
            float x = cx0 + static_cast<float>((hd - p.heading) * ppd);
            bool major = std::fmod(wrap360(hd), 10) < 1e-9;
            dl->AddLine(ImVec2(x, ht), ImVec2(x, ht + (major ? 10 : 5)), white, 1.5f);
            if (major) mono(dl, ImVec2(x, ht + 18), menu::Anchor::Centre, fmt::format("{:.0f}", std::round(wrap360(hd)) / 10), 12, white);
        }
        float bx = cx0 + std::clamp(static_cast<float>(wrap180(ap.heading_bug - p.heading)) * ppd, -Aw / 2, Aw / 2);
        dl->AddRectFilled(ImVec2(bx - 6, ht), ImVec2(bx + 6, ht + 6), magenta);
        dl->PopClipRect();
        dl->AddTriangleFilled(ImVec2(cx0, ht), ImVec2(cx0 - 6, ht - 8), ImVec2(cx0 + 6, ht - 8), white);
        mono(dl, ImVec2(cx0, ht - 16), menu::Anchor::Centre, fmt::format("{:03.0f}", wrap360(p.heading)), 14, white);
    }
}

void nd(ImDrawList* dl, float x0, float T, float W, float H, const PanelSnapshot& p) {
    const ImVec2 O(x0 + W / 2, T + H / 2 + 10);
    const float Rn = std::max(0.4f * std::min(W, H), 40.0f);
    auto rel = [&](double a) { return a - p.heading; };
    dl->AddCircle(O, Rn, white, 96, 1.5f);
    for (int i = 0; i < 72; ++i) {
        double card = i * 5.0;
        radial(dl, O, Rn, Rn - (i % 2 == 0 ? 12 : 6), rel(card), 1.5f, white);
        if (i % 6 == 0) mono(dl, at(O, Rn - 24, rel(card)), menu::Anchor::Centre, fmt::format("{}", i / 2), 13, white);
    }
    dl->AddTriangleFilled(ImVec2(O.x, O.y - Rn - 2), ImVec2(O.x - 8, O.y - Rn - 14), ImVec2(O.x + 8, O.y - Rn - 14), white);
    const double bug = rel(p.autopilot.heading_bug);
    dl->AddQuadFilled(at(O, Rn + 2, bug - 4), at(O, Rn + 10, bug - 4), at(O, Rn + 10, bug + 4), at(O, Rn + 2, bug + 4), magenta);
    dl->AddLine(at(O, 0.3 * Rn, rel(p.track)), at(O, Rn - 14, rel(p.track)), track_line, 1.5f);

    // The course source: the GPS route, NAV 1, or nothing (the OBS alone).
    std::optional<NavSnapshot> source;
    bool gps = p.autopilot.nav_source_gps && p.gps;
    if (gps) {
        NavSnapshot g;
        g.ident = "GPS " + p.gps->active_ident;
        g.frequency = fmt::format("{:.1f} NM", p.gps->to_active_nm);
        g.course = p.gps->desired_track;
        g.deviation = p.gps->deviation;
        g.receiving = true;
        g.to_from = 1;
        source = g;
    } else if (p.nav1) {
        source = p.nav1;
    }
    const ImU32 needle_colour = gps || (source && source->ils) ? magenta : cyan;
    const double course = source ? source->course : p.obs, a = rel(course);
    dl->AddLine(at(O, 0.85 * Rn, a), at(O, 0.38 * Rn, a), needle_colour, 3);
    dl->AddLine(at(O, 0.85 * Rn, a + 180), at(O, 0.38 * Rn, a + 180), needle_colour, 3);
    dl->AddTriangleFilled(at(O, 0.92 * Rn, a), at(O, 0.82 * Rn, a + 4), at(O, 0.82 * Rn, a - 4), needle_colour);
    for (double k : {-0.28, -0.14, 0.14, 0.28}) dl->AddCircle(at(O, k * Rn, a + 90), 3.5f, white, 12, 1.3f);
    if (source && source->receiving) {
        ImVec2 c = at(O, std::clamp(source->deviation, -1.0, 1.0) * 0.28 * Rn, a + 90);
        dl->AddLine(at(c, 0.34 * Rn, a), at(c, 0.34 * Rn, a + 180), needle_colour, 3);
    }
    dl->AddLine(ImVec2(O.x, O.y - 12), ImVec2(O.x, O.y + 14), white, 3);
    dl->AddLine(ImVec2(O.x - 12, O.y), ImVec2(O.x + 12, O.y), white, 3);
    mono_at(dl, ImVec2(x0 + 10, T + 8), Corner::LeftTop, fmt::format("GS {:.0f}  TAS {:.0f}", p.ground_speed, p.tas), 13, white);
    if (p.wind_speed >= 1)
        mono_at(dl, ImVec2(x0 + 10, T + 26), Corner::LeftTop, fmt::format("{:03.0f}°/{:.0f}", p.wind_from, p.wind_speed), 13, white);
    if (source) {
        mono_at(dl, ImVec2(x0 + W - 10, T + 8), Corner::RightTop, fmt::format("{} {}", source->ident, source->frequency), 13, needle_colour);
        if (source->dme_nm && source->receiving)
            mono_at(dl, ImVec2(x0 + W - 10, T + 26), Corner::RightTop, fmt::format("DME {:.1f}", *source->dme_nm), 13, white);
        mono_at(dl, ImVec2(x0 + W - 10, T + 44), Corner::RightTop, fmt::format("CRS {:03.0f}", course), 13, needle_colour);
    }
    if (p.gps) {
        ImVec2 w = at(O, Rn * std::clamp(p.gps->to_active_nm / 40, 0.15, 0.95), rel(p.gps->bearing));
        dl->AddLine(O, w, magenta, 2);
        dl->AddCircleFilled(w, 6, magenta);
        mono_at(dl, ImVec2(w.x + 8, w.y - 8), Corner::LeftBottom, p.gps->active_ident, 12, magenta);
        std::string ttg = p.gps->time_to_go ? fmt::format("  {:.0f} min", *p.gps->time_to_go * 60) : "";
        mono_at(dl, ImVec2(x0 + 10, T + H - 28), Corner::LeftBottom,
                fmt::format("→ {} {:.0f} NM{}", p.gps->destination_ident, p.gps->to_destination_nm, ttg), 13, magenta);
        if (p.gps->to_top_of_descent_nm > 0)
            mono_at(dl, ImVec2(x0 + 10, T + H - 46), Corner::LeftBottom, fmt::format("TOD {:.0f} NM", p.gps->to_top_of_descent_nm), 13, white);
    }
    if (p.adf_state == 1) {
        double b = p.adf_bearing;
        dl->AddLine(at(O, 0.7 * Rn, b + 180), at(O, 0.62 * Rn, b), amber, 3);
        dl->AddTriangleFilled(at(O, 0.72 * Rn, b), at(O, 0.6 * Rn, b + 3), at(O, 0.6 * Rn, b - 3), amber);
        mono_at(dl, ImVec2(x0 + 10, T + H - 10), Corner::LeftBottom, "ADF " + p.adf_ident, 13, amber);
    }
}

void engine_display(ImDrawList* dl, float x0, float T, float W, float H, const PanelSnapshot& p) {
    const int n = static_cast<int>(std::clamp<std::uint64_t>(p.engine_count, 1, 4));
    const float Wc = W / n, r = std::min(0.36f * Wc, 0.14f * H);
    struct Dial {
        double value, full, limit;
        const char* label;
        std::string text;
    };
    const Dial dials[2] = {{p.n1, 110, 104, "N1", fmt::format("{:.1f}", p.n1)}, {p.egt, 1000, 950, "EGT", fmt::format("{:.0f}", p.egt)}};
    for (int d = 0; d < 2; ++d) {
        const Dial& dial = dials[d];
        auto theta = [&](double v) { return -90 + 210 * std::clamp(v, 0.0, dial.full) / dial.full; };
        const float y = T + 22 + 1.3f * r + d * 2.7f * r;
        for (int i = 0; i < n; ++i) {
            ImVec2 c(x0 + (i + 0.5f) * Wc, y);
            double tl = theta(dial.limit);
            arc(dl, c, r, -90, tl, 2, white);
            if (tl < 120) arc(dl, c, r, tl, 120, 3, red);
            if (dial.value > 0.5) {
                // A fan of triangles: the sector can be wider than a half circle.
                double tv = theta(dial.value);
                for (int k = 0; k < 20; ++k)
                    dl->AddTriangleFilled(c, at(c, 0.96 * r, -90 + (tv + 90) * k / 20), at(c, 0.96 * r, -90 + (tv + 90) * (k + 1) / 20),
                                          dial_sector);
            }
            ImU32 colour = dial.value > dial.limit ? red : white;
            dl->AddLine(c, at(c, r, theta(dial.value)), colour, 2.5f);
            ImVec2 b0(c.x - 0.95f * r, c.y + 0.25f * r), b1(c.x + 0.95f * r, c.y + 0.25f * r + 18);
            dl->AddRect(b0, b1, box_outline, 2, 0, 1);
            mono(dl, ImVec2(c.x, (b0.y + b1.y) / 2), menu::Anchor::Centre, dial.text, 13, colour);
            if (i == 0) mono(dl, ImVec2(x0 + 6, y), menu::Anchor::LeftCentre, dial.label, 12, cyan);
        }
    }
    float y = T + 22 + 6.6f * r;
    auto line = [&](const std::string& t, ImU32 colour) {
        mono_at(dl, ImVec2(x0 + 12, y), Corner::LeftTop, t, 13, colour);
        y += 22;
    };
    line(fmt::format("FF   {:>6.0f} kg/h  ×{}", p.fuel_flow, n), white);
    line(fmt::format("FUEL {:>6.0f} kg", p.fuel), p.fuel < 2000 ? amber : white);
    line(fmt::format("THR  {:>5.0f} %", p.throttle * 100), white);
    line(p.flap_label, white);
    if (p.gear >= 0.999) line("GEAR DOWN", green);
    else if (p.gear <= 0.001) line("GEAR UP", white);
    else line("GEAR ···", amber);
    line(fmt::format("TAT {:+.0f}°C", p.outside_temperature + 0.0), white);
    if (!p.engine_running) line("ENG SHUTDOWN", amber);
    else y += 22;
    if (p.parking_brake) line("PARKING BRAKE", amber);
}

}  // namespace

void draw_glass_panel(ImDrawList* dl, ImVec2 min, ImVec2 max, const PanelSnapshot& p) {
    const GlassGeometry g = glass_geometry(min, max);
    if (!(g.width > 0) || !(g.height > 0)) return;
    for (int k = 0; k < 3; ++k) {
        ImVec2 a(g.left[k], g.top), b(g.left[k] + g.width, g.top + g.height);
        dl->AddRectFilled(ImVec2(a.x - 4, a.y - 4), ImVec2(b.x + 4, b.y + 4), bezel, 6);
        dl->AddRectFilled(a, b, black, 2);
    }
    pfd(dl, g.left[0], g.top, g.width, g.height, p);
    nd(dl, g.left[1], g.top, g.width, g.height, p);
    engine_display(dl, g.left[2], g.top, g.width, g.height, p);
}

// --- The round gauges ---

namespace {

void airspeed(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    const double F = airspeed_scale_top(p.vne);
    auto theta = [&](double v) { return 12 + 330 * std::min(F, std::max(v, 0.0)) / std::max(F, 1e-9); };
    sans(dl, ImVec2(c.x, c.y + 0.42f * R), "KNOTS", 0.11f * R, caption);
    arc(dl, c, 0.8 * R, theta(p.vs0), theta(p.vfe), 0.05f * R, white);
    arc(dl, c, 0.86 * R, theta(p.vs1), theta(p.vno), 0.06f * R, arc_green);
    arc(dl, c, 0.86 * R, theta(p.vno), theta(p.vne), 0.06f * R, yellow);
    radial(dl, c, 0.92 * R, 0.76 * R, theta(p.vne), 0.03f * R, red);
    const double step = F > 300 ? 50 : F > 160 ? 20 : 10;
    for (int k = 1; k * step <= F; ++k) {
        bool major = k % 2 == 0 || F <= 160;
        radial(dl, c, 0.95 * R, (0.95 - (major ? 0.13 : 0.08)) * R, theta(k * step), 1.6f, white);
        if (major) mono(dl, at(c, 0.66 * R, theta(k * step)), menu::Anchor::Centre, fmt::format("{:.0f}", k * step), 0.13f * R, white);
    }
    sans(dl, ImVec2(c.x, c.y - 0.32f * R), "AIRSPEED", 0.1f * R, caption);
    needle(dl, c, 0.86 * R, theta(p.ias), 0.045 * R);
}

void attitude(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    const double pp = 0.94 * R / 28, r = 0.94 * R;
    std::vector<ImVec2> outline;
    for (int i = 0; i < 72; ++i) outline.push_back(at(c, r, i * 5.0));
    paint_horizon(dl, c.x, c.y, outline, p.pitch, p.bank, pp);
    const float sb = static_cast<float>(std::sin(-p.bank * deg)), cb = static_cast<float>(std::cos(-p.bank * deg));
    const ImVec2 u(sb, -cb), h(cb, sb);
    const float off = static_cast<float>(p.pitch * pp);
    const ImVec2 P(c.x - off * u.x, c.y - off * u.y);
    if (std::abs(off) < r) {
        float q = static_cast<float>(std::sqrt(r * r - off * off));
        dl->AddLine(ImVec2(P.x - q * h.x, P.y - q * h.y), ImVec2(P.x + q * h.x, P.y + q * h.y), white, 2);
    }
    for (int m : {-20, -15, -10, -5, 5, 10, 15, 20}) {
        ImVec2 M(P.x + m * static_cast<float>(pp) * u.x, P.y + m * static_cast<float>(pp) * u.y);
        if (std::hypot(M.x - c.x, M.y - c.y) > 0.75 * r) continue;
        float a = (m % 10 == 0 ? 0.22f : 0.11f) * R;
        dl->AddLine(ImVec2(M.x - a * h.x, M.y - a * h.y), ImVec2(M.x + a * h.x, M.y + a * h.y), white, 1.5f);
        if (m % 10 == 0)
            mono(dl, ImVec2(M.x + 0.3f * R * h.x, M.y + 0.3f * R * h.y), menu::Anchor::Centre, fmt::format("{}", std::abs(m)), 0.09f * R, white);
    }
    for (int t : {-60, -45, -30, -20, -10, 0, 10, 20, 30, 45, 60}) {
        bool big = t == 0 || std::abs(t) == 30 || std::abs(t) == 60;
        radial(dl, c, 0.98 * R, (0.98 - (big ? 0.14 : 0.08)) * R, t, 2, white);
    }
    dl->AddTriangleFilled(at(c, 0.82 * R, -p.bank), at(c, 0.7 * R, -p.bank + 5), at(c, 0.7 * R, -p.bank - 5), amber);
    for (float side : {-1.0f, 1.0f}) {
        dl->AddLine(ImVec2(c.x + side * 0.5f * R, c.y), ImVec2(c.x + side * 0.15f * R, c.y), amber, 0.04f * R);
        dl->AddLine(ImVec2(c.x + side * 0.15f * R, c.y), ImVec2(c.x + side * 0.08f * R, c.y + 0.07f * R), amber, 0.04f * R);
    }
    dl->AddCircleFilled(c, 0.035f * R, amber);
    if (!(p.suction > 3.0)) {
        ImVec2 f(c.x + 0.45f * R, c.y + 0.55f * R);
        dl->AddRectFilled(ImVec2(f.x - 0.25f * R, f.y - 0.09f * R), ImVec2(f.x + 0.25f * R, f.y + 0.09f * R), red, 2);
        mono(dl, f, menu::Anchor::Centre, "GYRO", 0.13f * R, white);
    }
}

void altimeter(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    for (int k = 0; k < 50; ++k) {
        bool major = k % 5 == 0;
        radial(dl, c, 0.95 * R, (major ? 0.81 : 0.88) * R, 7.2 * k, major ? 2.0f : 1.2f, white);
    }
    for (int d = 0; d < 10; ++d) mono(dl, at(c, 0.68 * R, 36.0 * d), menu::Anchor::Centre, fmt::format("{}", d), 0.17f * R, white);
    sans(dl, ImVec2(c.x, c.y - 0.3f * R), "ALT", 0.1f * R, caption);
    sans(dl, ImVec2(c.x, c.y + 0.22f * R), "100 FEET", 0.08f * R, caption);
    ImVec2 w(c.x + 0.5f * R, c.y);
    dl->AddRectFilled(ImVec2(w.x - 0.21f * R, w.y - 0.085f * R), ImVec2(w.x + 0.21f * R, w.y + 0.085f * R), black, 2);
    mono(dl, w, menu::Anchor::Centre, fmt::format("{:.0f}", p.altimeter_setting), 0.12f * R, white);
    sans(dl, ImVec2(w.x, c.y + 0.15f * R), "hPa", 0.07f * R, caption);
    const double a = std::max(p.altitude, -1000.0);
    needle(dl, c, 0.3 * R, 360 * a / 100000, 0.02 * R);
    needle(dl, c, 0.55 * R, 360 * a / 10000, 0.05 * R);
    needle(dl, c, 0.86 * R, 360 * a / 1000, 0.035 * R);
    if (a < 10000) mono(dl, ImVec2(c.x - 0.42f * R, c.y), menu::Anchor::Centre, fmt::format("{:>5.0f}", p.altitude), 0.1f * R, caption);
}

void turn_coordinator(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    const float c20 = static_cast<float>(std::cos(20 * deg)), s20 = static_cast<float>(std::sin(20 * deg));
    for (float side : {-1.0f, 1.0f}) {
        dl->AddLine(ImVec2(c.x + side * 0.95f * R, c.y), ImVec2(c.x + side * 0.81f * R, c.y), white, 3);
        dl->AddLine(ImVec2(c.x + side * 0.95f * R * c20, c.y + 0.95f * R * s20), ImVec2(c.x + side * 0.81f * R * c20, c.y + 0.81f * R * s20),
                    white, 3);
    }
    sans(dl, ImVec2(c.x - 0.68f * R * c20, c.y + 0.68f * R * s20), "L", 0.13f * R, white);
    sans(dl, ImVec2(c.x + 0.68f * R * c20, c.y + 0.68f * R * s20), "R", 0.13f * R, white);
    sans(dl, ImVec2(c.x, c.y - 0.55f * R), "TURN COORDINATOR", 0.08f * R, caption);
    sans(dl, ImVec2(c.x, c.y + 0.72f * R), "2 MIN", 0.08f * R, caption);
    const double tau = std::clamp(p.turn_rate * 20 / 3, -35.0, 35.0) * deg;
    const float ct = static_cast<float>(std::cos(tau)), st = static_cast<float>(std::sin(tau));
    auto q = [&](float x, float y) { return ImVec2(c.x + (x * ct - y * st) * R, c.y + (x * st + y * ct) * R); };
    dl->AddLine(q(-0.62f, 0), q(0.62f, 0), white, 0.05f * R);
    dl->AddLine(q(0, -0.12f), q(0, 0), white, 0.05f * R);
    dl->AddLine(q(-0.18f, -0.05f), q(0.18f, -0.05f), white, 0.03f * R);
    dl->AddCircleFilled(c, 0.07f * R, white);
    ImVec2 t(c.x, c.y + 0.42f * R);
    dl->AddRectFilled(ImVec2(t.x - 0.45f * R, t.y - 0.1f * R), ImVec2(t.x + 0.45f * R, t.y + 0.1f * R), tube,
                      static_cast<float>(std::clamp(std::round(0.1 * R), 0.0, 255.0)));
    for (float side : {-1.0f, 1.0f})
        dl->AddLine(ImVec2(t.x + side * 0.1f * R, t.y - 0.1f * R), ImVec2(t.x + side * 0.1f * R, t.y + 0.1f * R), black, 1.5f);
    dl->AddCircleFilled(ImVec2(c.x + 0.36f * R * static_cast<float>(std::clamp(p.slip, -1.0, 1.0)), t.y), 0.085f * R, black);
    if (!p.powered) {
        ImVec2 f(c.x, c.y - 0.32f * R);
        dl->AddRectFilled(ImVec2(f.x - 0.25f * R, f.y - 0.09f * R), ImVec2(f.x + 0.25f * R, f.y + 0.09f * R), red, 2);
        mono(dl, f, menu::Anchor::Centre, "OFF", 0.13f * R, white);
    }
}

void heading_indicator(ImDrawList* dl, ImVec2 c, float R, double heading, bool bug_shown, double bug) {
    dl->AddCircleFilled(c, 1.06f * R, bezel, 64);
    dl->AddCircleFilled(c, R, face, 64);
    static constexpr const char* cardinal[] = {"N", "E", "S", "W"};
    for (int i = 0; i < 72; ++i) {
        double a = 5.0 * i - heading;
        radial(dl, c, 0.95 * R, (0.95 - (i % 2 == 0 ? 0.12 : 0.07)) * R, a, 1.5f, white);
        if (i % 6 == 0) {
            std::string label = i % 18 == 0 ? cardinal[i / 18] : fmt::format("{}", i / 2);
            mono(dl, at(c, 0.7 * R, a), menu::Anchor::Centre, label, 0.15f * R, white);
        }
    }
    if (bug_shown) {
        double b = bug - heading;
        dl->AddQuadFilled(at(c, 0.86 * R, b - 5), at(c, 0.98 * R, b - 5), at(c, 0.98 * R, b + 5), at(c, 0.86 * R, b + 5), amber);
    }
    dl->AddLine(ImVec2(c.x, c.y - R), ImVec2(c.x, c.y - 0.8f * R), amber, 3);
    dl->AddLine(ImVec2(c.x, c.y - 0.32f * R), ImVec2(c.x, c.y + 0.3f * R), amber, 0.035f * R);
    dl->AddLine(ImVec2(c.x - 0.3f * R, c.y - 0.04f * R), ImVec2(c.x + 0.3f * R, c.y - 0.04f * R), amber, 0.035f * R);
    dl->AddLine(ImVec2(c.x - 0.12f * R, c.y + 0.26f * R), ImVec2(c.x + 0.12f * R, c.y + 0.26f * R), amber, 0.035f * R);
    mono(dl, ImVec2(c.x, c.y + 0.47f * R), menu::Anchor::Centre, fmt::format("{:03.0f}°", wrap360(heading)), 0.12f * R, amber);
}

void vertical_speed(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    auto theta = [](double v) { return -90 + 170 * std::clamp(v, -2000.0, 2000.0) / 2000; };
    for (int v = -2000; v <= 2000; v += 500) {
        radial(dl, c, 0.95 * R, 0.81 * R, theta(v), 2, white);
        mono(dl, at(c, 0.7 * R, theta(v)), menu::Anchor::Centre, fmt::format("{}", std::abs(v / 100)), 0.14f * R, white);
        if (v + 250 <= 2000) radial(dl, c, 0.95 * R, 0.88 * R, theta(v + 250), 1.4f, white);
    }
    sans(dl, ImVec2(c.x + 0.22f * R, c.y - 0.22f * R), "UP", 0.1f * R, caption);
    sans(dl, ImVec2(c.x + 0.22f * R, c.y + 0.22f * R), "DN", 0.1f * R, caption);
    sans(dl, ImVec2(c.x - 0.05f * R, c.y + 0.45f * R), "100 FT/MIN", 0.08f * R, caption);
    needle(dl, c, 0.86 * R, theta(p.vertical_speed), 0.045 * R);
}

// --- Radio, engine and annunciator cells ---

constexpr ImU32 bar_track = IM_COL32(40, 42, 46, 255), band_green = IM_COL32(40, 140, 60, 255);

void flag_box(ImDrawList* dl, ImVec2 c, float w, float h, const char* label, float size) {
    dl->AddRectFilled(ImVec2(c.x - w / 2, c.y - h / 2), ImVec2(c.x + w / 2, c.y + h / 2), red, 2);
    mono(dl, c, menu::Anchor::Centre, label, size, white);
}

// NAV 1 follows the route while the autopilot's NAV source is the GPS.
std::optional<NavSnapshot> nav1_reading(const PanelSnapshot& p) {
    if (p.gps && p.autopilot.nav_source_gps) {
        NavSnapshot n;
        n.ident = fmt::format("GPS {}", p.gps->active_ident);
        n.frequency = fmt::format("{:.1f} NM", p.gps->to_active_nm);
        n.course = p.gps->desired_track;
        n.deviation = p.gps->deviation;
        n.receiving = true;
        n.to_from = 1;
        return n;
    }
    return p.nav1;
}

void adf_dial(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    sans(dl, ImVec2(c.x, c.y - 0.3f * R), "ADF", 0.1f * R, caption);
    for (int k = 0; k < 36; ++k) radial(dl, c, 0.95 * R, (0.95 - (k % 3 == 0 ? 0.12 : 0.06)) * R, 10.0 * k, 1.4f, white);
    static constexpr const char* cardinal[] = {"N", "E", "S", "W"};
    for (int k = 0; k < 4; ++k) mono(dl, at(c, 0.72 * R, 90.0 * k), menu::Anchor::Centre, cardinal[k], 0.15f * R, white);
    if (p.adf_state < 0) {
        sans(dl, c, std::string(menu::tr("not tuned")), 0.11f * R, caption);
        return;
    }
    if (p.adf_state == 0) {
        flag_box(dl, c, 0.5f * R, 0.18f * R, "OFF", 0.13f * R);
    } else {
        const double b = p.adf_bearing;
        dl->AddLine(at(c, 0.8 * R, b + 180), at(c, 0.8 * R, b), amber, 0.035f * R);
        dl->AddTriangleFilled(at(c, 0.86 * R, b), at(c, 0.66 * R, b + 6), at(c, 0.66 * R, b - 6), amber);
    }
    mono(dl, ImVec2(c.x, c.y + 0.3f * R), menu::Anchor::Centre, p.adf_ident, 0.1f * R, caption);
}

void tachometer(ImDrawList* dl, ImVec2 c, float R, double rpm) {
    auto theta = [](double n) { return -130 + 260 * std::clamp(n, 0.0, 3500.0) / 3500; };
    sans(dl, ImVec2(c.x, c.y + 0.42f * R), "RPM", 0.11f * R, caption);
    draw_arc(dl, c, 0.86 * R, theta(2100), theta(2700), 0.07f * R, arc_green);
    radial(dl, c, 0.93 * R, 0.77 * R, theta(2700), 3, red);
    for (int n = 0; n <= 3500; n += 500) {
        radial(dl, c, 0.95 * R, 0.83 * R, theta(n), 1.8f, white);
        mono(dl, at(c, 0.68 * R, theta(n)), menu::Anchor::Centre, fmt::format("{}", n / 100), 0.13f * R, white);
    }
    sans(dl, ImVec2(c.x, c.y - 0.3f * R), "×100", 0.09f * R, caption);
    mono(dl, ImVec2(c.x, c.y + 0.66f * R), menu::Anchor::Centre, fmt::format("{:>4.0f}", rpm), 0.12f * R, white);
    draw_needle(dl, c, 0.86 * R, theta(rpm), 0.045 * R);
}

void compass_cell(ImDrawList* dl, ImVec2 c, float R, const PanelSnapshot& p) {
    sans(dl, ImVec2(c.x, c.y - 0.55f * R), std::string(menu::tr("COMPASS")), 0.1f * R, caption);
    mono(dl, ImVec2(c.x, c.y - 0.33f * R), menu::Anchor::Centre, fmt::format("{:03.0f}°", wrap360(p.compass)), 0.2f * R, white);
    mono(dl, ImVec2(c.x, c.y - 0.05f * R), menu::Anchor::Centre, clock_text(p.local_time), 0.16f * R, caption);
    mono(dl, ImVec2(c.x, c.y + 0.18f * R), menu::Anchor::Centre, fmt::format("OAT {:+.0f}°C", p.outside_temperature), 0.12f * R, caption);
    float y = c.y + 0.42f * R;
    for (const Annunciator& a : annunciators(p)) {
        mono(dl, ImVec2(c.x, y), menu::Anchor::Centre, std::string(a.text), 0.12f * R, a.warning ? red : amber);
        y += 0.17f * R;
    }
}

void engine_strip(ImDrawList* dl, float L, float W, float ys, float B, const PanelSnapshot& p) {
    const float w = (W - 48) / 7;
    const double cap = std::max(p.tank_capacity, 1.0);
    struct Cell {
        std::string_view label;
        double value, lo, hi, green_lo, green_hi;
        bool red_shown;
        double red_value;
        std::string text;
    };
    const Cell cells[] = {
        {menu::tr("FUEL L"), p.fuel_left, 0, cap, 0.15 * cap, cap, true, 0.08 * cap, fmt::format("{:.0f} gal", p.fuel_left)},
        {menu::tr("FUEL R"), p.fuel_right, 0, cap, 0.15 * cap, cap, true, 0.08 * cap, fmt::format("{:.0f} gal", p.fuel_right)},
        {menu::tr("OIL °F"), p.oil_temperature, 75, 250, 100, 245, true, 245, fmt::format("{:.0f}", p.oil_temperature)},
        {menu::tr("OIL PSI"), p.oil_pressure, 0, 115, 50, 90, true, 115, fmt::format("{:.0f}", p.oil_pressure)},
        {"EGT", p.exhaust, 0, 1, 0.4, 0.9, false, 0, fmt::format("{:.0f}%", 100 * p.exhaust)},
        {menu::tr("VAC inHg"), p.suction, 2, 7, 4.5, 5.5, false, 0, fmt::format("{:.1f}", p.suction)},
        {menu::tr("AMPS · VOLTS"), p.ammeter, -60, 60, -5, 60, false, 0, fmt::format("{:+.0f} A  {:.1f} V", p.ammeter, p.bus_voltage)},
    };
    for (int k = 0; k < 7; ++k) {
        const Cell& e = cells[k];
        const float x0 = L + k * (w + 8);
        draw_bar_gauge(dl, ImVec2(x0, ys), ImVec2(x0 + w, B), e.label, e.value, e.lo, e.hi, e.green_lo, e.green_hi, e.red_shown,
                       e.red_value, e.text);
    }
}

}  // namespace

void draw_arc(ImDrawList* dl, ImVec2 c, double r, double a0, double a1, float width, ImU32 colour) { arc(dl, c, r, a0, a1, width, colour); }

void draw_needle(ImDrawList* dl, ImVec2 c, double length, double angle, double half_width) { needle(dl, c, length, angle, half_width); }

std::string clock_text(double hours) {
    double h = std::fmod(hours, 24.0);
    if (h < 0) h += 24;
    if (!std::isfinite(h)) h = 0;
    const int whole = std::clamp(static_cast<int>(h), 0, 23);
    const int minutes = std::clamp(static_cast<int>(60 * (h - whole)), 0, 59);
    return fmt::format("{:02}:{:02}", whole, minutes);
}

std::vector<Annunciator> annunciators(const PanelSnapshot& p) {
    std::vector<Annunciator> out;
    if (p.stall_warning) out.push_back({"STALL", true});
    if (!(p.suction > 3.5) && !p.powered) out.push_back({"LOW VAC", false});
    if (p.ammeter < -2) out.push_back({"VOLTS", true});
    if (p.parking_brake) out.push_back({"PARK BRK", false});
    return out;
}

std::string status_text(const PanelSnapshot& p) {
    std::string gear;
    if (!p.fixed_gear) gear = p.gear >= 0.999 ? "  GEAR ▼▼▼" : p.gear <= 0.001 ? "  GEAR UP" : "  GEAR ···";
    return fmt::format("{}   {}  THR {:.0f}%{}", p.aircraft_name, p.flap_label, 100 * p.throttle, gear);
}

void draw_nav_indicator(ImDrawList* dl, ImVec2 c, float R, const std::optional<NavSnapshot>& nav, double obs, bool powered) {
    dl->AddCircleFilled(c, 1.06f * R, bezel, 64);
    dl->AddCircleFilled(c, R, face, 64);
    const double crs = nav ? nav->course : obs;
    for (int i = 0; i < 72; ++i) {
        const double a = 5.0 * i - crs;
        radial(dl, c, 0.95 * R, (0.95 - (i % 2 == 0 ? 0.1 : 0.05)) * R, a, 1.3f, white);
        if (i % 6 == 0) mono(dl, at(c, 0.8 * R, a), menu::Anchor::Centre, fmt::format("{}", i / 2), 0.09f * R, white);
    }
    dl->AddLine(ImVec2(c.x, c.y - R), ImVec2(c.x, c.y - 0.82f * R), amber, 3);
    for (int k = -5; k <= 5; ++k)
        if (k != 0) dl->AddCircle(ImVec2(c.x + 0.11f * R * k, c.y), 0.025f * R, white, 0, 1.3f);
    dl->AddCircle(c, 0.06f * R, white, 0, 1.3f);
    const bool live = nav && powered && nav->receiving;
    if (live) {
        const float x = c.x + 0.55f * R * static_cast<float>(std::clamp(nav->deviation, -1.0, 1.0));
        dl->AddLine(ImVec2(x, c.y - 0.42f * R), ImVec2(x, c.y + 0.42f * R), white, 0.035f * R);
        if (nav->to_from == 1)
            dl->AddTriangleFilled(ImVec2(c.x + 0.3f * R, c.y - 0.38f * R), ImVec2(c.x + 0.38f * R, c.y - 0.26f * R),
                                  ImVec2(c.x + 0.22f * R, c.y - 0.26f * R), white);
        else if (nav->to_from == 0)
            dl->AddTriangleFilled(ImVec2(c.x + 0.3f * R, c.y + 0.38f * R), ImVec2(c.x + 0.22f * R, c.y + 0.26f * R),
                                  ImVec2(c.x + 0.38f * R, c.y + 0.26f * R), white);
        if (nav->ils) {
            for (int k = -2; k <= 2; ++k) dl->AddCircle(ImVec2(c.x - 0.62f * R, c.y + 0.13f * R * k), 0.025f * R, white, 0, 1.3f);
            if (nav->glide_slope) {
                const float y = c.y - 0.26f * R * static_cast<float>(std::clamp(*nav->glide_slope, -1.0, 1.0));
                dl->AddLine(ImVec2(c.x - 0.5f * R, y), ImVec2(c.x + 0.5f * R, y), white, 0.035f * R);
            } else {
                flag_box(dl, ImVec2(c.x - 0.45f * R, c.y - 0.32f * R), 0.4f * R, 0.144f * R, "GS", 0.104f * R);
            }
        }
    } else {
        flag_box(dl, ImVec2(c.x - 0.3f * R, c.y - 0.3f * R), 0.5f * R, 0.18f * R, "NAV", 0.13f * R);
    }
    const std::string station = nav ? fmt::format("{} {}", nav->ident, nav->frequency) : std::string(menu::tr("NAV 1 not tuned"));
    mono(dl, ImVec2(c.x, c.y + 0.56f * R), menu::Anchor::Centre, station, 0.085f * R, caption);
    const std::string dme = live && nav->dme_nm ? fmt::format("  {:.1f} NM", *nav->dme_nm) : std::string();
    mono(dl, ImVec2(c.x, c.y - 0.56f * R), menu::Anchor::Centre, fmt::format("CRS {:03.0f}{}", wrap360(crs), dme), 0.085f * R, amber);
}

void draw_bar_gauge(ImDrawList* dl, ImVec2 a, ImVec2 b, std::string_view label, double value, double lo, double hi, double green_lo,
                    double green_hi, bool red_shown, double red_value, const std::string& value_text) {
    const float h = b.y - a.y, w = b.x - a.x;
    dl->AddRectFilled(a, b, face, 4);
    dl->AddRect(ImVec2(a.x + 0.5f, a.y + 0.5f), ImVec2(b.x - 0.5f, b.y - 0.5f), bezel, 4, 0, 1);
    float f = std::min(0.17f * h, 0.085f * w);
    if (std::isnan(f)) f = 0.17f * h;
    paint(dl, ImVec2(a.x + 6, a.y + 4), menu::Anchor::TopLeft, label, f, caption, false);
    paint_top_right(dl, ImVec2(b.x - 6, a.y + 4 + 1.15f * f), value_text, 1.1f * f, white);
    const float top = b.y - 0.42f * h, bottom = b.y - 0.22f * h, left = a.x + 8, t = (b.x - 8) - left;
    dl->AddRectFilled(ImVec2(left, top), ImVec2(b.x - 8, bottom), bar_track, 2);
    auto q = [&](double v) {
        const double r = (v - lo) / (hi - lo);
        return static_cast<float>(std::isfinite(r) ? std::clamp(r, 0.0, 1.0) : 0.0);
    };
    dl->AddRectFilled(ImVec2(left + q(green_lo) * t, top), ImVec2(left + q(green_hi) * t, bottom), band_green);
    if (red_shown) {
        const float x = left + q(red_value) * t;
        dl->AddLine(ImVec2(x, top - 3), ImVec2(x, bottom + 3), red, 2.5f);
    }
    const float xv = left + q(value) * t;
    dl->AddTriangleFilled(ImVec2(xv, top - 1), ImVec2(xv - 6, top - 10), ImVec2(xv + 6, top - 10), white);
    dl->AddLine(ImVec2(xv, top), ImVec2(xv, bottom), white, 2);
}

void draw_round_gauges(ImDrawList* dl, ImVec2 min, ImVec2 max, const PanelSnapshot& p) {
    const float W = max.x - min.x, H = max.y - min.y;
    const float hs = std::clamp(0.2f * H, 70.0f, 130.0f), yd = max.y - hs - 8;
    float s = std::min(W / 5, (yd - min.y) / 2);
    if (std::isnan(s)) s = W / 5;
    if (!(s > 0)) return;
    const float xb = (min.x + max.x) / 2 - 2.5f * s, yb = (min.y + yd) / 2 - s, R = 0.44f * s;
    auto cell = [&](int col, int row) { return ImVec2(xb + (col - 0.5f) * s, yb + (row - 0.5f) * s); };
    auto face_disc = [&](ImVec2 c) {
        dl->AddCircleFilled(c, 1.06f * R, bezel, 64);
        dl->AddCircleFilled(c, R, face, 64);
    };
    face_disc(cell(1, 1));
    airspeed(dl, cell(1, 1), R, p);
    face_disc(cell(2, 1));
    attitude(dl, cell(2, 1), R, p);
    face_disc(cell(3, 1));
    altimeter(dl, cell(3, 1), R, p);
    face_disc(cell(1, 2));
    turn_coordinator(dl, cell(1, 2), R, p);
    heading_indicator(dl, cell(2, 2), R, p.heading, p.autopilot.has_autopilot, p.autopilot.heading_bug);
    face_disc(cell(3, 2));
    vertical_speed(dl, cell(3, 2), R, p);
    draw_nav_indicator(dl, cell(4, 1), R, nav1_reading(p), p.obs, p.powered);
    face_disc(cell(4, 2));
    adf_dial(dl, cell(4, 2), R, p);
    face_disc(cell(5, 1));
    tachometer(dl, cell(5, 1), R, p.rpm);
    face_disc(cell(5, 2));
    compass_cell(dl, cell(5, 2), R, p);
    engine_strip(dl, min.x, W, max.y - hs, max.y, p);
    paint_bottom_left(dl, ImVec2(min.x, max.y - hs - 6), status_text(p), 13, caption);
}

// --- The window ---

void panel_window_ui(const PanelSnapshot& p, Commands& out) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, IM_COL32(28, 30, 33, 255));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoScrollWithMouse;
    if (ImGui::Begin("##instrument_panel", nullptr, flags)) {
        const ImVec2 r0 = vp->Pos, r1(vp->Pos.x + vp->Size.x, vp->Pos.y + vp->Size.y);
        ImDrawList* dl = ImGui::GetWindowDrawList();
        // The background is one click area: a double click on it toggles full screen.
        ImGui::SetCursorScreenPos(r0);
        ImGui::SetItemAllowOverlap();
        if (ImGui::InvisibleButton("##panel_background", vp->Size)) out.push_back({14, 0});
        ImGui::SetItemAllowOverlap();
        menu::note_item("panel background");
        const float s = strip_height(vp->Size.y);
        ImGui::SetCursorScreenPos(ImVec2(r0.x + 8, r0.y + 8));
        ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, 4));
        ImGui::BeginGroup();
        ap_annunciator(p.autopilot, 240);
        if (p.autopilot.has_autopilot) {
            ImGui::SameLine();
            ImGui::BeginGroup();
            autopilot_strip(p.autopilot, out);
            autopilot_selectors(p, out);
            ImGui::EndGroup();
        }
        ImGui::EndGroup();
        ImGui::PopStyleVar();
        const ImVec2 g0(r0.x + 10, r0.y + std::max(s, ImGui::GetItemRectMax().y - r0.y + 4) + 10), g1(r1.x - 10, r1.y - 10);
        if (g1.y > g0.y) {
            if (p.glass) draw_glass_panel(dl, g0, g1, p);
            else draw_round_gauges(dl, g0, g1, p);
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
}

}  // namespace vz::panel
