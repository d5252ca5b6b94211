/*
 * Holds the aircraft type records and the numeric helpers their tables use. Built-in records are
 * made once on first use and never change, while imported ones sit behind a shared lock as
 * pointers to heap records. Lookups work on a snapshot taken under that lock. Replacing or
 * removing a type only moves its pointer to a retired list, so a Spec pointer handed out earlier
 * stays valid.
 */
#include "aircraft/aircraft.h"
#include "aircraft/registry_edit.h"

#include <cmath>
#include <memory>
#include <shared_mutex>
#include <stdexcept>

#include "aircraft/types.h"

namespace vz::aircraft {

// Pairs by position and runs as long as the strengths do, so there must be at least as many names.
std::vector<DamageZone> zones(std::initializer_list<const char*> names, std::initializer_list<float> strengths) {
    std::vector<DamageZone> z;
    auto n = names.begin();
    for (float s : strengths) z.push_back({*n++, s});
    return z;
}

// Notch 0 gets the unlimited 1e9, so the arguments start at notch 1: {110, 85} knots gives {1e9,
// 56.6, 43.7} m/s.
std::vector<double> limit_speeds(std::initializer_list<double> knots) {
    std::vector<double> v{1e9};
    for (double k : knots) v.push_back(k * kt);
    return v;
}

// Needs at least two rows with rising stations. Inside the table the slope is a weighted harmonic
// mean of the neighbouring secants, which leans to the flatter one: equal spacing with secants 1
// and 3 gives 1.5, not 2.
float SectionTable::station_slope(int column, int k) const {
    const int n = count;
    auto x = [&](int i) { return rows[i][0]; };
    auto y = [&](int i) { return rows[i][column]; };
    if (k <= 0) return (y(1) - y(0)) / (x(1) - x(0));
    if (k >= n - 1) return (y(n - 1) - y(n - 2)) / (x(n - 1) - x(n - 2));
    float h0 = x(k) - x(k - 1), h1 = x(k + 1) - x(k);
    float d0 = (y(k) - y(k - 1)) / h0, d1 = (y(k + 1) - y(k)) / h1;
    float p = d0 * d1;
    // At a peak, a dip or a flat stretch the slope is zero, which keeps the curve from
    // overshooting the rows and avoids dividing by a zero secant.
    if (!(p > 0)) return 0.0f;
    return 3.0f * (h0 + h1) / ((2.0f * h0 + h1) / d1 + (h0 + 2.0f * h1) / d0);
}

float SectionTable::section_at(int column, float s) const {
    if (column < 0 || column > 6) throw std::out_of_range("section column out of range");
    if (s <= rows[0][0]) return rows[0][column];
    if (s >= rows[count - 1][0]) return rows[count - 1][column];
    int i = 0;
    while (i < count - 2 && !(rows[i + 1][0] > s)) ++i;
    float h = rows[i + 1][0] - rows[i][0];
    float t = (s - rows[i][0]) / h;
    // The Hermite weights work in t from 0 to 1, so slopes per station unit are scaled by the
    // interval's length.
    float m0 = station_slope(column, i) * h;
    float m1 = station_slope(column, i + 1) * h;
    float t2 = t * t, t3 = t2 * t;
    return (2 * t3 - 3 * t2 + 1) * rows[i][column] + (t3 - 2 * t2 + t) * m0 + (-2 * t3 + 3 * t2) * rows[i + 1][column] +
           (t3 - t2) * m1;
}

namespace {

std::vector<Spec> make_builtins() {
    std::vector<Spec> s;
    s.push_back(c172::make_spec());
    s.push_back(dr400::make_spec());
    s.push_back(b747::make_spec());
    s.push_back(fa18::make_spec());
    s.push_back(f4::make_spec());
    s.push_back(f22::make_spec());
    s.push_back(starship::make_spec());
    s.push_back(concorde::make_spec());
    s.push_back(sr71::make_spec());
    for (Spec& t : s) {
        attach_paint(t);
        attach_thumbnail(t);
    }
    return s;
}

struct Registry {
    std::shared_mutex lock;
    std::vector<const Spec*> registered;
    // Records replaced or taken off the list: a flying state may still hold them, so they stay
    // alive (and reachable) for the rest of the run.
    std::vector<const Spec*> retired;
};

// Never destroyed: the records it holds outlive every flying state, to the end of the run, and
// stay reachable through it until the process is gone.
Registry& registry() {
    static Registry& r = *new Registry;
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

// Built-ins come first in the snapshot, so they win over an imported type sharing an alias.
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
    // The slot is a reference, so a replacement keeps its predecessor's place in the list.
    for (const Spec*& slot : r.registered) {
        bool same = copy->aliases.empty()
                        ? slot->aliases.empty()
                        : !slot->aliases.empty() && slot->aliases.front() == copy->aliases.front();
        if (same) {
            r.retired.push_back(slot);
            slot = copy;
            return copy;
        }
    }
    r.registered.push_back(copy);
    return copy;
}

// Matches case-sensitively and never touches built-ins. Registration keeps first aliases unique,
// so the count is 0 or 1.
std::size_t unregister_first_alias(std::string_view alias) {
    auto& r = registry();
    std::unique_lock l(r.lock);
    return std::erase_if(r.registered, [&](const Spec* s) {
        bool match = !s->aliases.empty() && s->aliases.front() == alias;
        if (match) r.retired.push_back(s);
        return match;
    });
}

}  // namespace vz::aircraft
