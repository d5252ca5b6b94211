// The frame sequence around the drawing: a minimised window costs no draw and keeps its
// histories, and the renderer's wait, encode and submit times reach the frame's statistics.
#include <chrono>
#include <sstream>
#include <spdlog/fmt/fmt.h>
#include <spdlog/sinks/ostream_sink.h>

#include <SDL.h>
#include <gtest/gtest.h>

#include "gl_fixture.h"
#include "core/log.h"
#include "main/app.h"
#include "render/render.h"
#include "render/view.h"

namespace {

using namespace vz;
using Clock = std::chrono::steady_clock;

class FrameSequence : public test::RendererSuite {
protected:
    // A still frame at (0, 0) looking north, the sun of `utc`; taken before the renderer moves
    // into the running state.
    static render::FrameInputs sky_at(double utc) {
        render::FrameInputs in;
        in.globals = globals_seen_from(render::camera_at(0, 0, 500, 0, 10));
        const auto d = render::sun_direction(utc, 80);
        in.globals.sun_dir = {static_cast<float>(d[0]), static_cast<float>(d[1]), static_cast<float>(d[2]), 10};
        in.globals.time[2] = 1;
        in.globals.taa[2] = 1;
        return in;
    }
    // The suite's renderer lent to a running state, and given back however the test ends.
    struct Lent {
        std::unique_ptr<render::Renderer>& into;
        ~Lent() { renderer = std::move(into); }
    };
};

TEST_F(FrameSequence, AMinimisedWindowDrawsNothingAndKeepsItsHistoriesUntilItShowsAgain) {
    main::App app;
    app.state = std::make_unique<main::AppState>();
    main::AppState& s = *app.state;
    const render::FrameInputs noon_sky = sky_at(12), evening_sky = sky_at(20);
    s.window = window;
    s.renderer = std::move(renderer);
    const Lent lent{s.renderer};
    render::Renderer& r = *s.renderer;
    auto window_event = [&](SDL_WindowEventID kind) {
        SDL_Event e{};
        e.type = SDL_WINDOWEVENT;
        e.window.event = static_cast<Uint8>(kind);
        e.window.windowID = SDL_GetWindowID(window);
        main::handle_event(app, e);
    };
    // The test's window is made hidden, as a headless run's is: it draws.
    EXPECT_FALSE(r.occluded);
    const auto taa_before = r.taa_index;
    render::render_frame(r, noon_sky);
    EXPECT_NE(r.taa_index, taa_before) << "a window made hidden draws";
    const auto noon = render::read_final_image(r);
    const auto taa = r.taa_index, clouds = r.cloud_history_index;
    const bool history = r.history_valid;

    window_event(SDL_WINDOWEVENT_MINIMIZED);
    EXPECT_TRUE(r.occluded);
    r.encode_seconds = r.submit_seconds = 0;
    const auto t0 = Clock::now();
    render::render_frame(r, evening_sky);
    EXPECT_GE(Clock::now() - t0, std::chrono::milliseconds(30)) << "the loop slows while nothing shows";
    EXPECT_EQ(r.taa_index, taa);
    EXPECT_EQ(r.cloud_history_index, clouds);
    EXPECT_EQ(r.history_valid, history);
    EXPECT_EQ(r.encode_seconds, 0.0) << "nothing recorded";
    EXPECT_EQ(render::read_final_image(r), noon) << "nothing drawn";

    window_event(SDL_WINDOWEVENT_RESTORED);
    EXPECT_FALSE(r.occluded);
    render::render_frame(r, evening_sky);
    EXPECT_NE(r.taa_index, taa);
    EXPECT_NE(render::read_final_image(r), noon) << "the evening sky once it shows again";
    window_event(SDL_WINDOWEVENT_HIDDEN);
    EXPECT_TRUE(r.occluded);
    window_event(SDL_WINDOWEVENT_SHOWN);
    EXPECT_FALSE(r.occluded);
}

TEST_F(FrameSequence, TheRenderersTimesJoinTheFramesStatisticsAndStartAgain) {
    main::AppState s;
    const render::FrameInputs noon_sky = sky_at(12);
    s.renderer = std::move(renderer);
    const Lent lent{s.renderer};
    render::Renderer& r = *s.renderer;
    // What the suite's earlier frames left in the renderer's counts is not this test's.
    r.wait_gpu_seconds = r.encode_seconds = r.submit_seconds = r.bake_seconds = 0;
    render::render_frame(r, noon_sky);
    render::render_frame(r, noon_sky);
    r.bake_seconds = 0.5;  // a late bake of the trees' pictures before this frame
    const double wait = r.wait_gpu_seconds, encode = r.encode_seconds, submit = r.submit_seconds;
    EXPECT_GT(encode, 0.0);
    // Each frame's own line at trace level carries the renderer's times before they start again.
    std::ostringstream traced;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(traced);
    sink->set_pattern("%v");
    auto frames = log::get("verozeraz::frametime");
    const auto level = frames->level();
    frames->sinks().push_back(sink);
    frames->set_level(spdlog::level::trace);
    // A frame one second longer than the drawing and the bake took, however long that was on a
    // loaded machine: that second is the game's.
    main::take_stage_times(s, wait + encode + submit + 0.5 + 1.0, 0.25);
    frames->sinks().pop_back();
    frames->set_level(level);
    EXPECT_EQ(traced.str(), fmt::format("main thread: game 1000.000 encode {:.3f} submit {:.3f} cpu 250.000 ms\n", encode * 1e3, submit * 1e3));
    EXPECT_EQ(r.wait_gpu_seconds + r.encode_seconds + r.submit_seconds + r.bake_seconds, 0.0);
    EXPECT_DOUBLE_EQ(s.stage_times.encode, encode);
    EXPECT_DOUBLE_EQ(s.stage_times.wait_gpu, wait);
    EXPECT_DOUBLE_EQ(s.stage_times.submit, submit);
    EXPECT_NEAR(s.stage_times.game, 1.0, 1e-9) << "the rest of the frame, less the bake, is the game's";
    main::take_stage_times(s, 1.0);
    EXPECT_DOUBLE_EQ(s.stage_times.encode, encode) << "taken once";
}

}  // namespace
