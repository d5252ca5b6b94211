#pragma once
// The in-flight screens' share of the running state: the instruments they read, the frame's
// warning cues, the short notices, the pause screen's page and the failures it sets.
#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "core/channel.h"
#include "main/scene/instruments.h"
#include "main/screens/places.h"

namespace vz::main {

struct AppState;

// A seed that differs from run to run: the bits of the system clock's seconds since 1970 as a
// double, with the lowest bit set so that a xorshift generator never starts at zero.
std::uint64_t clock_seed();

// A short red notice near the top of the screen; `posted` is on the wall clock.
struct FlashNotice {
    std::string text;  // English, translated when drawn (a failure's comes in the current language)
    double posted = 0;
};

// How long an autopilot disconnect alert stays on the flight screen (s); it fades over the
// last 1.5 s as a notice does.
inline constexpr double alert_seconds = 6.0;

// The frame's warning cues: levels 0..1, the four ground-proximity alerts (pull up, terrain
// ahead, sink rate, gear) and when each last held (wall clock).
struct WarningCues {
    float stall = 0, overspeed = 0, dive = 0;
    std::array<std::uint8_t, 4> alerts{};
    std::array<double, 4> stamps{-10, -10, -10, -10};
};

// A box of the flight screen as the last frame drew it (pixels), and whether it was drawn.
struct ScreenBox {
    float x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    bool shown = false;
    float width() const { return x1 - x0; }
    float height() const { return y1 - y0; }
};
// Where the flight screen's boxes lie, so that each frame places its boxes clear of the others.
struct FlightLayout {
    ScreenBox status, info, guidance, pfd, warnings, lesson, panel, attribution, nav, notices, prompt, map_button, weather;
    float pfd_scale = 1;
};

struct ScreenState {
    InstrumentState instruments = new_instruments(0x5EED'1234'ABCDull);
    WarningCues cues;
    std::vector<FlashNotice> flash_notices;
    // The autopilot's disconnect alerts, already in the current language (not translated when
    // drawn), `posted` on `real_clock`; each shows for `alert_seconds`.
    std::vector<FlashNotice> alerts;
    double wreck_still_time = 0, wreck_clock = 0;  // how long the wreck has stood still, and since when
    double crash_time = 0;                          // `real_clock` at the crash
    FlightLayout layout, last_layout;  // this frame's boxes and the last frame's
    bool weather_window_moved = false;  // dragged by the pilot since it opened: it stays where put
    std::uint8_t pause_page = 8;  // a PausePage of the pause screen, 8..13
    float pause_around = 0;       // the pause window's height beside its page, as last measured (points)
    std::uint8_t choice = 255;  // the ScreenChoice posted in this frame
    // What the choice of this frame goes to: a place to fly to, an airport to go to.
    std::optional<FoundPlace> choice_place;
    std::uint32_t choice_airport = 0;
    bool choice_approach = false;
    std::size_t choice_lesson = 0;
    // The lesson whose start the pupil is asked to confirm on the Lessons page.
    std::optional<std::size_t> lesson_to_confirm;
    // The flight panel: its page (kept while it is closed) and the Plan page's airport search.
    std::uint8_t panel_page = 0;
    std::string plan_query;
    bool page_request_served = false;  // --pause-menu
    bool focus_request = false;
    // Random failures.
    bool random_failures = false;
    double failure_interval_min = 30;
    std::optional<double> next_failure_at;  // wall clock
    std::uint64_t failure_rng = clock_seed();  // xorshift64: a new run, new failures
    // The place search: the typed text, this frame's request and close slots, the answer to come.
    struct PlaceAnswer {
        std::string query;
        std::optional<FoundPlace> place;
        double ground = 0;  // m
    };
    std::string goto_text;
    std::optional<std::string> goto_query;
    bool goto_done = false;
    std::optional<Channel<PlaceAnswer>::Receiver> place_search;
    // The texts the screens drew in the last frame, for the debug log and the tests.
    std::vector<std::string> drawn;
    std::vector<std::string> last_logged;
};

// The warning cues of the frame (only in flight, off the ground, above 3 m, not a rocket).
void warning_cues(AppState& s);
// The aircraft's messages of the frame's steps become notices (after the sound has heard them).
void post_notices(AppState& s, std::vector<std::string>& messages);
// --pause-menu: opens the pause screen on its page once its time has come.
void page_request_frame(AppState& s);
// While random failures are on: the next failure's time, and the failure when it comes.
void random_failures_frame(AppState& s);
// Opens the place-search window with an empty text.
void open_goto(AppState& s);
// Flies the aircraft 450 m above the ground at the place (the ground height asked first).
void fly_to_place(AppState& s, const FoundPlace& place);
// After the GUI pass: the window's request (an airport code, else a place search) or its
// closing; and the answer of a search under way, which flies the aircraft there.
void place_search_frame(AppState& s);
// The in-flight GUI layer of the frame (inside an open GUI frame).
void run_flight_screen(AppState& s);
// Logs the texts the screens drew whenever they change (debug level, "verozeraz::screen").
void log_drawn_texts(AppState& s);

}  // namespace vz::main
