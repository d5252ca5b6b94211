// The settings window's sections, each a header with a short summary over one settings page.
#include <array>

#include <fmt/format.h>

#include <imgui.h>

#include "core/lang.h"
#include "core/log.h"
#include "main/app.h"
#include "main/screens/lesson_screens.h"
#include "main/screens/menu.h"
#include "main/screens/settings_pages.h"
#include "menu/help.h"
#include "menu/widgets.h"

namespace vz::main {

namespace {

std::string_view own_name(Language l) {
    switch (l) {
        case Language::French: return "Français";
        case Language::Turkish: return "Türkçe";
        default: return "English";
    }
}

void controls_body(const AppState& s) {
    menu::wrapped_label(
        s.pad_drives_ui
            ? pick("In flight, Y + View shows the flight panel (instruments, places, weather) and Menu pauses: settings, "
                   "the globe, this list.",
                   "En vol, Y + View affiche le panneau de vol (instruments, destinations, météo) et Menu met en pause : "
                   "réglages, globe, cette liste.",
                   "Uçuşta Y + View uçuş panelini (göstergeler, yerler, hava durumu) açar, Menu ise duraklatır: ayarlar, "
                   "küre, bu liste.")
            : pick("In flight, Tab shows the flight panel (instruments, places, weather) and Esc pauses: settings, the "
                   "globe, this list.",
                   "En vol, Tab affiche le panneau de vol (instruments, destinations, météo) et Échap met en pause : "
                   "réglages, globe, cette liste.",
                   "Uçuşta Tab uçuş panelini (göstergeler, yerler, hava durumu) açar, Esc ise duraklatır: ayarlar, küre, "
                   "bu liste."),
        12.5f, menu::muted_text);
    ImGui::Dummy(ImVec2(0, 6));
    menu::controls_help(s.pad_drives_ui, bound_key_text(s.bindings));
}

}  // namespace

void language_selector(AppState& s) {
    constexpr std::array<Language, 3> order = {Language::Turkish, Language::English, Language::French};
    bool first = true;
    for (Language l : order) {
        if (!first) ImGui::SameLine(0, 8);
        first = false;
        if (menu::pick_label(own_name(l), language() == l, menu::base_font_size)) {
            set_language(l);
            // A choice made here is the user's: it outlives a --lang of this run.
            s.holds.language.reset();
            s.language = l;
            log::get("verozeraz")->info("interface language: {}", language_code(l));
        }
    }
}

namespace {

std::string graphics_summary(const settings::GraphicsSettings& g) {
    if (auto p = settings::graphics_preset_of(g)) return std::string(menu::tr(settings::level_name(*p)));
    return std::string(menu::tr("Custom"));
}

std::string bindings_summary(const bind::Bindings& b) {
    std::size_t n = b.axes.size() + b.buttons.size();
    if (n == 0) return {};
    return fmt::format(fmt::runtime(menu::tr("{} bound")), n);
}

}  // namespace

std::string settings_summary(const AppState& s, std::string_view key) {
    if (key == "graphics") return graphics_summary(s.graphics);
    if (key == "bindings") return bindings_summary(s.bindings);
    if (key == "imagery") return imagery_summary(s);
    if (key == "network") return network_summary(s);
    return {};
}

namespace {

// A body as wide as the section, with the controls' width it asks for (0: the toolkit's).
void page_body(float item_width, const std::function<void()>& page) {
    ImGui::Dummy(ImVec2(ImGui::GetContentRegionAvail().x, 0));
    if (item_width > 0) ImGui::PushItemWidth(item_width);
    page();
    if (item_width > 0) ImGui::PopItemWidth();
}

}  // namespace

void settings_sections(AppState& s) {
    menu::collapsible_section("club", pick("Club account (Orbelik VARSEK)", "Compte du club (Orbelik VARSEK)", "Kulüp hesabı (Orbelik VARSEK)"),
                              club_summary(s), !club_signed_in(s), [&] { page_body(0, [&] { club_sign_in_page(s); }); });
    menu::collapsible_section("language", pick("Language", "Langue", "Dil"), own_name(language()), true,
                              [&] { language_selector(s); });
    menu::collapsible_section("imagery", menu::tr("Map imagery"), settings_summary(s, "imagery"), false,
                              [&] { page_body(130, [&] { photoreal_page(s); }); });
    menu::collapsible_section("network", menu::tr("Internet connection"), settings_summary(s, "network"), false,
                              [&] { page_body(0, [&] { network_check_page(s); }); });
    menu::collapsible_section("graphics", pick("Graphics", "Graphismes", "Grafik"), settings_summary(s, "graphics"), false,
                              [&] { page_body(160, [&] { graphics_page(s); }); });
    menu::collapsible_section("bindings", pick("Joysticks & key bindings", "Joysticks et assignations", "Lövyeler ve tuş atamaları"),
                              settings_summary(s, "bindings"), false, [&] { page_body(0, [&] { controls_page(s); }); });
    menu::collapsible_section("controls", pick("Controls", "Commandes", "Kontroller"),
                              s.pad_drives_ui ? pick("Gamepad", "Manette", "Oyun kumandası")
                                            : pick("Keyboard", "Clavier", "Klavye"),
                              true, [&] { controls_body(s); });
    menu::scroll_to_focus();
}

}  // namespace vz::main
