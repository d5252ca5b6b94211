// The aircraft shader's scrape marks: the damage record's scrapes show on the painted skin as
// scratches to bare metal and dents.
#include <cmath>
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "aircraft/aircraft.h"
#include "damage.h"
#include "gl_fixture.h"
#include "kept_bakes.h"
#include "main/scene/aircraft_models.h"
#include "main/app.h"
#include "main/frame/camera.h"
#include "main/frame/flight.h"
#include "main/frame/render_handoff.h"
#include "noon_flight.h"
#include "render/render.h"
#include "settings.h"

namespace {

using namespace vz;

class RenderScrapes : public test::RendererSuite {
protected:
    // The light single seen from the left and below (the scrapes gather on its undersides), its damage preset by `text`.
    std::vector<std::uint8_t> frame(const std::optional<std::string>& text, bool with_model = true) {
        main::AppState s;
        test::noon_flight(s, "c172");
        damage::preset(*s.flight.aircraft, text);
        s.chase_yaw = 1.4;
        s.chase_pitch = -0.35;
        s.chase_distance = 9;
        main::place_camera(s, s.frame_dt);
        if (with_model) s.flight.model = model;
        s.renderer = std::move(renderer);
        main::render_handoff(s, nullptr);
        auto img = render::read_final_image(*s.renderer);
        renderer = std::move(s.renderer);
        return img;
    }
    test::KeptBakes kept_bakes_;
    static inline std::shared_ptr<const airframe::AircraftModel> model;
    void SetUp() override {
        test::RendererSuite::SetUp();
        if (!model) model = std::make_shared<const airframe::AircraftModel>(main::build_aircraft_model(*aircraft::find_spec("c172")));
    }
};

int diff(const std::vector<std::uint8_t>& a, const std::vector<std::uint8_t>& b, int i) {
    return std::abs(a[i * 4] - b[i * 4]) + std::abs(a[i * 4 + 1] - b[i * 4 + 1]) + std::abs(a[i * 4 + 2] - b[i * 4 + 2]);
}

TEST_F(RenderScrapes, AScuffedAirframeShowsScratchesOnItsSkin) {
    const auto empty = frame(std::nullopt, false);
    const auto clean = frame(std::nullopt);
    const auto scuffed = frame("scuff=1");
    const auto again = frame(std::nullopt);
    int plane = 0, marked = 0, steady = 0;
    for (int i = 0; i < kW * kH; ++i) {
        if (diff(clean, empty, i) < 30) continue;
        ++plane;
        if (diff(scuffed, clean, i) > 5) ++marked;
        if (diff(again, clean, i) > 5) ++steady;
    }
    ASSERT_GT(plane, 1500) << "the aircraft is not in the frame";
    // The same frame twice is the same picture: what changes is the scrapes' doing.
    EXPECT_LT(steady, plane / 100);
    EXPECT_GT(marked, plane / 20) << "the scrapes do not show";
    EXPECT_LT(marked, plane / 2) << "the whole aircraft changed";
}

}  // namespace
