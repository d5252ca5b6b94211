// airframe_obj: look at what the airframe toolkit builds.
//
//   airframe_obj demo NAME OUT.obj       NAME: all, disc, dome, box, polygon, tube, lathe,
//                                        wing, wheel, cover
//   airframe_obj model FILE OUT.obj      FILE: a model file of the embedded format,
//                                        gzip-compressed or not
//   airframe_obj type NAME OUT.obj       NAME: an aircraft type (c172 ...), built, baked
//                                        and finished by its own build function
//
// The parts are baked (fighter exterior settings) and assembled, then every part is written
// as an OBJ group; each vertex carries its occlusion as a grey colour ("v x y z r g b").
// Bakes are kept between runs in the program's folder of generated files
// (VEROZERAZ_GENERATED_DIR, else the local data folder's "generated"), under the tool's name.
#include <cmath>
#include <cstdio>
#include <exception>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>

#include <fmt/format.h>

#include "aircraft/aircraft.h"
#include "airframe/bake.h"
#include "airframe/detail.h"
#include "airframe/model.h"
#include "airframe/model_format.h"
#include "airframe/primitives.h"
#include "airframe/wing.h"
#include "core/files.h"
#include "render/generated_cache.h"

using namespace vz::airframe;

namespace {

const Finish paint{0, 1, {0.8f, 0.8f, 0.78f}, 0};

WingStation demo_station(float s) {
    float chord = 2.0f - 0.25f * s;
    float twist = -0.02f * s;
    return {{s, 0.05f * s, 0.3f * s}, chord, {0, std::sin(twist), std::cos(twist)}, {0, std::cos(twist), -std::sin(twist)}, 1.0f};
}

using Demo = std::function<void(PartMesh&)>;

const std::map<std::string, Demo>& demos() {
    static const std::map<std::string, Demo> d = {
        {"disc", [](PartMesh& m) { disc(m, paint, {0, 0, 0}, {0, 1, 0}, {1, 0, 0}, 0.5f, 32); }},
        {"dome", [](PartMesh& m) { dome(m, paint, {0, 0, 0}, {0, 1, 0}, 0.5f, 0.3f, 24, 0); }},
        {"box", [](PartMesh& m) { rounded_box(m, paint, {0, 0.3f, 0}, {0.6f, 0.3f, 0.4f}, 0.08f, {0, 0.38268343f, 0, 0.9238795f}); }},
        {"polygon", [](PartMesh& m) {
             std::vector<Vec2> outline{{0, 0}, {1, 0}, {1, 0.6f}, {0.6f, 0.6f}, {0.6f, 1}, {0, 1}};
             std::vector<std::vector<Vec2>> holes{{{0.2f, 0.2f}, {0.2f, 0.4f}, {0.4f, 0.4f}, {0.4f, 0.2f}}};
             extruded_polygon(m, paint, outline, holes, {0, 0.05f, 0}, {1, 0, 0}, {0, 0, -1}, 0.05f);
         }},
        {"tube", [](PartMesh& m) {
             std::vector<Vec3> path;
             for (int i = 0; i <= 40; ++i) {
                 float t = float(i) / 40.0f * 6.2831855f;
                 path.push_back({0.4f * std::cos(t), 0.1f + 0.05f * float(i) / 4.0f, 0.4f * std::sin(t)});
             }
             sweep_tube(m, paint, path, [](float f) { return 0.02f + 0.03f * f; }, 12, true);
         }},
        {"lathe", [](PartMesh& m) {
             std::vector<Vec2> prof{{0, 0}, {0.3f, 0.05f}, {0.35f, 0.3f}, {0.2f, 0.6f}, {0, 0.65f}};
             lathe(m, paint, {0, 0, 0}, {0, 1, 0}, prof, 32, true);
         }},
        {"wing", [](PartMesh& m) {
             StationFn st = demo_station;
             Wing w{st, 0.12f, 0.02f};
             wing_skin(w, m, paint, 0.0f, 4.0f, 16, [](float) { return 0.0f; }, [](float) { return 1.0f; }, 16, false);
             wing_section_cap(w, m, paint, 4.0f, 0.0f, 1.0f, false, false);
             std::vector<RibStation> ribs{{1.0f, 0.1f, 0.9f}, {2.0f, 0.1f, 0.9f}};
             span_strips(w, m, 0.2f, 3.0f, 0.2f, 0.65f, ribs);
         }},
        {"wheel", [](PartMesh& m) { wheel(m, {0, 0.3f, 0}, {1, 0, 0}, 0.3f, 0.09f, 0.14f, true); }},
        {"cover", [](PartMesh& m) { screwed_cover(m, {0, 0.01f, 0}, {0, 1, 0}, {0, 0, 1}, 0.12f, 6); }},
    };
    return d;
}

std::vector<ModelPart> demo_parts(const std::string& name) {
    std::vector<ModelPart> parts;
    auto add = [&](const std::string& n, float x) {
        ModelPart p;
        p.name = n;
        demos().at(n)(p.mesh);
        for (auto& v : p.mesh.vertices) v.pos.x += x;
        parts.push_back(std::move(p));
    };
    if (name == "all") {
        float x = 0;
        for (const auto& [n, _] : demos()) {
            add(n, x);
            x += 2.0f;
        }
    } else if (demos().count(name)) {
        add(name, 0);
    } else {
        throw std::runtime_error(fmt::format("no demo called \"{}\"", name));
    }
    // A ground plate under the demo so that the occlusion has something to show.
    ModelPart ground;
    ground.name = "ground";
    float w = name == "all" ? 2.0f * float(demos().size()) : 3.0f;
    quad(ground.mesh, {10, 0, {0.3f, 0.3f, 0.3f}, 0}, {-1.5f, 0, 1.5f}, {w - 1.5f, 0, 1.5f}, {w - 1.5f, 0, -1.5f}, {-1.5f, 0, -1.5f});
    parts.push_back(std::move(ground));
    return parts;
}

std::vector<ModelPart> model_parts(const std::string& path) {
    auto bytes = vz::files::read_all(path);
    if (!bytes) throw std::runtime_error(fmt::format("cannot read {}", path));
    std::span<const std::uint8_t> data(reinterpret_cast<const std::uint8_t*>(bytes->data()), bytes->size());
    bool gz = data.size() >= 2 && data[0] == 0x1f && data[1] == 0x8b;
    QfacPieces pieces = gz ? load_model_pieces(path, data) : read_model_file(path, data);
    std::map<std::string, QfacPiece*> sorted;
    for (auto& [n, p] : pieces) sorted[n] = &p;
    std::vector<ModelPart> parts;
    for (auto& [n, p] : sorted) {
        ModelPart part;
        part.name = n;
        part.mesh = std::move(p->mesh);
        part.pivot = p->pivot;
        part.axis = normal_rule(p->hinge_axis);
        part.apart = !part.mesh.vertices.empty() && part.mesh.vertices[0].mat.x == static_cast<float>(M_PLUME);
        parts.push_back(std::move(part));
    }
    return parts;
}

std::string obj_text(const AircraftModel& model) {
    std::string out = "# airframe_obj: vertex colour = baked occlusion\n";
    std::size_t base = 1;
    for (const ModelPart& p : model.parts) {
        out += fmt::format("g {}\n", p.name.empty() ? "part" : p.name);
        for (const auto& v : p.mesh.vertices)
            out += fmt::format("v {} {} {} {:.4f} {:.4f} {:.4f}\n", v.pos.x, v.pos.y, v.pos.z, v.col.w, v.col.w, v.col.w);
        for (const auto& v : p.mesh.vertices) out += fmt::format("vn {} {} {}\n", v.nrm.x, v.nrm.y, v.nrm.z);
        for (std::size_t t = 0; t + 2 < p.mesh.indices.size(); t += 3) {
            std::size_t a = base + p.mesh.indices[t], b = base + p.mesh.indices[t + 1], c = base + p.mesh.indices[t + 2];
            out += fmt::format("f {}//{} {}//{} {}//{}\n", a, a, b, b, c, c);
        }
        base += p.mesh.vertices.size();
    }
    return out;
}

}  // namespace

// The finished model of a type, from its build slot.
AircraftModel type_model(const std::string& name) {
    const vz::aircraft::Spec* spec = vz::aircraft::find_spec(name);
    if (spec == nullptr) throw std::runtime_error(fmt::format("no aircraft type called \"{}\"", name));
    if (spec->build == nullptr) throw std::runtime_error(fmt::format("{} is not built in code", spec->name));
    return spec->build();
}

int main(int argc, char** argv) {
    const std::string mode = argc == 4 ? argv[1] : "";
    if (mode != "demo" && mode != "model" && mode != "type") {
        std::fprintf(stderr, "usage: airframe_obj demo NAME OUT.obj | airframe_obj model FILE OUT.obj | airframe_obj type NAME OUT.obj\n");
        std::fprintf(stderr, "demos: all");
        for (const auto& [n, _] : demos()) std::fprintf(stderr, ", %s", n.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    try {
        // A bake is most of a type's build: the same parts of the same build are read back.
        vz::render::generated::keep_bakes(vz::render::generated::folder());
        AircraftModel model;
        if (mode == "type") {
            model = type_model(argv[2]);
        } else {
            std::vector<ModelPart> parts = mode == "demo" ? demo_parts(argv[2]) : model_parts(argv[2]);
            BakeSettings s;  // the fighters' exterior: 24 rays, 6 cm cells, 3 m reach
            bake_occlusion(parts, s);
            model = finish_model(std::move(parts));
        }
        auto written = vz::files::write_replace_ext(argv[3], "obj.tmp", obj_text(model));
        if (!written) {
            std::fprintf(stderr, "%s\n", written.error().c_str());
            return 1;
        }
        std::size_t verts = 0;
        for (const auto& p : model.parts) verts += p.mesh.vertices.size();
        std::printf("%zu parts, %zu vertices written to %s\n", model.parts.size(), verts, argv[3]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "airframe_obj: %s\n", e.what());
        return 1;
    }
    return 0;
}
