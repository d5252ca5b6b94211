#include "render/view.h"

#include "core/sky.h"

#include <algorithm>
#include <cmath>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_inverse.hpp>

namespace vz::render {

namespace {

constexpr double deg = 0.017453292519943295;
constexpr double pi = 3.141592653589793;

glm::dvec3 g3(const DVec3& v) { return {v[0], v[1], v[2]}; }
DVec3 a3(const glm::dvec3& v) { return {v.x, v.y, v.z}; }
Mat4 to_mat(const glm::dmat4& m) {
    Mat4 out{};
    for (int c = 0; c < 4; ++c)
        for (int r = 0; r < 4; ++r) out[static_cast<std::size_t>(c * 4 + r)] = static_cast<float>(m[c][r]);
    return out;
}
Vec4 v4(const glm::dvec3& v, double w) {
    return {static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z), static_cast<float>(w)};
}
double radical_inverse(std::uint64_t i, std::uint64_t base) {
    double f = 1, r = 0;
    while (i > 0) {
        f /= static_cast<double>(base);
        r += f * static_cast<double>(i % base);
        i /= base;
    }
    return r;
}

}  // namespace

CameraView camera_at(double lat_deg, double lon_deg, double alt_m, double heading_deg, double pitch_deg) {
    double la = lat_deg * deg, lo = lon_deg * deg, h = heading_deg * deg, p = pitch_deg * deg;
    glm::dvec3 up(std::cos(la) * std::cos(lo), std::cos(la) * std::sin(lo), std::sin(la));
    glm::dvec3 east(-std::sin(lo), std::cos(lo), 0.0);
    glm::dvec3 north = glm::cross(up, east);
    glm::dvec3 flat = std::cos(h) * north + std::sin(h) * east;
    CameraView c;
    c.position = a3(up * (static_cast<double>(planet_radius) + alt_m));
    c.forward = a3(glm::normalize(std::cos(p) * flat + std::sin(p) * up));
    c.up = a3(glm::normalize(-std::sin(p) * flat + std::cos(p) * up));
    return c;
}

DVec3 sun_direction(double utc_hours, double day_of_year) {
    V3 s = sky::sun_direction(utc_hours, day_of_year);
    return {s.x, s.y, s.z};
}

double daylight_factor(double mu) {
    const double d = std::clamp((mu + 0.2) / 0.4, 0.0, 1.0);
    return d * d * (3.0 - 2.0 * d);
}

float scene_exposure(double daylight, double storm_shade, double further_stops) {
    // e^(ln 6 - ln 12 d) = 6 x 12^-d
    const double base = std::exp(1.7917595 - 2.4849067 * daylight);
    return static_cast<float>(base * std::exp2(1.3 * storm_shade + further_stops));
}

float exposure_for(double mu) { return scene_exposure(daylight_factor(mu), 0.0); }

std::array<double, 2> taa_offset(std::uint64_t counter, std::uint32_t w, std::uint32_t h) {
    std::uint64_t i = counter % 8 + 1;
    double hx = radical_inverse(i, 2), hy = radical_inverse(i, 3);
    return {(2.0 * hx - 1.0) / std::max(w, 1u), (2.0 * hy - 1.0) / std::max(h, 1u)};
}

std::array<double, 4> transform(const Mat4& m, const std::array<double, 4>& v) {
    std::array<double, 4> r{};
    for (int row = 0; row < 4; ++row)
        for (int c = 0; c < 4; ++c) r[static_cast<std::size_t>(row)] += m[static_cast<std::size_t>(c * 4 + row)] * v[static_cast<std::size_t>(c)];
    return r;
}

void fill_view(Globals& g, const ViewInputs& in, PreviousView& prev) {
    const CameraView& cam = in.camera;
    glm::dvec3 pos = g3(cam.position);
    glm::dvec3 f = glm::normalize(g3(cam.forward));
    glm::dvec3 r = glm::normalize(glm::cross(f, g3(cam.up)));
    glm::dvec3 u = glm::cross(r, f);
    // Rotation only: positions are already camera-relative.
    glm::dmat4 view(1.0);
    view[0][0] = r.x; view[1][0] = r.y; view[2][0] = r.z;
    view[0][1] = u.x; view[1][1] = u.y; view[2][1] = u.z;
    view[0][2] = -f.x; view[1][2] = -f.y; view[2][2] = -f.z;
    double aspect = static_cast<double>(in.render_w) / std::max(in.render_h, 1u);
    double fy = 1.0 / std::tan(cam.fov_y / 2.0);
    // Infinite far plane, reverse Z: depth = near / distance along the view axis.
    glm::dmat4 proj(0.0);
    proj[0][0] = fy / aspect;
    proj[1][1] = fy;
    proj[3][2] = cam.near;
    proj[2][3] = -1.0;
    glm::dmat4 vp = proj * view;
    std::array<double, 2> off = in.taa ? taa_offset(in.frame_counter, in.render_w, in.render_h) : std::array<double, 2>{0, 0};
    // clip.xy += offset x clip.w
    glm::dmat4 vpj = vp;
    for (int c = 0; c < 4; ++c) {
        vpj[c][0] += off[0] * vp[c][3];
        vpj[c][1] += off[1] * vp[c][3];
    }
    g.view_proj = to_mat(vpj);
    g.inv_view_proj = to_mat(glm::inverse(vpj));
    glm::dvec3 upv = glm::normalize(pos);
    glm::dvec3 east = glm::cross(glm::dvec3(0, 0, 1), upv);
    if (glm::length(east) < 1e-9) east = glm::dvec3(0, 1, 0);
    east = glm::normalize(east);
    glm::dvec3 north = glm::cross(upv, east);
    double height = glm::length(pos) - static_cast<double>(planet_radius);
    g.planet = v4(-pos, planet_radius);
    g.east = v4(east, g.east[3]);
    g.north = v4(north, g.north[3]);
    g.up = v4(upv, height);
    g.screen = {static_cast<float>(in.render_w), static_cast<float>(in.render_h), 1.0f / static_cast<float>(std::max(in.render_w, 1u)),
                1.0f / static_cast<float>(std::max(in.render_h, 1u))};
    g.misc[0] = static_cast<float>(cam.near);
    g.misc[3] = static_cast<float>(cam.fov_y / std::max(in.render_h, 1u));
    g.taa = {static_cast<float>(off[0] / 2.0), static_cast<float>(-off[1] / 2.0), in.taa ? 1.0f : 0.0f, 0.0f};
    bool usable = prev.valid && !in.jumped;
    glm::dvec3 delta = usable ? pos - g3(prev.position) : glm::dvec3(0.0);
    g.cam_delta = v4(delta, usable ? 1.0 : 0.0);
    g.prev_vp = usable ? prev.view_proj : to_mat(vp);
    prev.valid = true;
    prev.position = cam.position;
    prev.view_proj = to_mat(vp);
}

}  // namespace vz::render
