#pragma once
// The built-in types: each submodule makes its record and owns its geometry functions.
#include <span>

#include "aircraft/aircraft.h"

namespace vz::airframe {
struct PieceRow;
struct EmbeddedBuild;
}  // namespace vz::airframe

namespace vz::aircraft {

// Gives a built-in type painted from pictures its paint (by its first alias).
void attach_paint(Spec& s);
// Gives a built-in type its thumbnail, the 680 x 392 PNG the aircraft choice shows.
void attach_thumbnail(Spec& s);

namespace c172 {
Spec make_spec();
// Sets a record's flying numbers (gear, powerplant, mass, aerodynamics, gains) to those the light
// single was first given, before its tuning to its handbook: the imported propeller aircraft are
// scaled from these, so that retuning the light single leaves them flying as their files say.
void set_base_numbers(Spec& s);
WingStation wing_station(float s);
BodyProfile body_profile(float z);
float section_at(int column, float station);
float station_slope(int column, int k);
}  // namespace c172

namespace dr400 {
Spec make_spec();
WingStation wing_station(float s);       // design frame
WingStation body_wing_station(float s);  // body frame
BodyProfile body_profile(float z);       // body frame
float section_at(int column, float station);
float station_slope(int column, int k);
}  // namespace dr400

namespace b747 {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
float section_at(int column, float station);
float station_slope(int column, int k);
}  // namespace b747

namespace fa18 {
struct BodySection {
    float half_width, top, middle, bottom, exponent;
};
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
BodySection body_section(float s);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace fa18

namespace f4 {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace f4

namespace f22 {
struct BodySection {
    float half_width, top, middle, bottom, top_flat, top_exponent;
};
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
BodySection body_section(float s);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace f22

namespace starship {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
bool view_blocked(F3 eye, F3 dir);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace starship

namespace concorde {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
float leading_edge_law(float q);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace concorde

namespace sr71 {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
// The model from the embedded model file: the build slot, its piece table and settings.
airframe::AircraftModel build();
std::span<const airframe::PieceRow> piece_table();
airframe::EmbeddedBuild embedded_build();
}  // namespace sr71

}  // namespace vz::aircraft
