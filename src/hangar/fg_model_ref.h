#pragma once
// What an imported type keeps of its own FlightGear 3D model: the conversion onto a base body
// fills it, and the model build reads it to draw the type with that model.
#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace vz::hangar {

struct FgModelRef {
    std::filesystem::path folder;   // the aircraft folder
    std::string name;               // the key name
    std::filesystem::path model;    // the FlightGear model file
    std::vector<float> leg_travel;  // strut travel (m) of each rebuilt gear leg; empty when not rebuilt
    std::array<float, 3> offset{};  // visual reference point minus centre of gravity, body axes, m
    float nose_steer_max = 0;       // rad
    float span = 0;                 // m
};

}  // namespace vz::hangar
