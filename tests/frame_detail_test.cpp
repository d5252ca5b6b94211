// The city and tree levels of the graphics settings reach the frame: the shaders' detail
// factors in the globals, and the World's factors for its building levels and tree lists.
#include <memory>

#include <gtest/gtest.h>

#include "main/app.h"
#include "main/render_handoff.h"
#include "main/world_frame.h"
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
