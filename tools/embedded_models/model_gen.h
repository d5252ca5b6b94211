#pragma once
// The generator of the embedded aircraft model files: each type's pieces made with the mesh
// toolkit from the type's own body profile and wing stations, and the file writer.
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "aircraft/aircraft.h"
#include "airframe/mesh.h"
#include "airframe/wing.h"

namespace vz::modelgen {

using airframe::Finish;
using airframe::PartMesh;
using airframe::Vec2;
using airframe::Vec3;

// One named piece as the model file holds it. A static piece keeps pivot 0, axis +x, travel 0.
struct Piece {
    std::string name;
    PartMesh mesh;
    Vec3 pivot{};
    Vec3 axis{1, 0, 0};
    float travel = 0;  // radians, metres for a piece that slides
};

struct ModelFile {
    std::string short_name;  // "f4" ... "starship"
    std::vector<Piece> pieces;
};

ModelFile make_f4();
ModelFile make_f22();
ModelFile make_fa18();
ModelFile make_sr71();
ModelFile make_concorde();
ModelFile make_starship();
// All six, in the order f4, f22, fa18, sr71, concorde, starship.
std::vector<ModelFile> make_all();

// The uncompressed model file (magic "QFAC", version 1, the pieces in order).
std::vector<std::uint8_t> encode(const ModelFile& model);
// One gzip member with the file name in its header and no time stamp, so the same input
// always gives the same bytes.
std::vector<std::uint8_t> gzip_member(std::span<const std::uint8_t> bytes, const std::string& member_name);

// --- Shapes the six types share ---

// A body cross-section: half-width, the heights of the top, widest line and bottom, and the
// superellipse exponent of its outline.
struct Section {
    float half_width = 0, top = 0, middle = 0, bottom = 0, exponent = 2;
    // A flat top: its half-width, and the exponent of the fall from there to the widest line.
    float top_flat = 0, top_exponent = 2;
};
using SectionFn = std::function<Section(float z)>;
// The outline point at angle theta (0 top, pi/2 right side, pi bottom).
Vec2 outline_point(const Section& s, float theta);

// The skin between two stations, rows along z, `around` points per ring, faces outward.
void body_loft(PartMesh& mesh, const Finish& f, const SectionFn& section, float z0, float z1, int rows, int around);
// A flat cap closing the section at z, facing forward (-z) or aft (+z).
void body_cap(PartMesh& mesh, const Finish& f, const SectionFn& section, float z, int around, bool aft);
// A section table (z, half-width) interpolated linearly.
float table_at(std::span<const Vec2> rows, float z);

// A wing part between two span stations and two chord fractions (functions of the span),
// with closing caps at the ends when asked.
void wing_part(PartMesh& mesh, const airframe::Wing& wing, const Finish& f, float s0, float s1, int steps,
               const airframe::ChordFn& lead, const airframe::ChordFn& trail, bool nose, bool cap0, bool cap1);
// A control surface: the wing part and its hinge line at the hinge fraction, pivot at s0.
Piece surface(std::string name, const airframe::Wing& wing, const Finish& f, float s0, float s1,
              const airframe::ChordFn& lead, const airframe::ChordFn& trail, const airframe::ChordFn& hinge, bool nose,
              int steps = 8);
// The wing of an aircraft type's station function, NACA thickness and camber.
airframe::Wing wing_from(aircraft::WingStationFn fn, float thickness, float camber);
// A gear door hanging open from its hinge a..b by `hang`, turning about `axis` through a by
// `travel` to shut.
Piece door(std::string name, const Finish& f, Vec3 a, Vec3 b, Vec3 hang, Vec3 axis, float travel);
inline airframe::ChordFn at(float fraction) {
    return [fraction](float) { return fraction; };
}

// A straight tapered planform (tails, fins): root and tip leading edges, chords, and the
// unit direction toward the upper (or outer) side.
airframe::StationFn planform(Vec3 root_le, float root_chord, Vec3 tip_le, float tip_chord, float span, Vec3 up);

// The left twin of a right piece ("right ..." becomes "left ..."). A flat hinge (ailerons,
// gear, doors) mirrors so that one travel moves both sides alike; an upright one (rudders,
// fins) so that one travel turns both the same way.
Piece left_of(const Piece& right, bool upright_hinge = false);

// A thin flat panel on four corners, both faces.
void panel(PartMesh& mesh, const Finish& f, Vec3 a, Vec3 b, Vec3 c, Vec3 d, float thickness);
// A round nozzle, intake lip or cone along +z: profile points are (radius, z).
void round_along_z(PartMesh& mesh, const Finish& f, Vec3 origin, std::span<const Vec2> profile, int segments);
// A round engine nozzle along +z from its shroud at origin: the outside to the lip (the outer
// profile, its last point the lip's inner edge), the inside wall of the lip's radius running
// `depth` forward from the exit, and the flame holder across the bottom of it.
void round_nozzle(PartMesh& mesh, Vec3 origin, std::span<const Vec2> outer, float depth, int segments);
// A rocket engine bell opening along +z from its throat at origin: outside, inside and the
// injector plate across the throat.
void engine_bell(PartMesh& mesh, Vec3 origin, std::span<const Vec2> profile, int segments);

// Where a jet's exhaust leaves its nozzle, and how its plume is scaled from the carrier
// fighter's: across (x, y) and along.
struct JetPlume {
    Vec3 exit;  // the nozzle's centre at its exit plane
    Vec2 width{1, 1};
    float length = 1;
};
// The layers of the exhaust behind one nozzle, all in the plume material with the layer as
// detail: 0 the heat haze, 1 the flame's sheath, 2 its core, 3 discs across the jet (the jet
// seen end-on).
void jet_plume(PartMesh& mesh, const JetPlume& p);
// The same for a rocket stage's plume: its radius at the exit and its flame length.
void rocket_plume(PartMesh& mesh, Vec3 exit, float radius, float flame);

// A tube between points of a given radius, capped.
void strut(PartMesh& mesh, const Finish& f, Vec3 a, Vec3 b, float radius);
// A lamp: a small dome facing `out`.
Piece lamp(std::string name, Vec3 at, Vec3 out, Vec3 colour, float radius);
// A landing-gear wheel on an axle along x.
void gear_wheel(PartMesh& mesh, Vec3 centre, float radius, float half_width);
// A glass bubble on a body between two stations: its half-width and height above the
// body's top follow a sine arch.
void canopy_bubble(PartMesh& mesh, const Finish& f, const SectionFn& body, float z0, float z1, float half_width,
                   float height, float sink);
// The frame bows of such a bubble at the given stations.
void canopy_bows(PartMesh& mesh, const Finish& f, const SectionFn& body, float z0, float z1, float half_width,
                 float height, float sink, std::span<const float> stations);

// Appends a right piece and its left twin (see left_of).
void add_pair(ModelFile& m, Piece right, bool upright_hinge = false);
// Appends a static piece built by `build`.
Piece& add_static(ModelFile& m, std::string name, const std::function<void(PartMesh&)>& build);

// Finishes of the generated pieces.
Finish paint(Vec3 colour, float pattern = 0);
inline constexpr Finish GLASS{7, 0, {0.16f, 0.2f, 0.24f}, 0};
inline constexpr Finish FRAME{10, 0, {0.05f, 0.05f, 0.055f}, 0};
// The nozzle's parts by detail: 0 the petals outside, 1 inside, 2 the flame holder.
inline constexpr Finish NOZZLE{11, 0, {0.22f, 0.2f, 0.19f}, 0};
inline constexpr Finish NOZZLE_INSIDE{11, 0, {0.05f, 0.045f, 0.04f}, 1};
inline constexpr Finish FLAME_HOLDER{11, 0, {0.05f, 0.045f, 0.04f}, 2};
inline constexpr Finish METAL{2, 0, {0.6f, 0.61f, 0.63f}, 0};
inline constexpr Finish GEAR_STEEL{3, 0, {0.62f, 0.63f, 0.65f}, 1};
inline constexpr Finish DARK{10, 0, {0.04f, 0.04f, 0.045f}, 0};
inline constexpr Finish CHUTE{6, 0, {0.85f, 0.36f, 0.1f}, 3};

// Turns every triangle whose winding disagrees with its vertex normals, so that face culling
// and the normals tell the same outside.
void face_normals(PartMesh& mesh);
// Brings a piece's vertices to the file's conventions: wear 0.3 everywhere, only the
// materials and patterns the shader's embedded models use, detail ids 0..9.
void settle(Piece& piece);

}  // namespace vz::modelgen
