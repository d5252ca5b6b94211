#pragma once
// Virtual controllers for in-process tests, through SDL's virtual joysticks.
//
//   auto layer = vz::pad::Layer::open();           // before or after attaching, either works
//   auto pad = vz::test::VirtualPad::gamepad();    // std::nullopt if SDL refuses
//   auto stick = vz::test::VirtualPad::stick("Turtle Beach VelocityOne Flightstick");
//   vz::test::pump(**layer);                       // Connected events for both
//   pad->axis(vz::test::VirtualPad::left_y, -1);   // left stick fully up
//   pad->button(vz::test::VirtualPad::a, true);
//   stick->axis(1, 0.5f);                          // native code 0x30001
//   vz::test::pump(**layer);                       // then read layer->next_event() / control()
//
// The virtual gamepad has 6 axes, 15 buttons and 1 hat, and SDL gives it this layout
// (found by experiment, SDL 2.26): buttons 0 A, 1 B, 2 X, 3 Y, 4 View (back), 5 Guide,
// 6 Menu (start), 7 L3, 8 R3, 9 LB, 10 RB, 11 Up, 12 Down, 13 Left, 14 Right; axes 0 LX,
// 1 LY, 2 RX, 3 RY (SDL's Y: +1 is down), 4 LT, 5 RT (triggers rest at -1). Its hat is
// not part of that layout: the D-pad is buttons 11 to 14.
//
// Each VirtualPad detaches its device when destroyed; pump() afterwards delivers the
// Disconnected event. Values set take effect at the next pump.
#include <algorithm>
#include <optional>
#include <utility>

#include <SDL2/SDL.h>

#include "pad.h"

namespace vz::test {

class VirtualPad {
public:
    enum Button : int { a, b, x, y, view, guide, menu, l3, r3, lb, rb, up, down, left, right };
    enum Axis : int { left_x, left_y, right_x, right_y, left_trigger, right_trigger };

    // A standard gamepad with the layout above.
    static std::optional<VirtualPad> gamepad(const char* name = "Virtual Gamepad") {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        d.naxes = 6;
        d.nbuttons = 15;
        d.nhats = 1;
        d.name = name;
        return attach(d);
    }

    // A plain joystick (no standard layout) with the given number of inputs.
    static std::optional<VirtualPad> stick(const char* name, int axes = 4, int buttons = 24, int hats = 1) {
        SDL_VirtualJoystickDesc d{};
        d.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        d.type = SDL_JOYSTICK_TYPE_FLIGHT_STICK;
        d.naxes = static_cast<Uint16>(axes);
        d.nbuttons = static_cast<Uint16>(buttons);
        d.nhats = static_cast<Uint16>(hats);
        d.name = name;
        return attach(d);
    }

    VirtualPad(VirtualPad&& o) noexcept : js_(std::exchange(o.js_, nullptr)), id_(o.id_) {}
    VirtualPad& operator=(VirtualPad&&) = delete;
    VirtualPad(const VirtualPad&) = delete;
    ~VirtualPad() {
        if (!js_) return;
        SDL_JoystickClose(js_);
        // Device indices shift as devices come and go: find ours by its instance id.
        for (int i = 0; i < SDL_NumJoysticks(); ++i)
            if (SDL_JoystickGetDeviceInstanceID(i) == id_) {
                SDL_JoystickDetachVirtual(i);
                break;
            }
        SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
    }

    // v in -1..1 (a trigger: -1 released, +1 fully pulled).
    void axis(int i, float v) {
        float raw = std::clamp(v, -1.0f, 1.0f) * 32767.0f;
        SDL_JoystickSetVirtualAxis(js_, i, static_cast<Sint16>(v <= -1.0f ? -32768.0f : raw));
    }
    void raw_axis(int i, Sint16 v) { SDL_JoystickSetVirtualAxis(js_, i, v); }
    void button(int i, bool down) { SDL_JoystickSetVirtualButton(js_, i, down ? SDL_PRESSED : SDL_RELEASED); }
    // SDL_HAT_UP, SDL_HAT_RIGHTDOWN, SDL_HAT_CENTERED ...
    void hat(int i, Uint8 value) { SDL_JoystickSetVirtualHat(js_, i, value); }

    vz::pad::Handle handle() const { return id_; }
    SDL_JoystickGUID guid() const { return SDL_JoystickGetGUID(js_); }

private:
    VirtualPad(SDL_Joystick* js, SDL_JoystickID id) : js_(js), id_(id) {}

    static std::optional<VirtualPad> attach(const SDL_VirtualJoystickDesc& d) {
        // Our own hold on the joysticks, so the device outlives a layer closed before it.
        if (SDL_InitSubSystem(SDL_INIT_JOYSTICK) != 0) return std::nullopt;
        int index = SDL_JoystickAttachVirtualEx(&d);
        SDL_Joystick* js = index >= 0 ? SDL_JoystickOpen(index) : nullptr;
        if (!js) {
            if (index >= 0) SDL_JoystickDetachVirtual(index);
            SDL_QuitSubSystem(SDL_INIT_JOYSTICK);
            return std::nullopt;
        }
        return VirtualPad(js, SDL_JoystickInstanceID(js));
    }

    SDL_Joystick* js_;
    SDL_JoystickID id_;
};

// Feeds SDL's pending joystick and controller events to the layer (and only those: the
// other events stay queued for whoever wants them). Returns how many it took.
inline int pump(vz::pad::Layer& layer) {
    SDL_PumpEvents();
    SDL_Event e;
    int n = 0;
    while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1) == 1) {
        layer.handle_sdl_event(e);
        ++n;
    }
    return n;
}

// Drops the joystick and controller events pending in SDL's queue (left by earlier tests).
inline void drop_pad_events() {
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_JOYAXISMOTION, SDL_FINGERDOWN - 1);
}

}  // namespace vz::test
