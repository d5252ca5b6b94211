// The install panel of the hangar's catalogue tab: one repository aircraft in detail, its
// probe started and its report shown, and the download, fly and remove buttons. It keeps no
// state of its own; the probe and the install run on their own threads.
#include <cmath>
#include <filesystem>

#include <fmt/format.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "aircraft/aircraft.h"
#include "aircraft/registry_edit.h"
#include "core/lang.h"
#include "core/log.h"
#include "core/utf8.h"
#include "hangar/convert.h"
#include "hangar/folders.h"
#include "hangar/jobs.h"
#include "main/app.h"
#include "main/screens/hangar_ui.h"
#include "main/screens/hangar_widgets.h"
#include "main/shell/helpers.h"
#include "menu/widgets.h"

namespace vz::hangar_ui {

using menu::premultiplied;

namespace {

constexpr ImU32 red = premultiplied(255, 128, 96, 255);
constexpr ImU32 green = premultiplied(120, 214, 140, 255);
constexpr ImU32 link_colour = premultiplied(120, 180, 255, 255);

std::string alias_of(std::string_view dir) { return hangar::import_alias(dir); }

std::optional<std::size_t> index_of_alias(std::string_view alias) {
    const auto specs = aircraft::all_specs();
    for (std::size_t i = 0; i < specs.size(); ++i)
        if (!specs[i]->aliases.empty() && specs[i]->aliases.front() == alias) return i;
    return std::nullopt;
}

void licence_block(const hangar::AircraftReport& r) {
    if (!r.license_url.empty()) link(r.license_name, 15, r.license_url);
    else menu::label(r.license_name, 15, menu::light_text);
    std::string_view how;
    switch (r.license_class) {
        case 0: how = pick("as stated in the aircraft file's header", "indiquée dans l'en-tête du fichier de l'avion",
                           "uçak dosyasının başlığında yazdığı gibi");
            break;
        case 1: how = pick("as stated in the aircraft file's comments", "indiquée dans les commentaires du fichier de l'avion",
                           "uçak dosyasının açıklamalarında yazdığı gibi");
            break;
        default:
            how = pick("the file states no license of its own: it is covered by the license of FlightGear's collection",
                       "le fichier n'indique pas de licence propre : la licence de la collection de FlightGear s'applique",
                       "dosyada ayrı bir lisans yazmıyor: FlightGear koleksiyonunun lisansı geçerli");
    }
    menu::wrapped_label(how, 12, menu::muted_text);
    menu::label(pick("FlightGear's collection:", "Collection de FlightGear :", "FlightGear koleksiyonu:"), 12, menu::muted_text);
    ImGui::SameLine(0, 4);
    link("GNU GPL v2 or later", 12, hangar::gpl2_url());
    if (!r.notes.empty()) {
        ImGui::Dummy(ImVec2(0, 4));
        menu::label(pick("Notes from its authors", "Notes de ses auteurs", "Yapanlarının notları"), 11.5f, menu::muted_text);
        menu::wrapped_label(utf8::prefix(r.notes, 900), 11.5f, menu::muted_text);
    }
}

void flight_block(const hangar::AircraftReport& r) {
    if (const auto* no = std::get_if<hangar::ProbeNotFlyable>(&r.outcome)) {
        menu::label(pick("Can't be flown here yet", "Ne peut pas encore voler ici", "Henüz burada uçurulamaz"), 14, red);
        menu::wrapped_label(no->reason, 12, menu::muted_text);
        return;
    }
    const auto& ok = std::get<hangar::ProbeFlyable>(r.outcome);
    if (ImGui::BeginTable("##facts", 4, ImGuiTableFlags_SizingStretchProp | ImGuiTableFlags_NoSavedSettings)) {
        auto pair = [](std::string_view label, const std::string& value) {
            ImGui::TableNextColumn();
            menu::label(label, 12, menu::muted_text);
            ImGui::TableNextColumn();
            menu::label(value, 13, menu::white);
        };
        pair(pick("Type", "Type", "Tür"), ok.kind);
        pair(pick("Engines", "Moteurs", "Motorlar"), ok.power);
        pair(pick("Mass", "Masse", "Kütle"), fmt::format("{:.0f} kg", ok.mass_kg));
        pair(pick("Span", "Envergure", "Kanat açıklığı"), fmt::format("{:.1f} m", ok.span_m));
        pair(pick("Stall", "Décrochage", "Tutunma kaybı"), fmt::format("{:.0f} kt", ok.stall_kt));
        pair(pick("Top speed", "Vitesse max", "En yüksek hız"),
             fmt::format(fmt::runtime(pick("about {:.0f} kt", "environ {:.0f} kt", "yaklaşık {:.0f} kt")), ok.top_kt));
        ImGui::EndTable();
    }
    ImGui::Dummy(ImVec2(0, 4));
    const std::string text =
        ok.own_model
            ? fmt::format(fmt::runtime(pick(
                              "Flies with our flight model, fitted to its {} lift, drag, mass and engines. Drawn with its own 3D "
                              "model, on its own landing gear; instruments and sounds from the {}.",
                              "Vole avec notre modèle de vol, ajusté à sa portance, sa traînée, sa masse et ses moteurs {}. "
                              "Dessiné avec son propre modèle 3D, sur son propre train ; instruments et sons du {}.",
                              "Bizim uçuş modelimizle uçar; kaldırma, sürükleme, kütle ve motorları {} verilerine göre "
                              "ayarlanır. Kendi 3B modeli ve kendi iniş takımıyla çizilir; göstergeler ve sesler {} uçağından "
                              "alınır.")),
                          ok.model_word, ok.base)
            : fmt::format(fmt::runtime(pick(
                              "Flies with our flight model, fitted to its {} lift, drag, mass and engines. Drawn as the {} "
                              "(body, cockpit, gear and paint).",
                              "Vole avec notre modèle de vol, ajusté à sa portance, sa traînée, sa masse et ses moteurs {}. "
                              "Dessiné comme le {} (fuselage, cockpit, train et peinture).",
                              "Bizim uçuş modelimizle uçar; kaldırma, sürükleme, kütle ve motorları {} verilerine göre "
                              "ayarlanır. {} olarak çizilir (gövde, kokpit, iniş takımı ve boya).")),
                          ok.model_word, ok.base);
    menu::wrapped_label(text, 12, menu::muted_text);
}

// The download button and the line under it; a press starts at most one install.
void download_button(const hangar::HangarEntry& e, const hangar::AircraftReport& r) {
    const bool flyable = std::holds_alternative<hangar::ProbeFlyable>(r.outcome);
    const std::string label = fmt::format(fmt::runtime(pick("Download  ·  {}", "Télécharger  ·  {}", "İndir  ·  {}")),
                                          main::format_bytes(e.file_size));
    if (menu::glyph_button(label, menu::GlyphHint::none(), true, flyable).clicked && flyable)
        if (auto job = hangar::begin_install(e.dir)) hangar::start_install_thread(std::move(*job));
    menu::note_item("hangar download");
    const std::string where = (hangar::aircraft_dir() / e.dir).string();
    menu::wrapped_label(fmt::format(fmt::runtime(pick("Its package comes straight from a FlightGear mirror to {} under {}.",
                                                      "Son paquet vient directement d'un miroir FlightGear dans {} sous {}.",
                                                      "Paketi doğrudan bir FlightGear yansısından {} klasörüne iner; lisansı: {}.")),
                                    where, r.license_name),
                        11, menu::muted_text);
}

std::pair<bool, std::size_t> install_part(main::AppState& s, const hangar::HangarEntry& e, const hangar::AircraftReport& r) {
    std::pair<bool, std::size_t> result{false, 0};
    if (std::holds_alternative<hangar::NotInstalled>(e.install)) {
        download_button(e, r);
    } else if (const auto* failed = std::get_if<hangar::InstallFailed>(&e.install)) {
        menu::wrapped_label(fmt::format(fmt::runtime(pick("Download failed: {}", "Échec du téléchargement : {}", "İndirme başarısız: {}")),
                                        failed->reason),
                            12, red);
        download_button(e, r);
    } else if (const auto* d = std::get_if<hangar::Downloading>(&e.install)) {
        ImGui::ProgressBar(download_fraction(*d), ImVec2(-1, 8), "");
        menu::label(fmt::format(fmt::runtime(pick("Downloading… {} / {}", "Téléchargement… {} / {}", "İndiriliyor… {} / {}")),
                                main::format_bytes(d->received), main::format_bytes(d->total)),
                    12, menu::light_text);
    } else if (std::holds_alternative<hangar::Installing>(e.install)) {
        spinner(7);
        ImGui::SameLine();
        menu::label(pick("Unpacking and reading its model…", "Décompression et lecture de son modèle…", "Açılıyor ve modeli okunuyor…"),
                    13, menu::light_text);
    } else {
        if (auto index = index_of_alias(alias_of(e.dir))) {
            if (menu::glyph_button(pick("Fly this aircraft", "Piloter cet avion", "Bu uçakla uç"), menu::GlyphHint::none(), true, true)
                    .clicked)
                result = {true, *index};
            menu::note_item("hangar fly");
        } else {
            menu::wrapped_label(pick("Downloaded, but it doesn't load here.", "Téléchargé, mais ne se charge pas ici.",
                                     "İndirildi ama burada yüklenemiyor."),
                                12, red);
        }
        ImGui::Dummy(ImVec2(0, 4));
        menu::label(pick("Downloaded", "Téléchargé", "İndirildi"), 12.5f, green);
        const std::string remove = std::string(pick("Remove", "Supprimer", "Kaldır"));
        const float bw = menu::text_width(remove, 12.5f) + 2 * ImGui::GetStyle().FramePadding.x;
        ImGui::SameLine(std::max(ImGui::GetContentRegionMax().x - bw, 0.0f));
        bool pressed = false;
        {
            menu::FontSize fs(12.5f);
            pressed = ImGui::Button((remove + "##hangar_remove").c_str());
        }
        menu::note_item("hangar remove");
        if (pressed) remove_installed(s, e.dir);
    }
    return result;
}

}  // namespace

void link(std::string_view text, float size, const std::string& url) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    menu::label(text, size, link_colour);
    if (ImGui::IsItemHovered()) {
        const ImVec2 b = ImGui::GetItemRectMax();
        ImGui::GetWindowDrawList()->AddLine(ImVec2(at.x, b.y), b, link_colour, 1);
        ImGui::SetMouseCursor(ImGuiMouseCursor_Hand);
        if (ImGui::IsMouseClicked(ImGuiMouseButton_Left) && !open_address(url))
            log::get("verozeraz::hangar_ui")->warn("not opened: {}", url);
    }
}

void spinner(float radius) {
    const ImVec2 at = ImGui::GetCursorScreenPos();
    ImGui::Dummy(ImVec2(radius * 2, radius * 2));
    const float t = static_cast<float>(ImGui::GetTime()) * 6.0f;
    ImDrawList* dl = ImGui::GetWindowDrawList();
    dl->PathArcTo(ImVec2(at.x + radius, at.y + radius), radius - 1, t, t + 4.2f, 16);
    dl->PathStroke(menu::amber, 0, 2);
}

std::string cut_to_width(std::string_view text, float size, float width) {
    if (menu::text_width(text, size) <= width) return std::string(text);
    std::size_t chars = 0;
    for (std::size_t i = 0; i < text.size(); i += utf8::decode(text, i).len) ++chars;
    while (chars > 0 && menu::text_width(utf8::prefix(text, chars), size) > width) --chars;
    return std::string(utf8::prefix(text, chars));
}

std::string wiki_host() { return hangar::services().fgaddon_wiki_host; }

void remove_installed(main::AppState& s, const std::string& dir) {
    const auto before = aircraft::all_specs();
    std::optional<std::string> remembered;
    if (s.menu.aircraft_index < before.size()) {
        if (!before[s.menu.aircraft_index]->aliases.empty()) remembered = before[s.menu.aircraft_index]->aliases.front();
    } else {
        remembered = "c172";
    }
    std::error_code ec;
    std::filesystem::remove_all(hangar::aircraft_dir() / dir, ec);
    if (ec) {
        log::get("verozeraz::hangar_ui")->warn("removing {}: {}", dir, ec.message());
        return;
    }
    aircraft::unregister_first_alias(alias_of(dir));
    {
        hangar::HangarRecords& h = hangar::hangar_records();
        std::lock_guard g(h.lock);
        for (hangar::HangarEntry& e : h.entries)
            if (e.dir == dir) {
                e.install = hangar::NotInstalled{};
                break;
            }
    }
    std::size_t index = 0;
    if (remembered) {
        const auto after = aircraft::all_specs();
        if (const aircraft::Spec* spec = aircraft::find_spec(*remembered))
            for (std::size_t i = 0; i < after.size(); ++i)
                if (after[i] == spec) index = i;
    }
    s.menu.aircraft_index = index;
}

std::pair<bool, std::size_t> install_panel(main::AppState& s, const hangar::HangarEntry& e) {
    hangar::start_probe(e.dir);
    if (std::holds_alternative<hangar::NotProbed>(e.probe)) {
        spinner(7);
        ImGui::SameLine();
        menu::label(fmt::format(fmt::runtime(pick("Reading {}…", "Lecture de {}…", "Okunuyor: {}…")), e.name.empty() ? e.dir : e.name),
                    13, menu::light_text);
        return {false, 0};
    }
    if (const auto* failed = std::get_if<hangar::ProbeFailed>(&e.probe)) {
        menu::label(e.dir, 22, menu::white);
        menu::wrapped_label(fmt::format(fmt::runtime(pick("Couldn't read it: {}", "Lecture impossible : {}", "Okunamadı: {}")),
                                        failed->reason),
                            13, red);
        return {false, 0};
    }
    const auto& r = std::get<hangar::AircraftReport>(e.probe);
    menu::wrapped_label(r.title, 24, menu::white);
    ImGui::PushStyleVar(ImGuiStyleVar_ItemSpacing, ImVec2(6, ImGui::GetStyle().ItemSpacing.y));
    menu::label(fmt::format("{}  ·  {}", e.dir, main::format_bytes(e.file_size)), 12, menu::muted_text);
    ImGui::SameLine();
    link(pick("view its files", "voir ses fichiers", "dosyalarını gör"), 12,
         fmt::format("{}/p/flightgear/fgaddon/HEAD/tree/trunk/Aircraft/{}/", hangar::services().fgaddon_repository_host, e.dir));
    ImGui::PopStyleVar();
    if (!r.author.empty())
        menu::wrapped_label(fmt::format(fmt::runtime(pick("By {}", "Par {}", "Yapan: {}")), r.author), 13, menu::light_text);
    if (!r.description.empty()) menu::wrapped_label(r.description, 13, menu::light_text);
    ImGui::Dummy(ImVec2(0, 10));
    menu::section_heading(pick("LICENSE", "LICENCE", "LİSANS"));
    licence_block(r);
    ImGui::Dummy(ImVec2(0, 10));
    menu::section_heading(pick("IN QUORL FLIGHT", "DANS QUORL FLIGHT", "QUORL FLIGHT'TA"));
    flight_block(r);
    ImGui::Dummy(ImVec2(0, 14));
    return install_part(s, e, r);
}

}  // namespace vz::hangar_ui
