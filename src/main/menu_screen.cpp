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
#include "main/globe.h"
#include "main/lesson_screens.h"
#include "main/menu.h"
#include "main/pad_menus.h"
#include "menu/fit.h"
#include "menu/widgets.h"
#include "render/paint.h"

namespace vz::main {

// The type's thumbnail texture, uploaded the first time it is asked for (none without a
// renderer, or for a type whose picture does not decode, which is logged once).
const gpu::Texture* thumbnail_texture(AppState& s, const aircraft::Spec& spec) {
    // Nothing is stored in this case, so a later call with a renderer still gets to upload the
    // picture.
    if (!s.renderer) return nullptr;
    auto it = s.menu.thumbnails.find(spec.name);
    if (it == s.menu.thumbnails.end()) {
        auto t = render::thumbnail_texture(spec);
        if (!t) log::get("verozeraz::menu")->warn("no picture for {}: {}", spec.name, t.error());
        // A failure is stored as an empty optional, so the next frames find the entry and neither
        // decode nor warn again.
        it = s.menu.thumbnails.emplace(spec.name, t ? std::optional(std::move(*t)) : std::nullopt).first;
    }
    // The pointer leads into the menu state's map, which keeps ownership of the texture.
    return it->second ? &*it->second : nullptr;
}


namespace {

using menu::Anchor;

constexpr ImGuiWindowFlags kPanelFlags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove |
                                         ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoFocusOnAppearing |
                                         ImGuiWindowFlags_AlwaysAutoResize;

// The standard panel frame: fill, hairline outline, corner radius 12 and the drop shadow.
class Panel {
public:
    // The colours and style values are read by Begin, so they are popped right after it and do not
    // reach child windows or widgets inside the panel. The height limit is at least 60, even when
    // the caller's sum leaves less or turns negative; taller content has to scroll.
    Panel(const char* name, ImVec2 pos, ImVec2 pivot, ImVec2 padding, float max_height) {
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
        // The shadow asks for the current window's place and size, so it can only be drawn after
        // Begin.
        if (open_) shadow();
    }
    // Runs on every way out of the caller, including the early return when open() is false, which
    // keeps Begin and End paired.
    ~Panel() { ImGui::End(); }
    // A copy would call End a second time for the same window.
    Panel(const Panel&) = delete;
    Panel& operator=(const Panel&) = delete;
    bool open() const { return open_; }

private:
    // A soft shadow under the panel, offset (0, 6), on the background layer of the GUI.
    static void shadow() {
        ImVec2 p = ImGui::GetWindowPos(), sz = ImGui::GetWindowSize();
        ImDrawList* dl = ImGui::GetBackgroundDrawList();
        // Six rectangles are laid over each other, growing by 0 to 20 in width and height, so up
        // to 10 on each side. Each has alpha 110 / 6 = 18; they add up in the middle and fade
        // towards the rim.
        for (int i = 0; i < 6; ++i) {
            float grow = 4.0f * static_cast<float>(i);
            dl->AddRectFilled(ImVec2(p.x - grow * 0.5f, p.y + 6 - grow * 0.5f),
                              ImVec2(p.x + sz.x + grow * 0.5f, p.y + sz.y + 6 + grow * 0.5f),
                              IM_COL32(0, 0, 0, 110 / 6), 12 + grow);
        }
    }
    bool open_ = false;
};

// Framebuffer pixels per GUI unit, with a floor that keeps the divisions by it from hitting zero.
// Projected points come in pixels and are divided by this before drawing.
float ppp() { return std::max(ImGui::GetIO().DisplayFramebufferScale.x, 0.01f); }

void city_labels(ImDrawList* dl, const MenuFrameInputs& in) {
    if (in.globe_distance <= 25'000) return;
    float k = ppp();
    for (const WorldCity& c : world_cities()) {
        // Cities of class 2 drop out beyond 7,000,000, which leaves the other classes readable on
        // the far globe.
        if (c.cls == 2 && in.globe_distance > 7'000'000) continue;
        auto p = project(in, c.lat, c.lon);
        // A place without a projected point is skipped.
        if (!p) continue;
        ImVec2 at(p->x / k, p->y / k);
        dl->AddCircleFilled(at, 2.5f, menu::premultiplied(220, 220, 220, 220));
        menu::paint_shadowed(dl, ImVec2(at.x + 7, at.y), Anchor::LeftCentre, menu::tr(c.name), c.cls == 1 ? 14 : 12.5f,
                             menu::premultiplied(225, 225, 225, 225));
    }
}

// An airport with no runways listed counts as having no paved one.
bool has_paved_runway(const airports::Airport& a) {
    return std::any_of(a.runways.begin(), a.runways.end(), [](const airports::Runway& r) { return r.paved; });
}

void airport_markers(ImDrawList* dl, AppState& s, const MenuFrameInputs& in) {
    MenuState& m = s.menu;
    // Cleared before the distance check, so zooming out leaves no markers from an earlier frame in
    // the list.
    m.airport_markers.clear();
    if (in.globe_distance >= 450'000) return;
    const auto& db = airports::db();
    float k = ppp();
    ImVec2 mouse = ImGui::GetIO().MousePos;
    bool mouse_known = ImGui::IsMousePosValid(&mouse);
    // The search radius follows the zoom: at a distance of 100,000 it is 160,000, and from 375,000
    // on the cap of 600,000 holds.
    auto near = airports::within_radius(db, m.globe_lat, m.globe_lon, std::min(1.6 * in.globe_distance, 600'000.0));
    int drawn = 0;
    for (const auto& [index, dist] : near) {
        // Only markers really drawn count towards the 80; airports skipped for size, runway or
        // projection do not use up the limit.
        if (drawn >= 80) break;
        const airports::Airport* a = airports::get(db, index);
        if (a == nullptr) continue;
        // Smaller airports come in as the camera gets closer: at 100,000 the large and medium ones
        // show, and the small ones join at 60,000.
        bool fits = a->size == airports::AirportSize::Large ||
                    (a->size == airports::AirportSize::Medium && in.globe_distance <= 200'000) ||
                    (a->size == airports::AirportSize::Small && in.globe_distance <= 60'000);
        if (!fits || !has_paved_runway(*a)) continue;
        auto p = project(in, a->lat, a->lon);
        if (!p) continue;
        // The list keeps the position in framebuffer pixels, while the drawing below uses GUI
        // units; whoever compares against it must use pixels.
        m.airport_markers.push_back({index, p->x, p->y});
        ImVec2 at(p->x / k, p->y / k);
        // The hover radius is 14 pixels, turned into GUI units: 7 at a scale of 2. Without a valid
        // mouse position nothing is hovered.
        bool hovered = mouse_known && std::hypot(mouse.x - at.x, mouse.y - at.y) < 14 / k;
        bool large = a->size == airports::AirportSize::Large;
        ImU32 colour = large ? menu::premultiplied(120, 200, 255, 255) : menu::premultiplied(170, 200, 220, 255);
        if (hovered || m.chosen_airport == index) colour = menu::amber;
        if (hovered) {
            dl->AddCircle(at, 8, menu::amber, 0, 1.5f);
            menu::paint_shadowed(dl, ImVec2(at.x + 6, at.y + 14), Anchor::LeftCentre, utf8::prefix(a->name, 40), 11,
                                 menu::amber);
        }
        dl->AddRectFilled(ImVec2(at.x - 2.5f, at.y - 2.5f), ImVec2(at.x + 2.5f, at.y + 2.5f), colour, 1.0f);
        menu::paint_shadowed(dl, ImVec2(at.x + 6, at.y), Anchor::LeftCentre, a->ident, large ? 12 : 10.5f, colour);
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
    // The ring pulses between radius 8 and 14, about once every 2.1 s of sim_seconds.
    auto r = static_cast<float>(11 + 3 * std::sin(3 * s.sim_seconds));
    dl->AddCircle(at, r, menu::amber, 0, 2.0f);
    dl->AddCircleFilled(at, 3.5f, menu::amber);
    menu::paint_shadowed(dl, ImVec2(at.x + 18, at.y), Anchor::LeftCentre, pick("Start here", "Départ ici", "Buradan başla"),
                         15, menu::amber);
}

// Where the gamepad's X picks: a ring with four ticks in the middle of the window, drawn
// dark and wide first so that it reads over any ground.
void crosshair(ImDrawList* dl, const MenuFrameInputs& in) {
    float k = ppp();
    ImVec2 c(in.surface_width * 0.5f / k, in.surface_height * 0.5f / k);
    // The two passes share one geometry: the first is 3 wide and dark, the second 1.5 wide and
    // light, which leaves a dark edge around the light line.
    for (auto [width, colour] : {std::pair{3.0f, menu::premultiplied(0, 0, 0, 110)},
                                 std::pair{1.5f, menu::premultiplied(200, 200, 200, 200)}}) {
        dl->AddCircle(c, 9, colour, 0, width);
        // The ticks run from 13 to 20 out from the centre, leaving a gap of 4 to the ring of
        // radius 9.
        for (auto [dx, dy] : {std::pair{1.0f, 0.0f}, std::pair{-1.0f, 0.0f}, std::pair{0.0f, 1.0f}, std::pair{0.0f, -1.0f}})
            dl->AddLine(ImVec2(c.x + 13 * dx, c.y + 13 * dy), ImVec2(c.x + 20 * dx, c.y + 20 * dy), colour, width);
    }
}

void credit_line() {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // The pivot (0.5, 0) centres the line on the window whatever its length in the language in
    // use.
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + 96), ImGuiCond_Always, ImVec2(0.5f, 0));
    ImGui::SetNextWindowBgAlpha(0);
    if (ImGui::Begin("##credit", nullptr, kPanelFlags | ImGuiWindowFlags_NoInputs | ImGuiWindowFlags_NoBackground)) {
        std::string text = fmt::format("{} · {} 2.7.0",
                                       pick("Made for the pupils of Orbelik VARSEK", "Conçu pour les élèves d'Orbelik VARSEK",
                                            "Orbelik VARSEK öğrencileri için yapıldı"),
                                       pick("Version", "Version", "Sürüm"));
        menu::label(text, 12.5f, menu::premultiplied(205, 210, 217, 225));
    }
    ImGui::End();
}

// The picture across the whole card, 340 x 196; hovered it offers the hangar.
void aircraft_thumbnail(AppState& s, const aircraft::Spec& spec) {
    const ImVec2 win = ImGui::GetWindowPos();
    const float top = ImGui::GetCursorScreenPos().y;
    // The card's own width inside its padding: the style's padding is not the card's, and a
    // button wider than the card grew the card by that much every frame. On the card's first
    // frame it has no width yet, and a button must have some.
    bool clicked = ImGui::InvisibleButton("##thumbnail", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 196));
    // Focus counts as hovering, so the hint also shows when the card is reached by gamepad or
    // keyboard.
    bool hovered = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    menu::note_item("aircraft thumbnail");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    // The picture starts at the window's edge, not at the padded content: 340 is the content width
    // of 308 plus 16 of padding on either side.
    const ImVec2 a(win.x, top), b(win.x + 340, top + 196);
    // The false replaces the current clip rectangle instead of intersecting with it; otherwise the
    // picture would be cut off at the content area and not fill the padding.
    dl->PushClipRect(win, ImVec2(win.x + ImGui::GetWindowSize().x, win.y + ImGui::GetWindowSize().y), false);
    dl->AddRectFilled(a, b, menu::panel_fill);
    if (const gpu::Texture* tex = thumbnail_texture(s, spec))
        dl->AddImage(reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(tex->id())), a, b);
    if (hovered) {
        dl->AddRectFilled(a, b, menu::premultiplied(0, 0, 0, 90));
        std::string_view see = pick("See all aircraft", "Voir tous les avions", "Bütün uçakları gör");
        menu::paint_text(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), Anchor::Centre, see, 16, menu::white);
    }
    dl->PopClipRect();
    // The hangar is not built yet: the click says so instead of opening an empty page.
    if (clicked) not_available(s, "The hangar", "Le hangar", "Hangar");
}

// The aircraft card: the type picker and what the type is. Returns the card's bottom edge.
float aircraft_card(AppState& s) {
    auto specs = aircraft::all_specs();
    MenuState& m = s.menu;
    // An index past the end falls back to the last type. The list must hold at least one, as both
    // this subtraction and the modulo below depend on it.
    std::size_t index = std::min(m.aircraft_index, specs.size() - 1);
    const aircraft::Spec& spec = *specs[index];
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // This value is returned if the window is not open, so the panel below then moves up to the
    // card's place.
    float bottom = vp->Pos.y + 22;
    ImGui::SetNextWindowPos(ImVec2(vp->Pos.x + 22, vp->Pos.y + 22));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(16, 12));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    ImGui::PushStyleColor(ImGuiCol_Border, menu::premultiplied(22, 22, 22, 22));
    bool open = ImGui::Begin("##aircraft_card", nullptr, kPanelFlags);
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (open) {
        // An empty item of fixed width holds the auto-sized card at 308 plus its padding, however
        // short the texts are.
        ImGui::Dummy(ImVec2(308, 0));
        // Previous and next type on either side of the type's name.
        float w = 308;
        ImVec2 row = ImGui::GetCursorScreenPos();
        ImGui::PushStyleColor(ImGuiCol_Button, menu::premultiplied(34, 40, 50, 255));
        bool prev = ImGui::Button("◀##prev_type", ImVec2(32, 30));
        menu::note_item("previous aircraft");
        // SameLine counts from the window's left edge, so the padding is added: 308 - 32 + 16 =
        // 292 puts the button flush with the content's right side.
        ImGui::SameLine(w - 32 + ImGui::GetStyle().WindowPadding.x);
        bool next = ImGui::Button("▶##next_type", ImVec2(32, 30));
        menu::note_item("next aircraft");
        ImGui::PopStyleColor();
        menu::paint_text(ImGui::GetWindowDrawList(), ImVec2(row.x + w * 0.5f, row.y + 15), Anchor::Centre, spec.name, 18,
                         menu::white);
        std::size_t n = specs.size();
        // Adding n first keeps the unsigned index from wrapping below zero: with 12 types, index 0
        // goes to (0 + 12 - 1) % 12 = 11.
        if (prev) m.aircraft_index = (index + n - 1) % n;
        if (next) m.aircraft_index = (index + 1) % n;
        ImGui::Dummy(ImVec2(0, 4));
        aircraft_thumbnail(s, spec);
        ImGui::Dummy(ImVec2(0, 4));
        if (!spec.description.empty()) menu::wrapped_label(spec.description, 12.5f, menu::muted_text);
        // ImGui sizes an auto-resized window from its earlier contents, so after a change of
        // description the panel below follows a frame later.
        bottom = ImGui::GetWindowPos().y + ImGui::GetWindowSize().y;
    }
    ImGui::End();
    return bottom;
}

void start_location_panel(AppState& s, MenuFrameInputs& in, float card_bottom) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float top = card_bottom + 14;
    // What is left between the card and a margin of 22 at the window's bottom.
    float max_h = vp->Pos.y + vp->Size.y - 22 - top;
    Panel panel("##start_location", ImVec2(vp->Pos.x + 22, top), ImVec2(0, 0), ImVec2(16, 14), max_h);
    if (!panel.open()) return;
    ImGui::Dummy(ImVec2(308, 0));
    menu::heading_rule(pick("START LOCATION", "LIEU DE DÉPART", "BAŞLANGIÇ YERİ"));
    // The 184 subtracted keep room for what surrounds the sections, so the take-off button and the
    // footer stay in view: a max_h of 700 gives 516, while 250 gives the floor of 120.
    float h = std::max(max_h - 40 - 28 - 88 - 28, 120.0f);
    // Equal minimum and maximum widths fix the child at 308; its height follows the content
    // between 64 and h, and beyond that it scrolls.
    ImGui::SetNextWindowSizeConstraints(ImVec2(308, 64), ImVec2(308, h));
    if (ImGui::BeginChild("##start_sections", ImVec2(308, 0), false, ImGuiWindowFlags_AlwaysAutoResize |
                                                                            ImGuiWindowFlags_AlwaysUseWindowPadding |
                                                                            ImGuiWindowFlags_NoBackground)) {
        start_point_section(s, in);
    }
    // Called whatever BeginChild returned, as ImGui requires.
    ImGui::EndChild();
    ImGui::Dummy(ImVec2(0, 8));
    club_status_row(s);
    // An expired message is not erased here, it just stops being shown.
    if (!s.message.text.empty() && s.message.expiry > s.wall_clock) menu::label(s.message.text, 12, menu::muted_text);
    ImGui::Dummy(ImVec2(0, 4));

    MenuState& m = s.menu;
    bool ready = false;
    // While a start is being prepared the button is drawn disabled and ready stays false, so no
    // second request can be made from here.
    if (s.start_pending) {
        menu::glyph_button(pick("Preparing…", "Préparation…", "Hazırlanıyor…"), menu::GlyphHint::none(), true, false);
    } else {
        ready = m.start_point.has_value();
        auto hint = ready ? (pad_drives_ui ? menu::GlyphHint::pad("Menu") : menu::GlyphHint::key("Enter"))
                          : menu::GlyphHint::none();
        // The click only sets a flag in the frame's inputs; the start itself is left to the code
        // that reads it.
        if (menu::glyph_button(pick("TAKE OFF", "DÉCOLLER", "KALKIŞ"), hint, true, ready).clicked) in.start_request = true;
    }
    menu::note_item("take off");
    // A disabled start button cannot be pressed: the focus then goes to Settings below.
    if (ready) take_focus_on_request(s.pad_menu.focus_request);
    ImGui::Dummy(ImVec2(0, 6));
    // Unlike End and EndChild, EndTable may only be called when its Begin returned true, so it
    // stands inside the branch.
    if (ImGui::BeginTable("##footer", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::TableNextColumn();
        auto settings_hint = pad_drives_ui ? menu::GlyphHint::pad("View") : menu::GlyphHint::none();
        // The same button opens and closes the settings window.
        if (menu::glyph_button(pick("Settings", "Réglages", "Ayarlar"), settings_hint, false, true).clicked)
            m.settings_open = !m.settings_open;
        menu::note_item("settings");
        take_focus_on_request(s.pad_menu.focus_request);
        ImGui::TableNextColumn();
        auto quit_hint = pad_drives_ui ? menu::GlyphHint::none() : menu::GlyphHint::key("Esc");
        if (menu::glyph_button(pick("Quit", "Quitter", "Çıkış"), quit_hint, false, true).clicked) s.exit_request = true;
        menu::note_item("quit");
        ImGui::EndTable();
    }
}

void settings_panel(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    Panel panel("##settings", ImVec2(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f + 20), ImVec2(0.5f, 0.5f),
                ImVec2(20, 20), vp->Size.y - 120);
    if (!panel.open()) return;
    // At most 720 wide, and less in a small window: a width of 800 gives 712.
    float w = std::min(720.0f, vp->Size.x - 88);
    ImGui::Dummy(ImVec2(w, 0));
    ImVec2 row = ImGui::GetCursorScreenPos();
    menu::label(pick("Settings", "Réglages", "Ayarlar"), 22, menu::white);
    ImGui::SameLine(w - 64 + ImGui::GetStyle().WindowPadding.x);
    // Sets the button by the row's saved start, so it lines up with the top of the larger title
    // and ends at the content's right side: with w = 720 it begins 656 in.
    ImGui::SetCursorScreenPos(ImVec2(row.x + w - 64, row.y));
    {
        // The braces end the smaller font size right after the button and its text check.
        menu::FontSize fs(13);
        // ImGui does not show what follows "##"; it only goes into the button's identity.
        if (ImGui::Button(std::string(pick("Close", "Fermer", "Kapat")).append("##close_settings").c_str(), ImVec2(64, 28)))
            s.menu.settings_open = false;
        menu::check_button_text(pick("Close", "Fermer", "Kapat"));
    }
    menu::note_item("close settings");
    ImGui::Dummy(ImVec2(0, 6));
    // The sections scroll in a child of their own, so the title and the close button stay in
    // place.
    float h = std::max(vp->Size.y - 220, 80.0f);
    if (ImGui::BeginChild("##settings_sections", ImVec2(w, h), false, ImGuiWindowFlags_NoBackground))
        settings_sections(s);
    ImGui::EndChild();
}

void conditions_panel(AppState& s) {
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    float max_h = std::max(vp->Size.y - 22 - 64 - 28, 200.0f);
    // The pivot (1, 0) holds the top right corner, so the panel grows left and down from the
    // window's corner.
    Panel panel("##conditions", ImVec2(vp->Pos.x + vp->Size.x - 22, vp->Pos.y + 22), ImVec2(1, 0), ImVec2(16, 14), max_h);
    if (!panel.open()) return;
    ImGui::Dummy(ImVec2(320, 0));
    menu::heading_rule(pick("CONDITIONS", "CONDITIONS", "KOŞULLAR"));
    // The panel itself scrolls (wheel) once the open sections outgrow its height.
    conditions_sections(s);
}

}  // namespace

// The order matters twice. The globe's marks go to the background list before the panels add their
// shadows to it, so the shadows lie over the marks. The card is drawn before the start panel,
// which needs its bottom edge.
void menu_screen(AppState& s, MenuFrameInputs& in) {
    ImDrawList* bg = ImGui::GetBackgroundDrawList();
    city_labels(bg, in);
    airport_markers(bg, s, in);
    start_marker(bg, s, in);
    if (pad_drives_ui) crosshair(bg, in);
    if (s.menu.hangar_page == 2) credit_line();
    float card_bottom = aircraft_card(s);
    start_location_panel(s, in, card_bottom);
    // Checked after the start panel, whose button toggles this flag, so the window opens or closes
    // in the frame of the click.
    if (s.menu.settings_open) settings_panel(s);
    conditions_panel(s);
}

}  // namespace vz::main
