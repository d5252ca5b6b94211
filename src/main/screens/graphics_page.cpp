// The graphics page: four presets and twelve rows, each level explained in pixels, kilometres
// and metres. It edits the record only; the frame step applies any difference on its next
// frame, so every row acts while the page is open.
#include <algorithm>
#include <array>
#include <cmath>

#include <SDL.h>
#include <fmt/format.h>
#include <imgui.h>

#include "main/shell/helpers.h"
#include "main/app.h"
#include "main/screens/settings_pages.h"
#include "menu/widgets.h"
#include "panel/uihelper.h"

namespace vz::main {

using settings::GraphicsLevel;

namespace {

std::string_view t(std::string_view english) { return menu::tr(english); }

std::string_view level_text(GraphicsLevel l) { return t(settings::level_name(l)); }

int level_index(GraphicsLevel l) { return std::clamp(static_cast<int>(l), 0, 4); }

// A float rounded half away from zero and kept in 0 .. 2^32 - 1.
std::uint32_t saturating_round(float v) {
    if (!(v > 0)) return 0;
    float r = std::round(v);
    if (r >= 4294967295.0f) return 4294967295u;
    return static_cast<std::uint32_t>(r);
}

void explanation(AppState& s, const std::string& text) {
    if (text.empty()) return;
    // Beside the choice when it fits there, else under it, wrapped to the cell.
    ImGui::SameLine(0, 8);
    if (menu::text_width(text, 11) > ImGui::GetContentRegionAvail().x) ImGui::NewLine();
    page_text(s, text, 11, menu::muted_text, true);
}

void row_name(AppState& s, std::string_view english) {
    ImGui::TableNextRow();
    ImGui::TableNextColumn();
    page_text(s, t(english), menu::base_font_size * 0.85f, menu::light_text);
    ImGui::TableNextColumn();
}

bool checkbox(AppState& s, const char* id, bool& value, std::string_view on, std::string_view off) {
    std::string_view text = value ? on : off;
    std::string label = fmt::format("{}##{}", text, id);
    bool changed = ImGui::Checkbox(label.c_str(), &value);
    menu::note_item(id);
    note_drawn(s, text);
    return changed;
}

std::string_view preset_description(std::optional<GraphicsLevel> p) {
    if (!p) return t("Custom: tuned below.");
    switch (*p) {
        case GraphicsLevel::Low:
            return t("Low: 60% resolution, no shadows, quicker clouds, nearer scenery, simpler cities and trees, light "
                     "traffic, no ambient occlusion.");
        case GraphicsLevel::Medium:
            return t("Medium: 75% resolution, a coarse shadow map, no ambient occlusion and a lighter version of "
                     "everything else.");
        case GraphicsLevel::Ultra:
            return t("Ultra: past High. Supersampled at 150%, a 6K shadow map, finer clouds, terrain and scenery further "
                     "out. Wants a strong GPU.");
        default: return t("High: the full look at the window's own resolution (what the game has always drawn).");
    }
}

void preset_row(AppState& s) {
    page_text(s, t("Preset"), menu::base_font_size * 0.85f, menu::light_text);
    std::optional<GraphicsLevel> p = settings::graphics_preset_of(s.graphics);
    for (GraphicsLevel l : {GraphicsLevel::Low, GraphicsLevel::Medium, GraphicsLevel::High, GraphicsLevel::Ultra}) {
        ImGui::SameLine(0, 6);
        std::string_view name = level_text(l);
        ImGui::PushID(static_cast<int>(l));
        if (menu::pick_label(name, p == l, 13)) settings::apply_preset(s.graphics, l);
        ImGui::PopID();
        menu::note_item(fmt::format("preset {}", settings::level_name(l)));
        note_drawn(s, name);
    }
    if (!p) {
        ImGui::SameLine(0, 8);
        page_text(s, t("Custom"), 13, menu::amber);
    }
}

void frame_limit_row(AppState& s) {
    static constexpr std::array<std::uint16_t, 8> caps = {0, 30, 60, 90, 120, 144, 165, 240};
    // Eight choices do not fit one line of a small window: they go on as the room runs out.
    menu::WrapRow row(4);
    for (std::uint16_t cap : caps) {
        std::string text = cap == 0 ? std::string(t("Unlimited")) : fmt::format(fmt::runtime(t("{} FPS")), cap);
        row.next(menu::pick_width(text, 12.5f));
        ImGui::PushID(cap);
        if (menu::pick_label(text, s.graphics.fps_cap == cap, 12.5f)) s.graphics.fps_cap = cap;
        ImGui::PopID();
        menu::note_item(fmt::format("fps {}", cap));
        note_drawn(s, text);
    }
}

}  // namespace

std::string percent_text(double value) { return fmt::format("{:.0f}%", value * 100); }

std::string slider_format(std::string_view text) {
    std::string f;
    for (char c : text) {
        if (c == '%') f += '%';
        f += c;
    }
    return f;
}

std::string frame_rate_figure(double fps) { return fps < 1 ? std::string("< 1") : fmt::format("{:.0f}", fps); }

std::string resolution_text(std::uint32_t width, std::uint32_t height, float scale) {
    std::uint32_t w = saturating_round(static_cast<float>(width) * scale);
    std::uint32_t h = saturating_round(static_cast<float>(height) * scale);
    std::string_view mode = scale > 1.001f ? t("supersampled") : scale < 0.999f ? t("upscaled") : t("native");
    return fmt::format("{}×{}, {}", w, h, mode);
}

std::string shadow_map_text(GraphicsLevel shadows) {
    static constexpr std::array<int, 5> size = {0, 1024, 2048, 4096, 6144};
    int i = level_index(shadows);
    if (i == 0) return {};
    return fmt::format(fmt::runtime(t("{0}×{0} map")), size[i]);
}

std::string scenery_text(GraphicsLevel scenery) {
    static constexpr std::array<double, 5> km = {4.5, 4.5, 6.0, 7.5, 9.75};
    return fmt::format(fmt::runtime(t("buildings and trees out to {:.1f} km")), km[level_index(scenery)]);
}

std::string city_text(GraphicsLevel city) {
    static constexpr std::array<float, 5> f = {0.45f, 0.45f, 0.7f, 1.0f, 1.4f};
    float k = f[level_index(city)];
    return fmt::format(fmt::runtime(t("full buildings out to {:.1f} km (towers further), lit window depth to {:.0f} m")),
                       1.3f * k, 550.0f * k);
}

std::string tree_text(GraphicsLevel trees) {
    static constexpr std::array<std::pair<double, double>, 5> d = {{{1.4, 60}, {1.4, 60}, {2.2, 90}, {3.2, 120}, {4.5, 120}}};
    auto [km, full] = d[level_index(trees)];
    return fmt::format(fmt::runtime(t("trees out to {:.1f} km, full models to {:.0f} m")), km, full);
}

std::string traffic_text(GraphicsLevel cars) {
    static constexpr std::array<std::pair<double, double>, 5> d = {{{0, 0}, {35, 0.9}, {65, 1.5}, {100, 2.2}, {100, 2.2}}};
    int i = level_index(cars);
    if (i == 0) return std::string(t("no cars on the roads"));
    return fmt::format(fmt::runtime(t("{:.0f}% of the cars, out to {:.1f} km")), d[i].first, d[i].second);
}

bool level_selector(AppState& s, std::string_view id, GraphicsLevel& level, bool with_off, GraphicsLevel top) {
    bool changed = false, first = true;
    ImGui::PushID(id.data(), id.data() + id.size());
    for (int i = with_off ? 0 : 1; i <= static_cast<int>(top); ++i) {
        auto l = static_cast<GraphicsLevel>(i);
        std::string_view name = level_text(l);
        // The levels wrap onto a second row where the window is too narrow for them all.
        if (!first && ImGui::GetItemRectMax().x + 4 + menu::pick_width(name, 12.5f) <=
                          ImGui::GetWindowPos().x + ImGui::GetWindowContentRegionMax().x)
            ImGui::SameLine(0, 4);
        first = false;
        ImGui::PushID(i);
        if (menu::pick_label(name, level == l, 12.5f) && level != l) {
            level = l;
            changed = true;
        }
        ImGui::PopID();
        menu::note_item(fmt::format("{} {}", id, settings::level_name(l)));
        note_drawn(s, name);
    }
    ImGui::PopID();
    return changed;
}

void graphics_page(AppState& s) {
    const settings::GraphicsSettings snapshot = s.graphics;
    settings::GraphicsSettings& g = s.graphics;
    menu::section_heading(t("GRAPHICS"));
    note_drawn(s, t("GRAPHICS"));
    preset_row(s);
    page_text(s, preset_description(settings::graphics_preset_of(g)), 11.5f, menu::muted_text, true);
    ImGui::Dummy(ImVec2(0, 4));

    ImGui::PushStyleVar(ImGuiStyleVar_CellPadding, ImVec2(8, 4));  // 16 across, 8 down between cells
    if (ImGui::BeginTable("##graphics_grid", 2, ImGuiTableFlags_SizingFixedFit | ImGuiTableFlags_NoSavedSettings)) {
        // The choices take what the names leave, so that they wrap inside the page.
        ImGui::TableSetupColumn("name", ImGuiTableColumnFlags_WidthFixed);
        ImGui::TableSetupColumn("value", ImGuiTableColumnFlags_WidthStretch);
        row_name(s, "Render resolution");
        std::string value = percent_text(g.scale);
        float scale = g.scale;
        if (ImGui::SliderFloat("##scale", &scale, 0.5f, 2.0f, slider_format(value).c_str(), ImGuiSliderFlags_AlwaysClamp)) {
            // Steps of 5 %.
            g.scale = std::clamp(static_cast<float>(std::round(scale / 0.05) * 0.05), 0.5f, 2.0f);
        }
        uihelper::value_over_grab(value);
        menu::note_item("render scale");
        note_drawn(s, value);
        const auto [w, h] = drawable_size(s);
        explanation(s, resolution_text(static_cast<std::uint32_t>(std::max(w, 0)), static_cast<std::uint32_t>(std::max(h, 0)),
                                       g.scale));

        row_name(s, "Shadows");
        level_selector(s, "shadows", g.shadows, true);
        explanation(s, shadow_map_text(g.shadows));
        row_name(s, "Clouds");
        level_selector(s, "clouds", g.clouds, false);
        row_name(s, "Terrain detail");
        level_selector(s, "terrain", g.terrain, false);
        row_name(s, "Scenery distance");
        level_selector(s, "scenery", g.scenery, false);
        explanation(s, scenery_text(g.scenery));
        row_name(s, "City detail");
        level_selector(s, "city", g.city, false);
        explanation(s, city_text(g.city));
        row_name(s, "Tree detail");
        level_selector(s, "trees", g.trees, false);
        explanation(s, tree_text(g.trees));
        row_name(s, "Traffic");
        level_selector(s, "cars", g.cars, true, GraphicsLevel::High);
        explanation(s, traffic_text(g.cars));
        row_name(s, "Ambient occlusion");
        checkbox(s, "ao", g.ao, t("on"), t("off"));
        row_name(s, "Anti-aliasing");
        checkbox(s, "taa", g.taa, t("temporal (TAA)"), t("temporal (TAA)"));
        row_name(s, "VSync");
        checkbox(s, "vsync", g.vsync, t("on (no tearing)"), t("off (uncapped)"));
        row_name(s, "Frame limit");
        frame_limit_row(s);
        ImGui::EndTable();
    }
    ImGui::PopStyleVar();

    ImGui::Dummy(ImVec2(0, 4));
    page_text(s,
              fmt::format(fmt::runtime(t("Now {} fps. Changes apply at once; scenery and terrain fill in over a few seconds.")),
                          frame_rate_figure(s.smoothed_fps)),
              11.5f, menu::light_text, true);
    if (!(g == snapshot)) settings::save_graphics(s);
}

}  // namespace vz::main
