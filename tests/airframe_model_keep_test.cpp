// A finished model kept as bytes comes back whole, bytes that are cut or name what is not there
// give nothing, and a type's kept model is read back only for the build function that made it.
#include <atomic>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "airframe/bake.h"
#include "airframe/model_keep.h"
#include "main/scene/aircraft_models.h"
#include "test_env.h"

using namespace vz;
using namespace vz::airframe;

namespace {

PartMesh triangle(float x, float occlusion) {
    PartMesh m;
    for (int i = 0; i < 3; ++i) {
        ModelVertex v;
        v.pos = {x + static_cast<float>(i), 0.5f * static_cast<float>(i), -1.25f};
        v.nrm = {0, 0, 1};
        v.col = {0.2f, 0.3f, 0.4f, occlusion};
        v.uv = {0.1f * static_cast<float>(i), 0.7f};
        v.mat = {static_cast<float>(M_ALU), static_cast<float>(P_WING), 0.25f, 0.5f};
        m.push(v);
    }
    m.tri(0, 1, 2);
    return m;
}

// Parts of every motion, a parent, one apart, a drag device, flags and zones off their defaults.
AircraftModel sample_model() {
    std::vector<ModelPart> parts(4);
    parts[0].name = "body";
    parts[0].mesh = triangle(0, 0.9f);
    parts[1].name = "aileron";
    parts[1].mesh = triangle(2, 0.6f);
    parts[1].parent = 0;
    Driven d;
    d.swing = {.curve = 2, .a = 0.1f, .b = 0.2f, .c = 0.3f, .d = 0.4f, .channel = 5, .index = 1, .k = 2, .gain = -0.5f, .offset = 0.125f};
    d.swing2.channel = 7;
    d.slide = {.curve = 1, .a = -1, .b = 1, .channel = 3, .gain = 0.75f};
    d.slide_axis = {0, 1, 0};
    parts[1].motion = d;
    parts[1].pivot = {1.5f, -2, 0.25f};
    parts[1].axis = {0, 0, 1};
    parts[1].zone = 3;
    parts[1].damage_role = ROLE_AILERON;
    parts[1].role_index = 1;
    parts[2].name = "nose leg";
    parts[2].mesh = triangle(4, 0.5f);
    parts[2].parent = 0;
    parts[2].motion = Mechanism{.kind = 8, .value = -1};
    parts[2].zone = 6;
    parts[2].apart = true;
    parts[2].occludes = false;
    parts[3].name = "speed brake";
    parts[3].mesh = triangle(6, 0.4f);
    parts[3].visibility = VIS_DRAG_DEVICE;
    return finish_model(std::move(parts));
}

void expect_same_mesh(const PartMesh& a, const PartMesh& b, const std::string& what) {
    ASSERT_EQ(a.vertices.size(), b.vertices.size()) << what;
    EXPECT_EQ(std::memcmp(a.vertices.data(), b.vertices.data(), a.vertices.size() * sizeof(ModelVertex)), 0) << what;
    EXPECT_EQ(a.indices, b.indices) << what;
}

void expect_term(const ControlTerm& a, const ControlTerm& b) {
    EXPECT_EQ(a.curve, b.curve);
    EXPECT_EQ(a.a, b.a);
    EXPECT_EQ(a.b, b.b);
    EXPECT_EQ(a.c, b.c);
    EXPECT_EQ(a.d, b.d);
    EXPECT_EQ(a.channel, b.channel);
    EXPECT_EQ(a.index, b.index);
    EXPECT_EQ(a.k, b.k);
    EXPECT_EQ(a.gain, b.gain);
    EXPECT_EQ(a.offset, b.offset);
}

void expect_same_model(const AircraftModel& a, const AircraftModel& b) {
    ASSERT_EQ(a.parts.size(), b.parts.size());
    for (std::size_t i = 0; i < a.parts.size(); ++i) {
        const ModelPart &p = a.parts[i], &q = b.parts[i];
        SCOPED_TRACE(p.name);
        EXPECT_EQ(p.name, q.name);
        expect_same_mesh(p.mesh, q.mesh, "part mesh");
        EXPECT_EQ(p.parent, q.parent);
        ASSERT_EQ(p.motion.index(), q.motion.index());
        if (const auto* d = std::get_if<Driven>(&p.motion)) {
            const Driven& e = std::get<Driven>(q.motion);
            expect_term(d->swing, e.swing);
            expect_term(d->swing2, e.swing2);
            expect_term(d->slide, e.slide);
            EXPECT_EQ(std::memcmp(&d->slide_axis, &e.slide_axis, sizeof(Vec3)), 0);
        }
        if (const auto* m = std::get_if<Mechanism>(&p.motion)) {
            EXPECT_EQ(m->kind, std::get<Mechanism>(q.motion).kind);
            EXPECT_EQ(m->value, std::get<Mechanism>(q.motion).value);
        }
        EXPECT_EQ(std::memcmp(&p.pivot, &q.pivot, sizeof(Vec3)), 0);
        EXPECT_EQ(std::memcmp(&p.axis, &q.axis, sizeof(Vec3)), 0);
        EXPECT_EQ(p.zone, q.zone);
        EXPECT_EQ(p.damage_role, q.damage_role);
        EXPECT_EQ(p.role_index, q.role_index);
        EXPECT_EQ(p.apart, q.apart);
        EXPECT_EQ(p.occludes, q.occludes);
        EXPECT_EQ(p.visibility, q.visibility);
    }
    const auto za = zone_meshes_of(a.parts), zb = zone_meshes_of(b.parts);
    for (std::size_t z = 0; z < zone_count; ++z) expect_same_mesh(za[z], zb[z], "zone " + std::to_string(z));
}

// Holds the calling thread busy for `ms` of its own processor time, as a build that takes
// longer than its reading back.
void busy_for(double ms) {
    auto now = [] {
        timespec t{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return static_cast<double>(t.tv_sec) * 1e3 + static_cast<double>(t.tv_nsec) * 1e-6;
    };
    const double until = now() + ms;
    volatile std::uint64_t spin = 0;
    while (now() < until) spin = spin + 1;
}

std::atomic<int> builds_first{0}, builds_second{0}, builds_quick{0}, builds_baking{0};
AircraftModel first_build() {
    ++builds_first;
    busy_for(2);
    return sample_model();
}
AircraftModel second_build() {
    ++builds_second;
    busy_for(2);
    AircraftModel m = sample_model();
    m.parts[0].name = "other body";
    return m;
}
// 64 MB made at once: reading it back would take longer than making it.
AircraftModel quick_build() {
    ++builds_quick;
    AircraftModel m = sample_model();
    m.parts[0].mesh.vertices.resize(1u << 20);
    return m;
}
// A build whose bake was made, not read back, takes longer than its next start's.
AircraftModel baking_build() {
    ++builds_baking;
    busy_for(2);
    AircraftModel m = sample_model();
    bake_occlusion(m.parts, BakeSettings{});
    return m;
}

aircraft::Spec spec_of(aircraft::BuildFn build) {
    aircraft::Spec s;
    s.name = "Kept Type";
    s.aliases = {"kept-1"};
    s.build = build;
    return s;
}

}  // namespace

TEST(ModelKeep, AModelComesBackFromItsBytesAsItWasBuilt) {
    const AircraftModel built = sample_model();
    const auto zones = zone_meshes_of(built.parts);
    ASSERT_FALSE(zones[3].vertices.empty());
    EXPECT_TRUE(zones[6].vertices.empty()) << "the part apart is in no zone mesh";
    const std::vector<std::uint8_t> bytes = pack_model(built);
    EXPECT_EQ(packed_bytes(built), bytes.size());
    const std::optional<AircraftModel> back = unpack_model(bytes);
    ASSERT_TRUE(back);
    expect_same_model(built, *back);
}

TEST(ModelKeep, BytesCutOrNamingWhatIsNotThereGiveNothing) {
    const std::vector<std::uint8_t> bytes = pack_model(sample_model());
    for (std::size_t keep : {std::size_t{0}, std::size_t{3}, std::size_t{12}, bytes.size() / 2, bytes.size() - 1}) {
        SCOPED_TRACE(keep);
        EXPECT_FALSE(unpack_model(std::span(bytes).first(keep)));
    }
    std::vector<std::uint8_t> longer = bytes;
    longer.push_back(0);
    EXPECT_FALSE(unpack_model(longer));
    std::vector<std::uint8_t> other_version = bytes;
    other_version[0] ^= 0xff;
    EXPECT_FALSE(unpack_model(other_version));
    // A huge count in place of the part count asks for nothing it cannot hold.
    std::vector<std::uint8_t> huge = bytes;
    std::memset(huge.data() + 4, 0xff, 8);
    EXPECT_FALSE(unpack_model(huge));

    struct Case {
        const char* what;
        void (*spoil)(AircraftModel&);
    };
    const Case cases[] = {
        {"an index past its part's vertices", [](AircraftModel& m) { m.parts[0].mesh.indices[1] = 3; }},
        {"indices that make no whole triangle", [](AircraftModel& m) { m.parts[0].mesh.indices.push_back(0); }},
        {"a parent not before its part", [](AircraftModel& m) { m.parts[0].parent = 0; }},
        {"a zone past the last", [](AircraftModel& m) { m.parts[1].zone = zone_count; }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        AircraftModel m = sample_model();
        c.spoil(m);
        EXPECT_FALSE(unpack_model(pack_model(m)));
    }
}

TEST(ModelKeep, ATypesModelIsReadBackOnlyForTheBuildThatMadeIt) {
    test::TempHome home;
    const std::filesystem::path dir = home.root() / "generated";
    builds_first = builds_second = 0;
    const aircraft::Spec first = spec_of(first_build), second = spec_of(second_build);

    main::keep_models(dir);
    const AircraftModel made = main::build_aircraft_model(first);
    const AircraftModel again = main::build_aircraft_model(first);
    EXPECT_EQ(builds_first, 1) << "the second start reads the kept model";
    expect_same_model(made, again);

    // Another build function of a type of the same name writes over the file, not reads it.
    EXPECT_EQ(main::build_aircraft_model(second).parts[0].name, "other body");
    EXPECT_EQ(builds_second, 1);
    EXPECT_EQ(main::build_aircraft_model(first).parts[0].name, "body");
    EXPECT_EQ(builds_first, 2);

    // A cut file is built again.
    for (const auto& e : std::filesystem::directory_iterator(dir)) std::filesystem::resize_file(e.path(), 100);
    EXPECT_EQ(main::build_aircraft_model(first).parts[0].name, "body");
    EXPECT_EQ(builds_first, 3);

    // Without keeping every start builds.
    main::keep_models(std::nullopt);
    (void)main::build_aircraft_model(first);
    EXPECT_EQ(builds_first, 4);
}

TEST(ModelKeep, AModelQuickerToBuildThanToReadOrBuiltWithABakeIsNotKept) {
    test::TempHome home;
    builds_quick = builds_baking = 0;
    aircraft::Spec quick = spec_of(quick_build), baking = spec_of(baking_build);
    quick.aliases = {"quick"};
    baking.aliases = {"baking"};
    const std::filesystem::path dir = home.root() / "generated";
    main::keep_models(dir);
    // An earlier build's model of the quick type.
    aircraft::Spec earlier = spec_of(first_build);
    earlier.aliases = quick.aliases;
    (void)main::build_aircraft_model(earlier);
    ASSERT_FALSE(std::filesystem::is_empty(dir));
    for (int i = 0; i < 2; ++i) {
        (void)main::build_aircraft_model(quick);
        (void)main::build_aircraft_model(baking);
    }
    main::keep_models(std::nullopt);
    EXPECT_EQ(builds_quick, 2);
    EXPECT_EQ(builds_baking, 2);
    EXPECT_TRUE(std::filesystem::is_empty(home.root() / "generated")) << "nor is an earlier one left";
}
