/*
 * Pairs the labels stamped during a frame with the ticks read back for them, by index, and sums
 * the intervals in milliseconds per label. finish_frame empties the label list, so frame_line has
 * to run before it.
 */
#include "render/gputime.h"

#include <algorithm>

#include <fmt/format.h>

namespace vz::render::gputime {

bool Sums::stamp(std::string_view label) {
    if (labels.size() >= max_stamps) return false;
    // The view alone is kept, here and in sums, so the label's characters must outlive the report.
    labels.push_back(label);
    return true;
}

std::optional<std::string> Sums::finish_frame(const std::vector<std::uint64_t>& t) {
    std::size_t n = std::min(labels.size(), t.size());
    if (n > 1) {
        // The first stamp just opens the frame: 3000 ticks after 1000 at 1 ns each charge 0.002 ms
        // to the second label.
        for (std::size_t i = 1; i < n; ++i) {
            std::uint64_t ticks = t[i] >= t[i - 1] ? t[i] - t[i - 1] : 0;  // a clock reset adds nothing
            double ms = static_cast<double>(ticks) * period_ns / 1e6;
            auto it = std::find_if(sums.begin(), sums.end(), [&](const auto& e) { return e.first == labels[i]; });
            if (it == sums.end()) sums.emplace_back(labels[i], ms);
            else it->second += ms;
        }
        frames += 1;
    }
    labels.clear();
    if (frames <= 59) return std::nullopt;
    std::string text;
    for (const auto& [label, ms] : sums) {
        if (!text.empty()) text += ", ";
        // A label stamped in half of the frames shows half its cost.
        text += fmt::format("{} {:.1f}", label, ms / frames);
    }
    sums.clear();
    frames = 0;
    return fmt::format("gpu ms: {}", text);
}

std::string Sums::frame_line(const std::vector<std::uint64_t>& t, const std::vector<std::array<std::uint64_t, 3>>& counts) const {
    std::string text;
    const std::size_t n = std::min(labels.size(), t.size());
    for (std::size_t i = 1; i < n; ++i) {
        std::uint64_t ticks = t[i] >= t[i - 1] ? t[i] - t[i - 1] : 0;
        if (!text.empty()) text += ", ";
        text += fmt::format("{} {:.2f}", labels[i], static_cast<double>(ticks) * period_ns / 1e6);
        if (i < counts.size()) text += fmt::format(" {} {} {}", counts[i][0], counts[i][1], counts[i][2]);
    }
    return fmt::format("gpu frame: {}", text);
}

}  // namespace vz::render::gputime
