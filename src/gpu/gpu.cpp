#include "gpu/gpu.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <mutex>
#include <optional>
#include <tuple>
#include <unordered_set>
#include <vector>

#include <epoxy/gl.h>
#include <fmt/format.h>

#include "core/close_watch.h"

#include "gpu/programs.h"

namespace vz::gpu {

namespace {

// The bytes of the buffers made and not yet deleted; shared contexts make buffers too.
std::atomic<std::size_t> live_buffer_bytes{0};
std::atomic<std::size_t> live_texture_bytes{0};

// Each live texture's and buffer's label and bytes. Names are per kind, so two maps; textures and
// buffers are made a few at a time (tiles, resizes), so one lock is no cost.
struct Live {
    std::string label;
    std::size_t bytes = 0;
};
std::mutex live_mutex;
std::map<GLuint, Live> live_textures, live_buffers;

void note_buffer(GLuint n, std::string_view lbl, std::size_t bytes) {
    live_buffer_bytes += bytes;
    std::lock_guard lock(live_mutex);
    live_buffers[n] = Live{std::string(lbl), bytes};
}

void del_buffer(GLuint n) {
    GLint64 size = 0;
    glGetNamedBufferParameteri64v(n, GL_BUFFER_SIZE, &size);
    live_buffer_bytes -= static_cast<std::size_t>(std::max<GLint64>(size, 0));
    {
        std::lock_guard lock(live_mutex);
        live_buffers.erase(n);
    }
    glDeleteBuffers(1, &n);
}
void del_texture(GLuint n) {
    {
        // Views share their texture's storage and are never noted, so they erase nothing.
        std::lock_guard lock(live_mutex);
        if (auto it = live_textures.find(n); it != live_textures.end()) {
            live_texture_bytes -= it->second.bytes;
            live_textures.erase(it);
        }
    }
    glDeleteTextures(1, &n);
}
void del_sampler(GLuint n) { glDeleteSamplers(1, &n); }
void del_shader(GLuint n) { glDeleteShader(n); }
void del_program(GLuint n) {
    forget_program(n);
    glDeleteProgram(n);
}

GLenum target_of(Dim d) {
    switch (d) {
        case Dim::D2: return GL_TEXTURE_2D;
        case Dim::D2Array: return GL_TEXTURE_2D_ARRAY;
        case Dim::D3: return GL_TEXTURE_3D;
        case Dim::D2Ms: return GL_TEXTURE_2D_MULTISAMPLE;
    }
    return GL_TEXTURE_2D;
}

}  // namespace

void label(GLenum_t kind, GLuint_t name, std::string_view text) {
    if (name == 0 || text.empty()) return;
    glObjectLabel(kind, name, static_cast<GLsizei>(text.size()), text.data());
}

Limits query_limits() {
    Limits l;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &l.max_texture_2d);
    glGetIntegerv(GL_MAX_3D_TEXTURE_SIZE, &l.max_texture_3d);
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &l.max_array_layers);
    glGetIntegerv(GL_MAX_SAMPLES, &l.max_samples);
    return l;
}

std::expected<void, std::string> check_indices(std::span<const std::uint32_t> indices, std::size_t vertex_count) {
    if (indices.size() % 3 != 0)
        return std::unexpected(fmt::format("{} indices do not make whole triangles", indices.size()));
    for (std::size_t i = 0; i < indices.size(); ++i)
        if (indices[i] >= vertex_count)
            return std::unexpected(fmt::format("index {} at {} is past the {} vertices", indices[i], i, vertex_count));
    return {};
}

std::expected<void, std::string> check_square_levels(std::uint32_t side, std::uint32_t texel_bytes,
                                                      std::span<const std::span<const std::uint8_t>> levels,
                                                      std::int32_t max_side) {
    if (side == 0) side = 1;
    if (max_side > 0 && side > static_cast<std::uint32_t>(max_side))
        return std::unexpected(fmt::format("texture side {} above the device's {}", side, max_side));
    if (levels.empty()) return std::unexpected(std::string("texture without levels"));
    std::uint32_t full = 1;
    for (std::uint32_t s = side; s > 1; s >>= 1) ++full;
    if (levels.size() > full)
        return std::unexpected(fmt::format("{} mip levels for a side of {} (at most {})", levels.size(), side, full));
    for (std::size_t i = 0; i < levels.size(); ++i) {
        std::uint64_t s = std::max<std::uint64_t>(side >> i, 1);
        std::uint64_t want = s * s * texel_bytes;
        if (levels[i].size() != want)
            return std::unexpected(fmt::format("mip level {} holds {} bytes, not {}", i, levels[i].size(), want));
    }
    return {};
}

std::expected<void, std::string> check_range(std::size_t offset, std::size_t bytes, std::size_t size) {
    if (offset > size || bytes > size - offset)
        return std::unexpected(fmt::format("write of {} bytes at {} past a buffer of {}", bytes, offset, size));
    return {};
}

Buffer make_buffer(std::string_view lbl, std::size_t size, std::span<const std::uint8_t> data) {
    GLuint n = 0;
    glCreateBuffers(1, &n);
    Buffer b{Handle(n, del_buffer), size};
    std::vector<std::uint8_t> zero;
    const void* src = data.data();
    if (data.size() < size) {
        zero.assign(size, 0);
        std::copy(data.begin(), data.end(), zero.begin());
        src = zero.data();
    }
    glNamedBufferStorage(n, static_cast<GLsizeiptr>(std::max<std::size_t>(size, 1)), src, GL_DYNAMIC_STORAGE_BIT);
    note_buffer(n, lbl, std::max<std::size_t>(size, 1));
    label(GL_BUFFER, n, lbl);
    return b;
}

std::size_t buffer_bytes() { return live_buffer_bytes.load(); }

Buffer make_unfilled_buffer(std::string_view lbl, std::size_t size) {
    GLuint n = 0;
    glCreateBuffers(1, &n);
    Buffer b{Handle(n, del_buffer), size};
    glNamedBufferStorage(n, static_cast<GLsizeiptr>(std::max<std::size_t>(size, 1)), nullptr, GL_DYNAMIC_STORAGE_BIT);
    note_buffer(n, lbl, std::max<std::size_t>(size, 1));
    label(GL_BUFFER, n, lbl);
    return b;
}

Buffer deferred_buffer(std::string_view lbl, std::size_t size) {
    if (size == 0) return make_unfilled_buffer(lbl, 64);
    return Buffer{Handle(), size};
}

std::expected<void, std::string> make_written(Buffer& b, std::string_view lbl, std::size_t offset,
                                              std::span<const std::uint8_t> data) {
    if (auto r = check_range(offset, data.size(), b.size); !r) return r;
    if (!b.handle) {
        // Written whole at once, it is made with its bytes: no cleared copy to write over.
        if (offset == 0 && data.size() == b.size) {
            b = make_buffer(lbl, b.size, data);
            return {};
        }
        b = make_unfilled_buffer(lbl, b.size);
    }
    return write_buffer(b, offset, data);
}

std::expected<void, std::string> write_buffer(Buffer& b, std::size_t offset, std::span<const std::uint8_t> data) {
    if (auto r = check_range(offset, data.size(), b.size); !r) return r;
    if (!data.empty())
        glNamedBufferSubData(b.id(), static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(data.size()), data.data());
    return {};
}

GLenum_t internal_format(Format f) {
    switch (f) {
        case Format::Rgba16F: return GL_RGBA16F;
        case Format::Rgba8: return GL_RGBA8;
        case Format::Rg16F: return GL_RG16F;
        case Format::R8: return GL_R8;
        case Format::R32F: return GL_R32F;
        case Format::Depth32F: return GL_DEPTH_COMPONENT32F;
        case Format::Rgba8Srgb: return GL_SRGB8_ALPHA8;
    }
    return GL_RGBA8;
}

std::uint32_t texel_bytes(Format f) {
    switch (f) {
        case Format::Rgba16F: return 8;
        case Format::Rgba8: case Format::Rgba8Srgb: case Format::R32F: case Format::Depth32F: return 4;
        case Format::Rg16F: return 4;
        case Format::R8: return 1;
    }
    return 4;
}

Texture make_texture(const TextureDesc& d) {
    GLuint n = 0;
    glCreateTextures(target_of(d.dim), 1, &n);
    GLenum fmt = internal_format(d.format);
    GLsizei w = static_cast<GLsizei>(std::max(d.width, 1u)), h = static_cast<GLsizei>(std::max(d.height, 1u));
    GLsizei z = static_cast<GLsizei>(std::max(d.depth, 1u)), lv = static_cast<GLsizei>(std::max(d.levels, 1u));
    switch (d.dim) {
        case Dim::D2: glTextureStorage2D(n, lv, fmt, w, h); break;
        case Dim::D2Array: case Dim::D3: glTextureStorage3D(n, lv, fmt, w, h, z); break;
        case Dim::D2Ms: glTextureStorage2DMultisample(n, static_cast<GLsizei>(d.samples), fmt, w, h, GL_TRUE); break;
    }
    if (d.dim != Dim::D2Ms) {
        glTextureParameteri(n, GL_TEXTURE_BASE_LEVEL, 0);
        glTextureParameteri(n, GL_TEXTURE_MAX_LEVEL, lv - 1);
    }
    label(GL_TEXTURE, n, d.label);
    const std::size_t bytes = texture_storage_bytes(d);
    live_texture_bytes += bytes;
    {
        std::lock_guard lock(live_mutex);
        live_textures[n] = Live{d.label, bytes};
    }
    return Texture{Handle(n, del_texture), d};
}

std::size_t texture_storage_bytes(const TextureDesc& d) {
    const std::size_t w = std::max(d.width, 1u), h = std::max(d.height, 1u), z = std::max(d.depth, 1u);
    if (d.dim == Dim::D2Ms) return w * h * texel_bytes(d.format) * std::max(d.samples, 1u);
    std::size_t sum = 0;
    for (std::uint32_t i = 0; i < std::max(d.levels, 1u); ++i) {
        const std::size_t layers = d.dim == Dim::D3 ? std::max<std::size_t>(z >> i, 1) : z;
        sum += std::max<std::size_t>(w >> i, 1) * std::max<std::size_t>(h >> i, 1) * layers;
    }
    return sum * texel_bytes(d.format);
}

std::size_t texture_bytes() { return live_texture_bytes.load(); }

std::vector<std::pair<std::string, std::size_t>> live_bytes_by_label() {
    std::map<std::string, std::size_t> by;
    {
        std::lock_guard lock(live_mutex);
        for (const auto& [n, l] : live_textures) by["texture " + l.label] += l.bytes;
        for (const auto& [n, l] : live_buffers) by["buffer " + l.label] += l.bytes;
    }
    std::vector<std::pair<std::string, std::size_t>> out(by.begin(), by.end());
    std::ranges::sort(out, [](const auto& a, const auto& b) { return a.second > b.second; });
    return out;
}

View make_view(const Texture& t, Dim dim, std::uint32_t base_level, std::uint32_t levels, std::uint32_t base_layer,
               std::uint32_t layers) {
    GLuint n = 0;
    glGenTextures(1, &n);  // views need names never bound before
    glTextureView(n, target_of(dim), t.id(), internal_format(t.desc.format), base_level, levels, base_layer, layers);
    label(GL_TEXTURE, n, t.desc.label);
    return View{Handle(n, del_texture)};
}

std::expected<Texture, std::string> texture_with_data(std::string_view lbl, std::uint32_t side, Format format,
                                                      std::span<const std::span<const std::uint8_t>> levels,
                                                      std::int32_t max_side) {
    std::uint32_t b = texel_bytes(format);
    if (auto ok = check_square_levels(side, b, levels, max_side); !ok) return std::unexpected(ok.error());
    if (side == 0) side = 1;
    TextureDesc d{std::string(lbl), Dim::D2, format, side, side, 1, static_cast<std::uint32_t>(levels.size()), 1};
    Texture t = make_texture(d);
    GLenum fmt = GL_RGBA, type = GL_UNSIGNED_BYTE;
    switch (format) {
        case Format::Rgba16F: type = GL_HALF_FLOAT; break;
        case Format::Rg16F: fmt = GL_RG; type = GL_HALF_FLOAT; break;
        case Format::R8: fmt = GL_RED; break;
        case Format::R32F: fmt = GL_RED; type = GL_FLOAT; break;
        case Format::Depth32F: fmt = GL_DEPTH_COMPONENT; type = GL_FLOAT; break;
        default: break;
    }
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    for (std::size_t i = 0; i < levels.size(); ++i) {
        GLsizei s = static_cast<GLsizei>(std::max<std::uint32_t>(side >> i, 1));
        glTextureSubImage2D(t.id(), static_cast<GLint>(i), 0, 0, s, s, fmt, type, levels[i].data());
    }
    return t;
}

Handle make_sampler(const SamplerDesc& d) {
    GLuint n = 0;
    glCreateSamplers(1, &n);
    GLint wrap = d.wrap == Wrap::Clamp ? GL_CLAMP_TO_EDGE : GL_REPEAT;
    glSamplerParameteri(n, GL_TEXTURE_WRAP_S, wrap);
    glSamplerParameteri(n, GL_TEXTURE_WRAP_T, wrap);
    glSamplerParameteri(n, GL_TEXTURE_WRAP_R, wrap);
    glSamplerParameteri(n, GL_TEXTURE_MAG_FILTER, d.linear ? GL_LINEAR : GL_NEAREST);
    GLint minf = d.linear ? (d.mip_linear ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR_MIPMAP_NEAREST)
                          : (d.mip_linear ? GL_NEAREST_MIPMAP_LINEAR : GL_NEAREST_MIPMAP_NEAREST);
    glSamplerParameteri(n, GL_TEXTURE_MIN_FILTER, minf);
    glSamplerParameterf(n, GL_TEXTURE_MIN_LOD, 0.0f);
    glSamplerParameterf(n, GL_TEXTURE_MAX_LOD, 32.0f);
    if (d.anisotropy > 1) glSamplerParameterf(n, GL_TEXTURE_MAX_ANISOTROPY, d.anisotropy);
    if (d.compare_less_equal) {
        glSamplerParameteri(n, GL_TEXTURE_COMPARE_MODE, GL_COMPARE_REF_TO_TEXTURE);
        glSamplerParameteri(n, GL_TEXTURE_COMPARE_FUNC, GL_LEQUAL);
    }
    return Handle(n, del_sampler);
}

std::expected<Handle, std::string> compile_shader_now(GLenum_t kind, std::string_view lbl, std::string_view source) {
    GLuint s = glCreateShader(kind);
    Handle h(s, del_shader);
    const char* src = source.data();
    GLint len = static_cast<GLint>(source.size());
    glShaderSource(s, 1, &src, &len);
    glCompileShader(s);
    GLint ok = 0;
    glGetShaderiv(s, GL_COMPILE_STATUS, &ok);
    if (ok != GL_TRUE) {
        GLint n = 0;
        glGetShaderiv(s, GL_INFO_LOG_LENGTH, &n);
        std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
        glGetShaderInfoLog(s, n, nullptr, log.data());
        while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
        return std::unexpected(fmt::format("shader \"{}\" does not compile: {}", lbl, log));
    }
    label(GL_SHADER, s, lbl);
    return h;
}

std::expected<void, std::string> link_into(GLuint_t p, std::string_view lbl, std::span<const GLuint_t> shaders) {
    auto link = [&] {
        for (GLuint s : shaders) glAttachShader(p, s);
        glLinkProgram(p);
        for (GLuint s : shaders) glDetachShader(p, s);
        GLint ok = 0;
        glGetProgramiv(p, GL_LINK_STATUS, &ok);
        return ok == GL_TRUE;
    };
    if (!link()) {
        GLint n = 0;
        glGetProgramiv(p, GL_INFO_LOG_LENGTH, &n);
        std::string log(static_cast<std::size_t>(std::max(n, 1)), '\0');
        glGetProgramInfoLog(p, n, nullptr, log.data());
        while (!log.empty() && (log.back() == '\0' || log.back() == '\n')) log.pop_back();
        return std::unexpected(fmt::format("program \"{}\" does not link: {}", lbl, log));
    }
    // A failed reload leaves the program unlinked: linked again from its stages.
    if (!compact_program(p) && !link())
        return std::unexpected(fmt::format("program \"{}\" does not link again after its reload", lbl));
    label(GL_PROGRAM, p, lbl);
    note_linked(p);
    return {};
}

std::optional<ProgramBinary> program_binary(GLuint_t p) {
    static const bool binaries = [] {
        GLint n = 0;
        glGetIntegerv(GL_NUM_PROGRAM_BINARY_FORMATS, &n);
        return n > 0;
    }();
    if (!binaries) return std::nullopt;
    GLint len = 0;
    glGetProgramiv(p, GL_PROGRAM_BINARY_LENGTH, &len);
    if (len <= 0) return std::nullopt;
    ProgramBinary b;
    b.bytes.resize(static_cast<std::size_t>(len));
    GLsizei got = 0;
    glGetProgramBinary(p, len, &got, &b.format, b.bytes.data());
    if (got <= 0) return std::nullopt;
    b.bytes.resize(static_cast<std::size_t>(got));
    return b;
}

bool load_binary(GLuint_t p, const ProgramBinary& b) {
    glProgramBinary(p, b.format, b.bytes.data(), static_cast<GLsizei>(b.bytes.size()));
    GLint ok = 0;
    glGetProgramiv(p, GL_LINK_STATUS, &ok);
    return ok == GL_TRUE;
}

bool compact_program(GLuint_t p) {
    // A program linked from source keeps more of its compile in the driver than the same program
    // loaded from a binary: with a cold shader cache a flight's programs held some 40 MB more
    // than with a warm one. Reloaded from its own binary, in place, each holds what a warm start
    // gives it. Drivers that hand out no binary keep the program as linked.
    const std::optional<ProgramBinary> b = program_binary(p);
    return !b || load_binary(p, *b);
}

std::expected<Handle, std::string> compile_shader(Stage stage, std::string_view lbl, std::string_view source) {
    GLenum kind = stage == Stage::Vertex ? GL_VERTEX_SHADER : stage == Stage::Fragment ? GL_FRAGMENT_SHADER
                                                                                          : GL_COMPUTE_SHADER;
    if (auto kept = keep_stage(kind, lbl, source)) return std::move(*kept);
    close_watch::check();
    return compile_shader_now(kind, lbl, source);
}

std::expected<Handle, std::string> link_program(std::string_view lbl, std::span<const GLuint_t> shaders) {
    if (auto queued = queue_program(lbl, shaders)) return std::move(*queued);
    close_watch::check();
    Handle h(glCreateProgram(), del_program);
    if (auto ok = link_into(h.get(), lbl, shaders); !ok) return std::unexpected(ok.error());
    if (auto ok = note_switched(h.get(), lbl, shaders); !ok) return std::unexpected(ok.error());
    return h;
}

namespace {
std::atomic<bool> recording{false};
std::mutex recorded_mutex;
std::vector<std::pair<GLuint_t, bool>> recorded;  // program, first used in a frame shown
bool first_pixel_only = false;
}  // namespace

void record_programs(bool on) { recording = on; }

std::vector<GLuint_t> recorded_programs(bool first_shown) {
    std::lock_guard lock(recorded_mutex);
    std::vector<GLuint_t> out;
    for (auto [p, shown] : std::exchange(recorded, {}))
        if (shown || !first_shown) out.push_back(p);
    return out;
}

namespace {
struct FirstDrawWatch {
    std::unordered_set<GLuint> drawn;
    std::optional<std::chrono::steady_clock::time_point> pending;
    FirstDraws sums;
};
thread_local FirstDrawWatch first_draw_watch;

// After each draw: the time since its program's first use, when this was its first draw.
void note_first_draw() {
    FirstDrawWatch& w = first_draw_watch;
    if (!w.pending) return;
    const auto now = std::chrono::steady_clock::now();
    const double took = std::chrono::duration<double>(now - *w.pending).count();
    if (took >= slow_first_draw_s) {
        w.sums.slow_seconds += took;
        w.sums.last_slow = now;
    }
    w.pending.reset();
}
}  // namespace

FirstDraws first_draws() { return first_draw_watch.sums; }
void restart_first_draws() {
    first_draw_watch.sums = {};
    first_draw_watch.pending.reset();
}

void use(const Pipeline& p) {
    // A program's first draw may compile for seconds on a software rasteriser: a close asked for
    // meanwhile is answered between two of them.
    close_watch::check();
    glUseProgram(p.id());
    if (first_draw_watch.drawn.insert(p.id()).second) first_draw_watch.pending = std::chrono::steady_clock::now();
    if (recording) {
        std::lock_guard lock(recorded_mutex);
        if (std::none_of(recorded.begin(), recorded.end(), [&](const auto& r) { return r.first == p.id(); }))
            recorded.emplace_back(p.id(), !first_pixel_only);
    }
    switch (p.blend) {
        case Blend::None: glDisable(GL_BLEND); break;
        case Blend::Additive:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
        case Blend::Invert:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(GL_ONE_MINUS_DST_COLOR, GL_ONE_MINUS_SRC_COLOR, GL_ZERO, GL_ONE);
            break;
        case Blend::Premultiplied:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFunc(GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case Blend::OverFirstTarget:
            glEnable(GL_BLEND);
            glBlendEquation(GL_FUNC_ADD);
            glBlendFuncSeparate(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA, GL_ZERO, GL_ONE);
            break;
        case Blend::Max:
            glEnable(GL_BLEND);
            glBlendEquation(GL_MAX);
            glBlendFunc(GL_ONE, GL_ONE);
            break;
    }
    if (p.depth == DepthTest::None) {
        glDisable(GL_DEPTH_TEST);
    } else {
        glEnable(GL_DEPTH_TEST);
        GLenum f = GL_ALWAYS;
        switch (p.depth) {
            case DepthTest::Greater: f = GL_GREATER; break;
            case DepthTest::GreaterEqual: f = GL_GEQUAL; break;
            case DepthTest::LessEqual: f = GL_LEQUAL; break;
            case DepthTest::Equal: f = GL_EQUAL; break;
            default: break;
        }
        glDepthFunc(f);
    }
    glDepthMask(p.depth_write ? GL_TRUE : GL_FALSE);
    if (p.cull == Cull::None) {
        glDisable(GL_CULL_FACE);
    } else {
        glEnable(GL_CULL_FACE);
        glCullFace(p.cull == Cull::Back ? GL_BACK : GL_FRONT);
    }
    GLboolean c = p.color_writes ? GL_TRUE : GL_FALSE;
    glColorMask(c, c, c, c);
    if (p.blend == Blend::OverFirstTarget)
        for (GLuint target : {1u, 2u}) glColorMaski(target, GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    if (p.bias_constant != 0 || p.bias_slope != 0) {
        glEnable(GL_POLYGON_OFFSET_FILL);
        glPolygonOffset(p.bias_slope, p.bias_constant);
    } else {
        glDisable(GL_POLYGON_OFFSET_FILL);
    }
}

void bind(const BindGroup& g) {
    for (const BindEntry& e : g.entries) {
        GLuint u = unit(g.group, e.binding);
        switch (e.kind) {
            case BindEntry::Kind::Texture:
                glBindTextureUnit(u, e.object);
                glBindSampler(u, e.sampler);
                break;
            case BindEntry::Kind::Uniform:
            case BindEntry::Kind::Storage: {
                GLenum t = e.kind == BindEntry::Kind::Uniform ? GL_UNIFORM_BUFFER : GL_SHADER_STORAGE_BUFFER;
                if (e.size == 0) glBindBufferBase(t, u, e.object);
                else glBindBufferRange(t, u, e.object, static_cast<GLintptr>(e.offset), static_cast<GLsizeiptr>(e.size));
                break;
            }
            case BindEntry::Kind::Image:
                glBindImageTexture(u, e.object, 0, GL_TRUE, 0, e.image_write ? GL_READ_WRITE : GL_READ_ONLY,
                                   e.image_format);
                break;
        }
    }
}

namespace {

using FboKey = std::vector<std::tuple<GLuint, std::uint32_t>>;
std::map<FboKey, GLuint>& fbo_cache() {
    static std::map<FboKey, GLuint> cache;
    return cache;
}

GLuint framebuffer_for(const PassDesc& d) {
    FboKey key;
    for (const auto& c : d.colors) key.emplace_back(c.texture, c.level);
    key.emplace_back(d.depth ? d.depth->texture : 0u, d.depth ? d.depth->level : 0u);
    auto& cache = fbo_cache();
    if (auto it = cache.find(key); it != cache.end()) return it->second;
    GLuint f = 0;
    glCreateFramebuffers(1, &f);
    std::vector<GLenum> bufs;
    for (std::size_t i = 0; i < d.colors.size(); ++i) {
        glNamedFramebufferTexture(f, static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i), d.colors[i].texture,
                                  static_cast<GLint>(d.colors[i].level));
        bufs.push_back(static_cast<GLenum>(GL_COLOR_ATTACHMENT0 + i));
    }
    if (d.depth) glNamedFramebufferTexture(f, GL_DEPTH_ATTACHMENT, d.depth->texture, static_cast<GLint>(d.depth->level));
    if (bufs.empty()) glNamedFramebufferDrawBuffer(f, GL_NONE);
    else glNamedFramebufferDrawBuffers(f, static_cast<GLsizei>(bufs.size()), bufs.data());
    cache.emplace(std::move(key), f);
    return f;
}

}  // namespace

void forget_framebuffers() {
    for (auto& [k, f] : fbo_cache()) glDeleteFramebuffers(1, &f);
    fbo_cache().clear();
}

void forget_framebuffers_of(GLuint_t texture) {
    auto& cache = fbo_cache();
    for (auto it = cache.begin(); it != cache.end();) {
        const bool holds = std::any_of(it->first.begin(), it->first.end(), [texture](const auto& a) { return std::get<0>(a) == texture; });
        if (holds) {
            glDeleteFramebuffers(1, &it->second);
            it = cache.erase(it);
        } else {
            ++it;
        }
    }
}


void set_first_pixel_only(bool on) { first_pixel_only = on; }
bool first_pixel_only_on() { return first_pixel_only; }

void begin_pass(const PassDesc& d) {
    if (!d.label.empty()) glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0, static_cast<GLsizei>(d.label.size()), d.label.data());
    GLuint f = d.to_window ? 0u : framebuffer_for(d);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, f);
    glClipControl(d.origin == Origin::UpperLeft ? GL_UPPER_LEFT : GL_LOWER_LEFT, GL_ZERO_TO_ONE);
    // Counter-clockwise in clip space faces the viewer; the upper-left origin mirrors y.
    glFrontFace(d.origin == Origin::UpperLeft ? GL_CW : GL_CCW);
    glViewport(0, 0, static_cast<GLsizei>(d.width), static_cast<GLsizei>(d.height));
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
    if (first_pixel_only) {
        // No clears here: a software rasteriser clears a target's part by drawing over it with
        // a program of its own, which it compiles for every target format and state it meets
        // (a dozen in the unseen frames) and which no frame shown, whose clears are whole,
        // ever draws with again. What these passes leave in their targets is of no use anyway.
        glEnable(GL_SCISSOR_TEST);
        glScissor(0, 0, 1, 1);
        if (d.depth && d.depth->clear) glDepthMask(GL_TRUE);  // the state a clear leaves
        return;
    }
    glDisable(GL_SCISSOR_TEST);
    for (std::size_t i = 0; i < d.colors.size(); ++i)
        if (d.colors[i].clear) glClearNamedFramebufferfv(f, GL_COLOR, static_cast<GLint>(i), d.colors[i].clear_value);
    if (d.depth && d.depth->clear) {
        glDepthMask(GL_TRUE);
        glClearNamedFramebufferfv(f, GL_DEPTH, 0, d.depth->clear_value);
    }
}

void end_pass() { glPopDebugGroup(); }

namespace {
GLuint empty_vao() {
    static GLuint vao = 0;
    if (vao == 0 || glIsVertexArray(vao) != GL_TRUE) glCreateVertexArrays(1, &vao);
    return vao;
}
}  // namespace

void draw_fullscreen() {
    glBindVertexArray(empty_vao());
    glDrawArrays(GL_TRIANGLES, 0, 3);
    note_first_draw();
}

namespace {
void del_vertex_array(GLuint n) { glDeleteVertexArrays(1, &n); }
}  // namespace

Handle make_vertex_layout(std::string_view lbl, std::span<const VertexAttr> attrs) {
    GLuint vao = 0;
    glCreateVertexArrays(1, &vao);
    for (const VertexAttr& a : attrs) {
        glEnableVertexArrayAttrib(vao, a.location);
        glVertexArrayAttribFormat(vao, a.location, static_cast<GLint>(a.components), GL_FLOAT, GL_FALSE, a.offset);
        glVertexArrayAttribBinding(vao, a.location, 0);
    }
    label(GL_VERTEX_ARRAY, vao, lbl);
    return Handle(vao, del_vertex_array);
}

void set_mesh_buffers(const Handle& layout, GLuint_t vertex_buffer, std::uint32_t stride, GLuint_t index_buffer) {
    glVertexArrayVertexBuffer(layout.get(), 0, vertex_buffer, 0, static_cast<GLsizei>(stride));
    glVertexArrayElementBuffer(layout.get(), index_buffer);
    glBindVertexArray(layout.get());
}

namespace {
// The next run of a paced draw with `left` still to go: `run`, or all that is left when that is
// under one and a half runs (no short run at the end).
std::uint32_t next_run(std::uint32_t left, std::uint32_t run) { return left > run + run / 2 ? run : left; }
}  // namespace

void draw_indexed(std::uint32_t first, std::uint32_t count) {
    while (count > 0) {
        const std::uint32_t n = next_run(count, paced_triangles * 3);
        glDrawElements(GL_TRIANGLES, static_cast<GLsizei>(n), GL_UNSIGNED_INT,
                       reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first) * sizeof(std::uint32_t)));
        pace_draws(n / 3);
        first += n;
        count -= n;
    }
}

namespace {
// The drawing thread's count since its last fence, and that fence (each thread draws in its
// own context; the renderer's contexts share their objects). The fence is a plain name, left
// alone when the thread ends, whatever context is current then, and passed over when the
// contexts it was made in are gone.
struct Pacing {
    std::uint64_t since = 0;
    GLsync last = nullptr;
};
thread_local Pacing pacing;
}  // namespace

void pace_draws(std::uint64_t triangles) {
    note_first_draw();
    pacing.since += triangles;
    if (pacing.since < paced_triangles) return;
    pacing.since = 0;
    GLsync now = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    if (pacing.last != nullptr && glIsSync(pacing.last) == GL_TRUE) {
        glClientWaitSync(pacing.last, GL_SYNC_FLUSH_COMMANDS_BIT, GL_TIMEOUT_IGNORED);
        glDeleteSync(pacing.last);
    }
    pacing.last = now;
}

void draw_instanced(std::uint32_t first_index, std::uint32_t count, std::int32_t base_vertex, std::uint32_t first_instance,
                    std::uint32_t instances) {
    if (count == 0) return;
    const std::uint64_t per = std::max<std::uint64_t>(count / 3, 1);
    const auto run = static_cast<std::uint32_t>(std::max<std::uint64_t>(paced_triangles / per, 1));
    while (instances > 0) {
        const std::uint32_t n = next_run(instances, run);
        glDrawElementsInstancedBaseVertexBaseInstance(GL_TRIANGLES, static_cast<GLsizei>(count), GL_UNSIGNED_INT,
                                                      reinterpret_cast<const void*>(static_cast<std::uintptr_t>(first_index) * sizeof(std::uint32_t)),
                                                      static_cast<GLsizei>(n), base_vertex, first_instance);
        pace_draws(per * n);
        first_instance += n;
        instances -= n;
    }
}

void bind_uniform(std::uint32_t group, std::uint32_t binding, GLuint_t buffer, std::size_t offset, std::size_t size) {
    glBindBufferRange(GL_UNIFORM_BUFFER, unit(group, binding), buffer, static_cast<GLintptr>(offset),
                      static_cast<GLsizeiptr>(size));
}

void barrier(unsigned int bits) { glMemoryBarrier(bits); }

Fence& Fence::operator=(Fence&& o) noexcept {
    if (this != &o) {
        if (sync != nullptr) glDeleteSync(static_cast<GLsync>(sync));
        sync = std::exchange(o.sync, nullptr);
    }
    return *this;
}
Fence::~Fence() {
    if (sync != nullptr) glDeleteSync(static_cast<GLsync>(sync));
}
Fence insert_fence() {
    Fence f;
    f.sync = glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0);
    return f;
}
bool wait(Fence& f, std::uint64_t timeout_ns) {
    if (f.sync == nullptr) return true;
    GLenum r = glClientWaitSync(static_cast<GLsync>(f.sync), GL_SYNC_FLUSH_COMMANDS_BIT, timeout_ns);
    return r == GL_ALREADY_SIGNALED || r == GL_CONDITION_SATISFIED;
}

TimestampQueries::TimestampQueries(std::uint32_t count) : ids(count, 0) {
    if (count > 0) glGenQueries(static_cast<GLsizei>(count), ids.data());
}
TimestampQueries& TimestampQueries::operator=(TimestampQueries&& o) noexcept {
    if (this != &o) {
        if (!ids.empty()) glDeleteQueries(static_cast<GLsizei>(ids.size()), ids.data());
        ids = std::move(o.ids);
    }
    return *this;
}
TimestampQueries::~TimestampQueries() {
    if (!ids.empty()) glDeleteQueries(static_cast<GLsizei>(ids.size()), ids.data());
}
void TimestampQueries::stamp(std::uint32_t index) {
    if (index < ids.size()) glQueryCounter(ids[index], GL_TIMESTAMP);
}
std::vector<std::uint64_t> TimestampQueries::read(std::uint32_t n) {
    std::vector<std::uint64_t> t(std::min<std::size_t>(n, ids.size()), 0);
    for (std::size_t i = 0; i < t.size(); ++i) {
        GLuint64 v = 0;
        glGetQueryObjectui64v(ids[i], GL_QUERY_RESULT, &v);
        t[i] = v;
    }
    return t;
}

namespace {
constexpr GLenum stage_kinds[StageStatistics::kinds] = {GL_VERTEX_SHADER_INVOCATIONS_ARB, GL_FRAGMENT_SHADER_INVOCATIONS_ARB,
                                                        GL_COMPUTE_SHADER_INVOCATIONS_ARB};
}

StageStatistics::StageStatistics(std::uint32_t intervals) : ids(intervals * kinds, 0) {
    if (!ids.empty()) glGenQueries(static_cast<GLsizei>(ids.size()), ids.data());
}
StageStatistics& StageStatistics::operator=(StageStatistics&& o) noexcept {
    if (this != &o) {
        close();
        if (!ids.empty()) glDeleteQueries(static_cast<GLsizei>(ids.size()), ids.data());
        ids = std::move(o.ids);
        open = std::exchange(o.open, -1);
    }
    return *this;
}
StageStatistics::~StageStatistics() {
    close();
    if (!ids.empty()) glDeleteQueries(static_cast<GLsizei>(ids.size()), ids.data());
}
void StageStatistics::close() {
    if (open < 0) return;
    for (GLenum kind : stage_kinds) glEndQuery(kind);
    open = -1;
}
void StageStatistics::next(std::uint32_t index) {
    close();
    if ((index + 1) * kinds > ids.size()) return;
    for (std::uint32_t k = 0; k < kinds; ++k) glBeginQuery(stage_kinds[k], ids[index * kinds + k]);
    open = static_cast<std::int32_t>(index);
}
std::vector<std::array<std::uint64_t, StageStatistics::kinds>> StageStatistics::read(std::uint32_t n) {
    close();
    std::vector<std::array<std::uint64_t, kinds>> out(std::min<std::size_t>(n, ids.size() / kinds));
    for (std::size_t i = 1; i < out.size(); ++i)
        for (std::uint32_t k = 0; k < kinds; ++k) {
            GLuint64 v = 0;
            glGetQueryObjectui64v(ids[i * kinds + k], GL_QUERY_RESULT, &v);
            out[i][k] = v;
        }
    return out;
}

}  // namespace vz::gpu
