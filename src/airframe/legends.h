#pragma once
// The one table of every text printed in the cockpits: builders name a legend's text by its
// index here, and the renderer turns the same table into the aircraft shader's strings.
#include <cstdint>
#include <span>
#include <string_view>

namespace vz::airframe {

// The texts from index 1 on (index 0 is the empty string, a made-up text in a legend).
std::span<const std::string_view> legend_strings();
// The index of the first entry equal to text; a text not in the table (or the empty text) is a
// programming error of the builder that asks, and stops the build with "no legend string ".
std::uint32_t legend_index(std::string_view text);

}  // namespace vz::airframe
