#include "fluid/grid.h"

#include <cstring>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "gpu/bind_entries.h"
#include "render/shaders.h"

// The fire grid's GLSL, linked in by the build (cmake/embed.cmake).
#define VZ_GLSL(sym)                      \
    extern "C" const unsigned char sym[]; \
    extern "C" const unsigned long long sym##_size;
VZ_GLSL(vz_glsl_fluid_head)
VZ_GLSL(vz_glsl_fluid_sim)
VZ_GLSL(vz_glsl_fluid_draw)
#undef VZ_GLSL

namespace vz::fluid {

namespace {

using gpu::BindEntry;
using gpu::BindGroup;

std::string_view view(const unsigned char* p, unsigned long long n) {
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}

constexpr std::size_t stats_bytes = std::size_t{stat_records} * 48;
constexpr GLbitfield all_reads = GL_SHADER_STORAGE_BARRIER_BIT | GL_TEXTURE_FETCH_BARRIER_BIT | GL_SHADER_IMAGE_ACCESS_BARRIER_BIT |
                                 GL_TEXTURE_UPDATE_BARRIER_BIT | GL_BUFFER_UPDATE_BARRIER_BIT | GL_UNIFORM_BARRIER_BIT;

gpu::Texture field(std::string label, std::uint32_t w, std::uint32_t h, std::uint32_t d) {
    return gpu::make_texture({std::move(label), gpu::Dim::D3, gpu::Format::Rgba16F, w, h, d, 1, 1});
}
// A 96 x 96 column map of four f32 per texel.
gpu::Texture column_map(const char* label) {
    GLuint n = 0;
    glCreateTextures(GL_TEXTURE_2D, 1, &n);
    glTextureStorage2D(n, 1, GL_RGBA32F, FNX, FNY);
    glTextureParameteri(n, GL_TEXTURE_MAX_LEVEL, 0);
    gpu::label(GL_TEXTURE, n, label);
    gpu::Texture t;
    t.handle = gpu::Handle(n, [](GLuint x) { glDeleteTextures(1, &x); });
    t.desc = {label, gpu::Dim::D2, gpu::Format::Rgba16F, FNX, FNY, 1, 1, 1};
    return t;
}

std::expected<gpu::Pipeline, std::string> compute(std::string_view module, std::string_view entry, int parity = -1) {
    std::string src = render::shaders::stage_source(module, entry, render::shaders::EntryKind::Compute, 1);
    if (parity >= 0) {
        const auto at = src.find("#line 1\n");
        src.insert(at, fmt::format("#define FL_PARITY {}u\n", parity));
    }
    auto cs = gpu::compile_shader(gpu::Stage::Compute, fmt::format("fluid {}", entry), src);
    if (!cs) return std::unexpected(cs.error());
    GLuint objs[1] = {cs->get()};
    auto prog = gpu::link_program(entry, objs);
    if (!prog) return std::unexpected(prog.error());
    gpu::Pipeline p;
    p.label = std::string(entry);
    p.program = std::move(*prog);
    return p;
}

std::expected<gpu::Pipeline, std::string> render_pipeline(std::string_view label, std::string_view module, std::string_view entry) {
    auto vs = gpu::compile_shader(gpu::Stage::Vertex, "fluid vs_full",
                                  render::shaders::stage_source(module, "vs_full", render::shaders::EntryKind::VertexFull, 1));
    if (!vs) return std::unexpected(vs.error());
    auto fs = gpu::compile_shader(gpu::Stage::Fragment, fmt::format("fluid {}", entry),
                                  render::shaders::stage_source(module, entry, render::shaders::EntryKind::Fragment, 1));
    if (!fs) return std::unexpected(fs.error());
    GLuint objs[2] = {vs->get(), fs->get()};
    auto prog = gpu::link_program(label, objs);
    if (!prog) return std::unexpected(prog.error());
    gpu::Pipeline p;
    p.label = std::string(label);
    p.program = std::move(*prog);
    return p;
}

// A field of one 32-bit value per cell as an image the kernels read and write; the flags are
// the bits of their texture's floats.
BindEntry single_entry(std::uint32_t binding, GLuint texture, GLenum format) {
    BindEntry e = gpu::image_entry(binding, texture);
    e.image_format = format;
    return e;
}

// The simulation's bind group with its shared entries and the six fields that differ.
struct Fields {
    GLuint vel_in, scal_in, curl_in, vel_out, scal_out, curl_out, scal_hat;
};
BindGroup sim_group(const FireGrid& g, std::string label, const Fields& f) {
    const GLuint s = g.sampler.get();
    BindGroup b{std::move(label), 0, {}};
    b.entries = {gpu::buffer_entry(BindEntry::Kind::Uniform, 0, g.u.id()),
                 gpu::buffer_entry(BindEntry::Kind::Storage, 1, g.sources.id()),
                 gpu::texture_entry(2, f.vel_in, s),
                 gpu::texture_entry(3, f.scal_in, s),
                 gpu::texture_entry(4, f.curl_in, s),
                 gpu::image_entry(5, f.vel_out),
                 gpu::image_entry(6, f.scal_out),
                 gpu::image_entry(7, f.curl_out),
                 single_entry(8, g.pressure.id(), GL_R32F),
                 single_entry(9, g.rhs.id(), GL_R32F),
                 single_entry(10, g.expansion.id(), GL_R32F),
                 single_entry(12, g.flags.id(), GL_R32UI),
                 gpu::texture_entry(11, g.obstacles.id(), s),
                 gpu::image_entry(13, g.light.id()),
                 gpu::buffer_entry(BindEntry::Kind::Storage, 14, g.stats_buffer.id()),
                 gpu::texture_entry(15, g.trees.id(), s),
                 gpu::texture_entry(16, f.scal_hat, s),
                 gpu::buffer_entry(BindEntry::Kind::Storage, 18, g.bins.id()),
                 gpu::buffer_entry(BindEntry::Kind::Storage, 19, g.coarse_acc)};
    return b;
}

void run(const gpu::Pipeline& p, const BindGroup& b, std::uint32_t x, std::uint32_t y, std::uint32_t z) {
    gpu::bind(b);
    gpu::use(p);
    glDispatchCompute(x, y, z);
    gpu::barrier(all_reads);
}

template <class T>
std::span<const std::uint8_t> bytes(std::span<const T> v) {
    return {reinterpret_cast<const std::uint8_t*>(v.data()), v.size() * sizeof(T)};
}

}  // namespace

FireStats sum_stats(std::span<const float> r) {
    double e = 0, f = 0, soot = 0;
    double eq[3] = {0, 0, 0}, fq[3] = {0, 0, 0};
    for (std::size_t i = 0; i + 12 <= r.size(); i += 12) {
        e += r[i];
        f += r[i + 4];
        soot += r[i + 8];
        for (int a = 0; a < 3; ++a) eq[a] += r[i + 1 + a], fq[a] += r[i + 5 + a];
    }
    FireStats s;
    s.light = static_cast<float>(e);
    s.soot_flux = static_cast<float>(f);
    s.soot_total = static_cast<float>(soot);
    for (int a = 0; a < 3; ++a) {
        s.light_centre[a] = e > 1e-9 ? static_cast<float>(eq[a] / e) : 0.5f;
        s.exit_centre[a] = f > 1e-9 ? static_cast<float>(fq[a] / f) : 0.5f;
    }
    return s;
}

std::uint32_t half_side(std::uint32_t side) { return std::max((side + 1) / 2, 1u); }

std::string header_text() {
    return fmt::format("const uint FNX = {}u;\nconst uint FNY = {}u;\nconst uint FNZ = {}u;\nconst uint VOLNX = {}u;\nconst uint "
                       "VOLNY = {}u;\nconst uint VOLNZ = {}u;\n",
                       FNX, FNY, FNZ, VOLNX, VOLNY, VOLNZ) +
           std::string(view(vz_glsl_fluid_head, vz_glsl_fluid_head_size));
}
std::string sim_text() { return header_text() + std::string(view(vz_glsl_fluid_sim, vz_glsl_fluid_sim_size)); }
std::string draw_text() {
    return render::shaders::with_library(render::shaders::common(), header_text() + std::string(view(vz_glsl_fluid_draw, vz_glsl_fluid_draw_size)));
}

// The grid's fields and buffers, made for its first live frame: about 70 MiB, which a flight
// without a fire never holds (on a software GPU they would be the program's own memory).
void make_fields(FireGrid& g) {
    g.vel_a = field("fluid vel a", FNX, FNY, FNZ);
    g.vel_b = field("fluid vel b", FNX, FNY, FNZ);
    g.scal_a = field("fluid scal a", FNX, FNY, FNZ);
    g.scal_b = field("fluid scal b", FNX, FNY, FNZ);
    g.scal_c = field("fluid scal c", FNX, FNY, FNZ);
    g.curl = field("fluid curl", FNX, FNY, FNZ);
    g.light = field("fluid light", LNX, LNY, LNZ);
    g.dummy_s = field("fluid dummy s", 4, 4, 4);
    g.dummy_w = field("fluid dummy w", 4, 4, 4);
    const float zero[4] = {0, 0, 0, 0};
    for (const gpu::Texture* t : {&g.vel_a, &g.vel_b, &g.scal_a, &g.scal_b, &g.scal_c, &g.curl, &g.light, &g.dummy_s, &g.dummy_w})
        glClearTexImage(t->id(), 0, GL_RGBA, GL_FLOAT, zero);
    g.obstacles = column_map("fluid obstacles");
    g.trees = column_map("fluid trees");
    // No ground and no trees until the first columns arrive.
    const float open[4] = {0, 1e9f, -1e9f, 0};
    glClearTexImage(g.obstacles.id(), 0, GL_RGBA, GL_FLOAT, open);
    glClearTexImage(g.trees.id(), 0, GL_RGBA, GL_FLOAT, zero);

    g.u = gpu::make_buffer("fluid u", sizeof(FU));
    g.sources = gpu::make_buffer("fluid sources", std::size_t{max_sources} * sizeof(Src));
    // The red-black fields hold the red half of the cells under the black (see the kernels).
    auto single = [](const char* label, std::uint32_t w, std::uint32_t d) {
        gpu::Texture t = gpu::make_texture({label, gpu::Dim::D3, gpu::Format::R32F, w, FNY, d, 1, 1});
        glClearTexImage(t.id(), 0, GL_RED, GL_FLOAT, nullptr);
        return t;
    };
    g.pressure = single("fluid pressure", FNX / 2, 2 * FNZ);
    g.rhs = single("fluid rhs", FNX / 2, 2 * FNZ);
    g.flags = single("fluid flags", FNX / 2, 2 * FNZ);
    g.expansion = single("fluid expansion", FNX, FNZ);
    g.stats_buffer = gpu::make_buffer("fluid stats", stats_bytes);
    g.bins = gpu::make_buffer("fluid bins", std::size_t{blocks} * 16);
    const GLuint ds = g.dummy_s.id(), dw = g.dummy_w.id();
    g.g_clear = sim_group(g, "clear", {ds, ds, ds, g.vel_a.id(), g.scal_a.id(), g.curl.id(), ds});
    g.g_advect = sim_group(g, "advect", {g.vel_a.id(), g.scal_a.id(), g.curl.id(), g.vel_b.id(), g.scal_b.id(), dw, ds});
    g.g_react = sim_group(g, "react", {g.vel_a.id(), g.scal_a.id(), g.curl.id(), g.vel_b.id(), g.scal_c.id(), dw, g.scal_b.id()});
    g.g_project = sim_group(g, "project", {g.vel_b.id(), g.scal_a.id(), g.curl.id(), g.vel_a.id(), g.scal_b.id(), dw, ds});
    g.g_curl = sim_group(g, "curl", {g.vel_a.id(), g.scal_a.id(), ds, g.vel_b.id(), g.scal_b.id(), g.curl.id(), ds});
    g.g_light = sim_group(g, "light", {g.vel_a.id(), g.scal_a.id(), g.curl.id(), g.vel_b.id(), g.scal_b.id(), dw, ds});
    g.fields_made = true;
}

std::expected<FireGrid, std::string> create(gpu::GLuint_t coarse_acc) {
    FireGrid g;
    g.coarse_acc = coarse_acc;
    for (FireReadback& r : g.readbacks) {
        GLuint n = 0;
        glCreateBuffers(1, &n);
        glNamedBufferStorage(n, static_cast<GLsizeiptr>(stats_bytes), nullptr, GL_MAP_READ_BIT);
        gpu::label(GL_BUFFER, n, "fluid readback");
        r.buffer = gpu::Buffer{gpu::Handle(n, [](GLuint x) { glDeleteBuffers(1, &x); }), stats_bytes};
    }
    g.sampler = gpu::make_sampler({gpu::Wrap::Clamp, true, false, 1, false});

    const std::string sim = sim_text();
    struct Entry {
        gpu::Pipeline* out;
        const char* name;
        int parity;
    };
    const Entry entries[] = {{&g.clear, "clear", -1},         {&g.advect, "advect", -1},       {&g.react, "react", -1},
                             {&g.divergence, "divergence", -1}, {&g.pressure_red, "pressure", 0}, {&g.pressure_black, "pressure", 1},
                             {&g.project, "project", -1},     {&g.curl_pass, "curl", -1},      {&g.light_pass, "light", -1},
                             {&g.coarse, "coarse", -1}};
    for (const Entry& e : entries) {
        auto p = compute(sim, e.name, e.parity);
        if (!p) return std::unexpected(p.error());
        *e.out = std::move(*p);
    }
    const std::string drawing = draw_text();
    auto march = render_pipeline("fluid march", drawing, "fs");
    if (!march) return std::unexpected(march.error());
    g.march = std::move(*march);
    auto up = render_pipeline("fluid upsample", drawing, "fs_up");
    if (!up) return std::unexpected(up.error());
    g.upsample = std::move(*up);

    return g;
}

FireDrawTargets create_draw_targets(gpu::GLuint_t depth, std::uint32_t width, std::uint32_t height) {
    FireDrawTargets t;
    t.width = half_side(width);
    t.height = half_side(height);
    t.half = gpu::make_texture({"fluid half", gpu::Dim::D2, gpu::Format::Rgba16F, t.width, t.height, 1, 1, 1});
    t.half_z = gpu::make_texture({"fluid half z", gpu::Dim::D2, gpu::Format::R32F, t.width, t.height, 1, 1, 1});
    t.dummy_2d = gpu::make_texture({"fluid dummy 2d", gpu::Dim::D2, gpu::Format::Rgba16F, 1, 1, 1, 1, 1});
    t.dummy_z = gpu::make_texture({"fluid dummy z", gpu::Dim::D2, gpu::Format::R32F, 1, 1, 1, 1, 1});
    const float zero[4] = {0, 0, 0, 0};
    for (GLuint x : {t.half.id(), t.dummy_2d.id()}) glClearTexImage(x, 0, GL_RGBA, GL_FLOAT, zero);
    for (GLuint x : {t.half_z.id(), t.dummy_z.id()}) glClearTexImage(x, 0, GL_RED, GL_FLOAT, zero);
    t.depth = depth;
    return t;
}

void harvest(FireGrid& g) {
    for (FireReadback& r : g.readbacks) {
        if (*r.state == 1 && gpu::wait(r.done, 0)) *r.state = 2;
        if (*r.state != 2) continue;
        const void* p = glMapNamedBufferRange(r.buffer.id(), 0, static_cast<GLsizeiptr>(stats_bytes), GL_MAP_READ_BIT);
        if (p != nullptr) {
            g.stats = sum_stats({static_cast<const float*>(p), stats_bytes / 4});
            glUnmapNamedBuffer(r.buffer.id());
        }
        r.done = {};
        *r.state = 0;
    }
}

void simulate(FireGrid& g, const std::optional<FireFrame>& frame) {
    if (!frame) {
        g.live = false;
        return;
    }
    if (!g.fields_made) make_fields(g);
    g.live = true;
    const FireFrame& f = *frame;
    (void)gpu::write_buffer(g.u, 0, {reinterpret_cast<const std::uint8_t*>(&f.u), sizeof(FU)});
    const std::size_t n = std::min<std::size_t>(f.sources.size(), max_sources);
    if (n > 0) (void)gpu::write_buffer(g.sources, 0, bytes(std::span<const Src>(f.sources.data(), n)));
    std::vector<std::array<std::uint32_t, 4>> bins = f.bins;
    bins.resize(blocks, {0, 0, 0, 0});
    (void)gpu::write_buffer(g.bins, 0, bytes(std::span<const std::array<std::uint32_t, 4>>(bins)));
    if (f.obstacles.size() == columns && f.trees.size() == columns) {
        glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
        glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
        glTextureSubImage2D(g.obstacles.id(), 0, 0, 0, FNX, FNY, GL_RGBA, GL_FLOAT, f.obstacles.data());
        glTextureSubImage2D(g.trees.id(), 0, 0, 0, FNX, FNY, GL_RGBA, GL_FLOAT, f.trees.data());
    }
    gpu::barrier(all_reads);
    const std::uint32_t gx = FNX / 4, gy = FNY / 4, gz = FNZ / 4;
    if (f.clear) run(g.clear, g.g_clear, gx, gy, gz);
    // The frame's substeps, already held to two where the frame was made.
    for (std::uint32_t s = 0; s < f.substeps; ++s) {
        run(g.advect, g.g_advect, gx, gy, gz);
        run(g.react, g.g_react, gx, gy, gz);
        glCopyImageSubData(g.scal_c.id(), GL_TEXTURE_3D, 0, 0, 0, 0, g.scal_a.id(), GL_TEXTURE_3D, 0, 0, 0, 0, FNX, FNY, FNZ);
        gpu::barrier(all_reads);
        run(g.divergence, g.g_project, gx, gy, gz);
        for (std::uint32_t i = 0; i < pressure_iterations; ++i) {
            run(g.pressure_red, g.g_project, FNX / 2 / 16, FNY / 4, FNZ);
            run(g.pressure_black, g.g_project, FNX / 2 / 16, FNY / 4, FNZ);
        }
        run(g.project, g.g_project, gx, gy, gz);
        run(g.curl_pass, g.g_curl, gx, gy, gz);
    }
    run(g.light_pass, g.g_light, LNX / 4, LNY / 4, LNZ / 4);
    for (std::size_t i = 0; i < g.readbacks.size(); ++i) {
        if (*g.readbacks[i].state != 0) continue;
        glCopyNamedBufferSubData(g.stats_buffer.id(), g.readbacks[i].buffer.id(), 0, 0, static_cast<GLsizeiptr>(stats_bytes));
        g.pending_readback = i;
        break;
    }
}

void add_coarse(FireGrid& g) {
    if (!g.live || g.coarse_acc == 0) return;
    run(g.coarse, g.g_light, VOLNX / 4, VOLNY / 4, VOLNZ / 4);
}

namespace {
// The drawing's group over the grid's fields as they are now (made with its first live frame).
BindGroup draw_group(const FireGrid& g, const FireDrawTargets& t, GLuint half, GLuint hz) {
    const GLuint s = g.sampler.get();
    BindGroup b{"fluid draw", 1, {}};
    b.entries = {gpu::buffer_entry(BindEntry::Kind::Uniform, 0, g.u.id()), gpu::texture_entry(1, g.scal_a.id(), s), gpu::texture_entry(2, g.light.id(), s),
                 gpu::texture_entry(3, t.depth, 0),  gpu::texture_entry(4, g.vel_a.id(), s), gpu::texture_entry(5, half, s), gpu::texture_entry(6, hz, 0)};
    return b;
}
}  // namespace

void draw(FireGrid& g, const FireDrawTargets& t, gpu::GLuint_t hdr, std::uint32_t w, std::uint32_t h, const gpu::BindGroup& globals) {
    if (!g.live) return;
    gpu::PassDesc m;
    m.label = "fluid march";
    m.width = t.width;
    m.height = t.height;
    gpu::Attachment a0, a1;
    a0.texture = t.half.id();
    a1.texture = t.half_z.id();
    m.colors = {a0, a1};
    gpu::begin_pass(m);
    gpu::use(g.march);
    gpu::bind(globals);
    gpu::bind(draw_group(g, t, t.dummy_2d.id(), t.dummy_z.id()));
    gpu::draw_fullscreen();
    gpu::end_pass();
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);

    gpu::PassDesc u;
    u.label = "fluid upsample";
    u.width = w;
    u.height = h;
    gpu::Attachment c;
    c.texture = hdr;
    c.clear = false;
    u.colors = {c};
    gpu::begin_pass(u);
    gpu::use(g.upsample);
    // Premultiplied colour over the scene; the scene's alpha (read by the anti-aliasing) kept.
    glEnablei(GL_BLEND, 0);
    glBlendEquationi(0, GL_FUNC_ADD);
    glBlendFuncSeparatei(0, GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
    gpu::bind(globals);
    gpu::bind(draw_group(g, t, t.half.id(), t.half_z.id()));
    gpu::draw_fullscreen();
    gpu::end_pass();
    glDisablei(GL_BLEND, 0);
    gpu::barrier(GL_TEXTURE_FETCH_BARRIER_BIT | GL_FRAMEBUFFER_BARRIER_BIT);
}

void request_map(FireGrid& g) {
    if (!g.pending_readback) return;
    FireReadback& r = g.readbacks[*g.pending_readback];
    g.pending_readback.reset();
    r.done = gpu::insert_fence();
    *r.state = 1;
    glFlush();
}

std::vector<float> read_field(const FireGrid& g, Field f) {
    if (!g.fields_made) return {};
    const gpu::Texture& t = f == Field::scalars ? g.scal_a : f == Field::velocity ? g.vel_a : g.light;
    const std::size_t n = std::size_t{t.desc.width} * t.desc.height * t.desc.depth * 4;
    std::vector<float> out(n);
    gpu::barrier(GL_TEXTURE_UPDATE_BARRIER_BIT);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTextureImage(t.id(), 0, GL_RGBA, GL_FLOAT, static_cast<GLsizei>(n * sizeof(float)), out.data());
    return out;
}

}  // namespace vz::fluid
