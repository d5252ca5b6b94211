/*
 * Checks the parts of an aircraft, splits fixed skins by pattern and merges meshes by damage zone.
 * finish_model runs first: it checks the parts before it changes any, because the splitting reads
 * vertices through the indices and the later merge uses the zone as an array position, both
 * without a test of their own. zone_meshes_of then takes the finished parts and builds a new set
 * of merged meshes on each call, leaving the parts as they were.
 */
#include "airframe/model.h"
#include "airframe/part_checks.h"

#include <fmt/format.h>

namespace vz::airframe {

void check_indices(const ModelPart& p) {
    if (p.mesh.indices.size() % 3 != 0)
        throw Fault(fmt::format("part \"{}\": {} indices do not make whole triangles", p.name, p.mesh.indices.size()));
    for (std::uint32_t i : p.mesh.indices)
        if (i >= p.mesh.vertices.size())
            throw Fault(fmt::format("part \"{}\": index out of bounds: the len is {} but the index is {}", p.name,
                                    p.mesh.vertices.size(), i));
}

namespace {

void check_part(const ModelPart& p, std::size_t index) {
    if (p.zone >= zone_count)
        throw Fault(fmt::format("part \"{}\": index out of bounds: the len is {} but the index is {}", p.name,
                                zone_count, p.zone));
    check_indices(p);
    // A parent must stand earlier in the list, which rules out cycles and lets a single forward
    // pass meet parents before children. Part 0 can therefore have none.
    if (p.parent && *p.parent >= index)
        throw Fault(fmt::format("part \"{}\" (number {}) names part {} as its parent", p.name, index, *p.parent));
}

// The mesh of the listed triangles with its vertices renumbered in first-use order.
PartMesh compact(const PartMesh& src, const std::vector<std::uint32_t>& tris) {
    PartMesh out;
    // UINT32_MAX marks a vertex not yet copied. For a triangle with indices 7, 4, 9 the new
    // vertices 0, 1, 2 are copies of 7, 4, 9, and a later triangle using 4 gets 1 again, so shared
    // vertices stay shared.
    std::vector<std::uint32_t> map(src.vertices.size(), UINT32_MAX);
    out.indices.reserve(tris.size() * 3);
    for (std::uint32_t t : tris) {
        for (int k = 0; k < 3; ++k) {
            std::uint32_t old = src.indices[3 * t + k];
            if (map[old] == UINT32_MAX) {
                map[old] = static_cast<std::uint32_t>(out.vertices.size());
                out.vertices.push_back(src.vertices[old]);
            }
            out.indices.push_back(map[old]);
        }
    }
    return out;
}

}  // namespace

AircraftModel finish_model(std::vector<ModelPart> parts) {
    for (std::size_t i = 0; i < parts.size(); ++i) check_part(parts[i], i);
    // The count before splitting, so the pieces appended below are not visited again.
    const std::size_t given = parts.size();
    for (std::size_t i = 0; i < given; ++i) {
        ModelPart& p = parts[i];
        if (!std::holds_alternative<Fixed>(p.motion) || p.apart || p.mesh.indices.empty()) continue;
        std::vector<std::uint32_t> cut, rest;
        const std::size_t tris = p.mesh.indices.size() / 3;
        for (std::size_t t = 0; t < tris; ++t) {
            // The first corner decides for the whole triangle.
            float pattern = p.mesh.vertices[p.mesh.indices[3 * t]].mat.y;
            (is_cut_skin_pattern(pattern) ? cut : rest).push_back(static_cast<std::uint32_t>(t));
        }
        // A part wholly of one kind stays as it is; splitting it would add an empty part.
        if (cut.empty() || rest.empty()) continue;
        ModelPart extra;
        extra.name = p.name;
        // The rest has to be extracted before p.mesh is overwritten with the cut triangles.
        // Appending the new part at the end leaves the positions that parents are named by
        // unchanged.
        extra.mesh = compact(p.mesh, rest);
        extra.zone = p.zone;
        extra.damage_role = p.damage_role;
        extra.role_index = p.role_index;
        extra.occludes = p.occludes;
        p.mesh = compact(p.mesh, cut);
        parts.push_back(std::move(extra));  // invalidates p
    }
    // The parts are kept for the whole flight (a crash and the damage read their meshes): the
    // room the builders' growth left in them goes back.
    for (ModelPart& p : parts) {
        p.mesh.vertices.shrink_to_fit();
        p.mesh.indices.shrink_to_fit();
    }
    AircraftModel model;
    model.parts = std::move(parts);
    return model;
}

std::array<PartMesh, zone_count> zone_meshes_of(const std::vector<ModelPart>& parts) {
    std::array<PartMesh, zone_count> zones;
    for (const ModelPart& p : parts) {
        if (p.apart || p.visibility == VIS_DRAG_DEVICE) continue;
        PartMesh& z = zones[p.zone];
        auto base = static_cast<std::uint32_t>(z.vertices.size());
        z.vertices.insert(z.vertices.end(), p.mesh.vertices.begin(), p.mesh.vertices.end());
        z.indices.reserve(z.indices.size() + p.mesh.indices.size());
        for (std::uint32_t i : p.mesh.indices) z.indices.push_back(base + i);
    }
    return zones;
}

}  // namespace vz::airframe
