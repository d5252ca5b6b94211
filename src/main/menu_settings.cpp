// The settings window's sections: the interface language and the controls lists.
#include <array>

#include <imgui.h>

#include "core/lang.h"
#include "core/log.h"
#include "main/app.h"
#include "main/menu.h"
#include "menu/help.h"
#include "menu/widgets.h"

namespace vz::main {

namespace {

// Names each language in that language itself, so someone faced with an interface they can't read
// still finds their own. English also serves as the fallback for a value that has no case here.
std::string_view own_name(Language l) {
    switch (l) {
        case Language::French: return "Français";
        case Language::Turkish: return "Türkçe";
        default: return "English";
    }
}

// The same pad_drives_ui picks the sentence and goes on to controls_help, so the introduction and
// the list below it describe the same device.
void controls_body() {
    menu::wrapped_label(
        pad_drives_ui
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
    menu::controls_help(pad_drives_ui);
}

}  // namespace

void language_selector(AppState& s) {
    constexpr std::array<Language, 3> order = {Language::Turkish, Language::English, Language::French};
    bool first = true;
    for (Language l : order) {
        // SameLine joins the next item to the one before it, so the first label must go without it
        // or it would land beside whatever was drawn earlier.
        if (!first) ImGui::SameLine(0, 8);
        first = false;
        // language() is asked again on each pass. After a click the labels later in the row
        // already compare with the new language, while those drawn before keep the old look until
        // the next frame.
        if (menu::pick_label(own_name(l), language() == l, menu::base_font_size)) {
            set_language(l);
            // A choice made here is the user's: it outlives a --lang of this run.
            s.holds.language.reset();
            // The choice is kept in the app state as well as in the running interface, so the two
            // have to change together.
            s.language = l;
            log::get("verozeraz")->info("interface language: {}", language_code(l));
        }
    }
}

// Both summaries are worked out before the section bodies run, so a language picked in the body
// reaches its heading on the next frame.
void settings_sections(AppState& s) {
    menu::collapsible_section("language", pick("Language", "Langue", "Dil"), own_name(language()), true,
                              [&] { language_selector(s); });
    menu::collapsible_section("controls", pick("Controls", "Commandes", "Kontroller"),
                              pad_drives_ui ? pick("Gamepad", "Manette", "Oyun kumandası")
                                            : pick("Keyboard", "Clavier", "Klavye"),
                              true, [] { controls_body(); });
}

}  // namespace vz::main
