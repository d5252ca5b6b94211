/*
 * Turns SDL's joystick events into a queue of device events, each carrying a raw input code and,
 * where SDL knows the device's layout, the standard control it stands for. Layer::open starts SDL
 * and opens the devices already there; from then on handle_sdl_event is fed SDL's events and
 * next_event hands out what they produced, in order. Each open device has an Opened record with
 * its SDL handles, its input-to-control tables and the last values reported, which decide whether
 * a new value is worth an event. control and has_control bypass the queue and ask SDL for the
 * present state by standard control. Devices are known by SDL's instance id, not by the device
 * index, which shifts as devices come and go.
 */
#include "pad.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <SDL2/SDL.h>

#include "core/log.h"

namespace vz::pad {

namespace {

// Applied to event values only; control() returns the axis without it.
constexpr float dead_zone = 0.1f;
constexpr float min_change = 0.01f;
constexpr int max_buttons = 80;  // the native numbering stops at button 80

std::shared_ptr<spdlog::logger> logger() { return vz::log::get("verozeraz::pad"); }

// Two separate ranges: buttons 0 to 15 give 0x10120 to 0x1012F, and button 16 starts again at
// 0x102C0, so button 79 gives 0x102FF. The caller keeps i below max_buttons.
std::uint32_t button_code(int i) {
    if (i < 16) return 0x10120u + static_cast<std::uint32_t>(i);
    return 0x102C0u + static_cast<std::uint32_t>(i - 16);
}

std::uint32_t axis_code(int j) { return 0x30000u + static_cast<std::uint32_t>(j); }

// Direction d of hat h: up, down, left, right.
std::uint32_t hat_code(int h, int d) { return 0x10220u + static_cast<std::uint32_t>(4 * h + d); }

// This order (up, down, left, right) is the direction index used in hat_code and hat_control, so
// the three must change together.
constexpr std::array<Uint8, 4> hat_bits{SDL_HAT_UP, SDL_HAT_DOWN, SDL_HAT_LEFT, SDL_HAT_RIGHT};
constexpr std::array<Control, 4> dpad_controls{Control::Up, Control::Down, Control::Left,
                                               Control::Right};

// The raw range is lopsided: -32768 / 32767 falls just below -1, and the clamp brings it back to
// exactly -1, which the end-of-travel test in handle_sdl_event compares against.
float axis_fraction(Sint16 raw) { return std::clamp(static_cast<float>(raw) / 32767.0f, -1.0f, 1.0f); }

// Values inside the dead zone become exactly 0 and the rest are not rescaled, so the output steps
// from 0 to about 0.1: raw 3276 gives 0, raw 3277 gives 0.100009.
float filtered(Sint16 raw) {
    float v = axis_fraction(raw);
    return std::fabs(v) < dead_zone ? 0.0f : v;
}

struct ButtonOf {
    Control control;
    SDL_GameControllerButton button;
};

// Used in both directions: learn_layout walks it to fill the per-input tables, and sdl_button
// searches it. A control absent here and from axis_controls reads as 0 in control().
constexpr std::array<ButtonOf, 15> button_controls{{
    {Control::A, SDL_CONTROLLER_BUTTON_A},
    {Control::B, SDL_CONTROLLER_BUTTON_B},
    {Control::X, SDL_CONTROLLER_BUTTON_X},
    {Control::Y, SDL_CONTROLLER_BUTTON_Y},
    {Control::LB, SDL_CONTROLLER_BUTTON_LEFTSHOULDER},
    {Control::RB, SDL_CONTROLLER_BUTTON_RIGHTSHOULDER},
    {Control::View, SDL_CONTROLLER_BUTTON_BACK},
    {Control::Menu, SDL_CONTROLLER_BUTTON_START},
    {Control::Guide, SDL_CONTROLLER_BUTTON_GUIDE},
    {Control::L3, SDL_CONTROLLER_BUTTON_LEFTSTICK},
    {Control::R3, SDL_CONTROLLER_BUTTON_RIGHTSTICK},
    {Control::Up, SDL_CONTROLLER_BUTTON_DPAD_UP},
    {Control::Down, SDL_CONTROLLER_BUTTON_DPAD_DOWN},
    {Control::Left, SDL_CONTROLLER_BUTTON_DPAD_LEFT},
    {Control::Right, SDL_CONTROLLER_BUTTON_DPAD_RIGHT},
}};

struct AxisOf {
    Control control;
    SDL_GameControllerAxis axis;
};

constexpr std::array<AxisOf, 6> axis_controls{{
    {Control::LX, SDL_CONTROLLER_AXIS_LEFTX},
    {Control::LY, SDL_CONTROLLER_AXIS_LEFTY},
    {Control::RX, SDL_CONTROLLER_AXIS_RIGHTX},
    {Control::RY, SDL_CONTROLLER_AXIS_RIGHTY},
    {Control::LT, SDL_CONTROLLER_AXIS_TRIGGERLEFT},
    {Control::RT, SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
}};

// Empty for the axis controls and None, which lets control() and has_control() go on to try
// sdl_axis.
std::optional<SDL_GameControllerButton> sdl_button(Control c) {
    for (const auto& b : button_controls)
        if (b.control == c) return b.button;
    return std::nullopt;
}

std::optional<SDL_GameControllerAxis> sdl_axis(Control c) {
    for (const auto& a : axis_controls)
        if (a.control == c) return a.axis;
    return std::nullopt;
}

}  // namespace

// Owns the SDL handles of one connected device. The three control tables and the two last-value
// lists are sized once in add_device, from the input counts SDL gives, and event indices are
// checked against those sizes.
struct Layer::Opened {
    Handle handle = 0;
    SDL_Joystick* joystick = nullptr;
    SDL_GameController* controller = nullptr;  // null for a plain joystick
    // What the layout binds each raw input to (None where it binds nothing).
    std::vector<Control> axis_control;
    std::vector<Control> button_control;
    std::vector<std::array<Control, 4>> hat_control;
    // Last value reported per axis, last state per hat.
    std::vector<float> axis_last;
    std::vector<Uint8> hat_last;

    // Either pointer may be null, since add_device can give up after a failed open and a plain
    // joystick has no controller.
    ~Opened() {
        if (controller) SDL_GameControllerClose(controller);
        if (joystick) SDL_JoystickClose(joystick);
    }

    // Reads the layout's bindings back into per-input tables, so each event finds its
    // standard control without asking SDL.
    void learn_layout() {
        // Everything is cleared first because this also runs after a remap, when bindings of the
        // old layout must not linger. A plain joystick stops here with all None, and its events
        // then carry only their raw codes.
        std::fill(axis_control.begin(), axis_control.end(), Control::None);
        std::fill(button_control.begin(), button_control.end(), Control::None);
        for (auto& h : hat_control) h.fill(Control::None);
        if (!controller) return;
        auto bind = [&](Control c, const SDL_GameControllerButtonBind& b) {
            switch (b.bindType) {
            case SDL_CONTROLLER_BINDTYPE_BUTTON:
                // A mapping can name an input the device does not report, so the index is checked
                // before the write.
                if (b.value.button >= 0 && static_cast<std::size_t>(b.value.button) < button_control.size())
                    button_control[static_cast<std::size_t>(b.value.button)] = c;
                break;
            case SDL_CONTROLLER_BINDTYPE_AXIS:
                if (b.value.axis >= 0 && static_cast<std::size_t>(b.value.axis) < axis_control.size())
                    axis_control[static_cast<std::size_t>(b.value.axis)] = c;
                break;
            case SDL_CONTROLLER_BINDTYPE_HAT:
                // Only a mask of a single direction matches: SDL_HAT_DOWN lands in slot 1, while a
                // diagonal mask binds nothing.
                if (b.value.hat.hat >= 0 && static_cast<std::size_t>(b.value.hat.hat) < hat_control.size())
                    for (std::size_t d = 0; d < 4; ++d)
                        if (b.value.hat.hat_mask == hat_bits[d])
                            hat_control[static_cast<std::size_t>(b.value.hat.hat)][d] = c;
                break;
            default:
                break;
            }
        };
        for (const auto& b : button_controls) {
            // A D-pad direction bound to a half axis stays an axis: only button and hat
            // bindings become button events.
            auto bb = SDL_GameControllerGetBindForButton(controller, b.button);
            if (bb.bindType != SDL_CONTROLLER_BINDTYPE_AXIS) bind(b.control, bb);
        }
        // An axis control may be bound to a raw button, as with a digital trigger; it then goes
        // into button_control and arrives as press and release events. This loop runs last, so it
        // wins where both loops bind the same input.
        for (const auto& a : axis_controls) bind(a.control, SDL_GameControllerGetBindForAxis(controller, a.axis));
    }
};

std::expected<std::unique_ptr<Layer>, std::string> Layer::open() {
    // Controllers must work while the focus is on another of our windows (or none).
    SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
    // On failure no Layer exists yet, so the SDL_QuitSubSystem in the destructor runs only for a
    // start that succeeded.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER) != 0) return std::unexpected(std::string(SDL_GetError()));
    std::unique_ptr<Layer> layer(new Layer());
    // Devices already present: SDL queues their arrival, but another part of the program
    // may have started the joysticks earlier and drained those events.
    int n = SDL_NumJoysticks();
    // An arrival event still queued for one of these devices does no harm: add_device recognises
    // the instance id and returns.
    for (int i = 0; i < n; ++i) layer->add_device(i);
    return layer;
}

Layer::~Layer() {
    // The handles must be closed while the subsystem is still up; left to member destruction, they
    // would be closed after the quit.
    open_.clear();
    SDL_QuitSubSystem(SDL_INIT_GAMECONTROLLER);
}

// Takes a device index, valid only for the moment, and turns it into the lasting instance id used
// as handle. A device that cannot be opened leaves no trace but the warning.
void Layer::add_device(int index) {
    SDL_JoystickID instance = SDL_JoystickGetDeviceInstanceID(index);
    if (instance < 0) return;  // gone again before we saw it
    for (const auto& o : open_)
        if (o->handle == instance) return;

    auto o = std::make_unique<Opened>();
    o->joystick = SDL_JoystickOpen(index);
    if (!o->joystick) {
        logger()->warn("cannot open controller {}: {}", index, SDL_GetError());
        return;
    }
    o->handle = SDL_JoystickInstanceID(o->joystick);
    if (SDL_IsGameController(index)) {
        o->controller = SDL_GameControllerOpen(index);
        // The device is kept as a plain joystick in this case: raw events still flow, but
        // control() gives 0 for it.
        if (!o->controller) logger()->warn("cannot open the layout of controller {}: {}", index, SDL_GetError());
    }
    int axes = std::max(0, SDL_JoystickNumAxes(o->joystick));
    int buttons = std::max(0, SDL_JoystickNumButtons(o->joystick));
    int hats = std::max(0, SDL_JoystickNumHats(o->joystick));
    o->axis_control.assign(static_cast<std::size_t>(axes), Control::None);
    o->button_control.assign(static_cast<std::size_t>(buttons), Control::None);
    o->hat_control.assign(static_cast<std::size_t>(hats), {});
    // Must follow the sizing above, since bind drops any index beyond the tables.
    o->learn_layout();
    // Start from the state SDL read at opening, so its echo of that state is not news.
    o->axis_last.resize(static_cast<std::size_t>(axes));
    // Filtered the same way as event values, so the two can be compared directly.
    for (int j = 0; j < axes; ++j) o->axis_last[static_cast<std::size_t>(j)] = filtered(SDL_JoystickGetAxis(o->joystick, j));
    o->hat_last.resize(static_cast<std::size_t>(hats));
    for (int h = 0; h < hats; ++h) o->hat_last[static_cast<std::size_t>(h)] = SDL_JoystickGetHat(o->joystick, h);

    Device d;
    d.handle = o->handle;
    d.connected = true;
    // The layout's name is preferred, then the joystick's; with neither, the name is empty.
    const char* name = o->controller ? SDL_GameControllerName(o->controller) : nullptr;
    if (!name) name = SDL_JoystickName(o->joystick);
    d.name = name ? name : "";
    SDL_JoystickGUID guid = SDL_JoystickGetGUID(o->joystick);
    static_assert(sizeof(guid.data) == sizeof(d.id));
    std::memcpy(d.id.data(), guid.data, d.id.size());
    logger()->info("controller connected: \"{}\" ({} axes, {} buttons, {} hats{})", d.name, axes, buttons, hats,
                   o->controller ? ", standard layout" : "");
    // Entries stay in devices_ after an unplug, so device() can still name the device when its
    // Disconnected event is read.
    devices_.push_back(std::move(d));
    queue_.push_back(Event{.device = o->handle, .kind = EventKind::Connected});
    open_.push_back(std::move(o));
}

// Null once a device has been removed, which is how late events for it get dropped.
Layer::Opened* Layer::find_open(Handle h) const {
    for (const auto& o : open_)
        if (o->handle == h) return o.get();
    return nullptr;
}

// True means the event belongs to the joystick and controller family, even when it was ignored and
// queued nothing.
bool Layer::handle_sdl_event(const SDL_Event& e) {
    switch (e.type) {
    case SDL_JOYDEVICEADDED:
        add_device(e.jdevice.which);
        return true;
    case SDL_JOYDEVICEREMOVED: {
        // Here SDL's `which` is the instance id, whereas for an arrival it is the device index.
        Handle h = e.jdevice.which;
        auto it = std::find_if(open_.begin(), open_.end(), [&](const auto& o) { return o->handle == h; });
        // A device that was never opened had no Connected event, so it gets no Disconnected one
        // either.
        if (it == open_.end()) return true;
        // Erasing the record closes its SDL handles. No releases are queued for buttons held at
        // this moment; Disconnected is the only notice a reader gets.
        open_.erase(it);
        for (auto& d : devices_)
            if (d.handle == h) {
                d.connected = false;
                logger()->info("controller disconnected: \"{}\"", d.name);
            }
        queue_.push_back(Event{.device = h, .kind = EventKind::Disconnected});
        return true;
    }
    case SDL_JOYAXISMOTION: {
        Opened* o = find_open(e.jaxis.which);
        if (!o || e.jaxis.axis >= o->axis_last.size()) return true;
        float v = filtered(e.jaxis.value);
        float& last = o->axis_last[e.jaxis.axis];
        // Small steps are noise, but reaching the centre or an end is always news: a slow
        // sweep would otherwise stop just short of it.
        bool landmark = v == 0.0f || std::fabs(v) == 1.0f;
        // With 0.500 last reported, 0.505 is dropped and 0.512 goes out. From 0.995 a move to 1.0
        // goes out despite the small step, but a second 1.0 does not.
        if (v == last || (std::fabs(v - last) < min_change && !landmark)) return true;
        // Updated only when an event is sent, so slow drift adds up against the last reported
        // value until it passes min_change.
        last = v;
        // The value is that of the raw axis: the sign change for Y and the trigger range of
        // control() are not applied here.
        queue_.push_back(Event{.device = o->handle,
                               .kind = EventKind::AxisChanged,
                               .control = o->axis_control[e.jaxis.axis],
                               .code = axis_code(e.jaxis.axis),
                               .value = v});
        return true;
    }
    case SDL_JOYBUTTONDOWN:
    case SDL_JOYBUTTONUP: {
        Opened* o = find_open(e.jbutton.which);
        if (!o || e.jbutton.button >= max_buttons) return true;
        bool down = e.jbutton.state == SDL_PRESSED;
        // A button beyond the table is still reported, with its code and no control.
        Control c = e.jbutton.button < o->button_control.size() ? o->button_control[e.jbutton.button] : Control::None;
        queue_.push_back(Event{.device = o->handle,
                               .kind = down ? EventKind::ButtonPressed : EventKind::ButtonReleased,
                               .control = c,
                               .code = button_code(e.jbutton.button),
                               .value = down ? 1.0f : 0.0f});
        return true;
    }
    case SDL_JOYHATMOTION: {
        Opened* o = find_open(e.jhat.which);
        if (!o || e.jhat.hat >= o->hat_last.size()) return true;
        Uint8 before = o->hat_last[e.jhat.hat];
        Uint8 now = e.jhat.value;
        o->hat_last[e.jhat.hat] = now;
        // Releases first, so a roll from one direction to the next never shows both held.
        for (int pass = 0; pass < 2; ++pass)
            for (std::size_t d = 0; d < 4; ++d) {
                // Pass 0 lets through only releases and pass 1 only presses. Going from up to
                // right on hat 0 queues a release of 0x10220, then a press of 0x10223; going from
                // up to up-right queues just the press.
                bool was = before & hat_bits[d], is = now & hat_bits[d];
                if (was == is || is != (pass == 1)) continue;
                queue_.push_back(Event{.device = o->handle,
                                       .kind = is ? EventKind::ButtonPressed : EventKind::ButtonReleased,
                                       .control = o->hat_control[e.jhat.hat][d],
                                       .code = hat_code(e.jhat.hat, static_cast<int>(d)),
                                       .value = is ? 1.0f : 0.0f});
            }
        return true;
    }
    // The layout changed while the device was open, so the tables are rebuilt; the last values
    // belong to raw inputs and stay valid.
    case SDL_CONTROLLERDEVICEREMAPPED: {
        if (Opened* o = find_open(e.cdevice.which)) o->learn_layout();
        return true;
    }
    default:
        break;
    }
    // The rest of SDL's joystick and controller events repeat what the joystick events say.
    return e.type >= SDL_JOYAXISMOTION && e.type < SDL_FINGERDOWN;
}

// Empty when the queue is drained. Connected events for devices found by open() are already
// waiting before the first SDL event is handled.
std::optional<Event> Layer::next_event() {
    if (queue_.empty()) return std::nullopt;
    Event e = queue_.front();
    queue_.pop_front();
    return e;
}

// Also finds disconnected devices. The pointer leads into devices_, which add_device extends.
const Device* Layer::device(Handle h) const {
    for (const auto& d : devices_)
        if (d.handle == h) return &d;
    return nullptr;
}

// A result of 0 can mean at rest, unplugged, without a layout or lacking that control; has_control
// tells the last three from the first.
float Layer::control(Handle h, Control c) const {
    const Opened* o = find_open(h);
    if (!o || !o->controller) return 0.0f;
    if (auto b = sdl_button(c)) {
        if (!SDL_GameControllerHasButton(o->controller, *b)) return 0.0f;
        return SDL_GameControllerGetButton(o->controller, *b) ? 1.0f : 0.0f;
    }
    if (auto a = sdl_axis(c)) {
        if (!SDL_GameControllerHasAxis(o->controller, *a)) return 0.0f;
        float v = axis_fraction(SDL_GameControllerGetAxis(o->controller, *a));
        // Triggers are held to 0 to 1. Sticks give up as positive: a raw Y of -32768 becomes -1
        // and is returned as 1.
        switch (c) {
        case Control::LT:
        case Control::RT: return std::clamp(v, 0.0f, 1.0f);
        case Control::LY:
        case Control::RY: return std::clamp(-v, -1.0f, 1.0f);  // SDL's Y grows downwards
        default: return v;
        }
    }
    return 0.0f;
}

// False for a plain joystick, even though its raw inputs still produce events.
bool Layer::has_control(Handle h, Control c) const {
    const Opened* o = find_open(h);
    if (!o || !o->controller) return false;
    if (auto b = sdl_button(c)) return SDL_GameControllerHasButton(o->controller, *b);
    if (auto a = sdl_axis(c)) return SDL_GameControllerHasAxis(o->controller, *a);
    return false;
}

}  // namespace vz::pad
