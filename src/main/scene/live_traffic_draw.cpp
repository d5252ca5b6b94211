/*
 * Turns tracked live aircraft into model instances and point lights for the renderer, and paints
 * two ImGui overlays: labels beside the aircraft and the marker on the weapons' target. Instances
 * and lights are placed relative to the camera. The overlays run in two stages: frame_view
 * rebuilds the frame's matrix, camera and screen rectangle, then traffic_labels or target_marker
 * projects world points through project_point and drops those out of view. The paint functions
 * draw what is left and also append the painted text to s.screens.drawn.
 */
#include "main/scene/live_traffic_draw.h"

#include <algorithm>
#include <cfloat>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>

#include "gui/gui.h"
#include "main/app.h"
#include "main/screens/flight_screen.h"
#include "main/frame/world_frame.h"
#include "menu/widgets.h"
#include "render/view.h"
#include "traffic.h"

namespace vz::main {

namespace {

// The model's axes: x to the right, y up, z backwards.
struct TrackAxes {
    // forward points out of the nose; it is negated where the model's z axis is handed over.
    V3 right, up, forward;
};
// With forward (0, 0, -1) and up (0, 1, 0) the cross product gives right (1, 0, 0). Nothing is
// renormalised here, so right has unit length only if the pose's two vectors are unit and
// perpendicular.
TrackAxes axes_of(const live::TrackPose& p) { return {cross(p.forward, p.up), p.up, p.forward}; }

std::array<float, 3> f3(V3 v) { return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)}; }

}  // namespace

void push_live_traffic_instances(std::span<const live::LiveTrack> tracks, V3 camera, std::vector<ObjectInstance>& out) {
    for (const live::LiveTrack& t : tracks) {
        auto pose = live::track_pose(t, camera);
        // A track without a pose for this camera adds nothing to the list.
        if (!pose) continue;
        const TrackAxes a = axes_of(*pose);
        // The class is clamped, so a number past the end takes the last class, while the paint
        // numbers below wrap round their tables. Either way the index stays within its table.
        const std::size_t c = std::min<std::size_t>(t.size_class, traffic::class_count - 1);
        traffic::push_aircraft_instances(camera, out, c, t.colour_a % traffic::BODY_PAINTS.size(),
                                         t.colour_b % traffic::TRIM_PAINTS.size(), t.shown,
                                         {f3(a.right), f3(a.up), f3(-a.forward)}, live::gear_shown(t));
    }
}

void push_live_traffic_lights(std::span<const live::LiveTrack> tracks, V3 camera, std::vector<airfield::Light>& out) {
    for (std::size_t i = 0; i < tracks.size(); ++i) {
        const live::LiveTrack& t = tracks[i];
        auto pose = live::track_pose(t, camera);
        // Written as a negated <= so that a NaN distance is skipped too.
        if (!pose || !(length(pose->offset) <= live::light_range_m)) continue;
        const TrackAxes a = axes_of(*pose);
        const traffic::TrafficType k = traffic::traffic_type(t.size_class);
        const V3 d = pose->offset;
        // Places are built from the camera-relative offset along the aircraft's own axes, so the
        // lights follow its bank and pitch. Setback and tail distance are measured against
        // forward, hence the minus signs.
        auto place = [&](live::LightPlace p) -> V3 {
            switch (p) {
            case live::LightPlace::left_wing_tip: return d - a.right * k.tip_span + a.up * k.tip_height - a.forward * k.tip_setback;
            case live::LightPlace::right_wing_tip: return d + a.right * k.tip_span + a.up * k.tip_height - a.forward * k.tip_setback;
            case live::LightPlace::tail: return d + a.up * (0.35 * k.fin_height) - a.forward * k.tail_distance;
            case live::LightPlace::fuselage_top: return d + a.up * (k.beacon_height + 0.1);
            }
            // Reached only by a value outside the four named places; the light then sits at the
            // track's own position.
            return d;
        };
        // The lights are chosen by the track's index in the span, so reordering the tracks can
        // change which aircraft gets which set.
        for (const live::TrackLight& l : live::track_lights(i)) {
            // The budget counts whatever the list held before the call. Returning ends the whole
            // pass, so earlier tracks win and the last one served may get only some of its lights.
            if (out.size() >= live::light_budget) return;
            airfield::Light o{};
            o.pos = f3(place(l.place));
            o.inten = l.intensity;
            o.colk = {l.rgb[0], l.rgb[1], l.rgb[2], 0};
            o.fx = l.blink;
            out.push_back(o);
        }
    }
}

// Callers must test w > 0 before using x and y: they stay 0 when w is 0, and a point behind the
// camera comes out mirrored.
ProjectedPoint project_point(const render::Mat4& m, V3 camera, V3 point, const ScreenRect& screen) {
    const V3 r = point - camera;  // in f64, then to f32 like the renderer's positions
    const float v[4] = {static_cast<float>(r.x), static_cast<float>(r.y), static_cast<float>(r.z), 1.0f};
    float c[4] = {0, 0, 0, 0};
    // The matrix is stored by columns: the element at row 1, column 3 is m[13].
    for (int row = 0; row < 4; ++row)
        for (int col = 0; col < 4; ++col) c[row] += m[static_cast<std::size_t>(col * 4 + row)] * v[col];
    ProjectedPoint p;
    p.w = c[3];
    p.z = c[2];
    if (c[3] != 0) {
        // Maps -1..1 to the screen's width: 0.5 on a screen 1920 wide with left 0 gives (0.25 +
        // 0.5) * 1920 = 1440.
        p.x = (c[0] / c[3] * 0.5f + 0.5f) * screen.width + screen.left;
        // y is flipped because screen y grows downwards: 0.5 on a height of 1080 lands at 270 from
        // the top.
        p.y = (0.5f - c[1] / c[3] * 0.5f) * screen.height + screen.top;
    }
    return p;
}

std::vector<TrafficLabel> traffic_labels(std::span<const live::LiveTrack> tracks, const render::Mat4& view_proj, V3 camera,
                                         const ScreenRect& screen) {
    std::vector<TrafficLabel> out;
    for (const live::LiveTrack& t : tracks) {
        if (t.falling > 0) continue;
        const double d = length(t.shown - camera);
        // The negated test also drops a NaN distance, which would pass a plain d > 40000.
        if (!(d <= 40000.0) || d < 30.0) continue;
        const ProjectedPoint p = project_point(view_proj, camera, t.shown, screen);
        if (!(p.w > 0)) continue;
        constexpr float grow = 40;
        // The margin keeps a ring whose centre has just left the screen; its text stands to the
        // right and may still be visible.
        if (p.x < screen.left - grow || p.x > screen.left + screen.width + grow || p.y < screen.top - grow ||
            p.y > screen.top + screen.height + grow)
            continue;
        // Opacity falls with distance down to a floor: 0.75 at 10 km (byte 191), and 0.35 from 26
        // km outwards (byte 89).
        const double a = std::clamp(1.0 - d / 40000.0, 0.35, 1.0);
        TrafficLabel l;
        l.x = p.x;
        l.y = p.y;
        l.alpha = static_cast<std::uint8_t>(std::clamp(a * 255.0, 0.0, 255.0));
        l.callsign = t.callsign;
        l.detail = fmt::format("{}  {:.0f} ft  {:.0f} kt  {:.1f} km", t.type.empty() ? "?" : t.type, t.altitude_ft, t.speed_kt,
                               d / 1000.0);
        out.push_back(std::move(l));
    }
    return out;
}

std::optional<TargetMarker> target_marker(const weapons::WeaponsState& w, const render::Mat4& view_proj, V3 camera,
                                          const ScreenRect& screen) {
    if (!w.lock) return std::nullopt;
    const weapons::LockTarget& l = *w.lock;
    const ProjectedPoint p = project_point(view_proj, camera, l.position, screen);
    if (!(p.w > 0)) return std::nullopt;
    constexpr float grow = 100;
    if (p.x < screen.left - grow || p.x > screen.left + screen.width + grow || p.y < screen.top - grow ||
        p.y > screen.top + screen.height + grow)
        return std::nullopt;
    TargetMarker m;
    m.x = p.x;
    m.y = p.y;
    m.locked = w.lock_progress >= 1;
    // Adding 0.0 to the negated range rate below turns a negative zero into a positive one, so a
    // target at constant range reads +0, not -0.
    m.radius = m.locked ? 16 : 12;
    // The range rate is positive while the target draws away; the marker reads the closing
    // speed, positive while it comes nearer.
    m.text = fmt::format("{}  {}  {:.1f} km  {:+.0f} m/s", m.locked ? "LOCK" : "TRACK", l.name, l.range / 1000,
                         -l.range_rate + 0.0);
    return m;
}

bool frame_view(const AppState& s, render::Mat4& view_proj, V3& camera, ScreenRect& screen) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // On false the three outputs are left untouched, so callers must return without using them.
    if (!(vp->Size.x > 0 && vp->Size.y > 0)) return false;
    const render::CameraView cam = frame_camera(s);
    // This frame's projection without the anti-aliasing jitter: the one the scene is drawn with.
    render::Globals g{};
    // A fresh local, so no data of an earlier frame enters this projection.
    render::PreviousView prev;
    render::ViewInputs vi;
    vi.camera = cam;
    vi.render_w = static_cast<std::uint32_t>(std::max(1.0f, vp->Size.x));
    vi.render_h = static_cast<std::uint32_t>(std::max(1.0f, vp->Size.y));
    vi.taa = false;
    render::fill_view(g, vi, prev);
    view_proj = g.view_proj;
    camera = V3{cam.position[0], cam.position[1], cam.position[2]};
    // The rectangle starts at the viewport's position, which puts projected points straight into
    // ImGui's draw coordinates.
    screen = ScreenRect{vp->Pos.x, vp->Pos.y, vp->Size.x, vp->Size.y};
    return true;
}

void paint_traffic_labels(AppState& s) {
    if (!s.live_traffic_enabled->load() || s.traffic.tracks.empty()) return;
    render::Mat4 view_proj{};
    V3 camera;
    ScreenRect screen;
    if (!frame_view(s, view_proj, camera, screen)) return;
    const auto labels = traffic_labels(s.traffic.tracks, view_proj, camera, screen);
    if (labels.empty()) return;

    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImFont* font = ImGui::GetIO().Fonts->Fonts.Size > 0 ? ImGui::GetIO().Fonts->Fonts[0] : ImGui::GetFont();
    // One point is a sixteenth of the font size: a 24-pixel font gives 1.5, and the 5-point ring a
    // radius of 7.5 pixels.
    const float pt = font->FontSize / 16.0f;
    for (const TrafficLabel& l : labels) {
        // Straight alpha: ImGui blends it itself.
        const ImU32 k = IM_COL32(150, 225, 255, l.alpha), shadow = IM_COL32(0, 0, 0, l.alpha / 2);
        dl->AddCircle(ImVec2(l.x, l.y), 5 * pt, k, 0, 1.3f * pt);
        // The shadow goes first, one point right and down, so the text covers it. The string is
        // recorded once although it is drawn twice.
        auto text = [&](float dy, float size, const std::string& t) {
            dl->AddText(font, size * pt, ImVec2(l.x + 10 * pt, l.y + (dy + 1) * pt), shadow, t.c_str());
            dl->AddText(font, size * pt, ImVec2(l.x + 9 * pt, l.y + dy * pt), k, t.c_str());
            s.screens.drawn.push_back(t);
        };
        text(-10, 12.5f, l.callsign);
        text(4, 11, l.detail);
    }
}

void paint_target_marker(AppState& s) {
    if (!s.weapons.state.lock) return;
    render::Mat4 view_proj{};
    V3 camera;
    ScreenRect screen;
    if (!frame_view(s, view_proj, camera, screen)) return;
    const auto m = target_marker(s.weapons.state, view_proj, camera, screen);
    if (!m) return;
    ImDrawList* dl = ImGui::GetBackgroundDrawList();
    ImFont* font = gui::mono_font();
    if (font == nullptr) font = ImGui::GetFont();
    // The scale comes from the first loaded font, not from the one used for the text, so the
    // marker and the labels scale alike.
    const float pt = ImGui::GetIO().Fonts->Fonts.Size > 0 ? ImGui::GetIO().Fonts->Fonts[0]->FontSize / 16.0f : 1.0f;
    const Rgba c = m->locked ? palette::green : palette::caution;
    const ImU32 k = menu::premultiplied(c.r, c.g, c.b, c.a);
    const ImVec2 at(m->x, m->y);
    const float r = m->radius * pt;
    dl->AddCircle(at, r + 5 * pt, k, 0, 1.0f * pt);
    // Four ticks run from r to r + 8 points and so cross the ring at r + 5: for a locked target
    // from 16 to 24 with the ring at 21.
    for (const ImVec2 d : {ImVec2(0, -1), ImVec2(0, 1), ImVec2(1, 0), ImVec2(-1, 0)})
        dl->AddLine(ImVec2(at.x + d.x * r, at.y + d.y * r), ImVec2(at.x + d.x * (r + 8 * pt), at.y + d.y * (r + 8 * pt)), k,
                    1.6f * pt);
    const ImVec2 size = font->CalcTextSizeA(12 * pt, FLT_MAX, 0, m->text.c_str());
    // The text is centred under the target, and 22 points below r it clears the lower tick, which
    // ends at r + 8.
    const float left = m->x - size.x / 2, top = m->y + r + 22 * pt;
    dl->AddText(font, 12 * pt, ImVec2(left + pt, top + pt), IM_COL32(0, 0, 0, 180), m->text.c_str());
    dl->AddText(font, 12 * pt, ImVec2(left, top), k, m->text.c_str());
    s.screens.drawn.push_back(m->text);
}

}  // namespace vz::main
