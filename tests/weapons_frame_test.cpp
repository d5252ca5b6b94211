// The frame's share of a missile's detonation: the fire grid it feeds or starts, and its flash.
#include <gtest/gtest.h>

#include "core/geo.h"
#include "crash/crash.h"
#include "fluid/fire.h"
#include "main/app.h"
#include "main/frame/crash_frame.h"
#include "main/frame/particle_frame.h"
#include "main/frame/weapons_frame.h"

namespace {
using namespace vz;

struct Detonations {
    main::AppState s;
    Detonations() {
        s.flying = true;
        s.flight.world = std::make_unique<plane::FlatWorld>(0.0);
        main::crash_state(s) = {};
        main::effects_state(s) = {};
    }
    ~Detonations() { main::effects_state(s) = {}; }
    void go_off(V3 at, double intensity = 1) {
        s.weapons.events.detonations.push_back({at, intensity, std::nullopt, {}});
        main::weapons_report(s);
    }
};

// A missile striking the ground with no fire burning starts a grid of its own round the spot:
// the anchor moves there, the ground is scorched, and the fireball and the fire it leaves are
// sources of the grid.
TEST(DetonationFire, AGroundHitStartsAndFeedsAFireGrid) {
    Detonations d;
    const V3 hit = geo::ecef(0.3, 0.2, 1);
    d.go_off(hit);
    const auto& site = main::crash_state(d.s).site;
    ASSERT_TRUE(site);
    EXPECT_NE(site->domain.state, crash::FireDomain::Heights::absent);
    EXPECT_TRUE(crash::contains(site->domain, hit - site->site, 2));
    EXPECT_EQ(length(main::effects_state(d.s).anchor - hit), 0);
    ASSERT_EQ(site->scorches.size(), 1u);
    EXPECT_EQ(site->fires.size(), 1u);
    // The next frames hand the sources to the grid.
    crash::Crash& c = *main::crash_state(d.s).site;
    std::vector<crash::DebrisParticle> out;
    crash::emit_particles(c, 1.0 / 60, *d.s.flight.world, out);
    EXPECT_FALSE(c.sources.empty());
    c.grid_running = true;
    fluid::FrameContext fc;
    fc.dt = 1.0 / 60;
    fc.camera = hit;
    const fluid::FireFrame f = fluid::build_frame(c, *d.s.flight.world, fc, [](const crash::FireDomain&) {
        return std::vector<fluid::Footprint>{};
    });
    EXPECT_FALSE(f.sources.empty());
    EXPECT_GT(f.substeps, 0u);
    // Its flash lights the scene for a moment.
    const auto light = main::explosion_light(d.s, hit + V3{0, 0, 50});
    ASSERT_TRUE(light);
    EXPECT_NEAR(light->first[2], -50, 1e-3);
    EXPECT_GT(light->second[0], 0);
    d.s.wall_clock += 1;
    EXPECT_FALSE(main::explosion_light(d.s, hit));
}

TEST(DetonationFire, WhereAGridIsAlreadyBurningItIsFedOrLeftAlone) {
    struct Case {
        const char* what;
        double site_age;
        double along;  // m from the first detonation
        bool new_site, fed;
    };
    const Case cases[] = {
        {"inside the box: fed", 5, 10, false, true},
        {"a young site far away keeps its box", 5, 3000, false, false},
        {"an old site near the anchor keeps its box", 120, 300, false, false},
        {"an old site far from the anchor: the grid moves", 120, 3000, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Detonations d;
        const V3 first = geo::ecef(0.3, 0.2, 1);
        d.go_off(first);
        crash::Crash& site = *main::crash_state(d.s).site;
        site.clock = c.site_age;
        site.timed_sources.clear();
        const V3 second = geo::ecef(0.3, 0.2 + c.along / geo::earth_radius, 1);
        const V3 shift = main::effects_state(d.s).shift;
        d.go_off(second);
        const crash::Crash& now = *main::crash_state(d.s).site;
        EXPECT_EQ(length(now.site - second) < 1e-6, c.new_site);
        EXPECT_EQ(!now.timed_sources.empty(), c.fed);
        if (c.new_site) {
            EXPECT_EQ(length(main::effects_state(d.s).anchor - second), 0);
            EXPECT_NEAR(length(main::effects_state(d.s).shift - shift - (first - second)), 0, 1e-6);
        }
    }
}

// Over the sea a detonation has no box to feed: nothing burns on the water.
TEST(DetonationFire, OverTheSeaNothingBurns) {
    Detonations d;
    d.s.flight.world = std::make_unique<plane::FlatWorld>(0.0, true);
    d.go_off(geo::ecef(0.3, 0.2, 1));
    const auto& site = main::crash_state(d.s).site;
    ASSERT_TRUE(site);
    EXPECT_EQ(site->domain.state, crash::FireDomain::Heights::absent);
    EXPECT_TRUE(site->timed_sources.empty());
    EXPECT_TRUE(site->scorches.empty());
}

}  // namespace
