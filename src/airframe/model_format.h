#pragma once
// The embedded aircraft model format: a gzip member holding a little-endian file with the
// magic "QFAC", version 1 and a list of named pieces, each a ready mesh with its hinge.
// The files are part of the program, so every failure is a programming error (Fault).
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "airframe/mesh.h"

namespace vz::airframe {

struct QfacPiece {
    PartMesh mesh;
    Vec3 pivot;
    Vec3 hinge_axis;       // as stored, not normalised
    float max_deflection;  // radians, metres for a piece that slides
};

using QfacPieces = std::unordered_map<std::string, QfacPiece>;

// Decompresses the gzip member (only the first one) and reads its pieces. `name` is the
// type's short name, used in the failure messages only.
QfacPieces load_model_pieces(std::string_view name, std::span<const std::uint8_t> data);
// Reads an already decompressed model file; a piece name that comes twice is a Fault.
QfacPieces read_model_file(std::string_view name, std::span<const std::uint8_t> file);
// The largest model file inflates to about 3.1 MB; a member that grows past this is broken.
inline constexpr std::size_t max_model_bytes = 16u << 20;
// The whole first gzip member, decompressed; Fault "{name} model" when it does not inflate,
// "{name} model: inflates past 16 MiB" when it grows past max_model_bytes.
std::vector<std::uint8_t> gunzip_member(std::string_view name, std::span<const std::uint8_t> data);

// Bytes as UTF-8 with every invalid sequence replaced by U+FFFD.
std::string utf8_lossy(std::span<const std::uint8_t> bytes);

}  // namespace vz::airframe
