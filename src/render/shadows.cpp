#include "render/shadows.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <epoxy/gl.h>

#include "core/geo.h"
#include "render/render.h"
#include "render/meshes.h"
#include "render/scene.h"

namespace vz::render {

namespace {

double dot(const DVec3& a, const DVec3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
DVec3 cross(const DVec3& a, const DVec3& b) {
    return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
DVec3 unit(const DVec3& a) {
    double l = std::sqrt(dot(a, a));
    return l > 0 ? DVec3{a[0] / l, a[1] / l, a[2] / l} : DVec3{0, 0, 1};
}
DVec3 sub(const DVec3& a, const DVec3& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }

}  // namespace

std::uint32_t shadow_side_for(std::uint32_t level, std::int32_t max_texture_side) {
    static constexpr std::uint32_t sides[5] = {256, 1024, 2048, 4096, 6144};
    std::uint32_t s = sides[std::min<std::uint32_t>(level, 4)];
    return std::min<std::uint32_t>(s, static_cast<std::uint32_t>(std::max(max_texture_side, 1)));
}

std::uint32_t plane_shadow_side(std::uint32_t shadow_side, bool integrated_gpu) {
    return integrated_gpu ? shadow_side >> 1 : shadow_side;
}

Mat4 light_matrix(const DVec3& sun_in, const DVec3& camera, const DVec3& centre, double half, double texel,
                  double near_m, double far_m) {
    const DVec3 sun = unit(sun_in);
    // Axes across the sun that stay put while the sun moves slowly: from the Earth's axis,
    // or from x when the sun stands over a pole.
    DVec3 ref = std::abs(sun[2]) > 0.99 ? DVec3{1, 0, 0} : DVec3{0, 0, 1};
    const DVec3 r = unit(cross(ref, sun));
    const DVec3 u = cross(sun, r);
    double cx = dot(centre, r), cy = dot(centre, u);
    if (texel > 0) {
        cx = std::floor(cx / texel) * texel;
        cy = std::floor(cy / texel) * texel;
    }
    // Translations taken in doubles: the camera lies millions of metres from the origin.
    const double tx = dot(camera, r) - cx, ty = dot(camera, u) - cy;
    const double depth = near_m + far_m;
    const double tz = dot(sub(centre, camera), sun) + near_m;
    Mat4 m{};
    for (int k = 0; k < 3; ++k) {
        m[k * 4 + 0] = static_cast<float>(r[k] / half);
        m[k * 4 + 1] = static_cast<float>(u[k] / half);
        m[k * 4 + 2] = static_cast<float>(-sun[k] / depth);
        m[k * 4 + 3] = 0;
    }
    m[12] = static_cast<float>(tx / half);
    m[13] = static_cast<float>(ty / half);
    m[14] = static_cast<float>(tz / depth);
    m[15] = 1;
    return m;
}

ShadowFrame shadow_frame(const ShadowInputs& in) {
    ShadowFrame f;
    const double side = std::max(in.side, 1u);
    for (std::size_t k = 0; k < cascade_half.size(); ++k) {
        const double h = cascade_half[k], texel = 2 * h / side;
        f.slots[k] = light_matrix(in.sun, in.camera, in.centre, h, texel, h + cascade_depth_margin,
                                  h + cascade_depth_margin);
        f.csm[k] = static_cast<float>(texel);
    }
    f.csm[3] = in.on ? 1.0f : 0.0f;
    {
        // The ground under the first cascade's square: its corners' rays away from the sun
        // meet the lowest ground farthest down (the sphere's depth grows away from its axis),
        // and within the first cascade's depth there (centre_shows_in_middle_cascade) the
        // whole square's does. The snapping moves the square by under a texel.
        const DVec3 sun = unit(in.sun);
        const DVec3 ref = std::abs(sun[2]) > 0.99 ? DVec3{1, 0, 0} : DVec3{0, 0, 1};
        const DVec3 r = unit(cross(ref, sun)), u = cross(sun, r);
        const double h = cascade_half[0] + 1.0;
        f.first_deep = true;
        for (const double a : {-h, h})
            for (const double b : {-h, h}) {
                const DVec3 c = {in.centre[0] + a * r[0] + b * u[0], in.centre[1] + a * r[1] + b * u[1],
                                 in.centre[2] + a * r[2] + b * u[2]};
                if (centre_shows_in_middle_cascade(c, sun, 0.0)) f.first_deep = false;
            }
    }
    // The aircraft's own map: its box with a little room, deep enough behind it to reach the
    // ground it stands or lands on. It moves with the aircraft, so it is not snapped: the
    // aircraft's shadow on itself stays still.
    const double n = plane_shadow_side(in.side, in.integrated_gpu);
    const double half = std::max(in.plane_radius * 1.05, 1.0);
    f.slots[3] = light_matrix(in.sun, in.camera, in.plane_centre, half, 0, half + 5.0, half + 600.0);
    f.pshadow = {static_cast<float>(2 * half / std::max(n, 1.0)), 7.5e-7f, static_cast<float>(n / side),
                 in.on && in.plane_on ? 1.0f : 0.0f};
    return f;
}

bool centre_shows_in_middle_cascade(const DVec3& centre, const DVec3& sun, double radius) {
    constexpr double lowest_ground = geo::earth_radius - 500.0;
    // A ray from the centre away from the sun, c + t d with d = -sun, meets the sphere of
    // the lowest ground at the smaller root of t^2 + 2 (c . d) t + |c|^2 - r^2 = 0.
    const double b = -(centre[0] * sun[0] + centre[1] * sun[1] + centre[2] * sun[2]);
    const double cc = centre[0] * centre[0] + centre[1] * centre[1] + centre[2] * centre[2];
    const double disc = b * b - (cc - lowest_ground * lowest_ground);
    if (disc < 0) return true;  // the shadow falls past the Earth's edge, or on nothing
    const double t = -b - std::sqrt(disc);
    if (t < 0) return true;  // under the lowest ground, or the ray leads away from it
    // Some room for the snapping of the cascade's centre and the depth bias.
    const double first_depth = cascade_half[0] + cascade_depth_margin - 50.0;
    return t + radius > first_depth;
}

bool within_first_core(const Mat4& m, const std::array<float, 4>& s) {
    const double half = cascade_half[0];
    const double x = (m[0] * s[0] + m[4] * s[1] + m[8] * s[2] + m[12]) * half;
    const double y = (m[1] * s[0] + m[5] * s[1] + m[9] * s[2] + m[13]) * half;
    // Depth 0 .. 1 over the cascade's whole depth; its row's length is one over that depth.
    const double zrow = std::sqrt(static_cast<double>(m[2]) * m[2] + static_cast<double>(m[6]) * m[6] + static_cast<double>(m[10]) * m[10]);
    const double z = m[2] * s[0] + m[6] * s[1] + m[10] * s[2] + m[14];
    const double r = s[3];
    if (!(r >= 0) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) return false;
    return std::abs(x) + r <= first_core_m && std::abs(y) + r <= first_core_m && z - r * zrow >= 0 && z + r * zrow <= 1;
}

CasterReach caster_reach(const Globals& g, std::uint32_t cascade) {
    CasterReach r;
    if (cascade > 2) return r;
    const std::array<Vec4, 4> planes = side_planes(g.view_proj);
    for (std::size_t k = 0; k < 4; ++k) {
        const Vec4& p = planes[k];
        const double n = std::sqrt(double(p[0]) * p[0] + double(p[1]) * p[1] + double(p[2]) * p[2]);
        if (!(n > 0) || !std::isfinite(n) || !std::isfinite(p[3])) return r;
        r.planes[k] = {p[0] / n, p[1] / n, p[2] / n, p[3] / n};
    }
    const double texel = g.csm[cascade];
    r.sun = unit({g.sun_dir[0], g.sun_dir[1], g.sun_dir[2]});
    r.planet = {g.planet[0], g.planet[1], g.planet[2]};
    // As the cascades' own test of the ground (centre_shows_in_middle_cascade), with a metre
    // for the planet centre's rounding to floats.
    r.lowest = (g.planet[3] > 0 ? double(g.planet[3]) : geo::earth_radius) - 501.0;
    // The lookup moves 1.8 texels along the normal and 0.8 toward the sun, reads 3 x 3 texels
    // each filtered over the next, and the water in the photorealistic zone is looked up 4 m
    // above its surface.
    r.margin = 6.0 * texel + 5.0;
    r.run = 2.0 * (cascade_half[cascade] + cascade_depth_margin);
    r.on = texel > 0 && std::isfinite(texel) && std::isfinite(r.margin) && std::isfinite(r.planet[0]) &&
           std::isfinite(r.planet[1]) && std::isfinite(r.planet[2]) && std::isfinite(r.sun[0] + r.sun[1] + r.sun[2]);
    return r;
}

bool casts_into_view(const CasterReach& reach, const std::array<double, 3>& centre, double radius) {
    if (!reach.on) return true;
    if (!(radius >= 0) || !std::isfinite(radius) || !std::isfinite(centre[0] + centre[1] + centre[2])) return true;
    const double r = radius + reach.margin;
    const DVec3 d = {-reach.sun[0], -reach.sun[1], -reach.sun[2]};
    // Where every point within r of the line from the centre away from the sun lies under the
    // lowest ground: the line meets the sphere shrunk by r (the smaller root of
    // t^2 + 2 (v . d) t + |v|^2 - R^2 = 0, v the centre from the Earth's).
    double run = reach.run;
    const DVec3 v = sub(DVec3{centre[0], centre[1], centre[2]}, reach.planet);
    const double low = reach.lowest - r;
    if (low > 0) {
        const double b = dot(v, d), c = dot(v, v) - low * low;
        const double disc = b * b - c;
        if (c > 0 && disc >= 0) {
            const double t = -b - std::sqrt(disc);
            if (t >= 0) run = std::min(run, t);
        }
    }
    for (const auto& p : reach.planes) {
        const double at = p[0] * centre[0] + p[1] * centre[1] + p[2] * centre[2] + p[3];
        const double along = p[0] * d[0] + p[1] * d[1] + p[2] * d[2];
        if (std::max(at, at + run * along) < -r) return false;
    }
    return true;
}

void apply_shadow_globals(Globals& g, const ShadowFrame& f) {
    for (std::size_t k = 0; k < 3; ++k) g.shadow_vp[k] = f.slots[k];
    g.pshadow_vp = f.slots[3];
    g.csm = f.csm;
    g.pshadow = f.pshadow;
}

ShadowMaps create_shadow_maps(std::uint32_t side) {
    ShadowMaps m;
    m.side = std::max(side, 1u);
    m.texture = gpu::make_texture({"shadow", gpu::Dim::D2Array, gpu::Format::Depth32F, m.side, m.side, shadow_layers, 1, 1});
    m.array = gpu::make_view(m.texture, gpu::Dim::D2Array, 0, 1, 0, shadow_layers);
    for (std::uint32_t k = 0; k < shadow_layers; ++k) m.layers[k] = gpu::make_view(m.texture, gpu::Dim::D2, 0, 1, k, 1);
    return m;
}

void shadow_pipeline_state(gpu::Pipeline& p) {
    p.depth = gpu::DepthTest::LessEqual;
    p.depth_write = true;
    p.bias_constant = 2;
    p.bias_slope = 2;
    p.color_writes = false;
}

void add_shadow_caster(Renderer& r, std::string name, ShadowCaster draw) {
    shadow_stage(r).casters.emplace_back(std::move(name), std::move(draw));
}

void upload_cascades(ShadowStage& st, const std::array<Mat4, cascade_slots>& slots) {
    std::array<std::uint8_t, cascade_slots * cascade_stride> block{};
    for (std::size_t k = 0; k < cascade_slots; ++k) std::memcpy(block.data() + k * cascade_stride, slots[k].data(), sizeof(Mat4));
    (void)gpu::write_buffer(st.cascades, 0, block);
}

void record_shadows(Renderer& r, const FrameInputs& in, const Globals& g, const gpu::BindGroup& group0) {
    ShadowStage& st = shadow_stage(r);
    const Scene& scene = scene_of(r);
    const std::uint32_t side = st.maps.side;
    const bool on = g.csm[3] > 0;
    auto pass = [&](std::uint32_t layer, const char* label) {
        gpu::PassDesc d;
        d.label = label;
        gpu::Attachment a;
        a.texture = st.maps.layers[layer].id();
        a.clear = true;
        a.clear_value[0] = 1.0f;
        d.depth = a;
        d.width = side;
        d.height = side;
        gpu::begin_pass(d);
    };
    auto bind_slot = [&](std::uint32_t slot) {
        gpu::bind(group0);
        gpu::bind_uniform(2, 0, st.cascades.id(), slot * cascade_stride, sizeof(Mat4));
    };
    // A cabin seen from outside casts from the runs the view keeps of it (see draw_objects).
    const float focal = focal_pixels(g.view_proj, std::max(r.render_height, 1u));
    // Every layer is cleared every frame, so nothing of an earlier frame survives.
    static constexpr const char* labels[3] = {"shadow cascade 0", "shadow cascade 1", "shadow cascade 2"};
    for (std::uint32_t k = 0; k < 3; ++k) {
        pass(k, labels[k]);
        if (on) {
            bind_slot(k);
            // A cube of a mesh's coarse level under a texel casts the same shadow.
            draw_objects(scene, in.objects, true, k, nullptr, focal, g.csm[k]);
            for (auto& [name, draw] : st.casters) {
                bind_slot(k);  // a caster may have bound groups of its own
                draw(in, k);
            }
        }
        gpu::end_pass();
    }
    pass(3, "aircraft shadow");
    if (on && g.pshadow[3] > 0) {
        const auto n = static_cast<GLsizei>(plane_shadow_side(side, r.integrated_gpu));
        glViewport(0, 0, n, n);
        bind_slot(3);
        draw_objects(scene, in.objects, true, 3, nullptr, focal);
    }
    gpu::end_pass();
    glBindVertexArray(0);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
}

}  // namespace vz::render
