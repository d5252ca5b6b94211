// The start menu's screen: the overlay on the globe (cities, airport markers, the start
// marker), the credit line, the aircraft card, the start-location panel and the settings
// window.
#include <algorithm>
#include <cmath>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "aircraft/aircraft.h"
#include "airports/db.h"
#include "airports/lookup.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/utf8.h"
#include "main/app.h"
#include "main/screens/globe.h"
#include "main/screens/hangar_ui.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/menu.h"
#include "main/screens/pad_menus.h"
#include "main/screens/settings_pages.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "render/logo.h"
#include "render/paint.h"

namespace vz::main {

// The type's thumbnail texture, uploaded the first time it is asked for (none without a
// renderer, or for a type whose picture does not decode, which is logged once).
const gpu::Texture* thumbnail_texture(AppState& s, const aircraft::Spec& spec) {
    if (!s.renderer) return nullptr;
    // Keyed by the picture's bytes, which a type record keeps for the whole run: an aircraft
    // installed again under the same name brings a new picture.
    const std::string key = fmt::format("{}", static_cast<const void*>(spec.thumbnail.data()));
    auto it = s.menu.thumbnails.find(key);
    if (it == s.menu.thumbnails.end()) {
        auto t = render::thumbnail_texture(spec);
        if (!t) log::get("verozeraz::menu")->warn("no picture for {}: {}", spec.name, t.error());
        it = s.menu.thumbnails.emplace(key, t ? std::optional(std::move(*t)) : std::nullopt).first;
    }
    return it->second ? &*it->second : nullptr;
}


bool marker_hovered(ImVec2 at, std::optional<ImVec2> mouse, float ppp, std::optional<ImVec2> crosshair) {
    if (mouse && std::hypot(mouse->x - at.x, mouse->y - at.y) < 14 / ppp) return true;
    return crosshair && std::hypot(crosshair->x - at.x, crosshair->y - at.y) < 28;
}

namespace {

using menu::Anchor;

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                         ImGuiWindowFlags_AlwaysAutoResize;

// The standard panel frame: fill, hairline outline, corner radius 12 and the drop shadow.
class Panel {
public:
    Panel(const char* name, ImVec2 pos, ImVec2 pivot, ImVec2 padding, float max_height, bool dialog = false) {
        ImGui::SetNextWindowPos(pos, ImGuiCond_Always, pivot);
        ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(FLT_MAX, std::max(max_height, 60.0f)));
        ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
        ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, padding);
        ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
        ImGui::PushStyleColor(ImGuiCol_Border, menu::hairline);
        open_ = ImGui::Begin(name, nullptr, kPanelFlags);
        ImGui::PopStyleColor(2);
        ImGui::PopStyleVar(3);
        if (open_) {
            shadow();
            menu::note_window_box(std::string_view(name).substr(2), dialog);
        }
    }
    ~Panel() { ImGui::End(); }
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    bool open() const { return open_; }

private:
    // A soft shadow under the panel, offset (0, 6), on the background layer of the GUI.
    static void shadow() {
        ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        for (int i = 0; i < 6; ++i) {
            float grow = 4.0f * static_cast<float>(i);
            dl->AddRectFilled(ImVec2(p.x - grow * 0.5f, p.y + 6 - grow * 0.5f),
                              ImVec2(p.x + sz.x + grow * 0.5f, p.y + sz.y + 6 + grow * 0.5f),
                              IM_COL32(0, 0, 0, 110 / 6), 12 + grow);
        }
    }
    bool open_ = false;
};

float ppp() { return std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.01f); }

// A label's box: its text left-aligned and vertically centred at `at` (points).
ImRect label_box(ImVec2 at, std::string_view text, float size) {
    const float w = menu::text_width(text, size);
    return ImRect(ImVec2(at.x, at.y - size * 0.5f), ImVec2(at.x + w + 1, at.y + size * 0.5f + 1));
}

std::string_view start_label() { return pick("Start here", "Départ ici", "Buradan başla"); }

// Where the start marker and its label stand this frame, when they are drawn.
std::optional<ImRect> start_marker_box(const AppState& s, const MenuFrameInputs& in) {
    const MenuState& m = s.menu;
    if (!m.start_point) return std::nullopt;
    auto p = project(in, m.start_point->first, m.start_point->second);
    if (!p) return std::nullopt;
    const float k = ppp();
    const ImVec2 at(p->x / k, p->y / k);
    ImRect box = label_box(ImVec2(at.x + 18, at.y), start_label(), 15);
    box.Add(ImRect(ImVec2(at.x - 14, at.y - 14), ImVec2(at.x + 14, at.y + 14)));  // the ring at its widest
    return box;
}

// Where the start screen's title stands on a screen of that size (points), as the renderer draws
// it under the GUI; none without its font. Worked out again only when the size changes.
std::optional<ImRect> title_box(ImVec2 screen) {
    static const std::optional<std::string> font = render::logo::find_title_font();
    static ImVec2 measured(-1, -1);
    static std::optional<ImRect> box;
    if (screen.x != measured.x || screen.y != measured.y) {
        measured = screen;
        box.reset();
        const auto w = static_cast<std::uint32_t>(std::lround(std::clamp(screen.x, 0.0f, 16384.0f)));
        const auto h = static_cast<std::uint32_t>(std::lround(std::clamp(screen.y, 0.0f, 16384.0f)));
        if (font && w > 0 && h > 0)
            if (auto ink = render::logo::ink_box(render::logo::title_mask(font, w, h, 1.0f), w, h))
                box = ImRect(ImVec2(static_cast<float>(ink->left), static_cast<float>(ink->top)),
                             ImVec2(static_cast<float>(ink->right), static_cast<float>(ink->bottom)));
    }
    return box;
}

// Where a window of the menu stood in the last frame (the globe's labels are drawn before the
// windows of this one); none when it was not drawn.
std::optional<ImRect> last_window_box(const char* name) {
    const ImGuiWindow* w = ImGui::FindWindowByName(name);
    if (w == nullptr || !w->WasActive) return std::nullopt;
    return ImRect(w->Pos, ImVec2(w->Pos.x + w->Size.x, w->Pos.y + w->Size.y));
}

// The city names, each but those the start marker's label would cover (the start wins: it is
// what the pupil chose), those that would lie over the title and those under a credit line.
void city_labels(ImDrawList* dl, const MenuFrameInputs& in, std::optional<ImRect> keep_clear) {
    if (in.globe_distance <= 25'000) return;
    float k = ppp();
    std::optional<ImRect> title = title_box(ImGui::GetMainViewport()->Size);
    if (title) title->Expand(4);
    // The credit lines have no background: a city's name under them would run into their letters.
    const std::optional<ImRect> credits[] = {last_window_box("##credit"), last_window_box("##attribution")};
    for (const WorldCity& c : world_cities()) {
        if (c.cls == 2 && in.globe_distance > 7'000'000) continue;
        auto p = project(in, c.lat, c.lon);
        if (!p) continue;
        ImVec2 at(p->x / k, p->y / k);
        const std::string_view name = menu::tr(c.name);
        const float size = c.cls == 1 ? 14 : 12.5f;
        ImRect box = label_box(ImVec2(at.x + 7, at.y), name, size);
        box.Add(ImRect(ImVec2(at.x - 2.5f, at.y - 2.5f), ImVec2(at.x + 2.5f, at.y + 2.5f)));
        if ((keep_clear && keep_clear->Overlaps(box)) || (title && title->Overlaps(box))) continue;
        if (std::ranges::any_of(credits, [&](const std::optional<ImRect>& r) { return r && r->Overlaps(box); })) continue;
        dl->AddCircleFilled(at, 2.5f, menu::premultiplied(220, 220, 220, 220));
        menu::paint_shadowed(dl, ImVec2(at.x + 7, at.y), Anchor::LeftCentre, name, size, menu::premultiplied(225, 225, 225, 225));
        menu::note_label(std::string("city:").append(c.name), box.Min, box.Max);
    }
}

bool has_paved_runway(const airports::Airport& a) {
    return std::any_of(a.runways.begin(), a.runways.end(), [](const airports::Runway& r) { return r.paved; });
}

ImVec2 crosshair_centre(const MenuFrameInputs& in) {
    const float k = ppp();
    return ImVec2(in.surface_width * 0.5f / k, in.surface_height * 0.5f / k);
}

// The airport markers; an ident that would run into the start marker or its label goes left of
// its square, or is left out where that meets them too (the square stays).
void airport_markers(ImDrawList* dl, AppState& s, const MenuFrameInputs& in, std::optional<ImRect> keep_clear) {
    MenuState& m = s.menu;
    m.airport_markers.clear();
    if (in.globe_distance >= 450'000) return;
    const auto& db = airports::db();
    float k = ppp();
    ImVec2 mouse = ImGui::GetIO().MousePos;
    bool mouse_known = ImGui::IsMousePosValid(&mouse);
    auto near = airports::within_radius(db, m.globe_lat, m.globe_lon, std::min(1.6 * in.globe_distance, 600'000.0));
    int drawn = 0;
    for (const auto& [index, dist] : near) {
        if (drawn >= 80) break;
        const airports::Airport* a = airports::get(db, index);
        if (a == nullptr) continue;
        bool fits = a->size == airports::AirportSize::Large ||
                    (a->size == airports::AirportSize::Medium && in.globe_distance <= 200'000) ||
                    (a->size == airports::AirportSize::Small && in.globe_distance <= 60'000);
        if (!fits || !has_paved_runway(*a)) continue;
        auto p = project(in, a->lat, a->lon);
        if (!p) continue;
        m.airport_markers.push_back({index, p->x, p->y});
        ImVec2 at(p->x / k, p->y / k);
        bool hovered = marker_hovered(at, mouse_known ? std::optional<ImVec2>(mouse) : std::nullopt, k,
                                      s.pad_drives_ui ? std::optional<ImVec2>(crosshair_centre(in)) : std::nullopt);
        bool large = a->size == airports::AirportSize::Large;
        ImU32 colour = large ? menu::premultiplied(120, 200, 255, 255) : menu::premultiplied(170, 200, 220, 255);
        if (hovered || m.chosen_airport == index) colour = menu::amber;
        if (hovered) {
            dl->AddCircle(at, 8, menu::amber, 0, 1.5f);
            menu::paint_shadowed(dl, ImVec2(at.x + 6, at.y + 14), Anchor::LeftCentre, utf8::prefix(a->name, 40), 11,
                                 menu::amber);
        }
        dl->AddRectFilled(ImVec2(at.x - 2.5f, at.y - 2.5f), ImVec2(at.x + 2.5f, at.y + 2.5f), colour, 1.0f);
        const float ident_size = large ? 12 : 10.5f;
        ImRect ident = label_box(ImVec2(at.x + 6, at.y), a->ident, ident_size);
        ImVec2 ident_at(at.x + 6, at.y);
        Anchor ident_anchor = Anchor::LeftCentre;
        if (keep_clear && keep_clear->Overlaps(ident)) {
            // Left of the square instead, and of the start marker's ring when the square lies in it.
            float right = at.x - 6;
            if (keep_clear->Contains(at)) right = std::min(right, keep_clear->Min.x - 3);
            const float w = ident.GetWidth();
            ident = ImRect(ImVec2(right - w, ident.Min.y), ImVec2(right, ident.Max.y));
            ident_at = ImVec2(right, at.y);
            ident_anchor = Anchor::RightCentre;
        }
        if (!keep_clear || !keep_clear->Overlaps(ident)) {
            menu::paint_shadowed(dl, ident_at, ident_anchor, a->ident, ident_size, colour);
            menu::note_label(std::string("airport:").append(a->ident), ident.Min, ident.Max);
        }
        ++drawn;
    }
}

void start_marker(ImDrawList* dl, const AppState& s, const MenuFrameInputs& in) {
    const MenuState& m = s.menu;
    if (!m.start_point) return;
    auto p = project(in, m.start_point->first, m.start_point->second);
    if (!p) return;
    float k = ppp();
    ImVec2 at(p->x / k, p->y / k);
    // On the real clock: the simulation's is held while the menu is up.
    auto r = static_cast<float>(11 + 3 * std::sin(3 * s.wall_clock));
    dl->AddCircle(at, r, menu::amber, 0, 2.0f);
    dl->AddCircleFilled(at, 3.5f, menu::amber);
    menu::paint_shadowed(dl, ImVec2(at.x + 18, at.y), Anchor::LeftCentre, start_label(), 15, menu::amber);
    const ImRect label = label_box(ImVec2(at.x + 18, at.y), start_label(), 15);
    menu::note_label("start here", label.Min, label.Max);
}

// Where the gamepad's X picks: a ring with four ticks in the middle of the window, drawn
// dark and wide first so that it reads over any ground.
void crosshair(ImDrawList* dl, const MenuFrameInputs& in) {
    const ImVec2 c = crosshair_centre(in);
    for (auto [width, colour] : {std::pair{3.0f, menu::premultiplied(0, 0, 0, 110)},
                                 std::pair{1.5f, menu::premultiplied(200, 200, 200, 200)}}) {
        dl->AddCircle(c, 9, colour, 0, width);
        for (auto [dx, dy] : {std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{0.0f, -1.0f}})
            dl->AddLine(ImVec2(c.x + 13 * dx, c.y + 13 * dy), ImVec2(c.x + 20 * dx, c.y + 20 * dy), colour, width);
    }
}

// Where the menu's panels go on this screen: the start-location panel under the aircraft card,
// or beside it when the screen is too low for its sections under the card; the credit line at
// the top centre, or under the card when the panel stands beside it.
struct MenuLayout {
    bool beside = false;
    float card_bottom = 0;
};

// The sections' scroll area needs at least this much to be usable (points).
constexpr float least_sections = 240;
// Under the card, the sections keep at least this much before the panel is lifted over it.
constexpr float least_lifted = 64;
// The right edge of the start panel beside the card.
constexpr float beside_right = 22 + 340 + 14 + 340;
// Half the width kept clear in the middle of the window: the title, and under it the globe's
// centre where the start marker and its label stand.
constexpr float middle_half = 260;
// Whether the window is wide enough for the start panel beside the card, clear of the middle
// (and so of the conditions panel at the right).
bool beside_fits(float width) { return beside_right + 14 <= width * 0.5f - middle_half; }

void credit_line(const MenuLayout& layout) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Between the card and the conditions panel it wraps within the gap they leave.
    const float gap_left = vp->Pos.x + 22 + 340 + 8, gap_right = vp->Pos.x + vp->Size.x - 22 - 352 - 8;
    const float gap = gap_right - gap_left;
    const bool wrap = layout.beside || gap < 420;
    if (layout.beside)
        ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 22, layout.card_bottom + 14), ImGuiCond_Always, ImVec2(0, 0));
    else
        ImGui::SetNextWindowPos(ImVec2((gap_left + gap_right) * 0.5f, vp->Pos.y + 96), ImGuiCond_Always, ImVec2(0.5f, 0));
    ImGui::SetNextWindowBgAlpha(0);
    // Under the card it wraps within the card's width.
    if (layout.beside) ImGui::SetNextWindowSizeConstraints(ImVec2(0, 0), ImVec2(340, FLT_MAX));
    else if (wrap) ImGui::SetNextWindowSize(ImVec2(std::max(gap, 80.0f), 0));
    if (ImGui::Begin("##credit", nullptr, kPanelFlags | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground)) {
        menu::note_window_box("credit");
        std::string text = fmt::format("{} · {} 2.7.0",
                                       pick("Made for the pupils of Orbelik VARSEK", "Conçu pour les élèves d'Orbelik VARSEK",
                                            "Orbelik VARSEK öğrencileri için yapıldı"),
                                       pick("Version", "Version", "Sürüm"));
        if (wrap) menu::wrapped_label(text, 12.5f, menu::premultiplied(205, 210, 217, 225));
        else menu::label(text, 12.5f, menu::premultiplied(205, 210, 217, 225));
    }
    ImGui::End();
}

// The card's height without its picture, as the last frame measured it.
float card_rest(ImGuiID key) { return ImGui::GetStateStorage()->GetFloat(key, 150); }

// The aircraft card (the hangar's), in a window at the top left, its picture as high as
// given. Returns the card's bottom edge.
float aircraft_card(AppState& s, float picture) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float bottom = vp->Pos.y + 22;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 22, vp->Pos.y + 22));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    bool open = ImGui::Begin("##aircraft_card", nullptr, kPanelFlags);
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (open) {
        hangar_ui::aircraft_card(s, picture);
        bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
        ImGui::GetStateStorage()->SetFloat(ImGui::GetID("##card_rest"),
                                           ImGui::GetWindowSize().y - std::clamp(picture, 0.0f, hangar_ui::card_picture_height));
        menu::note_window_box("aircraft card");
    }
    ImGui::End();
    return bottom;
}

// The panel's height without its sections' area, as the last frame measured it (the heading,
// the club row, the notice, the buttons and the margins).
// The menu's notice under the club row, while it shows.
std::optional<std::string_view> panel_notice(const AppState& s) {
    if (s.message.text.empty() || s.message.expiry <= s.real_clock) return std::nullopt;
    return std::string_view(s.message.text);
}
constexpr float panel_width = 308;
constexpr float notice_size = 12;

// What the start-location panel takes besides its sections (points): what the last frame
// measured without the notice, and the notice as it stands this frame, so that a notice that
// comes or goes never pushes the buttons out of the panel for a frame.
float start_panel_rest(const AppState& s) {
    const float fixed = s.menu.start_panel_rest;
    const auto notice = panel_notice(s);
    return fixed + (notice ? menu::wrapped_height(*notice, notice_size, panel_width) + ImGui::GetStyle().ItemSpacing.y : 0.0f);
}

MenuLayout menu_layout(const AppState& s, float card_bottom) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    MenuLayout l;
    l.card_bottom = card_bottom;
    const float under = vp->Pos.y + vp->Size.y - 22 - (card_bottom + 14) - start_panel_rest(s);
    // Beside the card only where it leaves the middle of the window clear.
    l.beside = under < least_sections && beside_fits(vp->Size.x);
    return l;
}

void start_location_panel(AppState& s, MenuFrameInputs& in, const MenuLayout& layout) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float left = layout.beside ? vp->Pos.x + 22 + 340 + 14 : vp->Pos.x + 22;
    // A window too small for the panel under the card and too narrow for it beside the card
    // lifts the panel over the card's lower part, so that its sections and the start button
    // stay on the screen.
    const float lowest = vp->Pos.y + vp->Size.y - 22 - start_panel_rest(s) - least_lifted;
    const float top = layout.beside ? vp->Pos.y + 22 : std::max(std::min(layout.card_bottom + 14, lowest), vp->Pos.y + 22);
    const float max_h = vp->Pos.y + vp->Size.y - 22 - top;
    Panel panel("##start_location", ImVec2(left, top), ImVec2(0, 0), ImVec2(16, 14), max_h);
    if (!panel.open()) return;
    const float panel_top = ImGui::GetCursorScreenPos().y;
    ImGui::Dummy(ImVec2(panel_width, 0));
    menu::heading_rule(pick("START LOCATION", "LIEU DE DÉPART", "BAŞLANGIÇ YERİ"));
    // The sections scroll in what the rest of the panel leaves, so that the buttons under them
    // always stay inside the panel, whatever the card above takes.
    float h = std::max(max_h - start_panel_rest(s), 64.0f);
    menu::fitted_scroll_area("##start_sections", panel_width, h, [&] { start_point_section(s, in); }, ImGuiWindowFlags_AlwaysUseWindowPadding);
    const float sections = ImGui::GetItemRectSize().y;
    ImGui::Dummy(ImVec2(0, 8));
    club_status_row(s);
    float notice_h = 0;
    if (const auto notice = panel_notice(s)) {
        const float before = ImGui::GetCursorScreenPos().y;
        menu::wrapped_label(*notice, notice_size, menu::muted_text);
        notice_h = ImGui::GetCursorScreenPos().y - before;
    }
    ImGui::Dummy(ImVec2(0, 4));

    MenuState& m = s.menu;
    bool ready = false;
    if (s.start_pending) {
        menu::glyph_button(pick("Preparing…", "Préparation…", "Hazırlanıyor…"), menu::GlyphHint::none(), true, false);
    } else {
        ready = m.start_point.has_value();
        auto hint = ready ? (s.pad_drives_ui ? menu::GlyphHint::pad("Menu") : menu::GlyphHint::key(pick("Enter", "Entrée", "Enter")))
                          : menu::GlyphHint::none();
        if (menu::glyph_button(pick("TAKE OFF", "DÉCOLLER", "KALKIŞ"), hint, true, ready).clicked) in.start_request = true;
    }
    menu::note_item("take off");
    // A disabled start button cannot be pressed: the focus then goes to Settings below.
    if (ready) take_focus_on_request(s, s.pad_menu.focus_request);
    ImGui::Dummy(ImVec2(0, 6));
    if (ImGui::BeginTable("##footer", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextColumn();
        auto settings_hint = s.pad_drives_ui ? menu::GlyphHint::pad("View") : menu::GlyphHint::none();
        if (menu::glyph_button(pick("Settings", "Réglages", "Ayarlar"), settings_hint, false, true).clicked)
            m.settings_open = !m.settings_open;
        menu::note_item("settings");
        take_focus_on_request(s, s.pad_menu.focus_request);
        ImGui::TableNextColumn();
        auto quit_hint = s.pad_drives_ui ? menu::GlyphHint::none() : menu::GlyphHint::key(pick("Esc", "Échap", "Esc"));
        if (menu::glyph_button(pick("Quit", "Quitter", "Çıkış"), quit_hint, false, true).clicked) s.exit_request = true;
        menu::note_item("quit");
        ImGui::EndTable();
    }
    // What the panel takes besides its sections, with its margins, for the next frame.
    const float used = ImGui::GetCursorScreenPos().y - ImGui::GetStyle().ItemSpacing.y - panel_top;
    s.menu.start_panel_rest = used - sections - notice_h + 2 * 14;
    menu::scroll_to_focus();
}

void settings_panel(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    Panel panel("##settings", ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + 20), ImVec2(0.5f, 0.5f),
                ImVec2(20, 20), vp->Size.y - 120, true);
    if (!panel.open()) return;
    // A dialog over the menu's panels: nothing of theirs covers it, its Close button above all.
    ImGui::BringWindowToDisplayFront(ImGui::GetCurrentWindow());
    float w = std::min(720.0f, vp->Size.x - 88);
    ImGui::Dummy(ImVec2(w, 0));
    ImVec2 row = ImGui::GetCursorScreenPos();
    menu::label(pick("Settings", "Réglages", "Ayarlar"), 22, menu::white);
    ImGui::SameLine(w - 64 + ImGui::GetStyle().WindowPadding.x);
    ImGui::SetCursorScreenPos(ImVec2(row.x + w - 64, row.y));
    {
        menu::FontSize fs(13);
        if (ImGui::Button(std::string(pick("Close", "Fermer", "Kapat")).append("##close_settings").c_str(), ImVec2(64, 28)))
            s.menu.settings_open = false;
        menu::check_button_text(pick("Close", "Fermer", "Kapat"));
    }
    menu::note_item("close settings");
    ImGui::Dummy(ImVec2(0, 6));
    float h = std::max(vp->Size.y - 220, 80.0f);
    if (ImGui::BeginChild("##settings_sections", ImVec2(w, h), false, ImGuiWindowFlags_NoBackground))
        settings_sections(s);
    ImGui::EndChild();
}

void conditions_panel(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float max_h = std::max(vp->Size.y - 22 - 64 - 28, 200.0f);
    Panel panel("##conditions", ImVec2(vp->Pos.x + vp->Size.x - 22, vp->Pos.y + 22), ImVec2(1, 0), ImVec2(16, 14), max_h);
    if (!panel.open()) return;
    ImGui::Dummy(ImVec2(320, 0));
    menu::heading_rule(pick("CONDITIONS", "CONDITIONS", "KOŞULLAR"));
    // The sections scroll, with their scroll bar, once they outgrow the panel.
    menu::fitted_scroll_area("##conditions_sections", 320, max_h - 40 - 28, [&] { conditions_sections(s); });
}

}  // namespace

void menu_screen(AppState& s, MenuFrameInputs& in) {
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    const std::optional<ImRect> start_box = start_marker_box(s, in);
    city_labels(bg, in, start_box);
    airport_markers(bg, s, in, start_box);
    start_marker(bg, s, in);
    if (s.pad_drives_ui) crosshair(bg, in);
    // A window too narrow for the start panel beside the card and too low for it under the
    // card gives the card a lower picture, or none, so that the sections keep their room.
    float picture = hangar_ui::card_picture_height;
    const ImGuiViewport* view = ImGui::GetMainViewport();
    if (!beside_fits(view->Size.x)) {
        // (A few points spare for what the measured heights leave out.)
        const float room = view->Size.y - 22 - 14 - 22 - start_panel_rest(s) - least_sections - 6 -
                           card_rest(ImGui::GetID("##card_rest"));
        picture = std::clamp(room, 0.0f, hangar_ui::card_picture_height);
        if (picture < 72) picture = 0;
    }
    float card_bottom = aircraft_card(s, picture);
    const MenuLayout layout = menu_layout(s, card_bottom);
    if (s.menu.hangar_page == 2) credit_line(layout);
    start_location_panel(s, in, layout);
    conditions_panel(s);
    if (s.menu.settings_open) settings_panel(s);
    hangar_ui::hangar_window(s);
    // The credit line of the data keeps right of the start-location panel.
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    map_attribution(s, vp->Size.x - 10 - (layout.beside ? 22 + 340 + 14 + 340 + 14 : 22 + 340 + 14));
}

}  // namespace vz::main
