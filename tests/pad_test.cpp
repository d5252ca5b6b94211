#include <gtest/gtest.h>

#include <SDL2/SDL.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <stdexcept>

#include "pad.h"
#include "pad_fakes.h"

using vz::pad::Control;
using vz::pad::Event;
using vz::pad::EventKind;
using vz::pad::Handle;
using vz::pad::Layer;
using vz::test::VirtualPad;

namespace {

class PadLayer : public ::testing::Test {
protected:
    void SetUp() override {
        vz::test::drop_pad_events();
        auto l = Layer::open();
        ASSERT_TRUE(l.has_value()) << l.error();
        layer = std::move(*l);
    }

    // Everything the layer has for device h after pumping SDL's events.
    std::vector<Event> events(Handle h) {
        vz::test::pump(*layer);
        std::vector<Event> out;
        while (auto e = layer->next_event())
            if (e->device == h) out.push_back(*e);
        return out;
    }

    VirtualPad connect(std::optional<VirtualPad> p) {
        EXPECT_TRUE(p.has_value()) << SDL_GetError();
        if (!p) throw std::runtime_error("no virtual device");
        auto ev = events(p->handle());
        EXPECT_EQ(ev.size(), 1u);
        EXPECT_TRUE(!ev.empty() && ev[0].kind == EventKind::Connected);
        return std::move(*p);
    }

    std::unique_ptr<Layer> layer;
};

vz::pad::DeviceId id_of(SDL_JoystickGUID g) {
    vz::pad::DeviceId id;
    std::memcpy(id.data(), g.data, id.size());
    return id;
}

TEST_F(PadLayer, GamepadConnectsWithNameAndStableIdentity) {
    auto pad = connect(VirtualPad::gamepad("Virtual Gamepad"));
    const auto* d = layer->device(pad.handle());
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(d->connected);
    EXPECT_EQ(d->name, "Virtual Gamepad");
    EXPECT_EQ(d->id, id_of(pad.guid()));
    for (Control c : {Control::A, Control::Menu, Control::Up, Control::LX, Control::RY, Control::LT})
        EXPECT_TRUE(layer->has_control(pad.handle(), c)) << int(c);
    EXPECT_FALSE(layer->has_control(pad.handle(), Control::None));

    // The same device plugged in again: a new handle and entry, the same identity.
    Handle first = pad.handle();
    { VirtualPad gone = std::move(pad); }
    auto ev = events(first);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().kind, EventKind::Disconnected);
    auto again = connect(VirtualPad::gamepad("Virtual Gamepad"));
    EXPECT_NE(again.handle(), first);
    ASSERT_NE(layer->device(first), nullptr);
    EXPECT_FALSE(layer->device(first)->connected);
    ASSERT_NE(layer->device(again.handle()), nullptr);
    EXPECT_EQ(layer->device(again.handle())->id, layer->device(first)->id);
    auto pos = [&](Handle h) {
        const auto& all = layer->devices();
        return std::find_if(all.begin(), all.end(), [&](const auto& d) { return d.handle == h; }) - all.begin();
    };
    EXPECT_LT(pos(first), pos(again.handle()));
}

TEST_F(PadLayer, AxisMovesAreFiltered) {
    auto pad = connect(VirtualPad::gamepad());
    struct Move {
        int axis;
        float to;
        std::optional<float> reported;  // none: nothing queued
    };
    const Move moves[] = {
        {VirtualPad::left_x, 0.5f, 0.5f},
        {VirtualPad::left_x, 0.505f, std::nullopt},  // below the change threshold
        {VirtualPad::left_x, 0.52f, 0.52f},          // the sum of small steps counts
        {VirtualPad::left_x, 0.995f, 0.995f},
        {VirtualPad::left_x, 1.0f, 1.0f},   // the end of travel is reported however close
        {VirtualPad::left_x, 0.05f, 0.0f},  // into the dead zone
        {VirtualPad::left_x, -0.08f, std::nullopt},
        {VirtualPad::left_x, -0.3f, -0.3f},
        {VirtualPad::left_y, 0.4f, 0.4f},  // the raw axis, SDL's sign
        {VirtualPad::right_x, -1.0f, -1.0f},
        {VirtualPad::right_y, 0.25f, 0.25f},
    };
    const Control control_of[] = {Control::LX, Control::LY, Control::RX, Control::RY};
    for (const auto& m : moves) {
        SCOPED_TRACE(testing::Message() << "axis " << m.axis << " to " << m.to);
        pad.axis(m.axis, m.to);
        auto ev = events(pad.handle());
        if (!m.reported) {
            EXPECT_TRUE(ev.empty());
            continue;
        }
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, EventKind::AxisChanged);
        EXPECT_EQ(ev[0].code, 0x30000u + unsigned(m.axis));
        EXPECT_EQ(ev[0].control, control_of[m.axis]);
        EXPECT_NEAR(ev[0].value, *m.reported, 1e-4);
    }
}

TEST_F(PadLayer, ControlReadsSticksUpPositiveAndTriggersFromZero) {
    auto pad = connect(VirtualPad::gamepad());
    const Handle h = pad.handle();
    // At rest: sticks centred, triggers released (their raw axes sit at -1).
    for (Control c : {Control::LX, Control::LY, Control::RX, Control::RY, Control::LT, Control::RT})
        EXPECT_NEAR(layer->control(h, c), 0.0f, 1e-4) << int(c);

    pad.axis(VirtualPad::left_x, 0.5f);
    pad.axis(VirtualPad::left_y, -1.0f);  // pushed away: up
    pad.axis(VirtualPad::right_x, -0.25f);
    pad.axis(VirtualPad::right_y, 0.75f);  // pulled back: down
    pad.axis(VirtualPad::left_trigger, 1.0f);
    pad.axis(VirtualPad::right_trigger, 0.0f);  // half way
    auto ev = events(h);
    EXPECT_NEAR(layer->control(h, Control::LX), 0.5f, 1e-3);
    EXPECT_NEAR(layer->control(h, Control::LY), 1.0f, 1e-4);
    EXPECT_NEAR(layer->control(h, Control::RX), -0.25f, 1e-3);
    EXPECT_NEAR(layer->control(h, Control::RY), -0.75f, 1e-3);
    EXPECT_NEAR(layer->control(h, Control::LT), 1.0f, 1e-4);
    EXPECT_NEAR(layer->control(h, Control::RT), 0.5f, 1e-3);
    EXPECT_FALSE(layer->pressed(h, Control::A));

    // The trigger's own axis event names the trigger and carries the raw value.
    auto lt = std::find_if(ev.begin(), ev.end(), [](const Event& e) { return e.code == 0x30004; });
    ASSERT_NE(lt, ev.end());
    EXPECT_EQ(lt->control, Control::LT);
    EXPECT_NEAR(lt->value, 1.0f, 1e-4);
    auto rt = std::find_if(ev.begin(), ev.end(), [](const Event& e) { return e.code == 0x30005; });
    ASSERT_NE(rt, ev.end());  // -1 to 0: the centre is news
    EXPECT_EQ(rt->control, Control::RT);
    EXPECT_EQ(rt->value, 0.0f);
}

TEST_F(PadLayer, ButtonsGiveNativeCodesAndStandardControls) {
    auto pad = connect(VirtualPad::gamepad());
    const Handle h = pad.handle();
    const Control expected[] = {Control::A,  Control::B,  Control::X,    Control::Y,    Control::View,
                                Control::Guide, Control::Menu, Control::L3, Control::R3, Control::LB,
                                Control::RB, Control::Up, Control::Down, Control::Left, Control::Right};
    for (int i = 0; i < 15; ++i) {
        SCOPED_TRACE(testing::Message() << "button " << i);
        pad.button(i, true);
        auto ev = events(h);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, EventKind::ButtonPressed);
        EXPECT_EQ(ev[0].code, 0x10120u + unsigned(i));
        EXPECT_EQ(ev[0].control, expected[i]);
        EXPECT_EQ(ev[0].value, 1.0f);
        EXPECT_TRUE(layer->pressed(h, expected[i]));
        pad.button(i, false);
        ev = events(h);
        ASSERT_EQ(ev.size(), 1u);
        EXPECT_EQ(ev[0].kind, EventKind::ButtonReleased);
        EXPECT_EQ(ev[0].code, 0x10120u + unsigned(i));
        EXPECT_EQ(ev[0].control, expected[i]);
        EXPECT_EQ(ev[0].value, 0.0f);
        EXPECT_EQ(layer->control(h, expected[i]), 0.0f);
    }
}

struct HatStep {
    Uint8 to;
    std::vector<std::pair<EventKind, std::uint32_t>> events;
};

const auto P = EventKind::ButtonPressed;
const auto R = EventKind::ButtonReleased;

const std::vector<HatStep> hat_walk = {
    {SDL_HAT_UP, {{P, 0x10220}}},
    {SDL_HAT_RIGHTUP, {{P, 0x10223}}},
    {SDL_HAT_DOWN, {{R, 0x10220}, {R, 0x10223}, {P, 0x10221}}},  // releases before presses
    {SDL_HAT_LEFTDOWN, {{P, 0x10222}}},
    {SDL_HAT_CENTERED, {{R, 0x10221}, {R, 0x10222}}},
};

void walk_hat(VirtualPad& dev, int hat, const std::function<std::vector<Event>()>& pump,
              const std::function<Control(std::uint32_t)>& control_of) {
    for (const auto& step : hat_walk) {
        SCOPED_TRACE(testing::Message() << "hat " << hat << " to " << int(step.to));
        dev.hat(hat, step.to);
        auto ev = pump();
        ASSERT_EQ(ev.size(), step.events.size());
        for (std::size_t k = 0; k < ev.size(); ++k) {
            std::uint32_t code = step.events[k].second + 4u * unsigned(hat);
            EXPECT_EQ(ev[k].kind, step.events[k].first);
            EXPECT_EQ(ev[k].code, code);
            EXPECT_EQ(ev[k].control, control_of(code));
            EXPECT_EQ(ev[k].value, ev[k].kind == P ? 1.0f : 0.0f);
        }
    }
}

TEST_F(PadLayer, HatBecomesDpadButtons) {
    auto pad = connect(VirtualPad::gamepad());
    const Handle h = pad.handle();
    // SDL's layout for the virtual gamepad puts the D-pad on buttons 11 to 14, so its hat
    // gives native D-pad codes that name no standard control.
    walk_hat(pad, 0, [&] { return events(h); }, [](std::uint32_t) { return Control::None; });
    EXPECT_FALSE(layer->pressed(h, Control::Up));
}

TEST_F(PadLayer, DisconnectEndsTheDevice) {
    std::optional<VirtualPad> pad = connect(VirtualPad::gamepad());
    const Handle h = pad->handle();
    pad->axis(VirtualPad::left_x, 0.8f);
    pad->button(VirtualPad::a, true);
    events(h);
    ASSERT_TRUE(layer->pressed(h, Control::A));
    pad.reset();
    auto ev = events(h);
    ASSERT_FALSE(ev.empty());
    EXPECT_EQ(ev.back().kind, EventKind::Disconnected);
    EXPECT_EQ(std::count_if(ev.begin(), ev.end(), [](const Event& e) { return e.kind == EventKind::Disconnected; }),
              1);
    ASSERT_NE(layer->device(h), nullptr);
    EXPECT_FALSE(layer->device(h)->connected);
    EXPECT_EQ(layer->control(h, Control::A), 0.0f);
    EXPECT_EQ(layer->control(h, Control::LX), 0.0f);
    EXPECT_FALSE(layer->has_control(h, Control::A));
}

TEST_F(PadLayer, FlightStickHasNativeCodesOnly) {
    auto stick = connect(VirtualPad::stick("Turtle Beach VelocityOne Flightstick", 4, 24, 2));
    const Handle h = stick.handle();
    ASSERT_NE(layer->device(h), nullptr);
    EXPECT_EQ(layer->device(h)->name, "Turtle Beach VelocityOne Flightstick");
    EXPECT_EQ(layer->device(h)->id, id_of(stick.guid()));
    for (Control c : {Control::A, Control::Up, Control::LX, Control::LY, Control::LT}) {
        EXPECT_FALSE(layer->has_control(h, c));
        EXPECT_EQ(layer->control(h, c), 0.0f);
    }

    stick.axis(1, -0.6f);
    auto ev = events(h);
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::AxisChanged);
    EXPECT_EQ(ev[0].code, 0x30001u);
    EXPECT_EQ(ev[0].control, Control::None);
    EXPECT_NEAR(ev[0].value, -0.6f, 1e-4);
    EXPECT_EQ(layer->control(h, Control::LY), 0.0f);

    const std::pair<int, std::uint32_t> buttons[] = {{0, 0x10120}, {15, 0x1012F}, {16, 0x102C0}, {23, 0x102C7}};
    for (auto [i, code] : buttons) {
        SCOPED_TRACE(i);
        stick.button(i, true);
        ev = events(h);
        stick.button(i, false);  // SDL samples the virtual state at each pump
        for (const auto& e : events(h)) ev.push_back(e);
        ASSERT_EQ(ev.size(), 2u);
        EXPECT_EQ(ev[0].kind, EventKind::ButtonPressed);
        EXPECT_EQ(ev[1].kind, EventKind::ButtonReleased);
        for (const auto& e : ev) {
            EXPECT_EQ(e.code, code);
            EXPECT_EQ(e.control, Control::None);
        }
    }
    // The second hat's directions follow the first's.
    walk_hat(stick, 1, [&] { return events(h); }, [](std::uint32_t) { return Control::None; });
}

TEST_F(PadLayer, DevicePresentAtOpeningConnectsOnce) {
    layer.reset();
    auto pad = VirtualPad::gamepad();
    ASSERT_TRUE(pad.has_value()) << SDL_GetError();
    auto l = Layer::open();
    ASSERT_TRUE(l.has_value()) << l.error();
    layer = std::move(*l);
    // A repeated arrival of the same device changes nothing either.
    SDL_Event added{};
    added.type = SDL_JOYDEVICEADDED;
    for (int i = 0; i < SDL_NumJoysticks(); ++i)
        if (SDL_JoystickGetDeviceInstanceID(i) == pad->handle()) added.jdevice.which = i;
    EXPECT_TRUE(layer->handle_sdl_event(added));
    auto ev = events(pad->handle());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].kind, EventKind::Connected);
    EXPECT_EQ(std::count_if(layer->devices().begin(), layer->devices().end(),
                            [&](const auto& d) { return d.handle == pad->handle(); }),
              1);
    pad->button(VirtualPad::b, true);
    ev = events(pad->handle());
    ASSERT_EQ(ev.size(), 1u);
    EXPECT_EQ(ev[0].control, Control::B);
}

TEST_F(PadLayer, TakesOnlyJoystickAndControllerEvents) {
    auto pad = connect(VirtualPad::gamepad());
    SDL_Event e{};
    for (Uint32 type : {Uint32(SDL_KEYDOWN), Uint32(SDL_MOUSEMOTION), Uint32(SDL_WINDOWEVENT), Uint32(SDL_QUIT)}) {
        e.type = type;
        EXPECT_FALSE(layer->handle_sdl_event(e)) << type;
    }
    // Controller events are taken but add nothing: the joystick events carry the inputs.
    e = {};
    e.type = SDL_CONTROLLERBUTTONDOWN;
    e.cbutton.which = pad.handle();
    e.cbutton.button = SDL_CONTROLLER_BUTTON_A;
    e.cbutton.state = SDL_PRESSED;
    EXPECT_TRUE(layer->handle_sdl_event(e));
    e = {};
    e.type = SDL_CONTROLLERAXISMOTION;
    e.caxis.which = pad.handle();
    e.caxis.value = 30000;
    EXPECT_TRUE(layer->handle_sdl_event(e));
    // Joystick events of a device the layer does not know are taken and dropped.
    e = {};
    e.type = SDL_JOYBUTTONDOWN;
    e.jbutton.which = pad.handle() + 1000;
    e.jbutton.state = SDL_PRESSED;
    EXPECT_TRUE(layer->handle_sdl_event(e));
    EXPECT_FALSE(layer->next_event().has_value());
}

TEST(PadLayerLife, OpensAgainAfterClosing) {
    for (int round = 0; round < 2; ++round) {
        vz::test::drop_pad_events();
        auto l = Layer::open();
        ASSERT_TRUE(l.has_value()) << l.error();
        auto pad = VirtualPad::gamepad();
        ASSERT_TRUE(pad.has_value());
        vz::test::pump(**l);
        bool connected = false;
        while (auto e = (*l)->next_event())
            connected |= e->device == pad->handle() && e->kind == EventKind::Connected;
        EXPECT_TRUE(connected) << "round " << round;
        pad->button(VirtualPad::a, true);
        vz::test::pump(**l);
        EXPECT_TRUE((*l)->pressed(pad->handle(), Control::A)) << "round " << round;
    }
}

}  // namespace
