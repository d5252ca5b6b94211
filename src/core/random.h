#pragma once
// The xorshift generators every module draws from: one step of the 64-bit (13, 7, 17) and the
// 32-bit (13, 17, 5) generators. A state of zero stays zero, so seeds are never zero.
#include <cstdint>

namespace vz {

constexpr std::uint64_t xorshift64(std::uint64_t& x) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
}
constexpr std::uint32_t xorshift32(std::uint32_t& x) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    return x;
}

}  // namespace vz
