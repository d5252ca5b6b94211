/*
 * Casts rays from the eye in a grid of directions, asks the caller's test which are blocked, and
 * keeps the shares in one table per type id. `table_for` builds a table on first demand through
 * `build_table` and `row_worker`, and `lookup` reads it back. `direction` and `lookup` must stay
 * inverses of each other, since one places the samples and the other finds them.
 */
#include "render/skyvis.h"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <thread>

namespace vz::skyvis {

namespace {
constexpr double pi = 3.14159265358979323846;
}

std::array<float, 3> direction(double el, double az) {
    return {static_cast<float>(std::cos(el) * std::sin(az)), static_cast<float>(-std::sin(el)),
            static_cast<float>(-std::cos(el) * std::cos(az))};
}

void row_worker(std::span<float> row, BlockedFn blocked, std::array<float, 3> eye, int j) {
    const double el0 = ((j + 0.25) / rows - 0.5) * pi, el1 = ((j + 0.75) / rows - 0.5) * pi;
    for (int i = 0; i < columns; ++i) {
        const double az0 = ((i + 0.25) / columns - 0.5) * 2 * pi, az1 = ((i + 0.75) / columns - 0.5) * 2 * pi;
        int n = 0;
        for (auto [el, az] : {std::pair{el0, az0}, std::pair{el0, az1}, std::pair{el1, az0}, std::pair{el1, az1}})
            n += blocked(eye, direction(el, az)) ? 1 : 0;
        row[static_cast<std::size_t>(i)] = 0.25f * static_cast<float>(n);
    }
}

// Every thread writes its own row, so no lock is needed, but `blocked` runs on many threads at
// once and must allow that. The inner scope joins them before the table is returned.
std::vector<float> build_table(BlockedFn blocked, std::array<float, 3> eye) {
    std::vector<float> table(static_cast<std::size_t>(rows * columns), 0.0f);
    {
        std::vector<std::jthread> workers;
        workers.reserve(rows);
        for (int j = 0; j < rows; ++j)
            workers.emplace_back([&table, blocked, eye, j] {
                row_worker(std::span<float>(table).subspan(static_cast<std::size_t>(j * columns), columns), blocked, eye, j);
            });
    }
    return table;
}

// The first caller's `blocked` and `eye` settle the table of an id; later ones are ignored.
const std::vector<float>* table_for(std::uint32_t type_id, BlockedFn blocked, std::array<float, 3> eye) {
    static std::array<std::once_flag, 9> once;
    static std::array<std::vector<float>, 9> tables;
    if (type_id >= 9 || !blocked) return nullptr;
    std::call_once(once[type_id], [&] { tables[type_id] = build_table(blocked, eye); });
    return &tables[type_id];
}

float lookup(const std::vector<float>& t, std::array<double, 3> d) {
    const double el = std::asin(std::clamp(-d[1], -1.0, 1.0)), az = std::atan2(d[0], -d[2]);
    double u = (az / (2 * pi) + 0.5) * columns - 0.5;
    // fmod keeps the sign, so a negative u is lifted by one turn: az = -pi gives -0.5, then 95.5,
    // halfway between columns 95 and 0.
    u = std::fmod(u, static_cast<double>(columns));
    if (u < 0) u += columns;
    const double v = std::clamp((el / pi + 0.5) * rows - 0.5, 0.0, rows - 1.001);
    const int c0 = static_cast<int>(u) % columns, c1 = (c0 + 1) % columns;
    const int r0 = static_cast<int>(v), r1 = std::min(r0 + 1, rows - 1);
    const double fu = u - std::floor(u), fv = v - r0;
    auto at = [&](int r, int c) { return static_cast<double>(t[static_cast<std::size_t>(r * columns + c)]); };
    const double top = at(r0, c0) * (1 - fu) + at(r0, c1) * fu, bottom = at(r1, c0) * (1 - fu) + at(r1, c1) * fu;
    return static_cast<float>(top * (1 - fv) + bottom * fv);
}

}  // namespace vz::skyvis
