#pragma once
// The built-in types: each submodule makes its record and owns its geometry functions.
#include "aircraft/aircraft.h"

namespace vz::aircraft {

namespace c172 {
Spec make_spec();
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
}  // namespace fa18

namespace f4 {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
}  // namespace f4

namespace f22 {
struct BodySection {
    float half_width, top, middle, bottom, top_flat, top_exponent;
};
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
BodySection body_section(float s);
}  // namespace f22

namespace starship {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
bool view_blocked(F3 eye, F3 dir);
}  // namespace starship

namespace concorde {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
float leading_edge_law(float q);
}  // namespace concorde

namespace sr71 {
Spec make_spec();
WingStation wing_station(float s);
BodyProfile body_profile(float z);
}  // namespace sr71

}  // namespace vz::aircraft
