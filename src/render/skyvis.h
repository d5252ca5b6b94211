#pragma once
// The share of each view direction round the pilot's eye that the cockpit blocks: a table of
// 48 elevation rows by 96 azimuth columns per built-in type, built once on first use, from
// which the cockpit view's exposure follows what the pilot looks at.
#include <array>
#include <cstdint>
#include <span>
#include <vector>

namespace vz::skyvis {

using BlockedFn = bool (*)(std::array<float, 3> eye, std::array<float, 3> dir);
inline constexpr int rows = 48, columns = 96;

// The body-frame direction at elevation el and azimuth az (0, 0 straight ahead, +az right).
std::array<float, 3> direction(double el, double az);
// One row j: each cell's blocked share of four jittered rays (0, 0.25, ... 1).
void row_worker(std::span<float> row, BlockedFn blocked, std::array<float, 3> eye, int j);
// The whole table, one thread a row.
std::vector<float> build_table(BlockedFn blocked, std::array<float, 3> eye);
// The table of a built-in type id (0..8), built by the first caller while the others wait;
// null for another id.
const std::vector<float>* table_for(std::uint32_t type_id, BlockedFn blocked, std::array<float, 3> eye);
// The blocked share in a body-frame direction, interpolated between the four nearest cells.
float lookup(const std::vector<float>& table, std::array<double, 3> dir);

}  // namespace vz::skyvis
