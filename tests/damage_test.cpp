// The damage preset of the command line, which model parts a damaged airframe leaves out, and
// how a preset reads in the damage lines.
#include <gtest/gtest.h>

#include <spdlog/sinks/ostream_sink.h>

#include <functional>
#include <sstream>

#include "aircraft/aircraft.h"
#include "core/log.h"
#include "damage.h"

using vz::plane::DamageState;

namespace {
const vz::aircraft::Spec& c172() { return *vz::aircraft::find_spec("c172"); }

DamageState preset(std::string_view text, const vz::aircraft::Spec& spec = c172()) {
    DamageState d = vz::plane::intact_damage(spec);
    vz::damage::apply_option(d, text);
    return d;
}

// The warnings the damage logger writes while f runs.
std::string damage_log(const std::function<void()>& f) {
    std::ostringstream out;
    auto sink = std::make_shared<spdlog::sinks::ostream_sink_mt>(out);
    sink->set_pattern("%v");
    auto logger = vz::log::get("verozeraz::damage");
    logger->sinks().push_back(sink);
    f();
    logger->sinks().pop_back();
    return out.str();
}

vz::airframe::ModelPart part(std::uint8_t zone, std::uint8_t role, std::uint8_t index = 0) {
    vz::airframe::ModelPart p;
    p.zone = zone, p.damage_role = role, p.role_index = index;
    return p;
}
}  // namespace

TEST(DamageOption, EachItemSetsItsPartOfTheRecord) {
    struct Case {
        const char* text;
        std::function<void(const DamageState&)> check;
    };
    const Case cases[] = {
        {"rwing=4.3,laileron=0,rudder=0.5",
         [](const DamageState& d) {
             EXPECT_FLOAT_EQ(d.span[0], 5.5f);
             EXPECT_FLOAT_EQ(d.span[1], 4.3f);
             EXPECT_EQ(d.aileron[0], 0.0f);
             EXPECT_EQ(d.aileron[1], 1.0f);
             EXPECT_FLOAT_EQ(d.rudder, 0.5f);
         }},
        {"oil=0.6,oil", [](const DamageState& d) { EXPECT_EQ(d.oil, 0.0f); }},
        {"  engine =  0.4 ", [](const DamageState& d) { EXPECT_FLOAT_EQ(d.engine, 0.4f); }},
        {"engine=x", [](const DamageState& d) { EXPECT_EQ(d.engine, 0.0f); }},
        {"crack=1",
         [](const DamageState& d) {
             EXPECT_FLOAT_EQ(d.crack_size, 0.22f);
             EXPECT_FLOAT_EQ(d.crack_position[0], -0.15f);
             EXPECT_FLOAT_EQ(d.crack_position[1], 0.45f);
         }},
        {"nosegear=0.5,lgear=0.51,rbodygear=0",
         [](const DamageState& d) {
             EXPECT_EQ(d.gear_present, (std::array<bool, 6>{false, true, true, true, false, true}));
         }},
        {"lflap=0,relevator=0.2,lstab=0.3,fin=0.7,prop=0.5",
         [](const DamageState& d) {
             EXPECT_EQ(d.flap, (std::array<float, 2>{0, 1}));
             EXPECT_EQ(d.elevator, (std::array<float, 2>{1, 0.2f}));
             EXPECT_EQ(d.stabiliser, (std::array<float, 2>{0.3f, 1}));
             EXPECT_FLOAT_EQ(d.fin, 0.7f);
             EXPECT_FLOAT_EQ(d.propeller, 0.5f);
         }},
        {"tail=2.0",
         [](const DamageState& d) {
             const auto bp = c172().body_profile(2.0f);
             EXPECT_EQ(d.tail_break.flag, 1);
             EXPECT_NE(d.tail_loss, 0.0f);
             EXPECT_FLOAT_EQ(d.tail_break.normal[2], 0.990148f);
             EXPECT_FLOAT_EQ(d.tail_break.offset, 0.990148f * 2.0f - 0.0990148f * bp.middle);
         }},
        {"lsnap=3.4",
         [](const DamageState& d) {
             EXPECT_FLOAT_EQ(d.span[0], 3.4f);
             EXPECT_LT(d.cut[0].normal[0], 0.0f);  // the left wing's plane faces out to the left
             EXPECT_EQ(d.hanging[0].pending, 0);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        c.check(preset(c.text));
    }
}

// A folded wing both cuts and hangs, and the same text always breaks it the same way.
TEST(DamageOption, AFoldedWingHangsTheSameWayEveryTime) {
    const DamageState a = preset("lfold=3.2"), b = preset("lfold=3.2"), other = preset("lfold=3.3");
    EXPECT_FLOAT_EQ(a.span[0], 3.2f);
    EXPECT_EQ(a.hanging[0].pending, 1);
    EXPECT_EQ(a.hanging[1].pending, 0);
    EXPECT_FLOAT_EQ(a.hanging[0].break_station, 3.2f);
    EXPECT_FLOAT_EQ(a.hanging[0].span_before, 5.5f);
    EXPECT_EQ(a.cut[0].normal, b.cut[0].normal);
    EXPECT_EQ(a.cut[0].offset, b.cut[0].offset);
    EXPECT_EQ(a.hanging[0].pivot, b.hanging[0].pivot);
    EXPECT_EQ(a.hanging[0].rate, b.hanging[0].rate);
    EXPECT_NE(a.cut[0].normal, other.cut[0].normal);
    // The right side draws from its own seed.
    const DamageState r = preset("rfold=3.2");
    EXPECT_NE(r.cut[1].normal[1], a.cut[0].normal[1]);
}

TEST(DamageOption, UnknownAndEmptyItemsAreLoggedAndTheRestApplies) {
    DamageState d = vz::plane::intact_damage(c172());
    std::string log = damage_log([&] { vz::damage::apply_option(d, "Rudder=0,,wobble=1,rudder=0.25,"); });
    EXPECT_FLOAT_EQ(d.rudder, 0.25f);
    EXPECT_NE(log.find("unknown damage item Rudder\n"), std::string::npos) << log;
    EXPECT_NE(log.find("unknown damage item wobble\n"), std::string::npos) << log;
    // The doubled comma and the trailing one each give an item with an empty name.
    std::size_t empty = 0;
    for (std::size_t at = log.find("unknown damage item \n"); at != std::string::npos; at = log.find("unknown damage item \n", at + 1))
        ++empty;
    EXPECT_EQ(empty, 2u) << log;
}

// A value that is not finite would reach the flight model and the sound's mix: the item is
// refused with the unknown item's warning, and the rest of the text still applies.
TEST(DamageOption, ValuesThatAreNotFiniteAreRefused) {
    for (const char* text : {"prop=nan,oil=0.5", "prop=inf,oil=0.5", "prop=-inf,oil=0.5", "prop=1e40,oil=0.5", "prop=NAN,oil=0.5"}) {
        SCOPED_TRACE(text);
        DamageState d = vz::plane::intact_damage(c172());
        const std::string log = damage_log([&] { vz::damage::apply_option(d, text); });
        EXPECT_EQ(d.propeller, 1.0f);
        EXPECT_FLOAT_EQ(d.oil, 0.5f);
        EXPECT_NE(log.find("unknown damage item prop\n"), std::string::npos) << log;
    }
}

// The preset reads back as the screens' damage lines.
TEST(DamageOption, APresetReadsAsItsDamageLines) {
    EXPECT_EQ(vz::damage::messages(preset("lfold=3.2,tail=2,engine=0.4,nosegear=0")),
              (std::vector<std::string>{"L WING BUCKLED, HANGING", "TAIL BROKEN OFF", "ENGINE 40%  OIL LEAK",
                                        fmt::format("{} GONE", c172().gear_legs[0].name)}));
}

TEST(DamagedParts, WhichPartsAreLeftOut) {
    using namespace vz::airframe;
    struct Case {
        const char* text;
        ModelPart part;
        bool gone;
    };
    const Case cases[] = {
        {"", part(2, ROLE_AILERON, 0), false},
        {"laileron=0", part(2, ROLE_AILERON, 0), true},
        {"laileron=0", part(3, ROLE_AILERON, 1), false},
        {"rflap=0", part(3, ROLE_FLAP, 1), true},
        {"rudder=0", part(1, ROLE_RUDDER), true},
        {"prop=0.5", part(0, ROLE_PROPELLER), false},
        {"prop=0", part(0, ROLE_PROPELLER), true},
        // The broken structure of a wing shows only once the wing is shorter.
        {"", part(2, ROLE_WING_STRUCTURE, 0), true},
        {"lwing=4", part(2, ROLE_WING_STRUCTURE, 0), false},
        {"lwing=4", part(3, ROLE_WING_STRUCTURE, 1), true},
        {"", part(1, ROLE_TAIL_STRUCTURE), true},
        {"fin=0.9", part(1, ROLE_TAIL_STRUCTURE), false},
        {"rstab=0.5", part(1, ROLE_TAIL_STRUCTURE), false},
        // Without its tail the airframe keeps only the cone the cut runs through.
        {"tail=2", part(1, ROLE_FIN), true},
        {"tail=2", part(1, ROLE_NONE), true},
        {"tail=2", part(1, ROLE_TAIL_CONE), false},
        {"tail=2", part(0, ROLE_NONE), false},
        {"lgear=0", part(6, ROLE_GEAR, 1), true},
        {"lgear=0", part(6, ROLE_GEAR, 0), false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(vz::damage::part_gone(preset(c.text), c.part), c.gone)
            << "'" << c.text << "' zone " << int(c.part.zone) << " role " << int(c.part.damage_role);
}
