#pragma once
// The gamepad input layer: flight controllers and gamepads through SDL's joystick and game
// controller APIs. Devices are listed in the order they connected, with a display name, a
// stable 16-byte identity and, for game controllers, the standard layout. The layer turns
// SDL's joystick events into its own events with native codes (kind x 65536 + index: kind 1
// buttons, kind 3 absolute axes) and, where the layout maps the input, the standard control.
//
// Native codes: joystick button i is 0x120 + i for i < 16 and 0x2C0 + (i - 16) up to button
// 80; axis j is 0x30000 + j; a hat's four directions are the D-pad buttons 0x10220 (up),
// 0x10221 (down), 0x10222 (left), 0x10223 (right), hat h adding 4 x h.
//
// Filtering: axes get a dead zone of 0.1 around their centre (values inside read 0), changes
// smaller than 0.01 since the last reported value are not reported, hats become D-pad button
// presses and releases.
#include <array>
#include <cstdint>
#include <deque>
#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <vector>

union SDL_Event;

namespace vz::pad {

using DeviceId = std::array<std::uint8_t, 16>;
// SDL's instance id of the joystick: unique for the run, never reused.
using Handle = std::int32_t;

enum class Control : std::uint8_t {
    None,
    A, B, X, Y,           // south, east, west, north face buttons
    LB, RB,               // bumpers
    LT, RT,               // analog triggers, 0..1
    View, Menu, Guide,    // left centre (select), right centre (start), the logo button
    L3, R3,               // stick presses
    Up, Down, Left, Right,  // D-pad
    LX, LY, RX, RY,       // sticks, -1..1, +1 right and up
};

enum class EventKind : std::uint8_t {
    ButtonPressed,
    ButtonRepeated,
    ButtonReleased,
    ButtonChanged,  // an analog button's value
    AxisChanged,
    Connected,
    Disconnected,
};

struct Event {
    Handle device = 0;
    EventKind kind = EventKind::Connected;
    Control control = Control::None;  // the standard control this input is, when the layout maps it
    std::uint32_t code = 0;           // native code; 0 for connected and disconnected
    float value = 0;                  // axes -1..1, buttons 0 or 1, analog buttons 0..1
};

struct Device {
    Handle handle = 0;
    bool connected = false;
    std::string name;  // the layout's name when it has one, else the system's
    DeviceId id{};
};

class Layer {
public:
    // Starts SDL's game controller subsystem (which includes the joysticks). Devices present
    // now arrive as connection events like any later one.
    static std::expected<std::unique_ptr<Layer>, std::string> open();
    ~Layer();
    Layer(const Layer&) = delete;
    Layer& operator=(const Layer&) = delete;

    // Takes SDL's joystick and controller events (device added and removed, axes, buttons,
    // hats); false for every other event, which is left alone.
    bool handle_sdl_event(const SDL_Event& e);
    // The next event of the layer's queue, oldest first.
    std::optional<Event> next_event();

    // Every device seen in this run, in the order they connected (a disconnected one stays,
    // with connected false; one that comes back is listed again under its new handle).
    const std::vector<Device>& devices() const { return devices_; }
    const Device* device(Handle h) const;

    // The current value of a standard control: buttons 0 or 1, triggers 0..1, sticks -1..1
    // with +1 right and up. 0 when the device is gone or its layout lacks the control.
    float control(Handle h, Control c) const;
    bool pressed(Handle h, Control c) const { return control(h, c) > 0.5f; }
    bool has_control(Handle h, Control c) const;

    struct Opened;  // one open device

private:
    Layer() = default;
    void add_device(int index);
    Opened* find_open(Handle h) const;
    std::vector<Device> devices_;
    std::vector<std::unique_ptr<Opened>> open_;
    std::deque<Event> queue_;
};

}  // namespace vz::pad
