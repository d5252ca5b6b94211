// Input bindings: key map, rebinding, presets, the file and the display names.
#include <gtest/gtest.h>

#include <SDL_scancode.h>
#include <spdlog/sinks/ostream_sink.h>

#include <sstream>

#include "core/log.h"

#include "bind.h"
#include "core/files.h"
#include "test_env.h"

using namespace vz::bind;

namespace {
KeyCode key(std::string_view name) { return *key_by_name(name); }
DeviceId dev(std::uint8_t b) {
    DeviceId d{};
    d.fill(b);
    return d;
}
}  // namespace

TEST(BindKeys, CodesFollowTheListOrder) {
    EXPECT_EQ(key("KeyA"), 19);
    EXPECT_EQ(key("KeyZ"), 44);
    EXPECT_EQ(key("Tab"), 63);
    EXPECT_EQ(key("Escape"), 114);
    EXPECT_EQ(key("F1"), 159);
    EXPECT_EQ(key("F12"), 170);
    EXPECT_EQ(key_name(193), "F35");
    EXPECT_EQ(key_name(194), "");
    EXPECT_EQ(from_scancode(SDL_SCANCODE_W), key("KeyW"));
    EXPECT_EQ(from_scancode(SDL_SCANCODE_LSHIFT), key("ShiftLeft"));
    EXPECT_EQ(from_scancode(SDL_SCANCODE_KP_7), key("Numpad7"));
    EXPECT_EQ(from_scancode(SDL_SCANCODE_GRAVE), key("Backquote"));
    EXPECT_EQ(from_scancode(SDL_SCANCODE_UNKNOWN), no_key);
    int bindable = 0;
    for (int c = 0; c < 256; ++c) bindable += is_bindable(static_cast<KeyCode>(c));
    EXPECT_EQ(bindable, 91);  // the set the file accepts
    for (const char* n : {"F1", "F3", "Escape", "Tab", "Enter"}) EXPECT_FALSE(is_bindable(key(n))) << n;
}

TEST(BindKeys, EmptyMapTranslatesEveryKeyToItself) {
    Bindings b = new_bindings();
    rebuild_key_map(b);
    EXPECT_EQ(translate_key(b, key("KeyW")), key("KeyW"));
    EXPECT_EQ(actions().size(), 66u);
    EXPECT_FALSE(action_by_id("pause_menu")->rebindable);
}

TEST(BindKeys, RebindingMovesTheKeyAndSilencesTheOldDefault) {
    Bindings b = new_bindings();
    bind_key(b, "gear", key("KeyW"));
    EXPECT_EQ(b.keys.at("pitch_down"), no_key);
    EXPECT_EQ(b.keys.at("gear"), key("KeyW"));
    EXPECT_EQ(translate_key(b, key("KeyW")), key("KeyL"));
    EXPECT_EQ(translate_key(b, key("KeyL")), no_key);
    auto j = to_json(b);
    EXPECT_EQ(j["keys"]["gear"], "KeyW");
    EXPECT_TRUE(j["keys"]["pitch_down"].is_null());
    // Back to its own default: gear leaves the table, pitch_down stays unbound.
    bind_key(b, "gear", key("KeyL"));
    EXPECT_FALSE(b.keys.contains("gear"));
    EXPECT_EQ(b.keys.at("pitch_down"), no_key);
    EXPECT_EQ(translate_key(b, key("KeyL")), key("KeyL"));
    EXPECT_EQ(translate_key(b, key("KeyW")), no_key);
}

TEST(BindPresets, AppliedOnceUnlessForced) {
    Bindings b = new_bindings();
    const DevicePreset& stick = presets()[0];
    apply_preset(b, stick, dev(1), "Stick", false);
    ASSERT_TRUE(b.axes.contains(AxisAction::Roll));
    EXPECT_EQ(b.axes[AxisAction::Roll].sign, -1.0f);
    b.axes[AxisAction::Roll].sign = 1;
    b.buttons["hud"] = ButtonBinding{"Stick", dev(1), 0x10120};  // the brakes button
    auto before = to_json(b);
    apply_preset(b, stick, dev(1), "Stick", false);
    EXPECT_EQ(to_json(b), before);
    apply_preset(b, stick, dev(1), "Stick", true);
    EXPECT_EQ(b.axes[AxisAction::Roll].sign, -1.0f);
    EXPECT_FALSE(b.buttons.contains("hud"));  // one button triggers one action
    EXPECT_EQ(b.buttons.at("brakes").code, 0x10120u);
    EXPECT_TRUE(b.presets_applied.contains(dev(1)));
}

TEST(BindFile, WrittenFormReadsBackToTheSameBindings) {
    Bindings b = new_bindings();
    bind_key(b, "camera", key("F9"));
    apply_preset(b, presets()[2], dev(0xab), "Pedals", false);
    b.buttons["pause_menu"] = ButtonBinding{"Pad", dev(2), 0x1013B};
    std::string text = to_json(b).dump(2);
    Bindings r = parse_file(text);
    EXPECT_EQ(to_json(r), to_json(b));
    // Entries are sorted by their action and the ids are lower-case hexadecimal.
    auto j = to_json(b);
    EXPECT_EQ(j["axes"][0]["action"], "brake_left");
    EXPECT_EQ(j["presets_applied"][0], "abababababababababababababababab");
}

TEST(BindFile, MalformedPartsAreSkipped) {
    const char* text = R"({
      "keys": {"pause_menu": "KeyQ", "gear": "F1", "camera": "KeyP", "nonsense": "KeyA", "hud": 5},
      "axes": [
        {"action": "throttle", "code": 196614, "device": "0102030405060708090a0b0c0d0e0f10", "name": "T"},
        {"action": "pitch", "code": 196609, "device": "0102030405060708090A0B0C0D0E0F10", "dead": 0.9, "sign": -0.2},
        {"action": "yaw", "code": 1, "device": "0102030405060708090a0b0c0d0e0f10"},
        {"action": "roll", "code": -1, "device": "0102030405060708090a0b0c0d0e0f10"},
        {"action": "rudder", "code": 1, "device": "01020304"}
      ],
      "buttons": [{"action": "flight_panel", "code": 4294967295, "device": "ffffffffffffffffffffffffffffffff"}],
      "presets_applied": ["0102030405060708090a0b0c0d0e0f", "0102030405060708090a0b0c0d0e0f10", 7]
    })";
    Bindings b = parse_file(text);
    EXPECT_FALSE(b.keys.contains("pause_menu"));
    EXPECT_EQ(b.keys.at("gear"), no_key);  // not bindable: unbound
    EXPECT_EQ(b.keys.at("hud"), no_key);
    EXPECT_EQ(b.keys.at("camera"), key("KeyP"));
    EXPECT_EQ(translate_key(b, key("KeyP")), key("KeyC"));
    ASSERT_EQ(b.axes.size(), 2u);
    EXPECT_FLOAT_EQ(b.axes.at(AxisAction::Throttle).dead, 0.02f);
    EXPECT_FLOAT_EQ(b.axes.at(AxisAction::Pitch).dead, 0.5f);
    EXPECT_EQ(b.axes.at(AxisAction::Pitch).sign, -1.0f);
    ASSERT_EQ(b.buttons.size(), 1u);
    EXPECT_EQ(b.buttons.at("flight_panel").code, 4294967295u);
    EXPECT_EQ(b.presets_applied.size(), 1u);  // 30 digits add nothing
    EXPECT_EQ(parse_file("[1, 2]").keys.size(), 0u);
    EXPECT_EQ(parse_file("not json").axes.size(), 0u);
}

// A code past 32 bits and a device id with a tail name some other control: skipped and said.
TEST(BindFile, OutOfRangeCodesAndLongDeviceIdsAreSkippedWithALogLine) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    auto logger = vz::log::get("verozeraz::bind");
    logger->sinks().push_back(sink);
    Bindings b = parse_file(R"({"buttons": [
        {"action": "gear", "code": 4294967296001, "device": "0102030405060708090a0b0c0d0e0f10"},
        {"action": "flaps_down", "code": 5, "device": "0102030405060708090a0b0c0d0e0f10zz"},
        {"action": "flaps_up", "code": 6, "device": "0102030405060708090a0b0c0d0e0f10"}],
      "axes": [{"action": "pitch", "code": 4294967297, "device": "0102030405060708090a0b0c0d0e0f10"}],
      "presets_applied": ["0102030405060708090a0b0c0d0e0f10ff"]})");
    logger->sinks().pop_back();
    EXPECT_EQ(b.buttons.size(), 1u);
    EXPECT_TRUE(b.buttons.contains("flaps_up"));
    EXPECT_TRUE(b.axes.empty());
    EXPECT_TRUE(b.presets_applied.empty());
    std::string log = out.str();
    EXPECT_NE(log.find("bindings.json: skipped a binding whose code 4294967296001 is out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("bindings.json: skipped a binding whose code 4294967297 is out of range"), std::string::npos) << log;
    EXPECT_NE(log.find("bindings.json: skipped a binding whose device id has 2 characters after its 32 digits"),
              std::string::npos) << log;
}

TEST(BindNames, ButtonsAxesAndDevices) {
    EXPECT_EQ(button_name(0x10120), "1");
    EXPECT_EQ(button_name(0x1013A), "Select");
    EXPECT_EQ(button_name(0x102C0), "17");
    EXPECT_EQ(button_name(0x150), "0x150");
    EXPECT_EQ(code_name(0x30006), "Throttle");
    EXPECT_EQ(code_name(0x30011), "17");
    EXPECT_EQ(short_device_name(""), "?");
    EXPECT_EQ(short_device_name(std::string(50, 'x')), std::string(40, 'x'));
    std::string turkish;
    for (int i = 0; i < 45; ++i) turkish += "ş";
    EXPECT_EQ(short_device_name(turkish).size(), 80u);  // 40 characters of two bytes
    auto words = parse_pad_button("  LB + Dpad  up ");
    ASSERT_EQ(words.size(), 4u);
    EXPECT_EQ(words[0].glyph, 4);
    EXPECT_FALSE(words[1].glyph);
    EXPECT_EQ(words[1].word, "+");
    EXPECT_EQ(words[2].glyph, 14);
    EXPECT_FALSE(words[3].glyph);  // case-sensitive
}

// A damaged bindings.json was read as the defaults with no word and written over at the first
// change: it is kept aside and told, and a sound file is read as it is.
TEST(BindFile, AFileThatDoesNotReadIsKeptAside) {
    for (const char* text : {R"({"keys": {"flaps_down": "KeyV"}, "axes": [{"action": "pit)", "[]", "\x01\x02"}) {
        SCOPED_TRACE(text);
        vz::test::TempHome home;
        const auto path = home.write(home.roaming() / "bindings.json", text);
        (void)vz::files::take_kept_aside();
        const Bindings b = load();
        EXPECT_TRUE(b.keys.empty());
        EXPECT_FALSE(std::filesystem::exists(path));
        std::vector<std::filesystem::path> kept;
        for (const auto& e : std::filesystem::directory_iterator(home.roaming()))
            if (e.path().filename().string().starts_with("bindings.json.bad-")) kept.push_back(e.path());
        ASSERT_EQ(kept.size(), 1u);
        EXPECT_EQ(vz::test::read_file(kept[0]), text);
        const auto told = vz::files::take_kept_aside();
        ASSERT_EQ(told.size(), 1u);
        EXPECT_EQ(told[0].file, "bindings.json");
        EXPECT_EQ(told[0].kept, kept[0].filename().string());
    }
    vz::test::TempHome home;
    const auto path = home.write(home.roaming() / "bindings.json", R"({"keys": {"flaps_down": "KeyV"}})");
    EXPECT_EQ(load().keys.at("flaps_down"), *key_by_name("KeyV"));
    EXPECT_TRUE(std::filesystem::exists(path));
    EXPECT_TRUE(vz::files::take_kept_aside().empty());
}
