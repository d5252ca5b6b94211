// Building the flown type's model, keeping the types flown before, taking over a build started
// in the background, the mirrored parts of every type, and the types' thumbnails.
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <filesystem>
#include <thread>

#include <gtest/gtest.h>

#include "aircraft/c172/mod.h"
#include "gl_fixture.h"
#include "gpu/gpu.h"
#include "gui/image.h"
#include "hangar/fg_model_ref.h"
#include "main/scene/aircraft_models.h"
#include "main/frame/world_frame.h"
#include "main/scene/aircraft_draw.h"
#include "render/meshes.h"
#include "render/scene.h"
#include "main/app.h"
#include "model_parts.h"

using namespace vz;

namespace {

std::atomic<int> builds_a{0}, builds_b{0};

airframe::AircraftModel one_part(const char* name) {
    airframe::AircraftModel m;
    airframe::ModelPart p;
    p.name = name;
    p.mesh.vertices.resize(3);
    p.mesh.tri(0, 1, 2);
    m.parts.push_back(std::move(p));
    return m;
}

aircraft::Spec counted(const char* name, airframe::AircraftModel (*build)()) {
    aircraft::Spec s;
    s.name = name;
    s.build = build;
    s.chase_distance = name[0] == 'A' ? 11 : 33;
    return s;
}

const aircraft::Spec& type_a() {
    static const aircraft::Spec s = counted("A", [] { ++builds_a; return one_part("a"); });
    return s;
}
const aircraft::Spec& type_b() {
    static const aircraft::Spec s = counted("B", [] { ++builds_b; return one_part("b"); });
    return s;
}

}  // namespace

TEST(AircraftModels, SwitchingBuildsEachTypeOnceAndCachesTheOther) {
    builds_a = builds_b = 0;
    main::AppState s;
    main::switch_aircraft(s, type_a());
    ASSERT_TRUE(s.flight.model);
    EXPECT_EQ(s.flight.model->parts.front().name, "a");
    EXPECT_EQ(s.chase_distance, 11);
    auto model_a = s.flight.model;

    s.autopilot.heading_bug = 123;
    s.second_seat = true;
    main::switch_aircraft(s, type_a());  // already flown: nothing at all, not even the reset
    EXPECT_EQ(s.autopilot.heading_bug, 123);
    EXPECT_TRUE(s.second_seat);

    main::switch_aircraft(s, type_b());
    EXPECT_EQ(s.flight.spec, &type_b());
    EXPECT_FALSE(s.second_seat) << "another type starts in the front seat";
    EXPECT_EQ(s.flight.model->parts.front().name, "b");
    EXPECT_EQ(s.chase_distance, 33);
    EXPECT_EQ(s.autopilot.heading_bug, 0);
    main::switch_aircraft(s, type_a());
    EXPECT_EQ(s.flight.model, model_a) << "the cached model comes back unchanged";
    EXPECT_EQ(builds_a, 1);
    EXPECT_EQ(builds_b, 1);
    ASSERT_EQ(s.models.cached.size(), 1u);
    EXPECT_EQ(s.models.cached.front().spec, &type_b());
}

// The frame step's polling until the flown type's model has come (or the time is up).
static bool poll_until_model(main::AppState& s, std::chrono::seconds limit = std::chrono::seconds(20)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < end) {
        main::take_started_model(s);
        if (s.flight.model && !main::flown_model_pending(s)) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
}

TEST(AircraftModels, TakesOverABackgroundBuildInsteadOfStartingAnother) {
    builds_a = builds_b = 0;
    main::AppState s;
    main::switch_aircraft(s, type_a());
    main::start_background_build(s, type_b());
    main::start_background_build(s, type_b());  // already building
    main::start_background_build(s, type_a());  // flown
    EXPECT_EQ(s.models.pending.size(), 1u);
    main::switch_aircraft(s, type_b());
    EXPECT_EQ(s.flight.spec, &type_b());
    ASSERT_TRUE(poll_until_model(s));
    EXPECT_EQ(builds_b, 1);
    EXPECT_TRUE(s.models.pending.empty());
    EXPECT_EQ(s.flight.model->parts.front().name, "b");
}

TEST(AircraftModels, FailedBackgroundBuildIsBuiltAgainHere) {
    static std::atomic<int> tries{0};
    static const aircraft::Spec failing = counted("F", [] {
        if (tries++ == 0) throw std::runtime_error("out of luck");
        return one_part("f");
    });
    main::AppState s;
    main::start_background_build(s, failing);
    main::switch_aircraft(s, failing);
    ASSERT_TRUE(poll_until_model(s));
    EXPECT_EQ(tries, 2);
    EXPECT_EQ(s.flight.model->parts.front().name, "f");
}

// The start menu leaves the flown type's build running and takes it over once it is done; a
// flight goes on without it until then. Either way it is the build the start began.
TEST(AircraftModels, TheFlownTypesBuildIsTakenOverOnceDoneWithoutHoldingUpAFrame) {
    static std::atomic<bool> release{false}, started{false};
    static std::atomic<int> builds{0};
    // Let go by the test, or after 4 s by itself: a frame that waited for it shows that long.
    static const aircraft::Spec gated = counted("G", [] {
        started = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!release && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        ++builds;
        return one_part("g");
    });
    for (bool flying : {false, true}) {
        SCOPED_TRACE(flying ? "in flight" : "in the start menu");
        release = started = false;
        builds = 0;
        main::AppState s;
        main::start_background_build(s, gated);
        s.flight.spec = &gated;  // placed by the start, its model still building
        s.flying = flying;
        while (!started) std::this_thread::yield();
        const auto t0 = std::chrono::steady_clock::now();
        main::take_started_model(s);
        EXPECT_LT(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(500)) << "the frame waited for the build";
        EXPECT_FALSE(s.flight.model);
        EXPECT_TRUE(main::flown_model_pending(s));
        release = true;
        ASSERT_TRUE(poll_until_model(s));
        EXPECT_EQ(s.flight.model->parts.front().name, "g");
        EXPECT_TRUE(s.models.pending.empty());
        main::take_started_model(s);  // has its model: nothing more
        EXPECT_EQ(builds, 1);
    }
}

// An imported type whose own model takes long: every frame step stays short, the flight draws
// the type's stand-in meanwhile, and the own model takes its place once it has come. Flying
// another type and back in between builds no second stand-in.
TEST(AircraftModels, AnImportedModelBuildsWhileTheFlightDrawsItsStandIn) {
    static std::atomic<bool> release{false}, started{false};
    static std::atomic<int> calls{0};
    // The first build (the own model's, which falls back on this function: there is no file)
    // waits to be let go, at most 4 s; every later one is the stand-in's, at once.
    static aircraft::Spec imported = counted("I", [] {
        if (calls++ > 0) return one_part("stand-in");
        started = true;
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(4);
        while (!release && std::chrono::steady_clock::now() < end) std::this_thread::yield();
        return one_part("own");
    });
    auto ref = std::make_shared<hangar::FgModelRef>();
    ref->folder = std::filesystem::temp_directory_path() / "vz-no-such-aircraft";
    ref->model = "Models/missing.xml";
    imported.imported_model = ref;

    builds_a = 0;
    main::AppState s;
    s.flying = true;
    main::switch_aircraft(s, type_a());
    main::start_background_build(s, imported);
    while (!started) std::this_thread::yield();

    auto longest = std::chrono::steady_clock::duration::zero();
    auto frame = [&] {
        const auto t0 = std::chrono::steady_clock::now();
        main::take_started_model(s);
        longest = std::max(longest, std::chrono::steady_clock::now() - t0);
    };
    auto stand_in_shown = [&] {
        for (int i = 0; i < 2000 && !(s.flight.model && s.flight.model->parts.front().name == "stand-in"); ++i) {
            frame();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return s.flight.model && s.flight.model->parts.front().name == "stand-in";
    };
    {
        const auto t0 = std::chrono::steady_clock::now();
        main::switch_aircraft(s, imported);
        longest = std::chrono::steady_clock::now() - t0;
    }
    EXPECT_EQ(s.flight.spec, &imported);
    ASSERT_TRUE(stand_in_shown());
    const auto stand_in = s.flight.model;
    main::switch_aircraft(s, type_a());
    EXPECT_EQ(s.flight.model->parts.front().name, "a");
    main::switch_aircraft(s, imported);
    EXPECT_EQ(s.flight.model, stand_in) << "the stand-in comes back as it was";
    EXPECT_TRUE(main::flown_model_pending(s));
    EXPECT_LT(longest, std::chrono::milliseconds(500)) << "a frame waited for the build";

    release = true;
    ASSERT_TRUE(poll_until_model(s));
    EXPECT_EQ(s.flight.model->parts.front().name, "own");
    EXPECT_EQ(calls, 2) << "one own build and one stand-in";
    EXPECT_EQ(builds_a, 1);
    // Done with: the builds are gone, and flying away and back takes the own model from the cache.
    for (int i = 0; i < 1000 && !s.models.pending.empty(); ++i) frame();
    EXPECT_TRUE(s.models.pending.empty());
    main::switch_aircraft(s, type_a());
    main::switch_aircraft(s, imported);
    EXPECT_EQ(s.flight.model->parts.front().name, "own");
    EXPECT_EQ(calls, 2);
}

class AircraftModelsGl : public test::RendererSuite {};

// Flying two types by turns uploads each once: a type flown before comes back with its meshes,
// and neither the renderer's mesh table nor the GPU buffers it holds grow with the switches.
TEST_F(AircraftModelsGl, SwitchingBackAndForthUploadsEachTypeOnce) {
    main::AppState s;
    s.renderer = std::move(renderer);
    auto fly = [&](const aircraft::Spec& type) {
        main::switch_aircraft(s, type);
        main::refresh_aircraft_meshes(s);
        return s.render_frame.aircraft ? s.render_frame.aircraft->part_slots : std::vector<std::uint64_t>{};
    };
    const std::size_t empty = gpu::buffer_bytes();
    const auto slots_a = fly(type_a());
    const auto slots_b = fly(type_b());
    ASSERT_EQ(slots_a.size(), 1u);
    EXPECT_NE(slots_a, slots_b);
    const std::size_t table = render::mesh_table(*s.renderer).size(), bytes = gpu::buffer_bytes();
    EXPECT_GT(bytes, empty);
    for (int i = 0; i < 10; ++i) {
        EXPECT_EQ(fly(type_a()), slots_a);
        EXPECT_EQ(fly(type_b()), slots_b);
    }
    EXPECT_EQ(render::mesh_table(*s.renderer).size(), table);
    EXPECT_EQ(gpu::buffer_bytes(), bytes);
    EXPECT_TRUE(s.render_frame.earlier_aircraft.empty());
    // The count is of the buffers alive.
    {
        gpu::Buffer probe = gpu::make_buffer("probe", 4096);
        EXPECT_EQ(gpu::buffer_bytes(), bytes + 4096);
    }
    EXPECT_EQ(gpu::buffer_bytes(), bytes);
    renderer = std::move(s.renderer);
}

TEST(AircraftModels, TheLightSingleStartsWithItsBuiltModel) {
    const aircraft::Spec* c172 = aircraft::find_spec("c172");
    ASSERT_NE(c172, nullptr);
    EXPECT_EQ(c172->build, &aircraft::c172::build);
    // A type without a build function of its own has no parts yet.
    aircraft::Spec bare;
    EXPECT_TRUE(main::build_aircraft_model(bare).parts.empty());
}

// A "left ..." part whose "right ..." twin has as many vertices lies where the twin does with x
// negated, and its faces turn against its normals as the twin's do: a mirror that kept the
// winding order would turn every face of one side inward, and the shading and culling with it.
TEST(AircraftModels, EveryMirroredPartOfEveryTypeKeepsItsFacesOutward) {
    auto box = [](const airframe::PartMesh& m, float sx) {
        std::array<float, 6> b{1e30f, 1e30f, 1e30f, -1e30f, -1e30f, -1e30f};
        for (const auto& v : m.vertices) {
            const float p[3] = {sx * v.pos.x, v.pos.y, v.pos.z};
            for (int k = 0; k < 3; ++k) b[k] = std::min(b[k], p[k]), b[k + 3] = std::max(b[k + 3], p[k]);
        }
        return b;
    };
    for (std::string_view alias : test::builtin_aliases) {
        const std::vector<airframe::ModelPart>& parts = test::raw_parts_of(alias);
        int pairs = 0;
        for (const airframe::ModelPart& l : parts) {
            if (!l.name.starts_with("left ") || l.mesh.indices.empty()) continue;
            const std::string twin = "right " + l.name.substr(5);
            auto r = std::find_if(parts.begin(), parts.end(), [&](const airframe::ModelPart& p) { return p.name == twin; });
            if (r == parts.end() || r->mesh.vertices.size() != l.mesh.vertices.size()) continue;
            ++pairs;
            SCOPED_TRACE(std::string(alias) + ": " + l.name);
            auto a = box(l.mesh, -1), b = box(r->mesh, 1);
            for (int k = 0; k < 6; ++k) EXPECT_NEAR(a[k], b[k], 1e-3f) << "not where its twin is, mirrored";
            EXPECT_NEAR(test::winding_agreement(l.mesh), test::winding_agreement(r->mesh), 0.02)
                << "the mirror turned the faces the other way";
        }
        if (alias != "starship") {
            EXPECT_GT(pairs, 0) << alias << " has no mirrored parts";
        }
    }
}

// Each built-in type carries a picture of its own for the aircraft choice: a 680 x 392 PNG in
// which the aircraft stands out of the sky behind it.
TEST(AircraftModels, EveryBuiltInTypeHasAThumbnailOfItsOwn) {
    std::vector<const aircraft::Spec*> specs = aircraft::all_specs();
    ASSERT_GE(specs.size(), 9u);
    for (std::size_t i = 0; i < 9; ++i) {
        const aircraft::Spec& s = *specs[i];
        SCOPED_TRACE(s.name);
        auto size = gui::png_size(s.thumbnail);
        ASSERT_TRUE(size) << size.error();
        EXPECT_EQ(*size, std::make_pair(680, 392));
        auto img = gui::decode_png_rgba(s.thumbnail);
        ASSERT_TRUE(img) << img.error();
        // The aircraft in the middle stands out of the sky in the corners: the brightness varies
        // far more over the middle ninth than over any corner's sixty-fourth.
        auto spread = [&](int x0, int y0, int w, int h) {
            double sum = 0, sq = 0;
            for (int y = y0; y < y0 + h; ++y)
                for (int x = x0; x < x0 + w; ++x) {
                    const std::uint8_t* p = img->rgba.data() + (static_cast<std::size_t>(y) * img->width + x) * 4;
                    double l = 0.2126 * p[0] + 0.7152 * p[1] + 0.0722 * p[2];
                    sum += l;
                    sq += l * l;
                }
            double n = static_cast<double>(w) * h, m = sum / n;
            return std::sqrt(std::max(sq / n - m * m, 0.0));
        };
        const int W = img->width, H = img->height, cw = W / 8, ch = H / 8;
        const double middle = spread(W / 3, H / 3, W / 3, H / 3);
        for (auto [x, y] : {std::pair{0, 0}, {W - cw, 0}, {0, H - ch}, {W - cw, H - ch}})
            EXPECT_GT(middle, 2 * spread(x, y, cw, ch) + 3) << "corner at " << x << ", " << y;
        for (std::size_t j = 0; j < i; ++j) EXPECT_NE(specs[j]->thumbnail, s.thumbnail) << "the same as " << specs[j]->name;
    }
}

// The end caps of every flap, aileron, elevator, rudder and tab face out of their piece along
// its hinge line, wound as they face: a cap turned into the piece shades dark inside the bake
// and shows its back when the surface deflects.
TEST(AircraftModels, EveryControlSurfaceEndCapFacesOutOfItsPiece) {
    const std::string_view surfaces[] = {"flap", "aileron", "elevator", "rudder", "stabilator", "tab"};
    for (std::string_view alias : {"c172", "dr400", "747"}) {
        int checked = 0;
        for (const airframe::ModelPart& p : test::raw_parts_of(alias)) {
            if (!std::any_of(std::begin(surfaces), std::end(surfaces), [&](std::string_view s) { return p.name.find(s) != std::string::npos; }))
                continue;
            if (!std::holds_alternative<airframe::Driven>(p.motion) || p.name.find("door") != std::string::npos ||
                p.name.find("lever") != std::string::npos)
                continue;
            SCOPED_TRACE(std::string(alias) + ": " + p.name);
            const airframe::Vec3 axis = airframe::normalized(p.axis);
            // The caps are made in the skin's finish, which every builder lays first (its brackets
            // and bolts are boxes and lathes of their own).
            const auto& first = p.mesh.vertices.at(0);
            const std::array<float, 5> skin{first.mat.x, first.mat.y, first.col.x, first.col.y, first.col.z};
            auto in_skin = [&](const airframe::ModelVertex& v) {
                return std::array<float, 5>{v.mat.x, v.mat.y, v.col.x, v.col.y, v.col.z} == skin;
            };
            float lo = 1e30f, hi = -1e30f;
            for (const auto& v : p.mesh.vertices)
                if (in_skin(v)) {
                    const float t = airframe::dot(v.pos - p.pivot, axis);
                    lo = std::min(lo, t), hi = std::max(hi, t);
                }
            // A vertex of an end cap: in the skin's finish at an end of the piece, its normal
            // along the hinge line.
            auto end_of = [&](const airframe::ModelVertex& v) {
                if (!in_skin(v)) return 0;
                const float t = airframe::dot(v.pos - p.pivot, axis), along = airframe::dot(v.nrm, axis);
                if (std::fabs(along) < 0.7f) return 0;
                return t < lo + 0.003f ? -1 : t > hi - 0.003f ? 1 : 0;
            };
            int caps[2] = {0, 0}, inward[2] = {0, 0}, turned = 0;
            for (const auto& v : p.mesh.vertices)
                if (int e = end_of(v); e != 0) {
                    ++caps[e > 0];
                    inward[e > 0] += airframe::dot(v.nrm, axis) * static_cast<float>(e) <= 0.0f;
                }
            for (std::size_t t = 0; t + 2 < p.mesh.indices.size(); t += 3) {
                const auto& a = p.mesh.vertices[p.mesh.indices[t]];
                const auto& b = p.mesh.vertices[p.mesh.indices[t + 1]];
                const auto& c = p.mesh.vertices[p.mesh.indices[t + 2]];
                const int e = end_of(a);
                if (e == 0 || end_of(b) != e || end_of(c) != e) continue;
                const airframe::Vec3 face = airframe::cross(b.pos - a.pos, c.pos - a.pos);
                if (airframe::length(face) > 1e-9f && airframe::dot(face, a.nrm + b.nrm + c.nrm) <= 0.0f) ++turned;
            }
            EXPECT_EQ(inward[0], 0) << "vertices of the low end's cap face into the piece";
            EXPECT_EQ(inward[1], 0) << "vertices of the high end's cap face into the piece";
            EXPECT_EQ(turned, 0) << "cap triangles turn against their normals";
            // A piece closed by a rounded tip has no cap at that end, but none is without both.
            EXPECT_GT(caps[0] + caps[1], 0) << "no end cap found";
            ++checked;
        }
        EXPECT_GE(checked, 6) << alias;
    }
}

namespace {
// Whether some vertex of the mesh lies strictly inside the view's side planes when the
// mesh is moved by `at` relative to the camera (no turn).
bool some_vertex_in_view(const vz::world::Frustum& planes, const vz::airframe::PartMesh& mesh, vz::airframe::Vec3 at) {
    for (const auto& v : mesh.vertices) {
        const vz::V3 p{v.pos.x + at.x, v.pos.y + at.y, v.pos.z + at.z};
        if (std::all_of(planes.begin(), planes.end(), [&](const vz::world::Plane& q) { return dot(q.normal, p) + q.offset > 0; }))
            return true;
    }
    return false;
}
}  // namespace

TEST(AircraftModels, OnlyPartsWhollyOutOfViewAreLeftOutOfTheGBuffer) {
    using namespace vz;
    const aircraft::Spec* spec = aircraft::find_spec("c172");
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(spec->eye_point);
    const std::vector<airframe::ModelPart> parts = aircraft::c172::build_parts();
    // The body frame: x to the right, y up, the nose along -z. From the pilot's eye looking
    // ahead, and from 12 m behind and above the tail looking at the aircraft.
    render::CameraView cam;
    cam.forward = {0, 0, -1};
    cam.up = {0, 1, 0};
    const world::Frustum planes = main::view_planes(cam, 16.0 / 9.0);
    struct View {
        const char* what;
        airframe::Vec3 eye;
        bool some_out;
    };
    const auto& e = *spec->eye_point;
    const View views[] = {{"cockpit", {e[0], e[1], e[2]}, true}, {"chase", {0, 1.5f, 12}, false}};
    for (const View& v : views) {
        std::size_t out_vertices = 0, all_vertices = 0;
        for (const airframe::ModelPart& p : parts) {
            if (p.mesh.vertices.empty()) continue;
            const airframe::Vec3 at = -v.eye;
            const render::Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, at.x, at.y, at.z, 1};
            const bool in_view = main::part_in_view(planes, m, render::bounding_sphere(p.mesh));
            // Never leaves out what shows.
            all_vertices += p.mesh.vertices.size();
            if (in_view) continue;
            EXPECT_FALSE(some_vertex_in_view(planes, p.mesh, at)) << v.what << ": " << p.name;
            out_vertices += p.mesh.vertices.size();
        }
        if (v.some_out) {
            EXPECT_GT(out_vertices, all_vertices / 10) << v.what << ": the airframe behind the eye is drawn";
        } else {
            EXPECT_EQ(out_vertices, 0u) << v.what;
        }
    }
}

namespace {
// The clip position of a mesh point placed by the column-major `m` and projected by `vp`.
vz::render::Vec4 clip_of(const vz::render::Mat4& vp, const vz::render::Mat4& m, vz::airframe::Vec3 p) {
    vz::render::Vec4 w{}, c{};
    for (int r = 0; r < 4; ++r) w[r] = m[r] * p.x + m[4 + r] * p.y + m[8 + r] * p.z + m[12 + r];
    for (int r = 0; r < 4; ++r) c[r] = vp[r] * w[0] + vp[4 + r] * w[1] + vp[8 + r] * w[2] + vp[12 + r] * w[3];
    return c;
}
// A camera at the origin looking along -z, 60 degrees high at 16:9 (column-major).
vz::render::Mat4 ahead_view_projection() {
    const float f = 1.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f), aspect = 16.0f / 9.0f;
    return {f / aspect, 0, 0, 0, 0, f, 0, 0, 0, 0, -1.0f, -1, 0, 0, -0.1f, 0};
}
// The light single's model and type, seen by that camera.
struct LightSingleAhead {
    std::vector<vz::airframe::ModelPart> parts = vz::aircraft::c172::build_parts();
    const vz::aircraft::Spec* spec = vz::aircraft::find_spec("c172");
    vz::render::Mat4 vp = ahead_view_projection();
    std::array<vz::render::Vec4, 4> planes = vz::render::side_planes(vp);
};
// The meshes of `parts` as the upload lays them out (instruments last, their runs; with
// `coarse` its coarse levels too), without buffers.
std::vector<vz::render::GpuMesh> laid_out(const std::vector<vz::airframe::ModelPart>& parts, bool coarse = false) {
    std::vector<vz::render::GpuMesh> meshes(parts.size());
    for (std::size_t i = 0; i < parts.size(); ++i) {
        const auto& v = parts[i].mesh.vertices;
        vz::render::SplitIndices s = vz::render::instruments_last(v, parts[i].mesh.indices);
        vz::render::GpuMesh& g = meshes[i];
        g.total = static_cast<std::uint32_t>(s.indices.size());
        g.opaque = s.opaque;
        g.runs = vz::render::mesh_runs(v, s.indices, 0, g.opaque);
        for (const vz::render::MeshRun& r : vz::render::mesh_runs(v, s.indices, g.opaque, g.total)) g.runs.push_back(r);
        if (coarse) vz::render::add_coarse_levels(g, v, s.indices);
    }
    return meshes;
}
}  // namespace

TEST(AircraftModels, RunsLeftOutOfTheGBufferHoldNoTriangleThatCanShow) {
    using namespace vz;
    const LightSingleAhead ahead;
    const auto& [parts, spec, vp, planes] = ahead;
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(spec->eye_point);
    struct View {
        const char* what;
        airframe::Vec3 eye;
        float yaw_deg;  // the aircraft turned about the vertical in front of the camera
        bool much_out;
    };
    const auto& e = *spec->eye_point;
    const View views[] = {{"cockpit ahead", {e[0], e[1], e[2]}, 0, true},
                          {"cockpit to the left", {e[0], e[1], e[2]}, 70, true},
                          {"chase", {0, 1.5f, 12}, 0, false},
                          {"cockpit looking back", {e[0], e[1], e[2]}, 180, true}};
    for (const View& v : views) {
        const float c = std::cos(v.yaw_deg * 3.14159265f / 180.0f), s = std::sin(v.yaw_deg * 3.14159265f / 180.0f);
        // Turn about the eye, then bring the eye to the camera.
        const airframe::Vec3 t{-(c * v.eye.x + s * v.eye.z), -v.eye.y, -(-s * v.eye.x + c * v.eye.z)};
        const render::Mat4 m = {c, 0, -s, 0, 0, 1, 0, 0, s, 0, c, 0, t.x, t.y, t.z, 1};
        std::size_t kept = 0, all = 0;
        for (const airframe::ModelPart& p : parts) {
            const auto& ix = p.mesh.indices;
            const auto runs = render::mesh_runs(p.mesh.vertices, ix, 0, static_cast<std::uint32_t>(ix.size()));
            // The runs cover the list in order, whole triangles, none too long.
            std::uint32_t next = 0;
            for (const render::MeshRun& r : runs) {
                ASSERT_EQ(r.first, next) << p.name;
                ASSERT_TRUE(r.count > 0 && r.count % 3 == 0 && r.count <= 3 * render::run_triangles) << p.name;
                next += r.count;
            }
            ASSERT_EQ(next, ix.size() / 3 * 3) << p.name;
            const auto drawn = render::visible_stretches(runs, 0, next, m, planes);
            auto is_drawn = [&](std::uint32_t i) {
                return std::any_of(drawn.begin(), drawn.end(), [&](const auto& d) { return i >= d.first && i < d.first + d.count; });
            };
            for (std::uint32_t t0 = 0; t0 < next; t0 += 3) {
                ++all;
                if (is_drawn(t0)) {
                    ++kept;
                    continue;
                }
                // Left out: all three corners beyond one same side of the view.
                std::array<render::Vec4, 3> k{};
                for (int j = 0; j < 3; ++j) k[j] = clip_of(vp, m, p.mesh.vertices[ix[t0 + j]].pos);
                const bool beyond = std::ranges::any_of(std::array{0, 1}, [&](int a) {
                    return std::ranges::all_of(k, [&](const auto& q) { return q[a] > q[3]; }) ||
                           std::ranges::all_of(k, [&](const auto& q) { return q[a] < -q[3]; });
                });
                ASSERT_TRUE(beyond) << v.what << ": a triangle of " << p.name << " that can show is left out";
            }
        }
        if (v.much_out) {
            EXPECT_LT(kept, all * 3 / 4) << v.what << ": what lies out of the view is still drawn";
        } else {
            EXPECT_EQ(kept, all) << v.what;
        }
    }
}

TEST(AircraftModels, TheCabinSeenFromOutsideLeavesOutOnlyRunsSmallerThanAPixel) {
    using namespace vz;
    const LightSingleAhead ahead;
    const auto& [parts, spec, vp, planes] = ahead;
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(spec->eye_point);
    // The focal length in pixels of the camera's matrix, 180 pixels high: f times 90.
    const float focal = render::focal_pixels(vp, 180);
    EXPECT_NEAR(focal, 90.0f / std::tan(0.5f * 60.0f * 3.14159265f / 180.0f), 1e-3f);
    const std::vector<render::GpuMesh> meshes = laid_out(parts);
    const auto indices_of = [](const std::vector<render::ObjStretch>& stretches, std::uint32_t draw) {
        std::uint32_t n = 0;
        for (const render::ObjStretch& t : stretches)
            if (t.draw == draw) n += t.count;
        return n;
    };
    const auto& e = *spec->eye_point;
    struct View {
        const char* what;
        airframe::Vec3 eye;
        bool outside;
    };
    for (const View& v : {View{"chase at 15 m", {0, 1.5f, 15}, true}, View{"the pilot's seat", {e[0], e[1], e[2]}, false}}) {
        const render::Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -v.eye.x, -v.eye.y, -v.eye.z, 1};
        std::vector<render::ObjDraw> draws;
        std::size_t cabins = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            render::ObjDraw d;
            d.model = m;
            d.slot = i;
            d.glass = parts[i].apart ? 1 : 0;
            // As the frame step marks them: the cabin's parts, seen from outside their spheres.
            d.interior = render::part_interior(parts[i]) && main::eye_outside(m, render::bounding_sphere(parts[i].mesh)) ? 1 : 0;
            cabins += render::part_interior(parts[i]) ? 1 : 0;
            draws.push_back(d);
        }
        ASSERT_GT(cabins, 0u);
        const auto whole = render::near_first_stretches(meshes, draws, planes);
        EXPECT_EQ(render::near_first_stretches(meshes, draws, planes, 0), whole) << v.what << ": without a focal length";
        const auto fewer = render::near_first_stretches(meshes, draws, planes, focal);
        std::uint32_t cabin_all = 0, cabin_kept = 0, cabin_mesh = 0, cabin_cast = 0;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            const auto k = static_cast<std::uint32_t>(i);
            if (draws[i].interior == 0) {
                EXPECT_EQ(indices_of(fewer, k), indices_of(whole, k)) << v.what << ": " << parts[i].name << " lost runs";
                continue;
            }
            cabin_all += indices_of(whole, k);
            cabin_kept += indices_of(fewer, k);
            // Each run left out looks under two pixels across from its nearest point.
            std::vector<std::uint8_t> drawn(meshes[i].total, 0);
            for (const render::ObjStretch& t : fewer)
                if (t.draw == k) std::fill_n(drawn.begin() + t.first, t.count, 1);
            for (const render::MeshRun& r : meshes[i].runs) {
                if (!render::sphere_in_view(planes, m, r.sphere) || drawn[r.first]) continue;
                const float dx = r.sphere[0] - v.eye.x, dy = r.sphere[1] - v.eye.y, dz = r.sphere[2] - v.eye.z;
                const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) - r.sphere[3];
                EXPECT_LT(2 * r.sphere[3] * focal, render::min_cabin_run_px * distance) << v.what << ": a run that shows was left out";
            }
            // The sun's shadow passes cast from every index the G-buffer keeps, and leave out
            // only runs under two pixels across, in view or not.
            std::vector<std::uint8_t> cast(meshes[i].total, 0);
            for (const render::IndexStretch& t : render::cabin_shadow_stretches(meshes[i], m, nullptr, focal)) {
                ASSERT_LE(t.first + t.count, meshes[i].total) << parts[i].name;
                std::fill_n(cast.begin() + t.first, t.count, 1);
            }
            for (std::uint32_t x = 0; x < meshes[i].total; ++x)
                if (drawn[x] && !cast[x]) {
                    ADD_FAILURE() << v.what << ": " << parts[i].name << " casts no shadow from index " << x << ", which shows";
                    break;
                }
            for (const render::MeshRun& r : meshes[i].runs) {
                if (cast[r.first]) continue;
                const float dx = r.sphere[0] - v.eye.x, dy = r.sphere[1] - v.eye.y, dz = r.sphere[2] - v.eye.z;
                const float distance = std::sqrt(dx * dx + dy * dy + dz * dz) - r.sphere[3];
                EXPECT_LT(2 * r.sphere[3] * focal, render::min_cabin_run_px * distance) << v.what << ": a run that shows casts no shadow";
            }
            cabin_mesh += meshes[i].total;
            cabin_cast += static_cast<std::uint32_t>(std::count(cast.begin(), cast.end(), std::uint8_t{1}));
        }
        if (v.outside) {
            // From outside, most of the cabin's detail is smaller than a pixel, in the view and
            // in the shadows.
            EXPECT_GT(cabin_all, 0u);
            EXPECT_LT(cabin_kept, cabin_all * 3 / 4) << v.what;
            EXPECT_LT(cabin_cast, cabin_mesh * 3 / 4) << v.what;
        } else {
            EXPECT_EQ(fewer, whole) << v.what << ": the cockpit from within is drawn whole";
        }
    }
    // The eye inside or outside a sphere placed by the pose; NaN reads inside.
    const std::array<float, 4> sphere{0, 0, 0, 2};
    const render::Mat4 at_eye = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.5f, 0, 0, 1};
    const render::Mat4 away = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, -15, 1};
    const render::Mat4 lost = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, std::numeric_limits<float>::quiet_NaN(), 0, 0, 1};
    EXPECT_FALSE(main::eye_outside(at_eye, sphere));
    EXPECT_TRUE(main::eye_outside(away, sphere));
    EXPECT_FALSE(main::eye_outside(lost, sphere));
}

TEST(AircraftModels, TheCockpitGoesIntoTheGBufferNearestFirstAndWhole) {
    using namespace vz;
    const LightSingleAhead ahead;
    const auto& [parts, spec, vp, planes] = ahead;
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(spec->eye_point);
    const std::vector<render::GpuMesh> meshes = laid_out(parts);
    const auto& e = *spec->eye_point;
    for (const float yaw_deg : {0.0f, 70.0f}) {
        const float c = std::cos(yaw_deg * 3.14159265f / 180.0f), sn = std::sin(yaw_deg * 3.14159265f / 180.0f);
        const airframe::Vec3 t{-(c * e[0] + sn * e[2]), -e[1], -(-sn * e[0] + c * e[2])};
        const render::Mat4 m = {c, 0, -sn, 0, 0, 1, 0, 0, sn, 0, c, 0, t.x, t.y, t.z, 1};
        std::vector<render::ObjDraw> draws;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            render::ObjDraw d;
            d.model = m;
            d.slot = i;
            d.glass = parts[i].apart ? 1 : 0;
            // A record the frame step found out of view is left out whatever its runs say.
            d.in_view = i % 7 == 3 ? 0 : 1;
            draws.push_back(d);
        }
        const auto stretches = render::near_first_stretches(meshes, draws, planes);
        ASSERT_FALSE(stretches.empty());
        // The same indices as each record's runs in view drew in the list's order, each once,
        // and no stretch runs across the start of the instrument range.
        std::vector<std::vector<std::uint8_t>> drawn(parts.size());
        for (std::size_t i = 0; i < parts.size(); ++i) drawn[i].assign(meshes[i].total, 0);
        for (const render::ObjStretch& s : stretches) {
            ASSERT_LT(s.draw, draws.size());
            const render::GpuMesh& g = meshes[draws[s.draw].slot];
            ASSERT_LE(s.first + s.count, g.total);
            EXPECT_EQ(s.instruments, s.first >= g.opaque);
            EXPECT_TRUE(s.first >= g.opaque || s.first + s.count <= g.opaque);
            for (std::uint32_t k = s.first; k < s.first + s.count; ++k) ASSERT_EQ(drawn[s.draw][k]++, 0) << "drawn twice";
        }
        for (std::size_t i = 0; i < parts.size(); ++i) {
            std::vector<std::uint8_t> want(meshes[i].total, 0);
            if (!draws[i].glass && draws[i].in_view)
                for (const auto& v : render::visible_stretches(meshes[i].runs, 0, meshes[i].total, m, planes))
                    std::fill_n(want.begin() + v.first, v.count, 1);
            EXPECT_EQ(drawn[i], want) << yaw_deg << " degrees: " << parts[i].name;
        }
        // Record by record in the drawing order, the nearest of its runs in view is no nearer
        // to the eye than the one before's; each record's stretches come together.
        auto nearest = [&](std::size_t i) {
            float best = std::numeric_limits<float>::infinity();
            for (const render::MeshRun& r : meshes[i].runs) {
                if (!render::sphere_in_view(planes, m, r.sphere)) continue;
                const airframe::Vec3 at{m[0] * r.sphere[0] + m[4] * r.sphere[1] + m[8] * r.sphere[2] + m[12],
                                        m[1] * r.sphere[0] + m[5] * r.sphere[1] + m[9] * r.sphere[2] + m[13],
                                        m[2] * r.sphere[0] + m[6] * r.sphere[1] + m[10] * r.sphere[2] + m[14]};
                best = std::min(best, std::max(std::sqrt(at.x * at.x + at.y * at.y + at.z * at.z) - r.sphere[3], 0.0f));
            }
            return best;
        };
        float last = 0;
        std::size_t records = 0, backwards = 0;
        std::vector<bool> seen(draws.size(), false);
        for (std::size_t j = 0; j < stretches.size(); ++j) {
            const std::uint32_t k = stretches[j].draw;
            if (j > 0 && stretches[j - 1].draw == k) continue;
            EXPECT_FALSE(seen[k]) << parts[k].name << "'s stretches are split";
            seen[k] = true;
            const float near = nearest(k);
            if (near < last - 1e-4f) ++backwards;
            last = std::max(last, near);
            ++records;
        }
        EXPECT_EQ(backwards, 0u) << yaw_deg << " degrees: parts drawn after farther ones";
        EXPECT_GT(records, 5u);
        EXPECT_GT(last, 1.0f) << "the parts in view all lie within a metre of the eye";
    }
}

namespace {
// A sheet of 41 x 41 vertices 1 cm apart on z = 0 facing +z (material 1), and the same sheet
// again facing -z (its back), each its own triangles.
struct Sheet {
    std::vector<airframe::ModelVertex> v;
    std::vector<std::uint32_t> ix;
    Sheet() {
        for (int side = 0; side < 2; ++side)
            for (int r = 0; r <= 40; ++r)
                for (int c = 0; c <= 40; ++c) {
                    airframe::ModelVertex m;
                    m.pos = {0.01f * c, 0.01f * r, 0.0f};
                    m.nrm = {0, 0, side == 0 ? 1.0f : -1.0f};
                    m.mat = {1, 0, 0, 0};
                    v.push_back(m);
                }
        for (std::uint32_t side = 0; side < 2; ++side)
            for (std::uint32_t r = 0; r < 40; ++r)
                for (std::uint32_t c = 0; c < 40; ++c) {
                    const std::uint32_t a = side * 1681 + r * 41 + c;
                    ix.insert(ix.end(), {a, a + 41, a + 1, a + 1, a + 41, a + 42});
                }
    }
};
float area(const std::vector<airframe::ModelVertex>& v, std::span<const std::uint32_t> ix) {
    float sum = 0;
    for (std::size_t t = 0; t + 3 <= ix.size(); t += 3) {
        const airframe::Vec3 a = v[ix[t]].pos, b = v[ix[t + 1]].pos, c = v[ix[t + 2]].pos;
        const airframe::Vec3 e = b - a, f = c - a;
        sum += 0.5f * std::abs(e.x * f.y - e.y * f.x);
    }
    return sum;
}
}  // namespace

TEST(AircraftModels, CoarseLevelsMergeOnlyNearbyVerticesThatFaceAlike) {
    Sheet s;
    const auto n = static_cast<std::uint32_t>(s.ix.size());
    const auto coarse = render::clustered_indices(s.v, s.ix, 0, n, 0.04f);
    ASSERT_FALSE(coarse.empty());
    EXPECT_LT(coarse.size() * 8, s.ix.size()) << "4 cm cubes over 1 cm cells keep about a sixteenth";
    // Whole triangles of the sheet's own vertices, none degenerate, none joining front and back.
    ASSERT_EQ(coarse.size() % 3, 0u);
    for (std::size_t t = 0; t < coarse.size(); t += 3) {
        const std::uint32_t a = coarse[t], b = coarse[t + 1], c = coarse[t + 2];
        ASSERT_TRUE(a < s.v.size() && b < s.v.size() && c < s.v.size());
        EXPECT_TRUE(a != b && b != c && a != c);
        EXPECT_EQ(a / 1681, b / 1681);
        EXPECT_EQ(a / 1681, c / 1681);
    }
    // Each side still covers its square but for a cube's width at the edges, with no hole.
    for (const bool facing_back : {false, true}) {
        std::vector<std::uint32_t> side;
        for (std::size_t t = 0; t < coarse.size(); t += 3)
            if ((coarse[t] >= 1681) == facing_back) side.insert(side.end(), coarse.begin() + t, coarse.begin() + t + 3);
        const float a = area(s.v, side);
        EXPECT_GT(a, 0.32f * 0.32f) << "a hole in the sheet";
        EXPECT_LE(a, 0.4f * 0.4f + 1e-4f) << "triangles over one another";
    }
    // Two materials meeting in the middle of a cube stay apart: the triangles that reach into
    // the next cube's are all of the second.
    Sheet m;
    for (std::size_t i = 0; i < 1681; ++i)
        if (i % 41 >= 18) m.v[i].mat.x = 2;
    const auto mixed = render::clustered_indices(m.v, m.ix, 0, 6 * 1600, 0.04f);
    ASSERT_FALSE(mixed.empty());
    for (std::size_t t = 0; t < mixed.size(); t += 3) {
        const bool reaches = std::max({m.v[mixed[t]].pos.x, m.v[mixed[t + 1]].pos.x, m.v[mixed[t + 2]].pos.x}) >= 0.1999f;
        if (!reaches) continue;
        for (std::size_t j = t; j < t + 3; ++j) EXPECT_EQ(m.v[mixed[j]].mat.x, 2.0f) << "triangle " << t / 3;
    }
    // A model placed absurdly far off still gives whole triangles of its own vertices.
    Sheet far;
    for (auto& v : far.v) v.pos.x += 1e30f;
    for (const std::uint32_t i : render::clustered_indices(far.v, far.ix, 0, n, 0.04f)) EXPECT_LT(i, far.v.size());
    // Nothing to merge into, nothing made.
    EXPECT_TRUE(render::clustered_indices(s.v, s.ix, 0, n, 0).empty());
    EXPECT_TRUE(render::clustered_indices(s.v, s.ix, n, n, 0.04f).empty());
    EXPECT_TRUE(render::clustered_indices(s.v, s.ix, 0, n, std::numeric_limits<float>::quiet_NaN()).empty());
}

// The coarse levels are for the shadow cascades: the G-buffer draws every part's opaque range
// whole from every view (a level's merged vertices moved the light single's rear window by a
// pixel from the chase camera).
TEST(AircraftModels, TheGBufferDrawsTheAircraftWholeFromEveryView) {
    const LightSingleAhead ahead;
    const auto& [parts, spec, vp, planes] = ahead;
    ASSERT_NE(spec, nullptr);
    ASSERT_TRUE(spec->eye_point);
    const std::vector<render::GpuMesh> meshes = laid_out(parts, true);
    std::size_t levels = 0;
    for (const render::GpuMesh& g : meshes) {
        levels += g.coarse.size();
        for (std::size_t k = 0; k < g.coarse.size(); ++k) {
            EXPECT_GE(g.coarse[k].first, g.total);
            if (k > 0) {
                EXPECT_LT(g.coarse[k].count * 4, g.coarse[k - 1].count * 3 + 4);
            }
        }
    }
    EXPECT_GT(levels, parts.size() / 2) << "most parts have a coarse level";
    const float focal = render::focal_pixels(vp, 180);
    const auto& e = *spec->eye_point;
    struct View {
        const char* what;
        airframe::Vec3 eye;
        float focal;
    };
    for (const View& v : {View{"chase at 15 m", {0, 1.5f, 15}, focal}, View{"chase at 40 m, 640 high", {0, 3, 40}, focal * 640 / 180},
                          View{"chase at 60 m, 640 high", {0, 3, 60}, focal * 640 / 180},
                          View{"chase at 300 m", {0, 3, 300}, focal}, View{"the pilot's seat", {e[0], e[1], e[2]}, focal},
                          View{"no focal length", {0, 1.5f, 15}, 0}}) {
        const render::Mat4 m = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, -v.eye.x, -v.eye.y, -v.eye.z, 1};
        std::vector<render::ObjDraw> draws;
        for (std::size_t i = 0; i < parts.size(); ++i) {
            render::ObjDraw d;
            d.model = m;
            d.slot = i;
            d.glass = parts[i].apart ? 1 : 0;
            draws.push_back(d);
        }
        std::vector<std::uint32_t> opaque(meshes.size(), 0);
        for (const render::ObjStretch& t : render::near_first_stretches(meshes, draws, planes, v.focal)) {
            const render::GpuMesh& g = meshes[t.draw];
            EXPECT_LE(t.first + t.count, g.total) << v.what << ": " << parts[t.draw].name << " drawn from a coarse level";
            if (t.instruments) {
                EXPECT_TRUE(t.first >= g.opaque && t.first + t.count <= g.total) << v.what << ": instruments stay whole";
                continue;
            }
            EXPECT_LE(t.first + t.count, g.opaque) << v.what;
            opaque[t.draw] += t.count;
        }
        std::size_t drawn = 0;
        for (std::uint32_t n : opaque) drawn += n > 0 ? 1 : 0;
        EXPECT_GT(drawn, 0u) << v.what << ": the aircraft is drawn";
    }
}

TEST(AircraftModels, AShadowCascadeTakesTheCoarsestLevelNoLargerThanItsTexel) {
    render::GpuMesh m;
    m.coarse = {{100, 30, 0.04f, {}}, {130, 12, 0.08f, {}}};
    const render::Mat4 one = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 0, -30, 1};
    const render::Mat4 twice = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 5, 0, -30, 1};
    struct Case {
        const char* what;
        const render::Mat4* model;
        float texel;
        float cell;  // 0: the whole mesh
    };
    for (const Case& c : {Case{"the near cascade at 1024", &one, 0.51f, 0.08f}, Case{"a 6 cm texel", &one, 0.06f, 0.04f},
                          Case{"a 3 cm texel", &one, 0.03f, 0}, Case{"scaled twice", &twice, 0.1f, 0.04f},
                          Case{"no texel", &one, 0, 0}, Case{"NaN", &one, std::numeric_limits<float>::quiet_NaN(), 0}}) {
        const render::GpuMesh::Coarse* level = render::shadow_level(m, *c.model, c.texel);
        EXPECT_EQ(level ? level->cell : 0.0f, c.cell) << c.what;
    }
    EXPECT_EQ(render::shadow_level(render::GpuMesh{}, one, 1.0f), nullptr);
}
