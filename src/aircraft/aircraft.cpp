#include "aircraft/aircraft.h"

#include <memory>
#include <shared_mutex>

namespace vz::aircraft {
namespace {

constexpr double kt = 1852.0 / 3600.0;

std::vector<DamageZone> zones(std::initializer_list<const char*> names, std::initializer_list<float> strengths) {
    std::vector<DamageZone> z;
    auto n = names.begin();
    for (float s : strengths) z.push_back({*n++, s});
    return z;
}

std::vector<double> limits(std::initializer_list<double> knots) {
    std::vector<double> v{1e9};
    for (double k : knots) v.push_back(k * kt);
    return v;
}

std::vector<Spec> make_builtins() {
    std::vector<Spec> s;
    s.push_back({"Cessna 172RG", {"c172", "172", "cessna"},
                 "Four-seat single, 180 hp, retractable gear. Forgiving and slow: 125 kt flat out.", 0,
                 zones({"fuselage", "tail", "left wing", "right wing", "engine", "propeller", "gear"},
                       {420, 150, 170, 170, 260, 30, 60}),
                 {0, 10, 20, 30}, limits({110, 85, 85})});
    s.push_back({"Robin DR 400/180", {"dr400", "robin", "regent"},
                 "French four-seat wooden tourer and glider tug, 180 hp, fixed gear. Light on the controls; 60° flaps for steep, short landings.",
                 8,
                 zones({"fuselage", "tail", "left wing", "right wing", "engine", "propeller", "gear"},
                       {230, 45, 105, 105, 160, 22, 45}),
                 {0, 15, 60}, limits({92, 92})});
    s.push_back({"Boeing 747-400", {"747", "b747", "747-400", "jumbo"},
                 "Four-engine wide-body airliner, 290 t. Heavy and slow to answer the controls; Mach 0.85 cruise, 150 kt approach. / speedbrake, Z reversers.",
                 1,
                 zones({"fuselage", "tail", "left wing", "right wing", "flight deck", "radome", "gear"},
                       {120000, 12000, 40000, 40000, 8000, 300, 14000}),
                 {0, 1, 5, 10, 20, 25, 30}, limits({280, 260, 240, 230, 205, 180})});
    s.push_back({"F/A-18C Hornet", {"fa18", "f18", "fa-18", "f/a-18", "hornet"},
                 "Twin-engine carrier fighter, 15.5 t. Fly-by-wire holds it to 7.5 g; Space for afterburner, / speedbrake. 135 kt approach. 3 master arm, 4 lock, 5 fire.",
                 2,
                 zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                       {6500, 900, 1200, 1200, 900, 60, 500}),
                 {0, 30, 45}, limits({250, 230})});
    s.push_back({"F-4E Phantom II", {"f4", "f-4", "f4e", "f-4e", "phantom"},
                 "Twin-engine two-seat fighter, 17 t. No fly-by-wire: mind the g and the angle of attack; Space for afterburner, / speedbrakes. 150 kt approach.",
                 3,
                 zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                       {8000, 1000, 1500, 1500, 1100, 80, 600}),
                 {0, 30, 60}, limits({250, 210})});
    s.push_back({"F-22A Raptor", {"f22", "f-22", "f22a", "f-22a", "raptor"},
                 "Twin-engine stealth fighter, 25 t. Fly-by-wire holds it to 9 g; supersonic without afterburner up high. Space for afterburner, / to brake. 145 kt approach.",
                 4,
                 zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                       {11500, 1800, 2200, 2200, 1300, 90, 800}),
                 {0, 20, 35}, limits({260, 240})});
    s.push_back({"SpaceX Starship", {"starship", "spacex", "rocket"},
                 "Two-stage rocket, 121 m and 5,000 t on the pad. Throttle up to lift off on 33 engines, then hold W a few seconds to tip it over. 1 picks which engines burn, Backspace lights the ship and drops the booster, 2 has the ship land itself.",
                 5,
                 zones({"ship", "booster", "left flaps", "right flaps", "ship engines", "nose", "skirt"},
                       {100000, 275000, 4000, 4000, 10000, 3000, 2000}),
                 {0}, limits({})});
    s.push_back({"Concorde", {"concorde"},
                 "Four-engine supersonic airliner, 137 t. Mach 2 at 55,000 ft without reheat; Space for reheat to take off. No flaps: F droops the nose (5° to take off, 12.5° to land). Rotate at 200 kt to 10° and no more until it is off (the tail touches at 11.5°); 160 kt approach, 10° nose up. Z reversers.",
                 6,
                 zones({"fuselage", "tail", "left wing", "right wing", "flight deck", "nose", "gear"},
                       {34000, 4500, 15000, 15000, 3500, 700, 6000}),
                 {0, 3.75, 7.54, 12.5}, limits({325, 325, 270})});
    s.push_back({"SR-71A Blackbird", {"sr71", "sr-71", "sr71a", "sr-71a", "blackbird", "habu"},
                 "Two-seat Mach 3 reconnaissance aircraft, 50 t. Hold Space: it cruises in afterburner, Mach 3.2 at 80,000 ft. Keep under 450 kt indicated on the way up and 3 g always. No flaps; / streams the drag chute once it is down. 175 kt approach.",
                 7,
                 zones({"fuselage", "tail", "left wing", "right wing", "nose section", "radome", "gear"},
                       {12000, 600, 7500, 7500, 1800, 400, 1800}),
                 {0}, limits({})});
    return s;
}

struct Registry {
    std::shared_mutex lock;
    std::vector<const Spec*> registered;
};

Registry& registry() {
    static Registry r;
    return r;
}

std::string lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

}  // namespace

const std::vector<Spec>& builtin_specs() {
    static const std::vector<Spec> specs = make_builtins();
    return specs;
}

std::vector<const Spec*> all_specs() {
    const auto& b = builtin_specs();
    auto& r = registry();
    std::shared_lock l(r.lock);
    std::vector<const Spec*> out;
    out.reserve(b.size() + r.registered.size());
    for (const Spec& s : b) out.push_back(&s);
    out.insert(out.end(), r.registered.begin(), r.registered.end());
    return out;
}

const Spec* find_spec(std::string_view name) {
    std::string q = lower(name);
    for (const Spec* s : all_specs())
        for (const std::string& a : s->aliases)
            if (lower(a) == q) return s;
    return nullptr;
}

const Spec* register_spec(Spec record) {
    // Never freed: references held by a flying state must stay valid.
    const Spec* copy = new Spec(std::move(record));
    auto& r = registry();
    std::unique_lock l(r.lock);
    for (const Spec*& slot : r.registered) {
        bool same = copy->aliases.empty()
                        ? slot->aliases.empty()
                        : !slot->aliases.empty() && slot->aliases.front() == copy->aliases.front();
        if (same) {
            slot = copy;
            return copy;
        }
    }
    r.registered.push_back(copy);
    return copy;
}

}  // namespace vz::aircraft
