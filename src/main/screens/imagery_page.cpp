// The map imagery page: with the user's own key, the provider's satellite imagery and its
// photorealistic 3D tiles are switched on or off, the 3D detail chosen, and the usage by which
// the provider bills the key is shown. Everything lives in the map-tiles state, which saves
// itself; the page keeps only the key as typed.
#include <algorithm>
#include <array>
#include <cctype>
#include <cstdio>
#include <thread>

#include <fmt/format.h>
#include <imgui.h>
#include <spawn.h>
#include <sys/wait.h>

#include "core/log.h"
#include "main/app.h"
#include "main/shell/helpers.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "scenery/maptiles.h"

extern char** environ;

namespace vz::main {

namespace {

std::string_view t(std::string_view english) { return menu::tr(english); }

void note(AppState& s, std::string_view text) { page_text(s, text, 11.5f, menu::muted_text, true); }

// Opens a page in the default browser; the address goes to the opener as one argument, never
// through a shell.
void open_in_browser(const std::string& url) {
    if (!url.starts_with("https://") && !url.starts_with("http://")) return;
    pid_t pid = 0;
    const char* argv[] = {"xdg-open", url.c_str(), nullptr};
    if (posix_spawnp(&pid, "xdg-open", nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0) {
        log::get("verozeraz")->warn("cannot open a web browser for {}", url);
        return;
    }
    // xdg-open hands the page to the browser and ends at once; reap it off the frame.
    std::thread([pid] { waitpid(pid, nullptr, 0); }).detach();
}

bool link(AppState& s, std::string_view text, std::string_view id) {
    menu::FontSize fs(12);
    ImGui::PushStyleColor(ImGuiCol_Text, menu::amber);
    std::string label = fmt::format("{}##{}", text, id);
    ImVec2 size = ImGui::CalcTextSize(text.data(), text.data() + text.size());
    bool clicked = ImGui::Selectable(label.c_str(), false, 0, size);
    ImGui::PopStyleColor();
    menu::note_item(id);
    note_drawn(s, text);
    return clicked;
}

std::string_view request_word(std::uint64_t n) {
    switch (language()) {
        case Language::French: return n < 2 ? "requête" : "requêtes";
        case Language::Turkish: return "istek";
        default: return n == 1 ? "request" : "requests";
    }
}

std::string_view session_word(std::uint64_t n) {
    switch (language()) {
        case Language::French: return n < 2 ? "session" : "sessions";
        case Language::Turkish: return "oturum";
        default: return n == 1 ? "session" : "sessions";
    }
}

constexpr std::array<std::string_view, 4> level_descriptions = {
    "Low: softer buildings, 4 km around the aircraft. About 45 MB a minute over a city (a 6 Mbit/s connection keeps "
    "up), 250 MB of GPU memory.",
    "Medium: 6 km around the aircraft. About 75 MB a minute over a city (10 Mbit/s), 400 MB of GPU memory.",
    "High (default): 9 km around the aircraft. About 90 MB a minute over a city (12 Mbit/s), 640 MB of GPU memory.",
    "Ultra: sharpest close up, 9 km around the aircraft. About 240 MB a minute over a city (32 Mbit/s), 1 GB of GPU "
    "memory.",
};
constexpr std::array<int, 4> radius_km = {4, 6, 9, 9};

// The 3D detail's level names: the graphics page's words are not these in French.
std::string_view detail_label(int level) {
    switch (level) {
        case 0: return pick("Low", "Faible", "Düşük");
        case 1: return pick("Medium", "Moyen", "Orta");
        case 2: return pick("High", "Élevé", "Yüksek");
        default: return "Ultra";
    }
}

bool source_box(AppState& s, const char* id, std::string_view text, bool value, bool has_key) {
    ImGui::BeginDisabled(!has_key);
    bool v = value;
    bool changed = ImGui::Checkbox(fmt::format("{}##{}", text, id).c_str(), &v);
    ImGui::EndDisabled();
    if (!has_key && ImGui::IsItemHovered(ImGuiHoveredFlags_AllowWhenDisabled))
        ImGui::SetTooltip("%s", std::string(t("Enter a Google Maps Platform API key first")).c_str());
    menu::note_item(id);
    note_drawn(s, text);
    return changed;
}

void usage_grid(AppState& s, const maptiles::MapTilesUsage& u) {
    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(6, 1.5f));
    if (!ImGui::BeginTable("##usage", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        ImGui::PopStyleVar();
        return;
    }
    auto traffic = [](std::uint64_t requests, std::uint64_t bytes) {
        return fmt::format("{} · {}", fmt::format("{} {}", requests, request_word(requests)), format_bytes(bytes));
    };
    usage_row(s, t("This session"), traffic(u.run_requests, u.run_bytes));
    usage_row(s, t("   imagery"), fmt::format(fmt::runtime(t("{} tiles downloaded · {} from disk")), u.run_imagery_downloads,
                                             u.run_imagery_hits));
    if (u.run_roots != 0 || u.total_roots != 0)
        usage_row(s, "   3D",
                  fmt::format(fmt::runtime(t("{} (billed) · {} tiles · {} from disk")),
                              fmt::format("{} {}", u.run_roots, session_word(u.run_roots)), u.run_photo_downloads,
                              u.run_photo_hits));
    if (u.run_failures != 0) usage_row(s, t("   failed"), fmt::format("{}", u.run_failures));
    usage_row(s, fmt::format(fmt::runtime(t("Month {}")), u.month), traffic(u.month_requests, u.month_bytes));
    usage_row(s, t("All time"), traffic(u.total_requests, u.total_bytes));
    if (u.total_roots != 0)
        usage_row(s, t("3D sessions"), fmt::format(fmt::runtime(t("{} this month · {} all time")), u.month_roots, u.total_roots));
    ImGui::EndTable();
    ImGui::PopStyleVar();
}

}  // namespace

void usage_row(AppState& s, std::string_view label, std::string_view value) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    page_text(s, label, 12, menu::muted_text);
    ImGui::TableNextColumn();
    page_text(s, value, 12, menu::light_text);
}

std::string imagery_summary(const AppState& s) {
    if (s.map_tiles && s.map_tiles->imagery_enabled.load()) return "Google";
    return std::string(t("Default"));
}

void photoreal_page(AppState& s) {
    menu::section_heading(t("MAP IMAGERY"));
    note_drawn(s, t("MAP IMAGERY"));
    if (!s.map_tiles) return;
    maptiles::MapTilesState& m = *s.map_tiles;
    auto& p = s.settings_pages;
    if (!p.maps_key_text) p.maps_key_text = maptiles::api_key(m);
    std::string& key = *p.maps_key_text;
    auto trimmed = [](std::string_view k) {
        while (!k.empty() && std::isspace(static_cast<unsigned char>(k.front()))) k.remove_prefix(1);
        while (!k.empty() && std::isspace(static_cast<unsigned char>(k.back()))) k.remove_suffix(1);
        return k;
    };
    const bool has_key = !trimmed(key).empty();

    bool imagery = m.imagery_enabled.load();
    if (source_box(s, "imagery box", t("Google Maps satellite imagery"), imagery, has_key)) {
        imagery = !imagery;
        maptiles::set_api_key(m, key);
        maptiles::set_imagery_enabled(m, imagery);
    }
    note(s, imagery ? t("Terrain and roofs take Google's tiles (Map Tiles API); what has loaded already is redone. Tiles "
                        "not yet on disk are billed to your key.")
                    : t("Off: the free default imagery. On: Google's Map Tiles API with your own key, billed per tile "
                        "request."));

    bool photoreal = m.photoreal_enabled.load();
    if (source_box(s, "photoreal box", t("Photorealistic 3D cities (beta)"), photoreal, has_key)) {
        photoreal = !photoreal;
        maptiles::set_api_key(m, key);
        maptiles::set_photoreal_enabled(m, photoreal);
    }
    const int d = std::min<int>(m.photoreal_detail.load(), 3);
    if (photoreal)
        note(s, fmt::format(fmt::runtime(t("Google's photogrammetry meshes replace the ground, buildings and trees within "
                                           "about {} km of the aircraft; at night they light up with our street lamps and "
                                           "windows. Each flight opens one billed 3D session (a root request, good for "
                                           "about 3 hours); the tiles under it are kept on disk only for the 4 hours "
                                           "Google allows.")),
                            radius_km[d]));
    else
        note(s, t("Off: our own 3D world everywhere. On: Google's Photorealistic 3D Tiles near the aircraft, one billed "
                  "session per flight."));

    ImGui::BeginDisabled(!photoreal);
    page_text(s, t("3D detail"), 13, menu::light_text);
    for (int level = 0; level < 4; ++level) {
        ImGui::SameLine(0, 6);
        std::string_view name = detail_label(level);
        ImGui::PushID(level);
        if (menu::pick_label(name, level == d, 12.5f) && level != d) {
            maptiles::set_photoreal_detail(m, static_cast<std::uint8_t>(level));
        }
        ImGui::PopID();
        menu::note_item(fmt::format("detail {}", level));
        note_drawn(s, name);
    }
    note(s, fmt::format(fmt::runtime(t("{} One billed session per flight at every level; the first minute over a city takes "
                                       "up to a third more.")),
                        t(level_descriptions[d])));
    ImGui::EndDisabled();

    page_text(s, t("API key"), 13, menu::light_text);
    ImGui::SameLine(0, 8);
    // The field leaves room for the show / hide button, whose word is longer in French.
    std::string_view show = p.show_maps_key ? t("hide") : t("show");
    float show_width = menu::text_width(show, 13) + 2 * ImGui::GetStyle().FramePadding.x + 4;
    ImGui::SetNextItemWidth(std::max(ImGui::GetContentRegionAvail().x - show_width, 60.0f));
    char buffer[256];
    std::snprintf(buffer, sizeof buffer, "%s", key.c_str());
    ImGuiInputTextFlags flags = p.show_maps_key ? 0 : ImGuiInputTextFlags_Password;
    std::string hint(t("Google Maps Platform key"));
    if (ImGui::InputTextWithHint("##maps_key", hint.c_str(), buffer, sizeof buffer, flags)) {
        key = buffer;
        // Clearing the key turns both sources off at once, without leaving the field.
        if (trimmed(key).empty()) maptiles::set_api_key(m, key);
    }
    if (ImGui::IsItemDeactivated()) maptiles::set_api_key(m, key);
    menu::note_item("maps key");
    ImGui::SameLine(0, 4);
    if (page_button(s, show, "show key")) p.show_maps_key = !p.show_maps_key;

    const auto& services = s.last_saved.services;
    if (link(s, t("How to get a key"), "key help")) open_in_browser(services.maps_key_help_url);
    ImGui::SameLine(0, 6);
    page_text(s, "·", 12, menu::muted_text);
    ImGui::SameLine(0, 6);
    if (link(s, t("Cloud console: credentials"), "cloud console")) open_in_browser(services.maps_console_url);

    std::string error;
    {
        std::lock_guard lock(m.last_error_mutex);
        error = m.last_error;
    }
    if (!error.empty()) {
        // The first 160 characters, not bytes.
        std::size_t cut = 0, count = 0;
        while (cut < error.size() && count < 160) {
            ++cut;
            while (cut < error.size() && (static_cast<unsigned char>(error[cut]) & 0xC0) == 0x80) ++cut;
            ++count;
        }
        page_text(s, error.substr(0, cut), 11.5f, menu::premultiplied(255, 150, 70, 255), true);
    }
    maptiles::MapTilesUsage usage;
    {
        std::lock_guard lock(m.usage_mutex);
        usage = m.usage;
    }
    usage_grid(s, usage);
    page_text(s,
              t("Counts only calls that reach Google; tiles already on disk are free. Check the Cloud console for billing."),
              11, menu::muted_text, true);
}

}  // namespace vz::main
