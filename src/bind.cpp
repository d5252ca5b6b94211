#include "bind.h"

#include <algorithm>
#include <cmath>

#include <SDL_scancode.h>
#include <fmt/format.h>

#include "core/files.h"
#include "core/json_read.h"
#include "core/log.h"
#include "core/paths.h"

namespace vz::bind {

namespace {

using json = nlohmann::json;

constexpr std::array<std::string_view, key_count> key_names = {
    "Backquote",
    "Backslash",
    "BracketLeft",
    "BracketRight",
    "Comma",
    "Digit0",
    "Digit1",
    "Digit2",
    "Digit3",
    "Digit4",
    "Digit5",
    "Digit6",
    "Digit7",
    "Digit8",
    "Digit9",
    "Equal",
    "IntlBackslash",
    "IntlRo",
    "IntlYen",
    "KeyA",
    "KeyB",
    "KeyC",
    "KeyD",
    "KeyE",
    "KeyF",
    "KeyG",
    "KeyH",
    "KeyI",
    "KeyJ",
    "KeyK",
    "KeyL",
    "KeyM",
    "KeyN",
    "KeyO",
    "KeyP",
    "KeyQ",
    "KeyR",
    "KeyS",
    "KeyT",
    "KeyU",
    "KeyV",
    "KeyW",
    "KeyX",
    "KeyY",
    "KeyZ",
    "Minus",
    "Period",
    "Quote",
    "Semicolon",
    "Slash",
    "AltLeft",
    "AltRight",
    "Backspace",
    "CapsLock",
    "ContextMenu",
    "ControlLeft",
    "ControlRight",
    "Enter",
    "SuperLeft",
    "SuperRight",
    "ShiftLeft",
    "ShiftRight",
    "Space",
    "Tab",
    "Convert",
    "KanaMode",
    "Lang1",
    "Lang2",
    "Lang3",
    "Lang4",
    "Lang5",
    "NonConvert",
    "Delete",
    "End",
    "Help",
    "Home",
    "Insert",
    "PageDown",
    "PageUp",
    "ArrowDown",
    "ArrowLeft",
    "ArrowRight",
    "ArrowUp",
    "NumLock",
    "Numpad0",
    "Numpad1",
    "Numpad2",
    "Numpad3",
    "Numpad4",
    "Numpad5",
    "Numpad6",
    "Numpad7",
    "Numpad8",
    "Numpad9",
    "NumpadAdd",
    "NumpadBackspace",
    "NumpadClear",
    "NumpadClearEntry",
    "NumpadComma",
    "NumpadDecimal",
    "NumpadDivide",
    "NumpadEnter",
    "NumpadEqual",
    "NumpadHash",
    "NumpadMemoryAdd",
    "NumpadMemoryClear",
    "NumpadMemoryRecall",
    "NumpadMemoryStore",
    "NumpadMemorySubtract",
    "NumpadMultiply",
    "NumpadParenLeft",
    "NumpadParenRight",
    "NumpadStar",
    "NumpadSubtract",
    "Escape",
    "Fn",
    "FnLock",
    "PrintScreen",
    "ScrollLock",
    "Pause",
    "BrowserBack",
    "BrowserFavorites",
    "BrowserForward",
    "BrowserHome",
    "BrowserRefresh",
    "BrowserSearch",
    "BrowserStop",
    "Eject",
    "LaunchApp1",
    "LaunchApp2",
    "LaunchMail",
    "MediaPlayPause",
    "MediaSelect",
    "MediaStop",
    "MediaTrackNext",
    "MediaTrackPrevious",
    "Power",
    "Sleep",
    "AudioVolumeDown",
    "AudioVolumeMute",
    "AudioVolumeUp",
    "WakeUp",
    "Meta",
    "Hyper",
    "Turbo",
    "Abort",
    "Resume",
    "Suspend",
    "Again",
    "Copy",
    "Cut",
    "Find",
    "Open",
    "Paste",
    "Props",
    "Select",
    "Undo",
    "Hiragana",
    "Katakana",
    "F1",
    "F2",
    "F3",
    "F4",
    "F5",
    "F6",
    "F7",
    "F8",
    "F9",
    "F10",
    "F11",
    "F12",
    "F13",
    "F14",
    "F15",
    "F16",
    "F17",
    "F18",
    "F19",
    "F20",
    "F21",
    "F22",
    "F23",
    "F24",
    "F25",
    "F26",
    "F27",
    "F28",
    "F29",
    "F30",
    "F31",
    "F32",
    "F33",
    "F34",
    "F35"
};

KeyCode k(std::string_view name) {
    for (std::size_t i = 0; i < key_names.size(); ++i)
        if (key_names[i] == name) return static_cast<KeyCode>(i);
    return no_key;
}

const std::vector<BindingAction>& make_actions() {
    static const std::vector<BindingAction> rows = {
        {"pitch_down", "Pitch down", "Piquer", k("KeyW"), true},
        {"pitch_up", "Pitch up", "Cabrer", k("KeyS"), true},
        {"roll_left", "Roll left", "Roulis à gauche", k("KeyA"), true},
        {"roll_right", "Roll right", "Roulis à droite", k("KeyD"), true},
        {"rudder_left", "Rudder left", "Palonnier à gauche", k("KeyQ"), true},
        {"rudder_right", "Rudder right", "Palonnier à droite", k("KeyE"), true},
        {"throttle_up", "Throttle up", "Plus de gaz", k("ShiftLeft"), true},
        {"throttle_down", "Throttle down", "Moins de gaz", k("ControlLeft"), true},
        {"trim_down", "Trim nose down", "Trim à piquer", k("Numpad7"), true},
        {"trim_up", "Trim nose up", "Trim à cabrer", k("Numpad1"), true},
        {"brakes", "Wheel brakes", "Freins de roues", k("KeyB"), true},
        {"parking_brake", "Parking brake", "Frein de parc", k("Period"), true},
        {"flaps_down", "Flaps down a notch", "Volets : sortir d'un cran", k("KeyF"), true},
        {"flaps_up", "Flaps up a notch", "Volets : rentrer d'un cran", k("KeyV"), true},
        {"gear", "Landing gear", "Train d'atterrissage", k("KeyL"), true},
        {"speedbrake", "Speedbrake", "Aérofreins", k("Slash"), true},
        {"canopy", "Canopy open / shut", "Verrière : ouvrir / fermer", k("Digit6"), true},
        {"reversers", "Thrust reversers (hold)", "Inverseurs de poussée (maintenir)", k("KeyZ"), true},
        {"boost", "Boost / afterburner", "Boost / postcombustion", k("Space"), true},
        {"engines", "Rocket: which engines burn", "Fusée : choix des moteurs allumés", k("Digit1"), true},
        {"stage", "Rocket: drop the booster", "Fusée : larguer le booster", k("Backspace"), true},
        {"autoland", "Rocket: the ship lands itself", "Fusée : atterrissage automatique du vaisseau", k("Digit2"), true},
        {"master_arm", "Master arm", "Armement maître", k("Digit3"), true},
        {"target_lock", "Lock / cycle target", "Verrouiller / changer de cible", k("Digit4"), true},
        {"fire_missile", "Fire missile", "Tirer un missile", k("Digit5"), true},
        {"engine_auto", "Start / stop the engine", "Démarrer / couper le moteur", k("F4"), true},
        {"master", "Battery master switch", "Batterie (interrupteur général)", k("Insert"), true},
        {"ignition", "Magnetos (jets: fuel controls)", "Magnétos (jets : robinets carburant)", k("KeyI"), true},
        {"starter", "Starter", "Démarreur", k("KeyO"), true},
        {"mixture_rich", "Mixture richer", "Mélange plus riche", k("PageUp"), true},
        {"mixture_lean", "Mixture leaner", "Mélange plus pauvre", k("PageDown"), true},
        {"nav_display", "Navigation instruments", "Instruments de navigation", k("KeyJ"), true},
        {"obs_left", "OBS course left", "OBS : course à gauche", k("BracketLeft"), true},
        {"obs_right", "OBS course right", "OBS : course à droite", k("BracketRight"), true},
        {"baro_qnh", "Altimeter to the QNH", "Caler l'altimètre au QNH", k("KeyX"), true},
        {"heading_sync", "Heading indicator to compass", "Recaler le conservateur de cap", k("KeyK"), true},
        {"ap_master", "Autopilot on / off", "Pilote automatique engagé / désengagé", k("F5"), true},
        {"ap_hdg", "Autopilot: heading (HDG)", "PA : cap (HDG)", k("F6"), true},
        {"ap_nav", "Autopilot: VOR / localizer (NAV)", "PA : VOR / localizer (NAV)", k("F7"), true},
        {"ap_apr", "Autopilot: ILS approach (APR)", "PA : approche ILS (APR)", k("F8"), true},
        {"ap_alt", "Autopilot: altitude hold (ALT)", "PA : tenue d'altitude (ALT)", k("F9"), true},
        {"ap_vs", "Autopilot: vertical speed (VS)", "PA : vitesse verticale (VS)", k("Digit7"), true},
        {"ap_at", "Autothrottle (jets)", "Automanette (jets)", k("Digit8"), true},
        {"hdg_bug_left", "Heading bug left", "Repère de cap à gauche", k("Minus"), true},
        {"hdg_bug_right", "Heading bug right", "Repère de cap à droite", k("Equal"), true},
        {"alt_sel_down", "Selected altitude down", "Altitude sélectionnée −", k("Digit9"), true},
        {"alt_sel_up", "Selected altitude up", "Altitude sélectionnée +", k("Digit0"), true},
        {"vs_down", "Autopilot vertical speed down", "Vitesse verticale du PA −", k("Semicolon"), true},
        {"vs_up", "Autopilot vertical speed up", "Vitesse verticale du PA +", k("Quote"), true},
        {"time_warp", "Time acceleration (cruise)", "Accélération du temps (croisière)", k("F10"), true},
        {"panel_window", "Instrument panel window (second screen)", "Fenêtre du tableau de bord (second écran)", k("F11"), true},
        {"camera", "Chase / cockpit camera", "Caméra extérieure / cockpit", k("KeyC"), true},
        {"hud", "Hide / show the HUD", "Masquer / afficher le HUD", k("KeyH"), true},
        {"minimap", "Hide / show the minimap", "Masquer / afficher la mini-carte", k("Backquote"), true},
        {"goto", "Go to a place", "Aller à un lieu", k("KeyG"), true},
        {"respawn", "Respawn in the air", "Réapparaître en vol", k("KeyR"), true},
        {"pause", "Pause without the menu", "Pause sans le menu", k("KeyP"), true},
        {"sound", "Sound on / off", "Son activé / coupé", k("KeyU"), true},
        {"time_forward", "Time of day forward", "Avancer l'heure", k("KeyT"), true},
        {"time_back", "Time of day back", "Reculer l'heure", k("KeyY"), true},
        {"clouds_more", "More clouds", "Plus de nuages", k("KeyN"), true},
        {"clouds_less", "Fewer clouds", "Moins de nuages", k("KeyM"), true},
        {"taa", "Anti-aliasing on / off", "Anticrénelage activé / désactivé", k("F2"), true},
        {"screenshot", "Screenshot", "Capture d'écran", k("F12"), true},
        {"pause_menu", "Pause menu", "Menu pause", k("Escape"), false},
        {"flight_panel", "Flight panel", "Panneau de vol", k("Tab"), false},
    };
    return rows;
}

std::string hex32(std::uint32_t v) { return fmt::format("0x{:x}", v); }

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

json finite_or_null(float v) { return std::isfinite(v) ? json(static_cast<double>(v)) : json(nullptr); }

// Entries ordered by the JSON text of their "action" value.
void sort_by_action(json& list) {
    std::stable_sort(list.begin(), list.end(),
                     [](const json& a, const json& b) { return a["action"].dump() < b["action"].dump(); });
}

}  // namespace

std::string_view key_name(KeyCode code) { return code < key_names.size() ? key_names[code] : std::string_view{}; }

std::optional<KeyCode> key_by_name(std::string_view name) {
    KeyCode c = k(name);
    if (c == no_key) return std::nullopt;
    return c;
}

bool is_bindable(KeyCode code) {
    std::string_view n = key_name(code);
    if (n.empty()) return false;
    if (n.size() == 4 && n.starts_with("Key")) return true;
    if (n.size() == 6 && n.starts_with("Digit")) return true;
    if (n.size() == 7 && n.starts_with("Numpad") && n[6] >= '0' && n[6] <= '9') return true;
    static constexpr std::string_view others[] = {
        "NumpadAdd", "NumpadSubtract", "NumpadMultiply", "NumpadDivide", "NumpadDecimal", "F2", "F4", "F5", "F6",
        "F7", "F8", "F9", "F10", "F11", "F12", "ArrowUp", "ArrowDown", "ArrowLeft", "ArrowRight", "Home", "End",
        "PageUp", "PageDown", "Insert", "Delete", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight",
        "AltLeft", "AltRight", "Space", "Backspace", "Comma", "Period", "Slash", "Semicolon", "Quote",
        "BracketLeft", "BracketRight", "Backslash", "Minus", "Equal", "Backquote", "IntlBackslash"};
    return std::find(std::begin(others), std::end(others), n) != std::end(others);
}

KeyCode from_scancode(int sc) {
    static const std::map<int, KeyCode> table = [] {
        std::map<int, KeyCode> m;
        const std::pair<int, std::string_view> pairs[] = {
        {SDL_SCANCODE_A, "KeyA"},
        {SDL_SCANCODE_B, "KeyB"},
        {SDL_SCANCODE_C, "KeyC"},
        {SDL_SCANCODE_D, "KeyD"},
        {SDL_SCANCODE_E, "KeyE"},
        {SDL_SCANCODE_F, "KeyF"},
        {SDL_SCANCODE_G, "KeyG"},
        {SDL_SCANCODE_H, "KeyH"},
        {SDL_SCANCODE_I, "KeyI"},
        {SDL_SCANCODE_J, "KeyJ"},
        {SDL_SCANCODE_K, "KeyK"},
        {SDL_SCANCODE_L, "KeyL"},
        {SDL_SCANCODE_M, "KeyM"},
        {SDL_SCANCODE_N, "KeyN"},
        {SDL_SCANCODE_O, "KeyO"},
        {SDL_SCANCODE_P, "KeyP"},
        {SDL_SCANCODE_Q, "KeyQ"},
        {SDL_SCANCODE_R, "KeyR"},
        {SDL_SCANCODE_S, "KeyS"},
        {SDL_SCANCODE_T, "KeyT"},
        {SDL_SCANCODE_U, "KeyU"},
        {SDL_SCANCODE_V, "KeyV"},
        {SDL_SCANCODE_W, "KeyW"},
        {SDL_SCANCODE_X, "KeyX"},
        {SDL_SCANCODE_Y, "KeyY"},
        {SDL_SCANCODE_Z, "KeyZ"},
        {SDL_SCANCODE_0, "Digit0"},
        {SDL_SCANCODE_1, "Digit1"},
        {SDL_SCANCODE_2, "Digit2"},
        {SDL_SCANCODE_3, "Digit3"},
        {SDL_SCANCODE_4, "Digit4"},
        {SDL_SCANCODE_5, "Digit5"},
        {SDL_SCANCODE_6, "Digit6"},
        {SDL_SCANCODE_7, "Digit7"},
        {SDL_SCANCODE_8, "Digit8"},
        {SDL_SCANCODE_9, "Digit9"},
        {SDL_SCANCODE_KP_0, "Numpad0"},
        {SDL_SCANCODE_KP_1, "Numpad1"},
        {SDL_SCANCODE_KP_2, "Numpad2"},
        {SDL_SCANCODE_KP_3, "Numpad3"},
        {SDL_SCANCODE_KP_4, "Numpad4"},
        {SDL_SCANCODE_KP_5, "Numpad5"},
        {SDL_SCANCODE_KP_6, "Numpad6"},
        {SDL_SCANCODE_KP_7, "Numpad7"},
        {SDL_SCANCODE_KP_8, "Numpad8"},
        {SDL_SCANCODE_KP_9, "Numpad9"},
        {SDL_SCANCODE_F1, "F1"},
        {SDL_SCANCODE_F2, "F2"},
        {SDL_SCANCODE_F3, "F3"},
        {SDL_SCANCODE_F4, "F4"},
        {SDL_SCANCODE_F5, "F5"},
        {SDL_SCANCODE_F6, "F6"},
        {SDL_SCANCODE_F7, "F7"},
        {SDL_SCANCODE_F8, "F8"},
        {SDL_SCANCODE_F9, "F9"},
        {SDL_SCANCODE_F10, "F10"},
        {SDL_SCANCODE_F11, "F11"},
        {SDL_SCANCODE_F12, "F12"},
        {SDL_SCANCODE_F13, "F13"},
        {SDL_SCANCODE_F14, "F14"},
        {SDL_SCANCODE_F15, "F15"},
        {SDL_SCANCODE_F16, "F16"},
        {SDL_SCANCODE_F17, "F17"},
        {SDL_SCANCODE_F18, "F18"},
        {SDL_SCANCODE_F19, "F19"},
        {SDL_SCANCODE_F20, "F20"},
        {SDL_SCANCODE_F21, "F21"},
        {SDL_SCANCODE_F22, "F22"},
        {SDL_SCANCODE_F23, "F23"},
        {SDL_SCANCODE_F24, "F24"},
        {SDL_SCANCODE_GRAVE, "Backquote"},
        {SDL_SCANCODE_BACKSLASH, "Backslash"},
        {SDL_SCANCODE_LEFTBRACKET, "BracketLeft"},
        {SDL_SCANCODE_RIGHTBRACKET, "BracketRight"},
        {SDL_SCANCODE_COMMA, "Comma"},
        {SDL_SCANCODE_EQUALS, "Equal"},
        {SDL_SCANCODE_NONUSBACKSLASH, "IntlBackslash"},
        {SDL_SCANCODE_INTERNATIONAL1, "IntlRo"},
        {SDL_SCANCODE_INTERNATIONAL3, "IntlYen"},
        {SDL_SCANCODE_MINUS, "Minus"},
        {SDL_SCANCODE_PERIOD, "Period"},
        {SDL_SCANCODE_APOSTROPHE, "Quote"},
        {SDL_SCANCODE_SEMICOLON, "Semicolon"},
        {SDL_SCANCODE_SLASH, "Slash"},
        {SDL_SCANCODE_LALT, "AltLeft"},
        {SDL_SCANCODE_RALT, "AltRight"},
        {SDL_SCANCODE_BACKSPACE, "Backspace"},
        {SDL_SCANCODE_CAPSLOCK, "CapsLock"},
        {SDL_SCANCODE_APPLICATION, "ContextMenu"},
        {SDL_SCANCODE_LCTRL, "ControlLeft"},
        {SDL_SCANCODE_RCTRL, "ControlRight"},
        {SDL_SCANCODE_RETURN, "Enter"},
        {SDL_SCANCODE_LGUI, "SuperLeft"},
        {SDL_SCANCODE_RGUI, "SuperRight"},
        {SDL_SCANCODE_LSHIFT, "ShiftLeft"},
        {SDL_SCANCODE_RSHIFT, "ShiftRight"},
        {SDL_SCANCODE_SPACE, "Space"},
        {SDL_SCANCODE_TAB, "Tab"},
        {SDL_SCANCODE_INTERNATIONAL4, "Convert"},
        {SDL_SCANCODE_INTERNATIONAL2, "KanaMode"},
        {SDL_SCANCODE_LANG1, "Lang1"},
        {SDL_SCANCODE_LANG2, "Lang2"},
        {SDL_SCANCODE_LANG3, "Lang3"},
        {SDL_SCANCODE_LANG4, "Lang4"},
        {SDL_SCANCODE_LANG5, "Lang5"},
        {SDL_SCANCODE_INTERNATIONAL5, "NonConvert"},
        {SDL_SCANCODE_DELETE, "Delete"},
        {SDL_SCANCODE_END, "End"},
        {SDL_SCANCODE_HELP, "Help"},
        {SDL_SCANCODE_HOME, "Home"},
        {SDL_SCANCODE_INSERT, "Insert"},
        {SDL_SCANCODE_PAGEDOWN, "PageDown"},
        {SDL_SCANCODE_PAGEUP, "PageUp"},
        {SDL_SCANCODE_DOWN, "ArrowDown"},
        {SDL_SCANCODE_LEFT, "ArrowLeft"},
        {SDL_SCANCODE_RIGHT, "ArrowRight"},
        {SDL_SCANCODE_UP, "ArrowUp"},
        {SDL_SCANCODE_NUMLOCKCLEAR, "NumLock"},
        {SDL_SCANCODE_KP_PLUS, "NumpadAdd"},
        {SDL_SCANCODE_KP_BACKSPACE, "NumpadBackspace"},
        {SDL_SCANCODE_KP_CLEAR, "NumpadClear"},
        {SDL_SCANCODE_KP_CLEARENTRY, "NumpadClearEntry"},
        {SDL_SCANCODE_KP_COMMA, "NumpadComma"},
        {SDL_SCANCODE_KP_PERIOD, "NumpadDecimal"},
        {SDL_SCANCODE_KP_DIVIDE, "NumpadDivide"},
        {SDL_SCANCODE_KP_ENTER, "NumpadEnter"},
        {SDL_SCANCODE_KP_EQUALS, "NumpadEqual"},
        {SDL_SCANCODE_KP_HASH, "NumpadHash"},
        {SDL_SCANCODE_KP_MEMADD, "NumpadMemoryAdd"},
        {SDL_SCANCODE_KP_MEMCLEAR, "NumpadMemoryClear"},
        {SDL_SCANCODE_KP_MEMRECALL, "NumpadMemoryRecall"},
        {SDL_SCANCODE_KP_MEMSTORE, "NumpadMemoryStore"},
        {SDL_SCANCODE_KP_MEMSUBTRACT, "NumpadMemorySubtract"},
        {SDL_SCANCODE_KP_MULTIPLY, "NumpadMultiply"},
        {SDL_SCANCODE_KP_LEFTPAREN, "NumpadParenLeft"},
        {SDL_SCANCODE_KP_RIGHTPAREN, "NumpadParenRight"},
        {SDL_SCANCODE_KP_MINUS, "NumpadSubtract"},
        {SDL_SCANCODE_ESCAPE, "Escape"},
        {SDL_SCANCODE_PRINTSCREEN, "PrintScreen"},
        {SDL_SCANCODE_SCROLLLOCK, "ScrollLock"},
        {SDL_SCANCODE_PAUSE, "Pause"},
        {SDL_SCANCODE_AC_BACK, "BrowserBack"},
        {SDL_SCANCODE_AC_BOOKMARKS, "BrowserFavorites"},
        {SDL_SCANCODE_AC_FORWARD, "BrowserForward"},
        {SDL_SCANCODE_AC_HOME, "BrowserHome"},
        {SDL_SCANCODE_AC_REFRESH, "BrowserRefresh"},
        {SDL_SCANCODE_AC_SEARCH, "BrowserSearch"},
        {SDL_SCANCODE_AC_STOP, "BrowserStop"},
        {SDL_SCANCODE_EJECT, "Eject"},
        {SDL_SCANCODE_COMPUTER, "LaunchApp1"},
        {SDL_SCANCODE_CALCULATOR, "LaunchApp2"},
        {SDL_SCANCODE_MAIL, "LaunchMail"},
        {SDL_SCANCODE_AUDIOPLAY, "MediaPlayPause"},
        {SDL_SCANCODE_MEDIASELECT, "MediaSelect"},
        {SDL_SCANCODE_AUDIOSTOP, "MediaStop"},
        {SDL_SCANCODE_AUDIONEXT, "MediaTrackNext"},
        {SDL_SCANCODE_AUDIOPREV, "MediaTrackPrevious"},
        {SDL_SCANCODE_POWER, "Power"},
        {SDL_SCANCODE_SLEEP, "Sleep"},
        {SDL_SCANCODE_VOLUMEDOWN, "AudioVolumeDown"},
        {SDL_SCANCODE_MUTE, "AudioVolumeMute"},
        {SDL_SCANCODE_VOLUMEUP, "AudioVolumeUp"},
        {SDL_SCANCODE_AGAIN, "Again"},
        {SDL_SCANCODE_COPY, "Copy"},
        {SDL_SCANCODE_CUT, "Cut"},
        {SDL_SCANCODE_FIND, "Find"},
        {SDL_SCANCODE_PASTE, "Paste"},
        {SDL_SCANCODE_SELECT, "Select"},
        {SDL_SCANCODE_UNDO, "Undo"}
        };
        for (auto& [s, name] : pairs) m[s] = k(name);
        return m;
    }();
    auto it = table.find(sc);
    return it == table.end() ? no_key : it->second;
}

const std::vector<BindingAction>& actions() { return make_actions(); }

const BindingAction* action_by_id(std::string_view id) {
    for (const BindingAction& a : actions())
        if (a.id == id) return &a;
    return nullptr;
}

KeyCode default_key_of(std::string_view id) {
    const BindingAction* a = action_by_id(id);
    return a ? a->default_key : no_key;
}

const std::vector<DevicePreset>& presets() {
    static const std::vector<PresetButton> stick_buttons = {
        {"brakes", 0x10120}, {"camera", 0x10121}, {"flaps_down", 0x10122}, {"flaps_up", 0x10123}, {"gear", 0x10124}};
    static const std::vector<DevicePreset> p = {
        {"Turtle Beach VelocityOne Flightstick", "Turtle Beach VelocityOne Flightstick", {"velocityone flightstick"},
         {{0x30001, 1, AxisAction::Pitch, 0.05f}, {0x30000, -1, AxisAction::Roll, 0.05f},
          {0x30002, 1, AxisAction::Rudder, 0.08f}, {0x30005, 1, AxisAction::Throttle, 0.02f}},
         stick_buttons},
        {"Standard joystick (X/Y, twist, throttle)", "Joystick standard (X/Y, torsion, manette des gaz)", {},
         {{0x30001, 1, AxisAction::Pitch, 0.05f}, {0x30000, 1, AxisAction::Roll, 0.05f},
          {0x30005, 1, AxisAction::Rudder, 0.08f}, {0x30006, -1, AxisAction::Throttle, 0.02f}},
         stick_buttons},
        {"Rudder pedals (rudder, toe brakes)", "Palonnier (direction, freins aux pieds)", {"rudder", "pedal"},
         {{0x30005, 1, AxisAction::Rudder, 0.03f}, {0x30000, 1, AxisAction::BrakeLeft, 0.05f},
          {0x30001, 1, AxisAction::BrakeRight, 0.05f}},
         {}},
    };
    return p;
}

Bindings new_bindings() { return Bindings{}; }

std::optional<std::filesystem::path> bindings_path() {
    auto dir = paths::roaming_app();
    if (!dir) return std::nullopt;
    return *dir / "bindings.json";
}

void rebuild_key_map(Bindings& b) {
    for (auto it = b.keys.begin(); it != b.keys.end();) {
        const BindingAction* a = action_by_id(it->first);
        if (a == nullptr || it->second == a->default_key) it = b.keys.erase(it);
        else ++it;
    }
    b.translation.clear();
    for (const BindingAction& a : actions())
        if (a.rebindable && b.keys.contains(a.id)) b.translation.try_emplace(a.default_key, no_key);
    for (const BindingAction& a : actions()) {
        if (!a.rebindable) continue;
        auto it = b.keys.find(a.id);
        if (it != b.keys.end() && it->second != no_key) b.translation[it->second] = a.default_key;
    }
}

KeyCode key_of_action(const Bindings& b, const BindingAction& a) {
    auto it = b.keys.find(a.id);
    return it == b.keys.end() ? a.default_key : it->second;
}

KeyCode translate_key(const Bindings& b, KeyCode code) {
    auto it = b.translation.find(code);
    return it == b.translation.end() ? code : it->second;
}

void bind_key(Bindings& b, std::string_view action, KeyCode code) {
    for (const BindingAction& a : actions())
        if (a.rebindable && a.id != action && key_of_action(b, a) == code) b.keys[std::string(a.id)] = no_key;
    b.keys[std::string(action)] = code;
    rebuild_key_map(b);
}

void begin_capture(Bindings& b, BindCapture capture) {
    b.capture = std::move(capture);
    b.capture_baselines = b.axis_values;
}

void remove_device(Bindings& b, const DeviceId& device) {
    std::erase_if(b.axes, [&](const auto& e) { return e.second.device == device; });
    std::erase_if(b.buttons, [&](const auto& e) { return e.second.device == device; });
}

bool names_device(const Bindings& b, const DeviceId& device) {
    return std::ranges::any_of(b.axes, [&](const auto& e) { return e.second.device == device; }) ||
           std::ranges::any_of(b.buttons, [&](const auto& e) { return e.second.device == device; });
}

void apply_preset(Bindings& b, const DevicePreset& p, const DeviceId& device, std::string_view name, bool force) {
    for (const PresetAxis& a : p.axes)
        if (force || !b.axes.contains(a.axis)) b.axes[a.axis] = AxisBinding{std::string(name), device, a.code, a.sign, a.dead};
    for (const PresetButton& pb : p.buttons) {
        if (action_by_id(pb.action) == nullptr) continue;
        if (!force && b.buttons.contains(pb.action)) continue;
        std::erase_if(b.buttons, [&](const auto& e) { return e.second.device == device && e.second.code == pb.code; });
        b.buttons[std::string(pb.action)] = ButtonBinding{std::string(name), device, pb.code};
    }
    b.presets_applied.insert(device);
}

std::string device_hex(const DeviceId& id) {
    std::string s;
    for (std::uint8_t byte : id) s += fmt::format("{:02x}", byte);
    return s;
}

std::optional<DeviceId> parse_device_hex(std::string_view text) {
    // Exactly 32 digits: a longer text is some other id, not this one with a tail.
    if (text.size() != 32) return std::nullopt;
    DeviceId id{};
    for (std::size_t i = 0; i < 16; ++i) {
        int hi = hex_digit(text[2 * i]), lo = hex_digit(text[2 * i + 1]);
        if (hi < 0 || lo < 0) return std::nullopt;
        id[i] = static_cast<std::uint8_t>(hi * 16 + lo);
    }
    return id;
}

json axes_json(const Bindings& b) {
    json list = json::array();
    for (const auto& [axis, a] : b.axes)
        list.push_back({{"action", axis_ids[static_cast<std::size_t>(axis)]},
                        {"code", a.code},
                        {"dead", finite_or_null(a.dead)},
                        {"device", device_hex(a.device)},
                        {"name", a.name},
                        {"sign", finite_or_null(a.sign)}});
    sort_by_action(list);
    return list;
}

json buttons_json(const Bindings& b) {
    json list = json::array();
    for (const auto& [action, bt] : b.buttons)
        list.push_back({{"action", action}, {"code", bt.code}, {"device", device_hex(bt.device)}, {"name", bt.name}});
    sort_by_action(list);
    return list;
}

json to_json(const Bindings& b) {
    json keys = json::object();
    for (const auto& [action, code] : b.keys)
        keys[action] = code == no_key ? json(nullptr) : json(std::string(key_name(code)));
    std::vector<std::string> presets;
    for (const DeviceId& id : b.presets_applied) presets.push_back(device_hex(id));
    std::sort(presets.begin(), presets.end());
    return {{"axes", axes_json(b)}, {"buttons", buttons_json(b)}, {"keys", keys}, {"presets_applied", presets}};
}

std::optional<ReadBinding> read_binding(const json& e) {
    auto device = json_read::get_string(e, "device");
    if (!device) return std::nullopt;
    auto id = parse_device_hex(*device);
    if (!id) {
        if (device->size() > 32 && parse_device_hex(std::string_view(*device).substr(0, 32)))
            log::get("verozeraz::bind")->warn("bindings.json: skipped a binding whose device id has {} characters after its 32 digits",
                                              device->size() - 32);
        return std::nullopt;
    }
    auto code = json_read::get_unsigned(e, "code");
    if (!code) return std::nullopt;
    // Cutting a larger code to 32 bits would bind some other button or axis.
    if (*code > 0xFFFFFFFFu) {
        log::get("verozeraz::bind")->warn("bindings.json: skipped a binding whose code {} is out of range", *code);
        return std::nullopt;
    }
    ReadBinding r;
    r.device = *id;
    r.code = static_cast<std::uint32_t>(*code);
    r.name = json_read::get_string(e, "name").value_or("");
    return r;
}

Bindings parse_file(std::string_view text) {
    Bindings b = new_bindings();
    json j = json_read::parse_object(text);
    if (const json* keys = json_read::member(j, "keys"); keys && keys->is_object()) {
        for (const auto& [name, value] : keys->items()) {
            const BindingAction* a = action_by_id(name);
            if (a == nullptr || !a->rebindable) continue;
            KeyCode code = no_key;
            if (value.is_string())
                if (auto c = key_by_name(value.get<std::string>()); c && is_bindable(*c)) code = *c;
            b.keys[std::string(a->id)] = code;
        }
    }
    if (const json* axes = json_read::member(j, "axes"); axes && axes->is_array()) {
        for (const json& e : *axes) {
            auto action = json_read::get_string(e, "action");
            if (!action) continue;
            auto pos = std::find(axis_ids.begin(), axis_ids.end(), *action);
            if (pos == axis_ids.end()) continue;
            auto binding = read_binding(e);
            if (!binding) continue;
            auto axis = static_cast<AxisAction>(pos - axis_ids.begin());
            const json* sign = json_read::member(e, "sign");
            float s = sign && sign->is_number() && sign->get<double>() < 0 ? -1.0f : 1.0f;
            bool stick = axis == AxisAction::Pitch || axis == AxisAction::Roll || axis == AxisAction::Rudder;
            float dead = stick ? 0.05f : 0.02f;
            if (const json* d = json_read::member(e, "dead"); d && d->is_number())
                dead = static_cast<float>(std::clamp(d->get<double>(), 0.0, 0.5));
            b.axes[axis] = AxisBinding{binding->name, binding->device, binding->code, s, dead};
        }
    }
    if (const json* buttons = json_read::member(j, "buttons"); buttons && buttons->is_array()) {
        for (const json& e : *buttons) {
            auto action = json_read::get_string(e, "action");
            if (!action || action_by_id(*action) == nullptr) continue;
            auto binding = read_binding(e);
            if (!binding) continue;
            b.buttons[*action] = ButtonBinding{binding->name, binding->device, binding->code};
        }
    }
    if (const json* p = json_read::member(j, "presets_applied"); p && p->is_array()) {
        for (const json& e : *p)
            if (e.is_string())
                if (auto id = parse_device_hex(e.get<std::string>())) b.presets_applied.insert(*id);
    }
    rebuild_key_map(b);
    return b;
}

Bindings load() {
    auto path = bindings_path();
    if (!path) return new_bindings();
    auto text = files::read_all(*path);
    if (!text) return new_bindings();
    if (auto j = json_read::parse(*text); !j || !j->is_object()) {
        // The user's bindings all the same: kept aside, never written over by the defaults that
        // the first change would save.
        auto log = log::get("verozeraz::bind");
        if (auto aside = files::set_aside(*path)) {
            log->warn("bindings.json could not be read; it is kept as {} and every action has its default key",
                      aside->filename().string());
            files::tell_kept_aside({"bindings.json", aside->filename().string()});
        } else {
            log->warn("{} could not be read nor kept aside; every action has its default key", path->string());
        }
        return new_bindings();
    }
    return parse_file(*text);
}

std::string button_name(std::uint32_t code) {
    static constexpr std::string_view pad[] = {"A", "B", "C", "X", "Y", "Z", "LB", "RB", "LT",
                                               "RT", "Select", "Start", "Mode", "L3", "R3"};
    std::uint32_t low = code & 0xFFFF;
    if (low >= 0x120 && low <= 0x12F) return std::to_string(low - 0x120 + 1);
    if (low >= 0x130 && low <= 0x13E) return std::string(pad[low - 0x130]);
    if (low >= 0x2C0 && low <= 0x2FF) return std::to_string(low - 0x2C0 + 17);
    return hex32(code);
}

std::string code_name(std::uint32_t code) {
    static constexpr std::string_view axes[] = {"X", "Y", "Z", "Rx", "Ry", "Rz", "Throttle", "Rudder", "Wheel", "Gas", "Brake"};
    std::uint32_t kind = code >> 16, index = code & 0xFFFF;
    if (kind == 3 && index <= 10) return std::string(axes[index]);
    return std::to_string(index);
}

std::string short_device_name(std::string_view name) {
    if (name.empty()) return "?";
    // The first 40 characters (code points, not bytes).
    std::size_t i = 0, count = 0;
    while (i < name.size() && count < 40) {
        auto c = static_cast<unsigned char>(name[i]);
        std::size_t len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
        i = std::min(name.size(), i + len);
        ++count;
    }
    return std::string(name.substr(0, i));
}

std::vector<PadWord> parse_pad_button(std::string_view text) {
    static constexpr std::string_view glyphs[] = {"A",  "B",  "X",  "Y",  "LB",   "RB", "LT",   "RT",   "View", "Menu",
                                                  "LS", "RS", "L3", "R3", "Dpad", "Up", "Down", "Left", "Right"};
    std::vector<PadWord> out;
    std::size_t i = 0;
    auto is_space = [](unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); };
    while (i < text.size()) {
        while (i < text.size() && is_space(static_cast<unsigned char>(text[i]))) ++i;
        std::size_t start = i;
        while (i < text.size() && !is_space(static_cast<unsigned char>(text[i]))) ++i;
        if (i == start) break;
        std::string_view w = text.substr(start, i - start);
        PadWord pw{out.size(), std::nullopt, std::string(w)};
        for (int g = 0; g < 19; ++g)
            if (glyphs[g] == w) pw.glyph = g;
        out.push_back(std::move(pw));
    }
    return out;
}

}  // namespace vz::bind
