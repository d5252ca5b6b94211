#pragma once
// Input bindings: which key triggers each action, which controller axis drives each
// continuous control, which controller button triggers each action; the device presets;
// the file "bindings.json".
#include <array>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

namespace vz::bind {

// A physical key: the index in the list of W3C UI Events "code" values (KeyA 19, Tab 63,
// Escape 114, F1 159). 255 is no key.
using KeyCode = std::uint8_t;
inline constexpr KeyCode no_key = 255;
inline constexpr std::size_t key_count = 194;

// The key's name ("KeyA", "Digit7", "F5"), empty for a code outside the list.
std::string_view key_name(KeyCode k);
std::optional<KeyCode> key_by_name(std::string_view name);
// One of the 91 keys the user may bind.
bool is_bindable(KeyCode k);
// The key of an SDL scancode, or 255 for a key the list does not name.
KeyCode from_scancode(int sdl_scancode);

struct BindingAction {
    std::string_view id;
    std::string_view label_en;
    std::string_view label_fr;
    KeyCode default_key;
    bool rebindable;
};
// The 66 actions in their fixed order.
const std::vector<BindingAction>& actions();
const BindingAction* action_by_id(std::string_view id);
// The default key of an action (255 for an unknown id).
KeyCode default_key_of(std::string_view id);

enum class AxisAction : std::uint8_t { Pitch = 0, Roll, Rudder, Throttle, BrakeLeft, BrakeRight };
inline constexpr std::array<std::string_view, 6> axis_ids = {"pitch", "roll", "rudder", "throttle", "brake_left", "brake_right"};

using DeviceId = std::array<std::uint8_t, 16>;

struct AxisBinding {
    std::string name;
    DeviceId device{};
    std::uint32_t code = 0;
    float sign = 1;
    float dead = 0.05f;
};

struct ButtonBinding {
    std::string name;
    DeviceId device{};
    std::uint32_t code = 0;
};

struct BindCapture {
    enum class Kind : std::uint8_t { None, Axis, Button, Key } kind = Kind::None;
    AxisAction axis = AxisAction::Pitch;
    std::string action;  // for button and key captures
};

struct PresetAxis {
    std::uint32_t code;
    float sign;
    AxisAction axis;
    float dead;
};
struct PresetButton {
    std::string_view action;
    std::uint32_t code;
};
struct DevicePreset {
    std::string_view label_en;
    std::string_view label_fr;
    std::vector<std::string_view> match_words;
    std::vector<PresetAxis> axes;
    std::vector<PresetButton> buttons;
};
const std::vector<DevicePreset>& presets();

struct Bindings {
    std::vector<std::pair<std::string, bool>> pending_buttons;
    BindCapture capture;
    std::map<AxisAction, AxisBinding> axes;
    std::map<std::string, ButtonBinding, std::less<>> buttons;
    std::map<std::string, KeyCode, std::less<>> keys;  // only keys that differ from the default
    std::map<KeyCode, KeyCode> translation;            // pressed key -> default key of its action
    std::map<std::pair<DeviceId, std::uint32_t>, float> axis_values;
    std::map<std::pair<DeviceId, std::uint32_t>, bool> button_states;
    std::map<std::pair<DeviceId, std::uint32_t>, float> capture_baselines;
    std::set<DeviceId> presets_applied;
};

Bindings new_bindings();
std::optional<std::filesystem::path> bindings_path();
void rebuild_key_map(Bindings& b);
KeyCode key_of_action(const Bindings& b, const BindingAction& a);
KeyCode translate_key(const Bindings& b, KeyCode k);
void bind_key(Bindings& b, std::string_view action, KeyCode k);
void apply_preset(Bindings& b, const DevicePreset& p, const DeviceId& device, std::string_view name, bool force);
// Starts a capture; every axis's current value becomes its baseline (an axis that has sent
// nothing yet takes its first value).
void begin_capture(Bindings& b, BindCapture capture);
// Removes every axis and button binding of the device; keys and the presets applied stay.
void remove_device(Bindings& b, const DeviceId& device);
// Whether some axis or button binding names the device.
bool names_device(const Bindings& b, const DeviceId& device);

nlohmann::json axes_json(const Bindings& b);
nlohmann::json buttons_json(const Bindings& b);
nlohmann::json to_json(const Bindings& b);

struct ReadBinding {
    std::string name;
    DeviceId device{};
    std::uint32_t code = 0;
};
std::optional<ReadBinding> read_binding(const nlohmann::json& entry);
// Fills fresh bindings from the file's text (malformed parts skipped) and rebuilds the key map.
Bindings parse_file(std::string_view text);
// The bindings of "bindings.json", or empty ones. A file there that is no JSON object is kept
// aside as "bindings.json.bad-YYYYMMDD-HHMMSS" and told (logged, and once on the message line).
Bindings load();

std::string device_hex(const DeviceId& id);
std::optional<DeviceId> parse_device_hex(std::string_view text);

std::string button_name(std::uint32_t code);
std::string code_name(std::uint32_t code);
std::string short_device_name(std::string_view name);

// Words of a text, each a glyph number or the word itself.
struct PadWord {
    std::size_t index;
    std::optional<int> glyph;
    std::string word;
};
std::vector<PadWord> parse_pad_button(std::string_view text);

}  // namespace vz::bind
