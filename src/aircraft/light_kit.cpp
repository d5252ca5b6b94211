// The light aircraft's shared fuselage and part helpers.
#include "aircraft/light_kit.h"

namespace vz::aircraft::light {

std::vector<float> body_stations(float first, float stop, float last, float fine_below, float fine_step,
                                 float coarse_above, float coarse_step, float step, std::span<const float> seams) {
    std::vector<float> st;
    float v = first;
    do {
        st.push_back(v);
        v += v < fine_below ? fine_step : (v > coarse_above ? coarse_step : step);
    } while (v < stop);
    st.push_back(last);
    for (float seam : seams) {
        std::size_t i = 0;
        while (i < st.size() && !(st[i] > seam)) ++i;
        if (i == 0 || i == st.size()) throw airframe::Fault("fuselage stations: no seam row");
        st[i - 1] = seam;
        // A station that the accumulation left a hair's breadth past the seam would make a row
        // of slivers: it goes half way on to the next one instead.
        if (i + 1 < st.size() && st[i] - seam < 0.05f * (st[i + 1] - seam)) st[i] = (seam + st[i + 1]) / 2.0f;
    }
    return st;
}

std::size_t seam_row(const std::vector<float>& stations, float z) {
    for (std::size_t i = 0; i < stations.size(); ++i)
        if (std::fabs(stations[i] - z) < 1e-6f) return i;
    throw airframe::Fault("fuselage: seam row missing");
}

PartMesh skin_band(const std::vector<ModelVertex>& half, std::size_t a, std::size_t b, std::size_t e, float pattern) {
    if (e < b || (e + 1) * a > half.size()) throw airframe::Fault("skin band outside the half skin");
    PartMesh m;
    m.vertices.assign(half.begin() + static_cast<std::ptrdiff_t>(a * b), half.begin() + static_cast<std::ptrdiff_t>(a * (e + 1)));
    for (ModelVertex& v : m.vertices) v.mat.y = pattern;
    const auto A = static_cast<std::uint32_t>(a);
    for (std::size_t r = b; r < e && a > 1; ++r)
        for (std::uint32_t c = 0; c + 1 < A; ++c) {
            auto k = static_cast<std::uint32_t>((r - b) * a) + c;
            m.quad(k, k + A, k + 1, k + 1, k + A, k + A + 1);
        }
    airframe::append_mesh(m, airframe::mirror_x(m, true));
    return m;
}

void append_mirrored(std::vector<ModelPart>& parts, const char* left, const char* right, const PartMesh& mesh,
                     std::uint8_t left_group, std::uint8_t right_group, Vec3 pivot, Vec3 axis, ControlTerm drive,
                     std::uint8_t role, std::uint8_t left_index, std::uint8_t right_index, bool sided) {
    ModelPart l = part(left, airframe::mirror_x(mesh), left_group, role, left_index);
    ModelPart r = part(right, mesh, right_group, role, right_index);
    l.pivot = airframe::mirror_point(pivot);
    l.axis = airframe::mirror_axis(axis);
    r.pivot = pivot;
    r.axis = axis;
    Driven dl = turning(drive), dr = turning(drive);
    if (sided) {
        dl.swing.k = -1;
        dr.swing.k = 1;
    }
    l.motion = dl;
    r.motion = dr;
    parts.push_back(std::move(l));
    parts.push_back(std::move(r));
}

void append_wings(std::vector<ModelPart>& parts, PartMesh right, const PartMesh& left_only, PartMesh structure) {
    PartMesh left = airframe::mirror_x(right);
    airframe::append_mesh(left, airframe::mirror_x(left_only));
    for (ModelVertex& v : left.vertices)
        if (v.mat.x == static_cast<float>(airframe::M_LAMP) && v.mat.w == 1.0f) {
            v.mat.w = 0.0f;
            v.col = {0.95f, 0.1f, 0.05f, v.col.w};
        }
    parts.push_back(part("left wing", std::move(left), 2));
    parts.push_back(part("right wing", std::move(right), 3));
    parts.push_back(part("left wing structure", airframe::mirror_x(structure), 2, airframe::ROLE_WING_STRUCTURE, 0));
    parts.push_back(part("right wing structure", std::move(structure), 3, airframe::ROLE_WING_STRUCTURE, 1));
}

void append_propeller(std::vector<ModelPart>& parts, PartMesh spinner, PartMesh blades, PartMesh disc, Vec3 hub) {
    auto prop = [&](const char* name, PartMesh mesh) {
        ModelPart p = part(name, std::move(mesh), 5, airframe::ROLE_PROPELLER);
        p.motion = turning(airframe::linear_drive(15, -1.0f));
        p.pivot = hub;
        p.axis = {0, 0, 1};
        return p;
    };
    parts.push_back(prop("spinner", std::move(spinner)));
    parts.push_back(prop("blades", std::move(blades)));
    parts.back().occludes = false;
    parts.back().visibility = airframe::VIS_SLOW_PROP;
    parts.push_back(prop("prop disc", std::move(disc)));
    parts.back().apart = true;
    parts.back().occludes = false;
    parts.back().visibility = airframe::VIS_FAST_PROP;
}

}  // namespace vz::aircraft::light
