// The two-stage rocket standing on its base: the booster with its grid fins and 33 engines,
// the hot-stage ring, the ship with its ogive nose, four flaps and six engines, and the two
// plumes.
#include <cmath>

#include "aircraft/types.h"
#include "airframe/primitives.h"
#include "model_gen.h"

namespace vz::modelgen {

using namespace airframe;

namespace {

const Finish STAINLESS{3, 0, {0.72f, 0.73f, 0.75f}, 1};
const Finish SOOTED{3, 0, {0.48f, 0.47f, 0.46f}, 2};
const Finish TILES{10, 0, {0.06f, 0.06f, 0.065f}, 4};
constexpr float radius = 4.5f, ship_base = -23.2f, booster_top = -19.5f, booster_base = 48.0f;

// Engine bells opening along +z from their throats, on rings about the axis.
void bells(PartMesh& k, float z, float ring, int count, float mouth, float length, float phase) {
    const Vec2 bell[] = {{mouth * 0.4f, 0}, {mouth * 0.62f, length * 0.3f}, {mouth, length}};
    for (int i = 0; i < count; ++i) {
        float a = phase + 6.2831853f * static_cast<float>(i) / static_cast<float>(count);
        engine_bell(k, {ring * std::cos(a), ring * std::sin(a), z}, bell, 14);
    }
}

void side_flap(ModelFile& m, std::string name, std::span<const Vec2> outline, Vec3 pivot) {
    Piece right{std::move(name), {}, pivot, {0, 0, 1}, 0};
    extruded_polygon(right.mesh, TILES, outline, {}, {0, 0.12f, 0}, {1, 0, 0}, {0, 0, 1}, 0.24f);
    add_pair(m, std::move(right));
}

}  // namespace

ModelFile make_starship() {
    ModelFile m{"starship", {}};
    auto add = [&](std::string name, const std::function<void(PartMesh&)>& build) -> Piece& {
        return add_static(m, std::move(name), build);
    };

    add("booster body", [](PartMesh& k) {
        const Vec2 wall[] = {{0, booster_top}, {radius, booster_top}, {radius, booster_base}, {0, booster_base}};
        lathe(k, STAINLESS, {0, 0, 0}, {0, 0, 1}, wall, 48, false);
    });
    add("booster centre engines", [](PartMesh& k) { bells(k, booster_base, 0.9f, 3, 0.65f, 2.3f, 0.5f); });
    add("booster outer engines", [](PartMesh& k) {
        bells(k, booster_base, 2.3f, 10, 0.65f, 2.3f, 0.0f);
        bells(k, booster_base, 3.75f, 20, 0.6f, 2.1f, 0.1f);
    });
    for (int i = 0; i < 4; ++i) {
        float a = 0.785398f + 1.5707963f * static_cast<float>(i);
        Vec3 radial{std::cos(a), std::sin(a), 0};
        Piece fin{"booster grid fin " + std::to_string(i + 1), {}, radial * radius + Vec3{0, 0, -16.5f}, radial, 0};
        rounded_box(fin.mesh, SOOTED, radial * (radius + 1.5f) + Vec3{0, 0, -16.5f}, {1.5f, 1.8f, 0.25f}, 0.05f,
                    quat_axis_angle({0, 0, 1}, a));
        m.pieces.push_back(std::move(fin));
    }
    add("booster hot stage ring", [](PartMesh& k) {
        const Vec2 ring[] = {{radius + 0.02f, ship_base}, {radius + 0.02f, booster_top}};
        lathe(k, DARK, {0, 0, 0}, {0, 0, 1}, ring, 48, false);
    });

    add("ship body", [](PartMesh& k) {
        std::vector<Vec2> wall;
        for (int i = 0; i <= 20; ++i) {
            float z = -72.95f + (-55.0f + 72.95f) * static_cast<float>(i) / 20.0f;
            wall.push_back({aircraft::starship::body_profile(z).top, z});
        }
        wall.push_back({radius, ship_base});
        lathe(k, STAINLESS, {0, 0, 0}, {0, 0, 1}, wall, 48, true);
        const Vec2 base[] = {{radius, ship_base}, {0, ship_base}};
        lathe(k, STAINLESS, {0, 0, 0}, {0, 0, 1}, base, 48, false);
    });
    const Vec2 forward_flap[] = {{3.6f, -66.0f}, {6.5f, -64.5f}, {6.5f, -61.0f}, {4.1f, -59.5f}};
    const Vec2 aft_flap[] = {{4.4f, -33.5f}, {8.8f, -32.0f}, {8.8f, -26.0f}, {4.4f, -24.5f}};
    side_flap(m, "ship right forward flap", forward_flap, {3.7f, 0, -62.6f});
    side_flap(m, "ship right aft flap", aft_flap, {radius, 0, -29.0f});
    add("ship sea level engines", [](PartMesh& k) { bells(k, ship_base, 1.0f, 3, 0.65f, 2.0f, 0.0f); });
    add("ship vacuum engines", [](PartMesh& k) { bells(k, ship_base, 2.9f, 3, 1.15f, 3.0f, 1.0472f); });

    add("booster plume", [](PartMesh& k) {
        rocket_plume(k, {0, 0, booster_base + 2.3f}, 4.3f, 64.0f);
    });
    add("ship plume", [](PartMesh& k) {
        rocket_plume(k, {0, 0, ship_base + 3.0f}, 3.8f, 28.0f);
    });
    return m;
}

}  // namespace vz::modelgen
