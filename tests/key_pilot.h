#pragma once
// A pupil at the keyboard: the flight's keys held in pulses, as a person taps and holds them,
// so that over a few frames the share of time a key is down follows the deflection the pilot
// wants. Simple attitude laws on top (pitch, bank, heading, speed) fly whole flights by keys
// alone, through the program's own event handler.
#include <algorithm>
#include <cmath>
#include <string>

#include "frame_runner.h"
#include "plane/plane.h"

namespace vz::test {

// One control axis with a key each way.
class KeyAxis {
public:
    KeyAxis(FrameRunner& r, std::string minus, std::string plus) : r_(r), minus_(std::move(minus)), plus_(std::move(plus)) {}
    // The wanted deflection for the coming frame (-1..1), as a pulse train of key presses.
    void want(double u) {
        if (!std::isfinite(u)) u = 0;
        acc_ += std::clamp(u, -1.0, 1.0);
        const int dir = acc_ >= 0.5 ? 1 : acc_ <= -0.5 ? -1 : 0;
        acc_ -= dir;
        set(dir);
    }
    void release() {
        acc_ = 0;
        set(0);
    }

private:
    void set(int dir) {
        if (dir == held_) return;
        if (held_ > 0) r_.key_up(plus_);
        if (held_ < 0) r_.key_up(minus_);
        if (dir > 0) r_.key_down(plus_);
        if (dir < 0) r_.key_down(minus_);
        held_ = dir;
    }
    FrameRunner& r_;
    std::string minus_, plus_;
    double acc_ = 0;
    int held_ = 0;
};

// What the pilot reads off the instruments each frame (degrees, knots, feet, feet a minute).
struct Reading {
    double pitch = 0, roll = 0, heading = 0, track = 0, ias = 0, agl_ft = 0, climb_fpm = 0, ground_kt = 0;
    bool on_ground = false;
};

inline Reading read_flight(main::AppState& s) {
    Reading r;
    if (!s.flight.aircraft) return r;
    const plane::AircraftState& a = *s.flight.aircraft;
    const plane::FlightData f = plane::flight_data(a);
    r.pitch = f.pitch;
    r.roll = f.roll;
    r.heading = f.heading;
    r.track = f.track;
    r.ias = f.indicated_airspeed_kt;
    r.ground_kt = f.ground_speed * 1.94384;
    r.climb_fpm = f.vertical_speed_fpm;
    r.agl_ft = height_above_ground_ft(s);
    r.on_ground = a.on_ground;
    return r;
}

// The signed difference of two headings, -180..180 degrees.
inline double heading_error(double want, double have) {
    double d = std::fmod(want - have + 540.0, 360.0) - 180.0;
    return d;
}

class KeyPilot {
public:
    explicit KeyPilot(FrameRunner& r)
        : r_(r), pitch_(r, "KeyW", "KeyS"), roll_(r, "KeyA", "KeyD"), yaw_(r, "KeyQ", "KeyE"),
          throttle_(r, "ControlLeft", "ShiftLeft") {}

    // Each frame: the pitch attitude, bank and rudder the pilot aims for, then the frame.
    // Targets in degrees; none leaves that axis alone.
    void fly(std::optional<double> pitch, std::optional<double> bank, std::optional<double> rudder_heading = std::nullopt) {
        const Reading now = read_flight(r_.s());
        const double dt = std::max(r_.s().frame_dt, 1e-3);
        if (pitch) {
            const double rate = last_ ? (now.pitch - last_->pitch) / dt : 0.0;
            pitch_.want(0.12 * (*pitch - now.pitch) - 0.08 * rate);
        } else {
            pitch_.release();
        }
        if (bank) {
            const double rate = last_ ? (now.roll - last_->roll) / dt : 0.0;
            roll_.want(0.06 * (*bank - now.roll) - 0.03 * rate);
        } else {
            roll_.release();
        }
        if (rudder_heading) {
            const double rate = last_ ? heading_error(now.heading, last_->heading) / dt : 0.0;
            yaw_.want(0.15 * heading_error(*rudder_heading, now.heading) - 0.25 * rate);
        } else {
            yaw_.release();
        }
        last_ = now;
        r_.frame();
    }
    // The bank that turns onto a heading, at most `limit` degrees.
    static double bank_for(double heading, const Reading& now, double limit = 20) {
        return std::clamp(1.2 * heading_error(heading, now.heading), -limit, limit);
    }
    // The bank that turns the track over the ground onto a heading.
    static double bank_for_track(double track, const Reading& now, double limit = 20) {
        return std::clamp(1.2 * heading_error(track, now.track), -limit, limit);
    }
    // Throttle up or down for one frame (the throttle keys move the lever at their rate).
    void throttle(double u) { throttle_.want(u); }
    void hands_off() {
        pitch_.release();
        roll_.release();
        yaw_.release();
        throttle_.release();
        last_.reset();
    }

private:
    FrameRunner& r_;
    KeyAxis pitch_, roll_, yaw_, throttle_;
    std::optional<Reading> last_;
};

}  // namespace vz::test
