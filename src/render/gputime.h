#pragma once
// GPU stage timing: a timestamp after every stage of the frame, the interval before each
// stamp charged to its label, and the averages logged every 60 measured frames.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::render::gputime {

inline constexpr std::uint32_t max_stamps = 32;

struct Sums {
    std::vector<std::string_view> labels;                   // stamped this frame
    std::vector<std::pair<std::string_view, double>> sums;  // ms per label since the last report
    double period_ns = 1.0;                                  // nanoseconds per tick
    std::uint32_t frames = 0;

    // False (and nothing recorded) once 32 labels were stamped this frame.
    bool stamp(std::string_view label);
    // Charges the frame's intervals; empties the label list. Gives the report line
    // ("gpu ms: ...") when this frame completed 60 measured frames.
    std::optional<std::string> finish_frame(const std::vector<std::uint64_t>& ticks);
    // This frame's line, before finish_frame: each stage's ms and, where the driver counts
    // them, its vertex, fragment and compute invocations ("gpu frame: compute 0.10 0 0 64, ...").
    std::string frame_line(const std::vector<std::uint64_t>& ticks,
                           const std::vector<std::array<std::uint64_t, 3>>& counts) const;
};

}  // namespace vz::render::gputime
