// libFuzzer target for the terrarium decode: whatever the bytes, a grid that comes out is
// square, within the side limit, and holds exactly side x side heights in the terrarium range;
// sampling it anywhere stays inside it.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "scenery/elevation.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    auto g = vz::sources::decode_terrarium(std::string_view(reinterpret_cast<const char*>(data), size));
    if (!g) return 0;
    if (g->size == 0 || g->size > vz::sources::max_terrarium_side || g->border != 0 ||
        g->samples.size() != static_cast<std::size_t>(g->size) * g->size)
        std::abort();
    for (float h : g->samples)
        if (!(h >= -32768.0f && h < 32768.0f)) std::abort();
    for (double f : {-1.0, 0.0, 0.37, 1.0, 2.0}) (void)vz::sources::sample_elevation(*g, f, 1.0 - f);
    return 0;
}
