#pragma once
// The aircraft type records and their registry: the nine built-in types first, in their
// fixed order, then the imported types in the order they were registered.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace vz::aircraft {

struct DamageZone {
    std::string name;
    float strength = 0;
};

// The aircraft type record. Built-in records are static; registered records are copied to
// the heap once and never freed, so a reference to a Spec stays valid for the whole run.
struct Spec {
    std::string name;
    std::vector<std::string> aliases;  // lower case; the first is the short name
    std::string description;
    std::uint32_t id = 0;
    std::vector<DamageZone> damage_zones;
    std::vector<double> flap_detents;       // degrees, notch 0 = 0
    std::vector<double> flap_limit_speeds;  // m/s, notch 0 unlimited (1e9)
};

// Every type: the nine built-in ones (c172, dr400, b747, fa18, f4, f22, starship, concorde,
// sr71), then the registered ones. A snapshot: later registrations are not in it.
std::vector<const Spec*> all_specs();

// The first type one of whose aliases equals the name, compared in ASCII lower case.
const Spec* find_spec(std::string_view name);

// Enters an imported type: it replaces the registered record with the same first alias
// (case-sensitive), or the first one without aliases when it has none; else it is appended.
const Spec* register_spec(Spec record);

// The built-in records in registry order.
const std::vector<Spec>& builtin_specs();

}  // namespace vz::aircraft
