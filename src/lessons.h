#pragma once
// The graded course: seventeen lessons, each a list of steps the pupil flies in order, and the
// grader that follows a running lesson from what the aircraft does and gives its result.
// The grader works on a plain sample of the flight, so that it can be driven without a
// simulator.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "core/lang.h"

namespace vz::lessons {

inline constexpr std::size_t lesson_count = 17;
// Points the lesson starts with, and the least a finished lesson needs to pass.
inline constexpr double full_points = 100.0;
inline constexpr double pass_mark = 70.0;

// A text in the three languages of the interface.
struct Text {
    std::string_view en, fr, tr;
    std::string_view get() const { return pick(en, fr, tr); }
};

// An inclusive range; an absent end leaves that side open.
struct Range {
    std::optional<double> lo, hi;
    bool contains(double v) const { return (!lo || v >= *lo) && (!hi || v <= *hi); }
};

// One step: every condition given must hold together, for `hold_s` seconds without a break
// (0: the moment they hold). A step not done within `time_limit_s` ends the lesson unfinished.
struct StepDef {
    Text instruction;
    std::optional<double> altitude_ft;  // with altitude_tol_ft
    double altitude_tol_ft = 150;
    std::optional<double> heading_deg;  // with heading_tol_deg
    double heading_tol_deg = 10;
    Range speed_kt;          // indicated
    Range bank_deg;          // absolute bank
    Range vertical_fpm;
    Range agl_ft;            // height above the ground
    std::optional<bool> on_ground;
    std::optional<double> ground_speed_max_kt;
    // Within this distance (nm) of the lesson's target point.
    std::optional<double> near_target_nm;
    double hold_s = 0;
    double time_limit_s = 600;
    // Below this height the lesson ends: the pupil is too low outside a take-off or landing.
    std::optional<double> floor_agl_ft;
};

enum class StartKind : std::uint8_t { Air, Runway, Final };

struct LessonDef {
    Text title, description;
    std::string_view aircraft;  // alias of the type flown
    std::string_view airport;   // code of the airport the lesson starts at
    StartKind start = StartKind::Air;
    std::string_view runway;    // Runway and Final starts
    double final_nm = 0;        // Final: distance from the threshold on a 3° path
    // Air starts: the point is this far (nm) from the airport on this bearing, at this
    // altitude above sea level, flying this heading at this speed.
    double offset_nm = 0, offset_bearing_deg = 0;
    double altitude_ft = 3000, heading_deg = 0, speed_kt = 100;
    // Destination of the route flown, and the target point of navigation steps (an airport
    // code, or a station ident for `target_navaid`).
    std::string_view destination;
    std::string_view target_navaid;
    // The weather besides the clear sky, and the local hour (none: the clock stays).
    double wind_kt = 0, wind_from_deg = 0;
    std::string_view weather_preset;  // empty: clear
    std::optional<double> local_hour;
    bool engine_failure = false;
    double bank_limit_deg = 45;
    std::optional<double> stall_speed_kt;  // flying slower costs points
    std::vector<StepDef> steps;
};

// The catalogue in its fixed order.
std::span<const LessonDef> catalogue();
const LessonDef& lesson(std::size_t index);

// What the grader reads of the flight each frame.
struct Sample {
    double altitude_ft = 0;  // above sea level
    double agl_ft = 0;
    double ias_kt = 0;
    double heading_deg = 0;
    double bank_deg = 0;
    double vertical_fpm = 0;
    double ground_speed_kt = 0;
    bool on_ground = false;
    bool crashed = false;
    std::optional<double> target_nm;  // distance to the lesson's target point
};

// The faults that cost points, each once in the result with its total.
enum class Fault : std::uint8_t { Bank, Slow, NotHeld, HardLanding, Count };

struct LostPoints {
    std::string text;
    double points = 0;
};

struct LessonResult {
    std::vector<LostPoints> lost;
    std::size_t lesson = 0;
    double score = 0;
    std::optional<std::string> message;
    bool passed = false;
    std::string unfinished_reason;  // empty when flown to its end
    double duration_s = 0;
};

struct LessonRun {
    std::size_t lesson = 0;  // always below lesson_count
    std::size_t step = 0;    // the step being flown; the step count once all are done
    double step_held = 0;    // s the current step's conditions have held without a break
    double step_time = 0;    // s in the current step
    bool step_captured = false;  // the held conditions were met once in this step
    double elapsed = 0;
    double points = full_points;
    std::array<double, static_cast<std::size_t>(Fault::Count)> lost{};
    bool airborne_seen = false;
    bool was_on_ground = false;
    double last_vertical_fpm = 0;
    bool started = false;  // the placement is done and the grading runs
    std::optional<std::array<double, 3>> target;  // Earth-centred target point (m), if the lesson has one
    std::optional<LessonResult> result;
};

LessonRun begin(std::size_t lesson);

// Whether a sample meets a step's conditions.
bool step_met(const StepDef& step, const Sample& s);

// What one grading pass did, for the caller's messages.
struct Advance {
    bool step_done = false;
    bool finished = false;
};
// Advances the run by a simulated step `dt` (0 in the menu and while paused: nothing moves).
// The result's texts are composed in Turkish, the language of the school's records, and the
// interface's language is put back afterwards.
Advance update(LessonRun& run, const Sample& s, double dt);

// The lesson panel's contents (drawn while a lesson runs and no result is pending), its lines
// wrapped at `wrap_width` points.
void panel(const std::string& header, const LessonRun& run, std::span<const StepDef> steps, float wrap_width);

// The text of a fault, in the current language.
std::string_view fault_text(Fault f);
// The lost points as one line ("text -n; text -n"), as the score table keeps them.
std::string lost_points_line(const LessonResult& r);

}  // namespace vz::lessons
