// The hangar window over the start menu (every aircraft type as a card, and the repository's
// catalogue with the install panel of the chosen entry) and the menu's aircraft card that
// opens it. Drawn from copies of the hangar's records; the jobs run on their own threads.
#include <algorithm>
#include <cmath>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "aircraft/aircraft.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/utf8.h"
#include "hangar/convert.h"
#include "hangar/jobs.h"
#include "hangar/set_xml.h"
#include "i18n.h"
#include "main/app.h"
#include "main/shell/cmdline.h"
#include "main/screens/hangar_ui.h"
#include "main/screens/hangar_widgets.h"
#include "main/shell/helpers.h"
#include "main/screens/menu.h"
#include "menu/widgets.h"
#include "net/http.h"
#include "panel/uihelper.h"

namespace vz::hangar_ui {

using menu::Anchor;
using menu::premultiplied;

UiState& ui_state() {
    static UiState state;
    return state;
}

bool open_address(std::string_view url) {
    // Addresses can come from downloaded aircraft files: only web pages are handed on.
    if (!url.starts_with("https://") && !url.starts_with("http://")) return false;
    if (std::any_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) <= ' '; })) return false;
    return SDL_OpenURL(std::string(url).c_str()) == 0;
}

// Started offline, the program reaches no server: the catalogue is not asked for, and its tab
// says why instead of waiting for an answer that cannot come.
bool offline(const main::AppState& s) { return s.http && s.http->offline; }

void fetch_catalogue(const main::AppState& s) {
    if (!offline(s)) hangar::start_catalogue_fetch();
}

void open_at_start(main::AppState& s, const main::HangarRequest& request) {
    if (request.filter && !request.filter->empty()) ui_state().selected_dir = *request.filter;
    s.menu.hangar_page = request.download ? DownloadMore : YourAircraft;
    if (request.download) fetch_catalogue(s);
}

Grid grid_layout(float available) {
    Grid g;
    g.columns = std::max(1, static_cast<int>(std::floor((available + 14) / 264)));
    g.card_w = (available - static_cast<float>(g.columns - 1) * 14) / static_cast<float>(g.columns);
    g.picture_h = g.card_w * 196 / 340;
    g.card_h = g.picture_h + 62;
    return g;
}

std::string entry_title(const hangar::HangarEntry& e) {
    if (const auto* r = std::get_if<hangar::AircraftReport>(&e.probe)) return r->title;
    return e.name.empty() ? e.dir : e.name;
}

bool entry_flyable(const hangar::HangarEntry& e) {
    const auto* r = std::get_if<hangar::AircraftReport>(&e.probe);
    return r != nullptr && std::holds_alternative<hangar::ProbeFlyable>(r->outcome);
}

bool entry_listed(const hangar::HangarEntry& e, std::string_view lowered_search, bool show_all) {
    const bool unflyable = std::holds_alternative<hangar::ProbeFailed>(e.probe) ||
                           (std::holds_alternative<hangar::AircraftReport>(e.probe) && !entry_flyable(e));
    if (unflyable && !show_all && !std::holds_alternative<hangar::Installed>(e.install)) return false;
    if (lowered_search.empty()) return true;
    return hangar::lower_text(entry_title(e)).find(lowered_search) != std::string::npos ||
           hangar::lower_text(e.dir).find(lowered_search) != std::string::npos;
}

std::string entry_detail(const hangar::HangarEntry& e) {
    std::string d;
    if (std::holds_alternative<hangar::NotProbed>(e.probe)) {
        const std::string size = main::format_bytes(e.file_size);
        switch (hangar::flight_model_kind(e.name)) {
            case hangar::FlightModelKind::Yasim: d = "YASim · " + size; break;
            case hangar::FlightModelKind::Jsbsim: d = "JSBSim · " + size; break;
            default: d = size; break;
        }
    } else if (const auto* r = std::get_if<hangar::AircraftReport>(&e.probe)) {
        if (const auto* ok = std::get_if<hangar::ProbeFlyable>(&r->outcome))
            d = fmt::format("{} · {}", ok->kind, r->license_name);
        else
            d = fmt::format("{} · {}", pick("can't be flown here", "ne peut pas voler ici", "burada uçurulamaz"),
                            r->license_name);
    } else {
        d = pick("couldn't be read", "illisible", "okunamadı");
    }
    return std::string(utf8::prefix(d, 44));
}

std::optional<StatusTag> status_tag(const hangar::InstallStatus& status) {
    if (const auto* d = std::get_if<hangar::Downloading>(&status)) {
        double pct = static_cast<double>(d->received) * 100.0 / static_cast<double>(std::max<std::uint64_t>(d->total, 1));
        return StatusTag{fmt::format("{:.0f}%", pct), TagColour::Amber};
    }
    if (std::holds_alternative<hangar::Installing>(status))
        return StatusTag{std::string(pick("unpacking", "décompression", "açılıyor")), TagColour::Amber};
    if (std::holds_alternative<hangar::Installed>(status))
        return StatusTag{std::string(pick("installed", "installé", "kurulu")), TagColour::Green};
    if (std::holds_alternative<hangar::InstallFailed>(status)) return StatusTag{"!", TagColour::Red};
    return std::nullopt;
}

float download_fraction(const hangar::Downloading& d) {
    double total = d.total == 0 ? 1.0 : static_cast<double>(d.total);
    return static_cast<float>(std::min(static_cast<double>(d.received) / total, 1.0));
}

std::optional<std::string> default_selection(const std::vector<hangar::HangarEntry>& entries,
                                             const std::optional<std::string>& current) {
    if (current && std::any_of(entries.begin(), entries.end(), [&](const auto& e) { return e.dir == *current; }))
        return current;
    for (const auto& e : entries)
        if (entry_flyable(e)) return e.dir;
    for (const auto& e : entries)
        if (hangar::flight_model_kind(e.name) == hangar::FlightModelKind::Jsbsim) return e.dir;
    if (!entries.empty()) return entries.front().dir;
    return std::nullopt;
}

namespace {

ImTextureID texture_id(const gpu::Texture* t) {
    return reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(t->id()));
}

std::string description_of(const aircraft::Spec& spec) {
    if (language() == Language::French)
        if (auto t = i18n::lookup_fr(spec.description)) return std::string(*t);
    if (language() == Language::Turkish)
        if (auto t = i18n::lookup_tr(spec.description)) return std::string(*t);
    return spec.description;
}

menu::Response chevron_button(const char* id, int quarter_turns) {
    menu::Response r;
    r.clicked = ImGui::InvisibleButton(id, ImVec2(34, 34));
    r.hovered = ImGui::IsItemHovered() || ImGui::IsItemFocused();
    r.min = ImGui::GetItemRectMin(), r.max = ImGui::GetItemRectMax();
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->AddRectFilled(r.min, r.max, premultiplied(8, 8, 8, 8), 8);
    menu::chevron(dl, (r.min.x + r.max.x) * 0.5f, (r.min.y + r.max.y) * 0.5f, static_cast<float>(quarter_turns),
                  r.hovered ? menu::white : menu::muted_text);
    return r;
}

// The picker: previous, the type's number and name, next; its row is 34 points high.
std::optional<std::size_t> picker_row(const aircraft::Spec& spec, std::size_t i, std::size_t n) {
    std::optional<std::size_t> pick_index;
    const ImVec2 row = ImGui::GetCursorScreenPos();
    const float w = 320;
    if (chevron_button("##previous_aircraft", 2).clicked) pick_index = (i + n - 1) % n;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(pick("Previous aircraft", "Avion précédent", "Önceki uçak")).c_str());
    menu::note_item("previous aircraft");
    ImGui::SetCursorScreenPos(ImVec2(row.x + w - 34, row.y));
    if (chevron_button("##next_aircraft", 0).clicked) pick_index = (i + 1) % n;
    if (ImGui::IsItemHovered()) ImGui::SetTooltip("%s", std::string(pick("Next aircraft", "Avion suivant", "Sonraki uçak")).c_str());
    menu::note_item("next aircraft");
    ImDrawList* dl = ImGui::GetWindowDrawList();
    const std::string count = fmt::format(fmt::runtime(pick("AIRCRAFT  {} / {}", "AVION  {} / {}", "UÇAK  {} / {}")), i + 1, n);
    menu::paint_text(dl, ImVec2(row.x + w * 0.5f, row.y + 7), Anchor::Centre, count, 10.5f, menu::muted_text);
    menu::paint_text(dl, ImVec2(row.x + w * 0.5f, row.y + 24), Anchor::Centre, spec.name, 18, menu::white);
    return pick_index;
}

}  // namespace

void aircraft_card(main::AppState& s, float picture_height) {
    const auto specs = aircraft::all_specs();
    const std::size_t n = specs.size();
    const std::size_t i = std::min(s.menu.aircraft_index, n - 1);
    const aircraft::Spec& spec = *specs[i];
    const gpu::Texture* tex = main::thumbnail_texture(s, spec);
    std::optional<std::size_t> new_selection;
    std::uint8_t requested = Closed;

    // The card's window gives the fill and the rounded corners of the frames above and below
    // the picture; here come their margins.
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 0));
    const ImVec2 origin = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(340, 0));
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 10, origin.y + 12));
    new_selection = picker_row(spec, i, n);
    // The picture, which opens the hangar on every type.
    const float pic = std::clamp(picture_height, 0.0f, card_picture_height);
    const ImVec2 a(origin.x, origin.y + 12 + 34 + 10), b(a.x + 340, a.y + pic);
    ImDrawList* dl = ImGui::GetWindowDrawList();
    bool hovered = false;
    if (pic > 0) {
        ImGui::SetCursorScreenPos(a);
        if (ImGui::InvisibleButton("##card_picture", ImVec2(340, pic))) requested = YourAircraft;
        hovered = ImGui::IsItemHovered() || ImGui::IsItemFocused();
        menu::note_item("aircraft thumbnail");
        // A lower picture shows the middle of the thumbnail.
        const float cut = (1 - pic / card_picture_height) * 0.5f;
        if (tex) dl->AddImage(texture_id(tex), a, b, ImVec2(0, cut), ImVec2(1, 1 - cut));
        if (hangar::import_note(spec)) uihelper::badge(dl, ImVec2(a.x + 12, a.y + 8), spec.imported_model ? "FlightGear" : "JSBSim");
    }
    if (hovered) {
        dl->AddRectFilled(a, b, premultiplied(0, 0, 0, 90));
        menu::paint_text(dl, ImVec2((a.x + b.x) * 0.5f, (a.y + b.y) * 0.5f), Anchor::Centre,
                         pick("See all aircraft", "Voir tous les avions", "Bütün uçakları gör"), 16, menu::white);
    }
    ImGui::SetCursorScreenPos(ImVec2(origin.x + 16, b.y + 10));
    ImGui::BeginGroup();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 6));
    ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + 308);
    menu::label(description_of(spec), 12, menu::muted_text);
    if (const hangar::ImportNote* note = hangar::import_note(spec)) {
        const std::string by = note->author.empty()
                                   ? std::string()
                                   : fmt::format(fmt::runtime(pick("  ·  by {}", "  ·  par {}", "  ·  yapan: {}")), note->author);
        menu::label(fmt::format(fmt::runtime(pick("License: {}{}", "Licence : {}{}", "Lisans: {}{}")), note->license, by), 11,
                    premultiplied(120, 126, 136, 204));
    }
    ImGui::PopTextWrapPos();
    ImGui::Dummy(ImVec2(308, 2));
    if (ImGui::BeginTable("##card_buttons", 2, ImGuiTableFlags_SizingStretchSame | ImGuiTableFlags_NoSavedSettings,
                          ImVec2(308, 0))) {
        ImGui::TableNextColumn();
        if (menu::glyph_button(pick("All aircraft", "Tous les avions", "Bütün uçaklar"), menu::GlyphHint::none(), false, true)
                .clicked)
            requested = YourAircraft;
        menu::note_item("all aircraft");
        ImGui::TableNextColumn();
        if (menu::glyph_button(pick("Get more…", "En obtenir…", "Daha fazlası…"), menu::GlyphHint::none(), false, true).clicked)
            requested = DownloadMore;
        menu::note_item("get more aircraft");
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();
    ImGui::EndGroup();
    ImGui::Dummy(ImVec2(340, 12));
    ImGui::PopStyleVar();

    if (new_selection) s.menu.aircraft_index = *new_selection;
    if (requested != Closed) {
        s.menu.hangar_page = requested;
        if (requested == DownloadMore) fetch_catalogue(s);
    }
}

namespace {

constexpr ImU32 red = premultiplied(255, 128, 96, 255);
constexpr ImU32 green = premultiplied(120, 214, 140, 255);

ImU32 tag_colour(TagColour c) {
    switch (c) {
        case TagColour::Amber: return menu::amber;
        case TagColour::Green: return green;
        default: return red;
    }
}

struct ScreenArgs {
    float w = 0, h = 0;
    std::uint8_t view = YourAircraft;
    std::uint8_t requested = YourAircraft;
    bool close = false;
};

bool tab_button(std::string_view text, bool current, const char* id) {
    menu::FontSize fs(14);
    ImGui::PushStyleVar(ImGuiStyleVar_FrameRounding, 16);
    const ImU32 fill = current ? menu::amber : premultiplied(10, 10, 10, 10);
    ImGui::PushStyleColor(ImGuiCol_Button, fill);
    ImGui::PushStyleColor(ImGuiCol_ButtonHovered, current ? fill : premultiplied(24, 24, 24, 24));
    ImGui::PushStyleColor(ImGuiCol_ButtonActive, fill);
    ImGui::PushStyleColor(ImGuiCol_Text, current ? premultiplied(24, 18, 4, 255) : menu::light_text);
    const std::string label = fmt::format("{}##{}", text, id);
    const float w = menu::text_width(text, 14) + 2 * ImGui::GetStyle().FramePadding.x + 12;
    bool clicked = ImGui::Button(label.c_str(), ImVec2(w, 30));
    ImGui::PopStyleColor(4);
    ImGui::PopStyleVar();
    return clicked;
}

void top_bar(ScreenArgs& a) {
    const float right = ImGui::GetCursorScreenPos().x + a.w - 44;
    menu::label(pick("Aircraft", "Avions", "Uçaklar"), 22, menu::white);
    ImGui::SameLine(0, 18);
    const std::string first = fmt::format(fmt::runtime(pick("Your aircraft ({})", "Vos avions ({})", "Uçaklarınız ({})")),
                                          aircraft::all_specs().size());
    if (tab_button(first, a.view == YourAircraft, "tab0")) a.requested = YourAircraft;
    menu::note_item("hangar tab your aircraft");
    ImGui::SameLine();
    if (tab_button(pick("Download more", "En télécharger", "Daha fazla indir"), a.view == DownloadMore, "tab1"))
        a.requested = DownloadMore;
    menu::note_item("hangar tab download more");
    ImGui::SameLine();
    ImGui::SetCursorScreenPos(ImVec2(right - 64, ImGui::GetCursorScreenPos().y));
    {
        menu::FontSize fs(13);
        if (ImGui::Button(fmt::format("{}##close_hangar", pick("Close", "Fermer", "Kapat")).c_str(), ImVec2(64, 28)))
            a.close = true;
    }
    menu::note_item("close hangar");
}

// Every aircraft type as a card, then the card that leads to the catalogue.
void installed_grid(main::AppState& s, ScreenArgs& a) {
    const auto specs = aircraft::all_specs();
    const std::size_t n = specs.size();
    const Grid g = grid_layout(ImGui::GetContentRegionAvail().x);
    std::vector<const gpu::Texture*> textures;
    for (const aircraft::Spec* spec : specs) textures.push_back(main::thumbnail_texture(s, *spec));
    std::optional<std::size_t> picked;
    bool more = false;
    const auto c = static_cast<std::size_t>(g.columns);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(14, 0));
    for (std::size_t k = 0; k <= n; ++k) {
        if (k % c != 0) ImGui::SameLine(0, 14);
        ImGui::PushID(static_cast<int>(k));
        const bool clicked = ImGui::InvisibleButton("##card", ImVec2(g.card_w, g.card_h));
        ImGui::PopID();
        const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
        const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
        ImDrawList* dl = ImGui::GetWindowDrawList();
        if (k < n) {
            const aircraft::Spec& spec = *specs[k];
            menu::note_item("hangar card " + (spec.aliases.empty() ? spec.name : spec.aliases.front()));
            dl->AddRectFilled(p0, p1, lit ? premultiplied(16, 16, 16, 16) : premultiplied(7, 7, 7, 7), 10);
            if (textures[k])
                dl->AddImageRounded(texture_id(textures[k]), p0, ImVec2(p1.x, p0.y + g.picture_h), ImVec2(0, 0), ImVec2(1, 1),
                                    IM_COL32_WHITE, 10, ImDrawFlags_RoundCornersTop);
            const hangar::ImportNote* note = hangar::import_note(spec);
            if (note) uihelper::badge(dl, ImVec2(p0.x + 10, p0.y + 8), spec.imported_model ? "FlightGear" : "JSBSim");
            menu::paint_text(dl, ImVec2(p0.x + 12, p0.y + g.picture_h + 18), Anchor::LeftCentre, spec.name, 16,
                             k == s.menu.aircraft_index ? menu::amber : menu::white);
            std::string detail;
            if (note && spec.imported_model)
                detail = fmt::format(fmt::runtime(pick("Downloaded  ·  {}", "Téléchargé  ·  {}", "İndirildi  ·  {}")), note->license);
            else if (note)
                detail = fmt::format(fmt::runtime(pick("Drawn as the {}  ·  {}", "Dessiné comme le {}  ·  {}", "{} olarak çizilir  ·  {}")),
                                     note->base, note->license);
            else
                detail = pick("Built in", "Inclus", "Hazır gelen");
            // Cut to the card's width.
            detail = cut_to_width(detail, 11.5f, g.card_w - 24);
            menu::paint_text(dl, ImVec2(p0.x + 12, p0.y + g.picture_h + 32), Anchor::TopLeft, detail, 11.5f, menu::muted_text);
            if (k == s.menu.aircraft_index) {
                dl->AddRect(p0, p1, menu::amber, 10, 0, 2);
                menu::paint_text(dl, ImVec2(p0.x + g.card_w - 10, p0.y + 12), Anchor::RightCentre,
                                 pick("SELECTED", "CHOISI", "SEÇİLDİ"), 10.5f, menu::amber);
            } else if (lit) {
                dl->AddRect(p0, p1, premultiplied(153, 118, 38, 153), 10, 0, 1);
            }
            if (lit && !spec.description.empty()) ImGui::SetTooltip("%s", description_of(spec).c_str());
            if (clicked) picked = k;
        } else {
            menu::note_item("hangar card download more");
            dl->AddRectFilled(p0, p1, lit ? premultiplied(14, 14, 14, 14) : premultiplied(5, 5, 5, 5), 10);
            dl->AddRect(ImVec2(p0.x + 1, p0.y + 1), ImVec2(p1.x - 1, p1.y - 1), lit ? menu::amber : premultiplied(40, 40, 40, 40),
                        10, 0, 1.5f);
            const ImVec2 m((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
            const ImU32 plus = lit ? menu::amber : menu::muted_text;
            dl->AddLine(ImVec2(m.x - 14, m.y - 24), ImVec2(m.x + 14, m.y - 24), plus, 3);
            dl->AddLine(ImVec2(m.x, m.y - 38), ImVec2(m.x, m.y - 10), plus, 3);
            menu::paint_text(dl, ImVec2(m.x, m.y + 14), Anchor::Centre,
                             pick("Download more aircraft", "Télécharger d'autres avions", "Daha fazla uçak indir"), 15,
                             lit ? menu::white : menu::light_text);
            menu::paint_text(dl, ImVec2(m.x, m.y + 36), Anchor::Centre,
                             pick("from FlightGear's collection", "de la collection de FlightGear", "FlightGear koleksiyonundan"),
                             12, menu::muted_text);
            if (clicked) more = true;
        }
        if (k % c == c - 1 || k == n) ImGui::Dummy(ImVec2(0, 14));
    }
    ImGui::PopStyleVar();
    if (picked) {
        s.menu.aircraft_index = *picked;
        a.close = true;
    } else if (more) {
        a.requested = DownloadMore;
    }
}

void help_row() {
    menu::label(pick("Aircraft from", "Avions de", "Uçak kaynağı:"), 12, menu::muted_text);
    ImGui::SameLine(0, 4);
    link(pick("FlightGear's collection (FGAddon)", "la collection de FlightGear (FGAddon)", "FlightGear koleksiyonu (FGAddon)"),
         12, "https://" + wiki_host() + "/FGAddon");
    menu::wrapped_label(
        pick("— each with its own 3D model. Its flight model (JSBSim or YASim) is fitted to ours. Each keeps the license its "
             "files state. They are made by FlightGear's community: some are not of high quality, and some don't fly "
             "realistically here.",
             "— chacun avec son propre modèle 3D. Son modèle de vol (JSBSim ou YASim) est adapté au nôtre. Chacun garde la "
             "licence indiquée dans ses fichiers. Ils sont faits par la communauté de FlightGear : certains ne sont pas de "
             "grande qualité, et certains ne volent pas de façon réaliste ici.",
             "— her biri kendi 3B modeliyle. Uçuş modeli (JSBSim ya da YASim) bizimkine uyarlanır. Her biri kendi "
             "dosyalarında yazan lisansı korur. FlightGear topluluğu tarafından yapılmışlardır: bazılarının kalitesi "
             "düşüktür, bazıları burada gerçekçi uçmaz."),
        12, menu::muted_text);
}

void catalogue_rows(const std::vector<hangar::HangarEntry>& entries, std::string_view lowered) {
    UiState& ui = ui_state();
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(ImGui::GetStyle().ItemSpacing.x, 3));
    for (const hangar::HangarEntry& e : entries) {
        if (!entry_listed(e, lowered, ui.show_all)) continue;
        const bool selected = ui.selected_dir && *ui.selected_dir == e.dir;
        ImGui::PushID(e.dir.c_str());
        const bool clicked = ImGui::InvisibleButton("##row", ImVec2(std::max(ImGui::GetContentRegionAvail().x, 1.0f), 40));
        ImGui::PopID();
        menu::note_item("catalogue row " + e.dir);
        const bool lit = ImGui::IsItemHovered() || ImGui::IsItemFocused();
        const ImVec2 p0 = ImGui::GetItemRectMin(), p1 = ImGui::GetItemRectMax();
        const float mid = (p0.y + p1.y) * 0.5f;
        ImDrawList* dl = ImGui::GetWindowDrawList();
        dl->AddRectFilled(p0, p1,
                          selected ? premultiplied(46, 35, 12, 46) : lit ? premultiplied(14, 14, 14, 14) : premultiplied(5, 5, 5, 5), 7);
        if (selected) dl->AddRect(p0, p1, premultiplied(179, 137, 45, 179), 7, 0, 1);
        const bool bright = std::holds_alternative<hangar::NotProbed>(e.probe) || entry_flyable(e);
        menu::paint_text(dl, ImVec2(p0.x + 10, mid - 7), Anchor::LeftCentre, entry_title(e), 14,
                         bright ? menu::white : menu::muted_text);
        menu::paint_text(dl, ImVec2(p0.x + 10, mid + 9), Anchor::LeftCentre, entry_detail(e), 11, menu::muted_text);
        if (auto tag = status_tag(e.install))
            menu::paint_text(dl, ImVec2(p1.x - 10, p0.y + 13), Anchor::RightCentre, tag->text, 11, tag_colour(tag->colour));
        if (clicked) ui.selected_dir = e.dir;
    }
    ImGui::PopStyleVar();
    menu::scroll_to_focus();
}

void catalogue_list(const std::vector<hangar::HangarEntry>& entries) {
    UiState& ui = ui_state();
    main::text_field("##hangar_search", ui.search, pick("Search", "Rechercher", "Ara"), 180, ImVec2(6, 4));
    menu::note_item("hangar search");
    ImGui::SameLine();
    {
        menu::FontSize fs(12);
        ImGui::Checkbox(fmt::format("{}##hangar_show_all", pick("Show all", "Tout voir", "Hepsini göster")).c_str(), &ui.show_all);
    }
    menu::note_item("hangar show all");
    if (ImGui::IsItemHovered())
        ImGui::SetTooltip("%s", std::string(pick("Also list the ones that can't be flown here (helicopters, rockets, gliders…)",
                                                 "Lister aussi ceux qui ne peuvent pas voler ici (hélicoptères, fusées, planeurs…)",
                                                 "Burada uçurulamayanları da listele (helikopterler, roketler, planörler…)"))
                                    .c_str());
    menu::label(fmt::format(fmt::runtime(pick("{} aircraft · pick one to see if it flies here",
                                              "{} avions · choisissez-en un pour voir s'il vole ici",
                                              "{} uçak · burada uçup uçmadığını görmek için birini seçin")),
                            entries.size()),
                11.5f, menu::muted_text);
    ImGui::Dummy(ImVec2(0, 4));
    const std::string lowered = hangar::lower_text(ui.search);
    if (ImGui::BeginChild("##catalogue_rows", ImVec2(300, 0), false, ImGuiWindowFlags_NoBackground))
        catalogue_rows(entries, lowered);
    ImGui::EndChild();
}

void catalogue_tab(main::AppState& s, ScreenArgs& a) {
    help_row();
    ImGui::Dummy(ImVec2(0, 8));
    if (offline(s)) {
        menu::wrapped_label(pick("Started offline (--offline): no aircraft can be downloaded. Start without --offline to see the catalogue.",
                                 "Lancé hors ligne (--offline) : aucun avion ne peut être téléchargé. Lancez sans --offline pour voir le catalogue.",
                                 "Çevrimdışı başlatıldı (--offline): uçak indirilemez. Kataloğu görmek için --offline olmadan başlatın."),
                            14, menu::warning_text);
        return;
    }
    hangar::CatalogueState state;
    std::vector<hangar::HangarEntry> entries;
    {
        hangar::HangarRecords& h = hangar::hangar_records();
        std::lock_guard g(h.lock);
        state = h.catalogue;
        entries = h.entries;
    }
    if (std::holds_alternative<hangar::CatalogueNotFetched>(state) || std::holds_alternative<hangar::CatalogueFetching>(state)) {
        spinner(8);
        ImGui::SameLine();
        menu::label(pick("Reading FlightGear's aircraft catalogue…", "Lecture du catalogue d'avions de FlightGear…",
                         "FlightGear uçak kataloğu okunuyor…"),
                    14, menu::light_text);
        return;
    }
    if (const auto* failed = std::get_if<hangar::CatalogueFailed>(&state)) {
        menu::wrapped_label(fmt::format(fmt::runtime(pick("Could not get the catalogue: {}", "Impossible d'obtenir le catalogue : {}",
                                                          "Katalog alınamadı: {}")),
                                        failed->reason),
                            14, red);
        if (ImGui::Button(fmt::format("{}##retry_catalogue", pick("Try again", "Réessayer", "Yeniden dene")).c_str())) {
            {
                hangar::HangarRecords& h = hangar::hangar_records();
                std::lock_guard g(h.lock);
                h.catalogue = hangar::CatalogueNotFetched{};
            }
            fetch_catalogue(s);
        }
        menu::note_item("retry catalogue");
        return;
    }
    UiState& ui = ui_state();
    ui.selected_dir = default_selection(entries, ui.selected_dir);
    const ImVec2 r = ImGui::GetContentRegionAvail();
    if (ImGui::BeginChild("##catalogue_list", ImVec2(300, r.y), false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_NoScrollbar))
        catalogue_list(entries);
    ImGui::EndChild();
    ImGui::SameLine(0, 14);
    const hangar::HangarEntry* shown = nullptr;
    for (const auto& e : entries)
        if (ui.selected_dir && e.dir == *ui.selected_dir) shown = &e;
    if (shown == nullptr) return;
    const float cw = std::max(r.x - 314, 60.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_ChildRounding, 10);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(18, 18));
    ImGui::PushStyleColor(ImGuiCol_ChildBg, premultiplied(6, 6, 6, 6));
    std::pair<bool, std::size_t> fly{false, 0};
    if (ImGui::BeginChild("##install_panel", ImVec2(cw, r.y), false, ImGuiWindowFlags_AlwaysUseWindowPadding)) {
        ImGui::PushTextWrapPos(ImGui::GetCursorPos().x + cw - 36);
        fly = install_panel(s, *shown);
        ImGui::PopTextWrapPos();
        menu::scroll_to_focus();
    }
    ImGui::EndChild();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(2);
    if (fly.first) {
        s.menu.aircraft_index = fly.second;
        a.close = true;
    }
}

void hangar_screen(main::AppState& s, ScreenArgs& a) {
    ImGui::Dummy(ImVec2(a.w - 44, 0));
    top_bar(a);
    ImGui::Dummy(ImVec2(0, 4));
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::GetWindowDrawList()->AddLine(at, ImVec2(at.x + a.w - 44, at.y), menu::hairline, 1);
    ImGui::Dummy(ImVec2(0, 13));
    if (a.view == DownloadMore) {
        catalogue_tab(s, a);
    } else {
        // Its scroll bar from the first frame: the cards, laid out for the width beside it, do
        // not shift and the grid is not drawn past its box while the toolkit finds it needs one.
        if (ImGui::BeginChild("##installed_grid", ImVec2(0, 0), false, ImGuiWindowFlags_NoBackground | ImGuiWindowFlags_AlwaysVerticalScrollbar)) {
            installed_grid(s, a);
            menu::scroll_to_focus();
        }
        ImGui::EndChild();
    }
}

}  // namespace

void hangar_window(main::AppState& s) {
    std::uint8_t& view = s.menu.hangar_page;
    if (view == Closed) return;
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    const float w = std::min(vp->Size.x - 48, 1080.0f), h = std::min(vp->Size.y - 64, 820.0f);
    const ImVec2 centre(vp->Pos.x + vp->Size.x * 0.5f, vp->Pos.y + vp->Size.y * 0.5f);

    // The backdrop over the menu: a click on it closes the hangar.
    ImGui::SetNextWindowPos(vp->Pos);
    ImGui::SetNextWindowSize(vp->Size);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0);
    ImGui::PushStyleColor(ImGuiCol_WindowBg, premultiplied(0, 0, 0, 150));
    bool backdrop_clicked = false;
    if (ImGui::Begin("##hangar_backdrop", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoBringToFrontOnFocus | ImGuiWindowFlags_NoNav)) {
        backdrop_clicked = ImGui::InvisibleButton("##backdrop", vp->Size);
        menu::note_item("hangar backdrop");
        // The window's shadow, under it on the backdrop.
        ImDrawList* dl = ImGui::GetWindowDrawList();
        const ImVec2 p(centre.x - w * 0.5f, centre.y - h * 0.5f);
        for (int i = 0; i < 6; ++i) {
            const float grow = 4.0f * static_cast<float>(i);
            dl->AddRectFilled(ImVec2(p.x - grow * 0.5f, p.y + 6 - grow * 0.5f), ImVec2(p.x + w + grow * 0.5f, p.y + h + 6 + grow * 0.5f),
                              IM_COL32(0, 0, 0, 110 / 6), 12 + grow);
        }
    }
    ImGui::End();
    ImGui::PopStyleColor();
    ImGui::PopStyleVar(3);
    if (backdrop_clicked) {
        view = Closed;
        return;
    }

    ImGui::SetNextWindowPos(centre, ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSize(ImVec2(w, h));
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 12);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 1);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(22, 18));
    ImGui::PushStyleColor(ImGuiCol_WindowBg, menu::panel_fill);
    ImGui::PushStyleColor(ImGuiCol_Border, menu::hairline);
    ScreenArgs a;
    a.w = w, a.h = h, a.view = view, a.requested = view;
    if (ImGui::Begin("##hangar", nullptr,
                     ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoSavedSettings |
                         ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse)) {
        menu::note_window_box("hangar", true);
        hangar_screen(s, a);
    }
    ImGui::End();
    ImGui::PopStyleColor(2);
    ImGui::PopStyleVar(3);
    if (a.close) {
        view = Closed;
    } else if (a.requested != view) {
        view = a.requested;
        if (view == DownloadMore) fetch_catalogue(s);
    }
}

}  // namespace vz::hangar_ui
