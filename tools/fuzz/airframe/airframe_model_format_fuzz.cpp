// Fuzzes the embedded model format reader on raw (decompressed) files and on gzip members:
// any input either reads or fails with a Fault, never reads out of bounds.
#include <cstdint>
#include <span>

#include "airframe/model_format.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::span<const std::uint8_t> in(data, size);
    try {
        auto pieces = vz::airframe::read_model_file("fuzz", in);
        for (const auto& [name, piece] : pieces) (void)piece.mesh.indices.size();
    } catch (const vz::airframe::Fault&) {
    }
    try {
        vz::airframe::load_model_pieces("fuzz", in);
    } catch (const vz::airframe::Fault&) {
    }
    return 0;
}
