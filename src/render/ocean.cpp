#include "render/ocean.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>
#include <span>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/bind_entries.h"
#include "render/generated_cache.h"
#include "render/shaders.h"
#include "scenery/terrain_tile.h"
#include "world/ocean.h"
#include "core/random.h"

namespace vz::render {

namespace {
constexpr double pi = std::numbers::pi;
constexpr std::uint32_t side = 256;
constexpr std::size_t foam_bytes = std::size_t{side} * side * 8;
constexpr std::size_t ctl_bytes = 528;

template <class T>
std::span<const std::uint8_t> bytes_of(std::span<const T> v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size_bytes()};
}


struct Xorshift {
    std::uint64_t state = 0x9e3779b97f4a7c15ull;
    double next() {
        xorshift64(state);
        return static_cast<double>(state >> 11) * 0x1p-53;
    }
};

std::vector<Wave> make_set(Xorshift& rng, std::size_t count, float rmin, float rmax, float exponent) {
    std::vector<Wave> out;
    out.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        float r = std::pow(static_cast<float>(rng.next()), 1.6f);
        float f = rmin + r * (rmax - rmin);
        float a = static_cast<float>(2.0 * pi * rng.next());
        Wave w;
        w.kx = std::round(f * std::cos(a));
        w.ky = std::round(f * std::sin(a));
        w.amplitude = std::pow(std::max(std::sqrt(w.kx * w.kx + w.ky * w.ky), 1.0f), -exponent);
        w.phase = static_cast<float>(2.0 * pi * rng.next());
        out.push_back(w);
    }
    return out;
}

std::uint8_t pack(double v) {
    double c = std::floor(255.0 * (0.5 + 0.5 * v));
    return static_cast<std::uint8_t>(std::clamp(c, 0.0, 255.0));
}
}  // namespace

OceanUniform ocean_uniform_base() {
    OceanUniform u;
    for (std::size_t c = 0; c < 3; ++c) {
        static constexpr float chop[3] = {0.85f, 0.9f, 0.6f};
        u.casc[c] = {static_cast<float>(ocean::cascade_side[c]), static_cast<float>(ocean::cascade_k_from[c]),
                     static_cast<float>(ocean::cascade_k_up_to[c]), chop[c]};
    }
    u.t[1] = static_cast<float>(2.0 * pi / ocean::repeat_period);
    return u;
}

std::array<std::vector<Wave>, 2> wave_sets() {
    Xorshift rng;
    auto a = make_set(rng, 64, 3.0f, 26.0f, 1.55f);
    auto b = make_set(rng, 48, 1.0f, 18.0f, 1.2f);
    return {std::move(a), std::move(b)};
}

std::vector<std::uint8_t> wave_noise_image() {
    auto sets = wave_sets();
    constexpr std::size_t n = side * side;
    std::vector<double> ha(n), sx(n), sy(n), hb(n);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            std::size_t i = std::size_t{y} * side + x;
            for (const Wave& w : sets[0]) {
                double th = 2.0 * pi * (x * static_cast<double>(w.kx) + y * static_cast<double>(w.ky)) / side + w.phase;
                ha[i] += w.amplitude * std::sin(th);
                sx[i] += w.amplitude * w.kx * std::cos(th);
                sy[i] += w.amplitude * w.ky * std::cos(th);
            }
            for (const Wave& w : sets[1]) {
                double th = 2.0 * pi * (x * static_cast<double>(w.kx) + y * static_cast<double>(w.ky)) / side + w.phase;
                hb[i] += w.amplitude * std::sin(th);
            }
        }
    auto peak = [](const std::vector<double>& v) {
        double m = 0;
        for (double x : v) m = std::max(m, std::abs(x));
        return std::max(m, 1e-6);
    };
    // One scale for both slopes, so that the slope direction survives.
    double s = std::max(peak(sx), peak(sy)), pa = peak(ha), pb = peak(hb);
    std::vector<std::uint8_t> out(n * 4);
    for (std::size_t i = 0; i < n; ++i) {
        out[i * 4 + 0] = pack(sx[i] / s);
        out[i * 4 + 1] = pack(sy[i] / s);
        out[i * 4 + 2] = pack(ha[i] / pa);
        out[i * 4 + 3] = pack(hb[i] / pb);
    }
    return out;
}

std::vector<std::uint8_t> wave_noise_image(const std::optional<std::filesystem::path>& dir) {
    // The key changes whenever the waves above do.
    return generated::load_or_make(dir, "wave", "wave 1", std::size_t{side} * side * 4,
                                   [] { return wave_noise_image(); });
}

std::expected<gpu::Texture, std::string> make_wave_texture(std::int32_t max_side,
                                                           const std::optional<std::filesystem::path>& dir) {
    auto chain = sources::build_mip_chain(wave_noise_image(dir), side, 4);
    std::vector<std::span<const std::uint8_t>> levels(chain.begin(), chain.end());
    return gpu::texture_with_data("wave", side, gpu::Format::Rgba8, levels, max_side);
}

std::expected<OceanGpu, std::string> make_ocean() {
    OceanGpu o;
    OceanUniform u = ocean_uniform_base();
    o.uniform = gpu::make_buffer("ocean u", sizeof u, bytes_of(std::span<const OceanUniform>(&u, 1)));
    // The same noise as the CPU copy of the sea, so the long waves under a floating object match.
    auto noise = ocean::spectrum_noise();
    o.noise = gpu::make_buffer("ocean noise", noise.size() * sizeof noise[0], bytes_of(std::span<const std::complex<float>>(noise)));
    o.spectrum = gpu::make_buffer("ocean spectrum", std::size_t{3} * 4 * side * side * 8);
    o.mode_h = gpu::make_buffer("ocean modes", std::size_t{3} * side * side * 16);
    o.mode_w = gpu::make_buffer("ocean frequencies", std::size_t{3} * side * side * 4);
    o.foam[0] = gpu::make_buffer("foam a", foam_bytes);
    o.foam[1] = gpu::make_buffer("foam b", foam_bytes);
    std::array<std::uint8_t, ctl_bytes> ctl{};
    const float start[2] = {0.3f, static_cast<float>(std::log(0.003))};
    std::memcpy(ctl.data() + 129 * 4, start, sizeof start);
    o.ctl = gpu::make_buffer("foam ctl", ctl_bytes, ctl);
    o.texture = gpu::make_texture({"ocean", gpu::Dim::D2Array, gpu::Format::Rgba16F, side, side, 7, 9, 1});
    const float zero[4] = {0, 0, 0, 0};
    for (GLint l = 0; l < 9; ++l) glClearTexImage(o.texture.id(), l, GL_RGBA, GL_FLOAT, zero);
    for (std::uint32_t l = 0; l < 9; ++l) o.levels[l] = gpu::make_view(o.texture, gpu::Dim::D2Array, l, 1, 0, 7);

    const std::string text(shaders::text("ocean.glsl"));
    auto make = [&](gpu::Pipeline& p, const char* entry) -> std::expected<void, std::string> {
        auto cs = gpu::compile_shader(gpu::Stage::Compute, fmt::format("ocean {}", entry),
                                      shaders::stage_source(text, entry, shaders::EntryKind::Compute, 1));
        if (!cs) return std::unexpected(cs.error());
        GLuint objs[1] = {cs->get()};
        auto prog = gpu::link_program(entry, objs);
        if (!prog) return std::unexpected(prog.error());
        p.label = entry;
        p.program = std::move(*prog);
        return {};
    };
    for (auto [p, e] : {std::pair{&o.modes, "modes"}, {&o.rows, "rows"}, {&o.cols, "cols"}, {&o.foam_step, "foam"}, {&o.foam_ctl, "foam_ctl"},
                        {&o.mip, "mip"}})
        if (auto ok = make(*p, e); !ok) return std::unexpected(ok.error());
    return o;
}

bool same_sea_state(const OceanUniform& a, const OceanUniform& b) {
    return std::memcmp(a.casc.data(), b.casc.data(), sizeof a.casc) == 0 && a.sea == b.sea && a.swell == b.swell &&
           a.dir == b.dir && a.t[1] == b.t[1] && a.t[2] == b.t[2];
}

bool simulate_ocean(OceanGpu& o, const OceanUniform& u) {
    // Paused again on the frame last simulated: the waves hold their phase and the foam and its
    // controller stand still, so the texture already holds this frame's sea.
    if (o.last && u.t[3] == 0.0f && std::memcmp(&*o.last, &u, sizeof u) == 0) return false;
    o.last = u;
    const GLbitfield between = GL_SHADER_STORAGE_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT;
    auto w = gpu::write_buffer(o.uniform, 0, bytes_of(std::span<const OceanUniform>(&u, 1)));
    (void)w;  // the size is fixed, so the write cannot fail
    gpu::BindEntry ub;
    ub.kind = gpu::BindEntry::Kind::Uniform;
    ub.binding = 0;
    ub.object = o.uniform.id();
    if (!o.modes_for || !same_sea_state(*o.modes_for, u)) {
        gpu::bind({"ocean modes", 0,
                   {ub, gpu::storage_entry(1, o.noise), gpu::storage_entry(10, o.mode_h), gpu::storage_entry(11, o.mode_w)}});
        gpu::use(o.modes);
        glDispatchCompute(side, 3, 1);
        gpu::barrier(between);
        o.modes_for = u;
        o.mode_builds += 1;
    }
    gpu::bind({"ocean", 0,
               {ub, gpu::storage_entry(2, o.spectrum), gpu::storage_entry(10, o.mode_h), gpu::storage_entry(11, o.mode_w)}});
    gpu::use(o.rows);
    glDispatchCompute(side, 3, 1);
    gpu::barrier(between);
    gpu::bind({"ocean cols", 0, {ub, gpu::storage_entry(2, o.spectrum), gpu::image_entry(3, o.levels[0].id(), true)}});
    gpu::use(o.cols);
    glDispatchCompute(side, 3, 1);
    gpu::barrier(between);
    std::uint32_t i = o.foam_index;
    gpu::bind({"ocean foam", 0,
               {ub, gpu::image_entry(4, o.levels[0].id(), true), gpu::image_entry(5, o.levels[0].id(), false), gpu::storage_entry(7, o.foam[i]),
                gpu::storage_entry(8, o.foam[i ^ 1u]), gpu::storage_entry(9, o.ctl)}});
    gpu::use(o.foam_step);
    glDispatchCompute(16, 16, 1);
    o.foam_index = i ^ 1u;
    gpu::barrier(between);
    gpu::bind({"foam ctl", 0, {ub, gpu::storage_entry(9, o.ctl)}});
    gpu::use(o.foam_ctl);
    glDispatchCompute(1, 1, 1);
    gpu::barrier(between);
    gpu::use(o.mip);
    for (std::uint32_t l = 1; l <= 8; ++l) {
        std::uint32_t s = side >> l;
        gpu::bind({"ocean mip", 0, {gpu::image_entry(5, o.levels[l - 1].id(), false), gpu::image_entry(6, o.levels[l].id(), true)}});
        glDispatchCompute((s + 7) / 8, (s + 7) / 8, 7);
        gpu::barrier(between);
    }
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT);
    o.steps += 1;
    return true;
}

}  // namespace vz::render
