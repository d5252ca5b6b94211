// The graphics levels reach the frame: the shaders' detail factors in the globals, and the
// World's factors for its terrain splits, building ring and levels, tree lists and cars.
#include <memory>

#include <gtest/gtest.h>

#include "main/app.h"
#include "main/frame/render_handoff.h"
#include "main/frame/world_frame.h"
#include "world/world.h"

using namespace vz;
using settings::GraphicsLevel;

TEST(FrameDetail, CityAndTreeLevelsSetTheShadersAndTheWorldsFactors) {
    struct Case {
        GraphicsLevel city, trees;
        float city_k, imp_k, range;
    };
    const Case cases[] = {
        {GraphicsLevel::Off, GraphicsLevel::Off, 0.45f, 0.5f, 1400},
        {GraphicsLevel::Low, GraphicsLevel::Ultra, 0.45f, 1.0f, 4500},
        {GraphicsLevel::Medium, GraphicsLevel::Medium, 0.7f, 0.75f, 2200},
        {GraphicsLevel::High, GraphicsLevel::Low, 1.0f, 0.5f, 1400},
        {GraphicsLevel::Ultra, GraphicsLevel::High, 1.4f, 1.0f, 3200},
    };
    main::AppState s;
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "city " << int(c.city) << ", trees " << int(c.trees));
        s.graphics.city = c.city;
        s.graphics.trees = c.trees;
        const render::Globals g = main::frame_globals(s, main::start_position_camera(s), false);
        EXPECT_FLOAT_EQ(g.detail[0], c.city_k);
        EXPECT_FLOAT_EQ(g.detail[1], c.imp_k);
        EXPECT_FLOAT_EQ(g.detail[2], c.range);
        EXPECT_EQ(g.detail[3], 0.0f);
        main::world_frame(s);
        EXPECT_FLOAT_EQ(s.world->city_detail, c.city_k);
        EXPECT_FLOAT_EQ(s.world->tree_factor, c.imp_k);
        EXPECT_FLOAT_EQ(s.world->tree_distance, c.range);
    }
}

TEST(FrameDetail, TerrainSceneryAndCarLevelsSetTheWorldsReaches) {
    struct Case {
        GraphicsLevel level;
        double split, ring, near_cars;
        float share;
        double cars;
    };
    const Case cases[] = {
        {GraphicsLevel::Off, 0.95, 0.6, 0, 0.0f, 0},          {GraphicsLevel::Low, 0.95, 0.6, 450, 0.35f, 900},
        {GraphicsLevel::Medium, 0.78, 0.8, 750, 0.65f, 1500}, {GraphicsLevel::High, 0.62, 1.0, 1100, 1.0f, 2200},
        {GraphicsLevel::Ultra, 0.5, 1.3, 1100, 1.0f, 2200},
    };
    main::AppState s;
    s.world = std::make_unique<world::World>(world::new_world(sources::TilePool{}, 17));
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "level " << int(c.level));
        // Each level on its own: the others stay at the opposite end, so a swapped row shows.
        s.graphics = settings::GraphicsSettings{};
        s.graphics.terrain = c.level;
        s.graphics.scenery = GraphicsLevel::Ultra;
        s.graphics.cars = GraphicsLevel::Off;
        main::world_frame(s);
        EXPECT_DOUBLE_EQ(s.world->split_threshold, c.split);
        EXPECT_DOUBLE_EQ(s.world->building_range, 1.3);
        EXPECT_FLOAT_EQ(s.world->car_density, 0.0f);
        s.graphics.terrain = GraphicsLevel::Ultra;
        s.graphics.scenery = c.level;
        s.graphics.cars = c.level;
        main::world_frame(s);
        EXPECT_DOUBLE_EQ(s.world->split_threshold, 0.5);
        EXPECT_DOUBLE_EQ(s.world->building_range, c.ring);
        EXPECT_DOUBLE_EQ(s.world->car_range_near, c.near_cars);
        EXPECT_FLOAT_EQ(s.world->car_density, c.share);
        EXPECT_DOUBLE_EQ(s.world->car_range, c.cars);
    }
}

TEST(FrameDetail, AGraphicsChangeIsLoggedWithThePresetOrCustom) {
    settings::GraphicsSettings g;
    settings::apply_preset(g, GraphicsLevel::Medium);
    const std::string medium = main::graphics_line(g);
    EXPECT_EQ(medium.rfind("graphics: Medium at ", 0), 0u) << medium;
    EXPECT_NE(medium.find(", terrain Medium, scenery Medium, city Medium, trees Medium, traffic Medium, AO "), std::string::npos)
        << medium;
    g.cars = GraphicsLevel::Off;
    g.ao = false;
    g.scale = 0.75f;
    const std::string custom = main::graphics_line(g);
    EXPECT_EQ(custom.rfind("graphics: custom at 75%, shadows ", 0), 0u) << custom;
    EXPECT_NE(custom.find(", city Medium, trees Medium, traffic Off, AO false"), std::string::npos) << custom;
}
