#pragma once
// The airfield of one airport as it is drawn: one pavement mesh for runways, taxiways, aprons
// and painted lines, the lights, the placed objects, the windsock heads and the boarding-bridge
// door points. Built on a scenery worker from a finished layout; read-only afterwards.
#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "airports/layout.h"

namespace vz::airfield {

// The vertex the pavement shading reads; offsets are fixed.
struct PavementVertex {
    std::array<float, 3> pos;  // relative to the layout's anchor, Earth-centred axes
    std::array<float, 4> q;    // surface coordinates, by kind
    std::array<float, 4> r;    // surface parameters, by kind
    float kind;                // 0 runway, 1 taxiway, 2 apron, 3 paint
    std::array<float, 2> loc;  // layout-local east and north: the noise coordinates
};
static_assert(sizeof(PavementVertex) == 56);

// One light point (the light pass's instance layout).
struct Light {
    std::array<float, 3> pos;
    float inten;
    std::array<float, 3> dir;
    float spread;
    std::array<std::uint8_t, 4> colk;
    std::array<std::uint8_t, 4> fx;
};
static_assert(sizeof(Light) == 40);

struct AirfieldObject {
    std::uint32_t model;
    std::array<float, 3> pos, x_axis, y_axis, z_axis, params;
};
static_assert(sizeof(AirfieldObject) == 64);

struct AirfieldMeshes {
    std::vector<PavementVertex> vertices;
    std::vector<std::uint32_t> indices;
    std::vector<Light> lights;
    std::vector<AirfieldObject> objects;
    std::vector<std::array<float, 3>> windsocks;
    std::vector<std::optional<std::array<float, 2>>> stand_bridges;
};

inline constexpr float runway_height = 0.06f, taxiway_height = 0.04f, disc_height = 0.035f, apron_height = 0.03f,
                       paint_height = 0.08f;

// A taxiway segment of the 120 m grid: its ends and the line's half-width.
struct GridSegment {
    float x0, y0, x1, y1, half_width;
};
struct CellHash {
    std::size_t operator()(std::pair<std::int32_t, std::int32_t> k) const noexcept {
        return std::hash<std::uint64_t>()(static_cast<std::uint64_t>(static_cast<std::uint32_t>(k.first)) << 32 |
                                          static_cast<std::uint32_t>(k.second));
    }
};
using SegmentGrid = std::unordered_map<std::pair<std::int32_t, std::int32_t>, std::vector<GridSegment>, CellHash>;

// The working state of one build.
struct PavementBuilder {
    const airports::AirportLayout& layout;
    AirfieldMeshes out;
    std::vector<std::array<float, 4>> area_boxes;  // min x, min y, max x, max y of each outer ring
    SegmentGrid grid;
};
PavementBuilder make_builder(const airports::AirportLayout& l);

// A vertex at a local point, `height` above its own ground on the curved Earth; its index.
std::uint32_t push_vertex(PavementBuilder& b, float x, float y, float height, std::array<float, 4> q,
                          std::array<float, 4> r, float kind);
// A strip of twice the half-width along a polyline, `columns` quads across, rows at most
// `max_step` apart, mitred at the bends.
void ribbon(PavementBuilder& b, std::span<const airports::LocalPoint> line, float half_width, int columns,
            float max_step, float height, float kind, std::array<float, 4> r, float q_w);
// On a runway rectangle, a taxiway (other than the excluded segment) or inside a paved area,
// each grown by the margin (not the areas).
bool on_pavement(const PavementBuilder& b, airports::LocalPoint p, float margin,
                 std::optional<std::pair<airports::LocalPoint, airports::LocalPoint>> excluded = std::nullopt);
bool point_in_areas(const PavementBuilder& b, airports::LocalPoint p);
bool has_side_letter(const airports::LayoutRunway& r);

// A painted stroke from start to end (local), its ends extended by half its width when asked.
void paint_stroke(PavementBuilder& b, airports::LocalPoint start, airports::LocalPoint end, float width,
                  std::uint8_t colour, bool holding, bool extend_ends);
// The stroke-font glyph of a character (2 units wide, 6 high), none for other characters.
std::optional<std::span<const std::vector<airports::LocalPoint>>> glyph(char c);

// The painted steps of a build: taxiway centrelines, runway numbers and letters, hold lines,
// stand lines (the first and fourth only with a paved runway), helipads.
void paint_lines(PavementBuilder& b, bool paved_runway);

// One placed object: the model kind at a local point, `height` above its ground, facing the
// unit local heading, its axes scaled.
void push_object(PavementBuilder& b, std::uint32_t kind, airports::LocalPoint p, float height, airports::LocalPoint heading,
                 std::array<float, 3> scale, std::array<float, 3> params);
// One light at a local point; the direction in local east, north and up (all zero: seen from
// every side); the colour with red in the low byte.
void push_light(PavementBuilder& b, airports::LocalPoint p, float height, float intensity, std::uint32_t colour,
                std::uint8_t kind, std::array<float, 3> dir, float spread, std::array<std::uint8_t, 4> fx);
// A light's effects for a lamp that burns steadily at night only.
inline constexpr std::array<std::uint8_t, 4> steady_night{0, 0, 255, 0};
// The unit local direction a quarter turn to the left or the right of a unit local direction.
inline airports::LocalPoint left_of(airports::LocalPoint d) { return {-d.y, d.x}; }
inline airports::LocalPoint right_of(airports::LocalPoint d) { return {d.y, -d.x}; }
// The lights of a build: each lighted runway's edge, threshold, end, PAPI (with its lamp boxes),
// identifier or approach, touchdown-zone and centreline lights, then the taxiway lights when
// the taxiways are lit, the guard lights at the hold lines unless the airport is small, and the
// beacon when a runway is lighted.
void place_lights(PavementBuilder& b, airports::AirportSize size, bool taxiways_lit);
// The placed objects of a build (the stand_bridges list must have its entry per stand):
// windsocks, boarding bridges and, unless the airport is small, apron light masts.
void place_objects(PavementBuilder& b, bool small_airport);

// The whole airfield of a layout.
AirfieldMeshes build_pavement(const airports::AirportLayout& l);

}  // namespace vz::airfield
