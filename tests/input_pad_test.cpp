// Controllers in the input step, with SDL's virtual joysticks: device presets, captures, bound
// axes, and the standard gamepad flying the aircraft.
#include <gtest/gtest.h>

#include "input_fixture.h"
#include "pad_fakes.h"

using namespace vz;
using bind::AxisAction;
using test::Flight;
using test::VirtualPad;

namespace {

constexpr const char* velocity_one = "Turtle Beach VelocityOne Flightstick";

// A flight with the gamepad layer; frames first hand SDL's controller events to the layer.
struct PadFlight : Flight {
    explicit PadFlight(const char* type = "c172", std::optional<double> alt = 1000.0) : Flight(type, alt) {
        test::drop_pad_events();
        auto layer = pad::Layer::open();
        if (!layer) throw std::runtime_error(layer.error());
        s.pads = std::move(*layer);
    }
    const plane::ControlInputs& step(double dt = 1.0 / 60.0) {
        test::pump(*s.pads);
        return frame(dt);
    }
    void steps(double seconds, double dt = 1.0 / 60.0) {
        for (double t = 0; t < seconds - 1e-9; t += dt) step(dt);
    }
};

bind::DeviceId id_of(const VirtualPad& p) {
    SDL_JoystickGUID g = p.guid();
    bind::DeviceId id;
    std::copy(std::begin(g.data), std::end(g.data), id.begin());
    return id;
}

}  // namespace

TEST(InputPad, NamedStickGetsItsPresetOnceInTheLifeOfTheBindings) {
    PadFlight f;
    {
        auto stick = VirtualPad::stick(velocity_one);
        ASSERT_TRUE(stick) << SDL_GetError();
        f.step();
        bind::DeviceId id = id_of(*stick);
        ASSERT_TRUE(f.s.bindings.axes.contains(AxisAction::Pitch));
        EXPECT_EQ(f.s.bindings.axes.at(AxisAction::Pitch).device, id);
        EXPECT_EQ(f.s.bindings.axes.at(AxisAction::Throttle).code, 0x30005u);
        EXPECT_EQ(f.s.bindings.buttons.at("gear").code, 0x10124u);
        EXPECT_EQ(f.s.message.text, std::string(velocity_one) + ": preset \"" + velocity_one +
                                        "\" applied (see Bindings)");
        EXPECT_DOUBLE_EQ(f.s.message.expiry, f.s.real_clock + 8);

        // The stick now flies through its bindings: pitch axis 0x30001, sign +1, dead zone 0.05.
        stick->axis(1, 0.5f);
        EXPECT_NEAR(f.step().pitch, (0.5 - 0.05) / 0.95, 1e-3);
        // A bound device is not a standard gamepad.
        EXPECT_FALSE(f.s.pad_drives_ui);

        // The user removes its bindings and unplugs it.
        f.s.bindings.axes.clear();
        f.s.bindings.buttons.clear();
    }
    f.step();
    f.s.message = {};
    // Plugged in again: the bindings file remembers that its preset was considered.
    std::string saved = bind::to_json(f.s.bindings).dump();
    f.s.bindings = bind::parse_file(saved);
    auto again = VirtualPad::stick(velocity_one);
    ASSERT_TRUE(again);
    f.step();
    EXPECT_TRUE(f.s.bindings.axes.empty());
    EXPECT_TRUE(f.s.message.text.empty());
}

TEST(InputPad, PresetsFollowTheDeviceName) {
    struct Case {
        const char* name;
        bool preset;
        const char* label_fr;
    };
    const Case cases[] = {
        {"Saitek Pro Flight Rudder Pedals", true, "Palonnier (direction, freins aux pieds)"},
        {"Generic USB Joystick", false, nullptr},
    };
    for (const Case& c : cases) {
        PadFlight f;
        set_language(Language::French);
        auto stick = VirtualPad::stick(c.name);
        ASSERT_TRUE(stick);
        f.step();
        bind::DeviceId id = id_of(*stick);
        EXPECT_TRUE(f.s.bindings.presets_applied.contains(id)) << c.name;
        EXPECT_EQ(names_device(f.s.bindings, id), c.preset) << c.name;
        if (c.preset)
            EXPECT_EQ(f.s.message.text, std::string(c.name) + " : préréglage « " + c.label_fr +
                                            " » appliqué (voir Assignations)");
        else
            EXPECT_TRUE(f.s.message.text.empty()) << c.name;
        set_language(Language::English);
    }
}

TEST(InputPad, AxisCaptureWaitsForARealMoveAndTakesItsDirection) {
    PadFlight f;
    auto pedal = VirtualPad::stick("Test Stick");
    ASSERT_TRUE(pedal);
    f.step();
    bind::DeviceId id = id_of(*pedal);
    f.s.bindings.capture = {bind::BindCapture::Kind::Axis, AxisAction::Rudder, ""};
    pedal->axis(2, -1.0f);  // at rest at one end
    f.step();
    pedal->axis(2, -0.5f);
    f.step();
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::Axis);
    pedal->axis(2, -0.3f);  // past -0.4
    f.step();
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::None);
    const bind::AxisBinding& ab = f.s.bindings.axes.at(AxisAction::Rudder);
    EXPECT_EQ(ab.device, id);
    EXPECT_EQ(ab.code, 0x30002u);
    EXPECT_EQ(ab.sign, 1.0f);
    EXPECT_FLOAT_EQ(ab.dead, 0.05f);
    EXPECT_EQ(ab.name, "Test Stick");

    // A button capture takes the next press.
    f.s.bindings.capture = {bind::BindCapture::Kind::Button, AxisAction::Pitch, "gear"};
    pedal->button(3, true);
    f.step();
    EXPECT_EQ(f.s.bindings.capture.kind, bind::BindCapture::Kind::None);
    EXPECT_EQ(f.s.bindings.buttons.at("gear").code, 0x10123u);
    // Released and pressed again, the button now works the gear.
    bool gear = f.a().gear_down_cmd;
    pedal->button(3, false);
    f.step();
    pedal->button(3, true);
    f.step();
    EXPECT_EQ(f.a().gear_down_cmd, !gear);
}

TEST(InputPad, UnboundGamepadFliesWithTheFixedLayout) {
    PadFlight f("c172");
    auto pad = VirtualPad::gamepad();
    ASSERT_TRUE(pad) << SDL_GetError();
    f.step();
    EXPECT_TRUE(f.s.pad_drives_ui);
    EXPECT_FALSE(names_device(f.s.bindings, id_of(*pad)));  // no preset for a gamepad

    double lever = f.a().throttle_lever;
    pad->axis(VirtualPad::left_y, 1.0f);         // stick back: nose up
    pad->axis(VirtualPad::right_trigger, 1.0f);  // right rudder
    pad->button(VirtualPad::a, true);            // throttle up
    const plane::ControlInputs& in = f.step();
    EXPECT_NEAR(in.pitch, 1.0, 1e-3);
    EXPECT_NEAR(in.yaw, 1.0, 1e-3);
    EXPECT_EQ(in.throttle_rate, 1.0);
    f.steps(0.5);
    EXPECT_GT(f.a().pitch_cmd, 0.5);
    EXPECT_GT(f.a().yaw_cmd, 0.5);
    EXPECT_GT(f.a().throttle_lever, lever + 0.2);

    // Stick conditioning: a small push reads 0, 0.56 reads 0.5.
    pad->axis(VirtualPad::left_y, 0.0f);
    pad->axis(VirtualPad::right_trigger, -1.0f);
    pad->button(VirtualPad::a, false);
    pad->axis(VirtualPad::left_x, 0.1f);
    EXPECT_EQ(f.step().roll, 0.0);
    pad->axis(VirtualPad::left_x, 0.56f);
    EXPECT_NEAR(f.step().roll, 0.5, 1e-3);
    EXPECT_EQ(f.step().yaw, 0.0);

    // Bumpers work the flaps; X holds the brakes.
    pad->button(VirtualPad::rb, true);
    f.step();
    pad->button(VirtualPad::rb, false);
    pad->button(VirtualPad::x, true);
    EXPECT_TRUE(f.step().brakes);
    EXPECT_EQ(f.a().flap_notch, 1);
}

TEST(InputPad, YWithTheTriggersSetsTheMixtureOfPistonsOnly) {
    for (const char* type : {"c172", "fa18"}) {
        PadFlight f(type);
        auto pad = VirtualPad::gamepad();
        ASSERT_TRUE(pad);
        f.step();
        f.a().mixture = 0.5;
        pad->button(VirtualPad::y, true);
        pad->axis(VirtualPad::right_trigger, 1.0f);
        const plane::ControlInputs& in = f.step(0.1);
        bool jet = std::string_view(type) == "fa18";
        EXPECT_NEAR(in.yaw, jet ? 1.0 : 0.0, 1e-3) << type;
        if (!jet) {
            EXPECT_NEAR(f.a().mixture, 0.55, 1e-3);
        }
    }
}

TEST(InputPad, HoldingAAtFullThrottleBoostsAndBAtIdleOnTheGroundReverses) {
    PadFlight f("fa18");
    auto pad = VirtualPad::gamepad();
    ASSERT_TRUE(pad);
    f.step();
    f.a().throttle_lever = 1.0;
    pad->button(VirtualPad::a, true);
    f.steps(0.3);
    EXPECT_FALSE(f.s.pad.pad_controls.boost);
    f.steps(0.1);
    EXPECT_TRUE(f.s.pad.pad_controls.boost);
    EXPECT_TRUE(f.s.flight.controls.boost);
    pad->button(VirtualPad::a, false);
    f.step();
    EXPECT_FALSE(f.s.pad.pad_controls.boost);

    // B at idle in the air: throttle down, no reversers.
    f.a().throttle_lever = 0;
    pad->button(VirtualPad::b, true);
    f.steps(0.5);
    EXPECT_EQ(f.s.flight.controls.throttle_rate, -1.0);
    EXPECT_FALSE(f.s.flight.controls.reversers);

    PadFlight g("fa18", std::nullopt);
    auto pad2 = VirtualPad::gamepad();
    ASSERT_TRUE(pad2);
    g.step();
    g.a().throttle_lever = 0;
    pad2->button(VirtualPad::b, true);
    g.steps(0.25);
    EXPECT_FALSE(g.s.flight.controls.reversers);
    g.steps(0.1);
    EXPECT_TRUE(g.s.flight.controls.reversers);
}

TEST(InputPad, YIsAModifierForTheOtherButtons) {
    PadFlight f;
    auto pad = VirtualPad::gamepad();
    ASSERT_TRUE(pad);
    f.step();
    pad->button(VirtualPad::y, true);
    f.step();
    pad->button(VirtualPad::b, true);  // with Y: parking brake, not throttle down
    EXPECT_EQ(f.step().throttle_rate, 0.0);
    EXPECT_TRUE(f.s.parking_brake);
    EXPECT_EQ(f.s.message.text, "Parking brake set");
    EXPECT_TRUE(f.s.pad.y_combined);
    pad->button(VirtualPad::b, false);
    pad->button(VirtualPad::y, false);
    f.step();
    EXPECT_FALSE(f.s.pad.y_down);
    // The parking brake holds the wheel brakes.
    EXPECT_TRUE(f.step().brakes);
}

TEST(InputPad, RightStickLooksAroundTheOtherWayInTheChaseView) {
    double turned[2];
    for (std::uint8_t camera : {0, 1}) {
        PadFlight f;
        f.s.camera = camera;
        f.s.chase_yaw = 0;
        auto pad = VirtualPad::gamepad();
        ASSERT_TRUE(pad);
        f.step();
        pad->axis(VirtualPad::right_x, 1.0f);
        f.steps(0.5);
        turned[camera] = f.s.chase_yaw;
    }
    EXPECT_LT(turned[0], -0.5);
    EXPECT_GT(turned[1], 0.5);
}

TEST(InputPad, LastPressedGamepadIsTheStandardOneAndStartsItsCalibrationAfresh) {
    PadFlight f;
    auto first = VirtualPad::gamepad("First Pad");
    auto second = VirtualPad::gamepad("Second Pad");
    ASSERT_TRUE(first && second);
    f.step();
    EXPECT_EQ(f.s.pad.calibrated_pad, first->handle());
    // Recentred with its stick resting a little to the right.
    first->axis(VirtualPad::left_x, 0.3f);
    f.s.pad.recentre_request = true;
    f.step();
    EXPECT_NEAR(f.s.pad.stick_centre[0], 0.3, 1e-3);
    EXPECT_EQ(f.step().roll, 0.0);
    second->button(VirtualPad::a, true);
    f.step();
    EXPECT_EQ(f.s.pad.menu_pad, second->handle());
    EXPECT_EQ(f.s.pad.calibrated_pad, second->handle());
    EXPECT_EQ(f.s.pad.stick_centre[0], 0.0);
    EXPECT_EQ(f.s.flight.controls.throttle_rate, 1.0);  // the second pad's A
    // Unplugged, the first one takes over again.
    second.reset();
    f.step();
    f.step();
    EXPECT_EQ(f.s.pad.calibrated_pad, first->handle());
}
