#pragma once
// Our thin layer over OpenGL 4.5 core: owned GL objects, textures with their views,
// programs with their fixed state ("pipelines"), (group, binding) -> GL binding points
// ("bind groups"), passes, barriers, fences and timer queries.
//
// Conventions of the whole renderer: reverse-Z depth (D32F, cleared to 0, test GREATER) with
// glClipControl(GL_UPPER_LEFT, GL_ZERO_TO_ONE), so that texel row 0 is the top of an image and
// clip-space y points up, as in the shaders' own conventions. Counter-clockwise triangles
// face the viewer as drawn in clip space; the upper-left origin mirrors y, so GL is told CW.
#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace vz::gpu {

using GLuint_t = unsigned int;
using GLenum_t = unsigned int;

// One GL object name with its deleter; moves, never copies.
class Handle {
public:
    using Deleter = void (*)(GLuint_t);
    Handle() = default;
    Handle(GLuint_t name, Deleter del) : name_(name), del_(del) {}
    Handle(Handle&& o) noexcept : name_(std::exchange(o.name_, 0)), del_(o.del_) {}
    Handle& operator=(Handle&& o) noexcept {
        if (this != &o) {
            reset();
            name_ = std::exchange(o.name_, 0);
            del_ = o.del_;
        }
        return *this;
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() { reset(); }
    void reset() noexcept {
        if (name_ != 0 && del_ != nullptr) del_(name_);
        name_ = 0;
    }
    GLuint_t get() const { return name_; }
    explicit operator bool() const { return name_ != 0; }

private:
    GLuint_t name_ = 0;
    Deleter del_ = nullptr;
};

// --- Limits and checks of data that comes from outside ---

struct Limits {
    std::int32_t max_texture_2d = 0;
    std::int32_t max_texture_3d = 0;
    std::int32_t max_array_layers = 0;
    std::int32_t max_samples = 0;
    std::int64_t max_buffer = 268435456;
};
Limits query_limits();

// Index lists from scenery or imported models: every index must name an existing vertex
// (GL does no bounds checking on draws).
std::expected<void, std::string> check_indices(std::span<const std::uint32_t> indices, std::size_t vertex_count);
// Mip chain of a square n x n texture: level i must hold exactly max(n >> i, 1)^2 x texel bytes,
// the side must fit the device and the chain may not be longer than the full chain.
std::expected<void, std::string> check_square_levels(std::uint32_t side, std::uint32_t texel_bytes,
                                                      std::span<const std::span<const std::uint8_t>> levels,
                                                      std::int32_t max_side);
// A write of `bytes` at `offset` into a buffer of `size` bytes.
std::expected<void, std::string> check_range(std::size_t offset, std::size_t bytes, std::size_t size);

// --- Buffers ---

struct Buffer {
    Handle handle;
    std::size_t size = 0;
    GLuint_t id() const { return handle.get(); }
};
// Immutable storage, dynamic (sub-data writes allowed). `data` may be empty (zero-filled).
Buffer make_buffer(std::string_view label, std::size_t size, std::span<const std::uint8_t> data = {});
std::expected<void, std::string> write_buffer(Buffer& b, std::size_t offset, std::span<const std::uint8_t> data);
// The bytes of every buffer `make_buffer` has handed out that is still alive.
std::size_t buffer_bytes();
// Immutable storage left unfilled, for a buffer that is written in full before it is read (no
// zeroed copy of its size is made on the CPU).
Buffer make_unfilled_buffer(std::string_view label, std::size_t size);
// A buffer of `size` bytes left to be made when it is first written (`make_written`); one of no
// bytes is made now, as a placeholder of 64.
Buffer deferred_buffer(std::string_view label, std::size_t size);
// Makes a deferred buffer with its first bytes written; other buffers are written as
// `write_buffer` does.
std::expected<void, std::string> make_written(Buffer& b, std::string_view label, std::size_t offset,
                                              std::span<const std::uint8_t> data);

// --- Textures and views ---

enum class Format : std::uint8_t { Rgba16F, Rgba8, Rg16F, R8, R32F, Depth32F, Rgba8Srgb };
GLenum_t internal_format(Format f);
std::uint32_t texel_bytes(Format f);

enum class Dim : std::uint8_t { D2, D2Array, D3, D2Ms };

struct TextureDesc {
    std::string label;
    Dim dim = Dim::D2;
    Format format = Format::Rgba16F;
    std::uint32_t width = 1, height = 1, depth = 1;  // depth: layers or slices
    std::uint32_t levels = 1;
    std::uint32_t samples = 1;
};

struct Texture {
    Handle handle;
    TextureDesc desc;
    GLuint_t id() const { return handle.get(); }
};
Texture make_texture(const TextureDesc& d);
// The bytes a texture of `d` holds: every level, layer and sample.
std::size_t texture_storage_bytes(const TextureDesc& d);
// The bytes of every texture `make_texture` has made that is still alive.
std::size_t texture_bytes();
// The live textures' and buffers' bytes by label, largest first: what a software GPU keeps in
// the program's own memory, for the debug log.
std::vector<std::pair<std::string, std::size_t>> live_bytes_by_label();

// A view of some levels/layers of a texture (glTextureView); shares the storage.
struct View {
    Handle handle;
    GLuint_t id() const { return handle.get(); }
};
View make_view(const Texture& t, Dim dim, std::uint32_t base_level, std::uint32_t levels,
               std::uint32_t base_layer = 0, std::uint32_t layers = 1);

// A square texture whose every mip level comes ready-made from the CPU; sizes checked first.
std::expected<Texture, std::string> texture_with_data(std::string_view label, std::uint32_t side, Format format,
                                                      std::span<const std::span<const std::uint8_t>> levels,
                                                      std::int32_t max_side);

// --- Samplers ---

enum class Wrap : std::uint8_t { Clamp, Repeat };
struct SamplerDesc {
    Wrap wrap = Wrap::Clamp;
    bool linear = true;
    bool mip_linear = true;
    float anisotropy = 1;
    bool compare_less_equal = false;
};
Handle make_sampler(const SamplerDesc& d);

// --- Programs and pipelines ---

enum class Stage : std::uint8_t { Vertex, Fragment, Compute };
// Waits until a program queued for the compiler threads is linked (gpu/programs.h); at once for
// any other.
void wait_program(GLuint_t program);
// Compiles one stage; the error text carries the label and the driver's log.
std::expected<Handle, std::string> compile_shader(Stage stage, std::string_view label, std::string_view source);
std::expected<Handle, std::string> link_program(std::string_view label, std::span<const GLuint_t> shaders);
// Reloads a linked program from its own binary, in place, where the driver hands binaries out:
// linked from source, a program holds more of the driver's memory than loaded from a binary.
// False when the reload failed, which leaves the program unlinked.
bool compact_program(GLuint_t program);

enum class Blend : std::uint8_t {
    None,
    Additive,       // src + dst, both colour and alpha
    Invert,         // colour: src x (1 - dst) + dst x (1 - src); alpha kept
    Premultiplied,  // src + dst x (1 - src alpha)
    // Target 0: colour src alpha over dst, its alpha kept; the other targets are not written.
    OverFirstTarget,
    Max,  // the larger of src and dst, colour and alpha
};
enum class DepthTest : std::uint8_t { None, Greater, GreaterEqual, Always, LessEqual, Equal };
enum class Cull : std::uint8_t { None, Back, Front };

struct Pipeline {
    std::string label;
    Handle program;
    Blend blend = Blend::None;
    DepthTest depth = DepthTest::None;
    bool depth_write = false;
    Cull cull = Cull::None;
    float bias_constant = 0, bias_slope = 0;  // depth bias in the rasteriser (shadow maps)
    bool color_writes = true;                 // false for depth-only passes
    // The program, linked: a queued one is waited for.
    GLuint_t id() const {
        wait_program(program.get());
        return program.get();
    }
};
// Applies the program and its fixed state.
void use(const Pipeline& p);

// The drawing thread's first draw with each program in its context: a software rasteriser
// makes a program's code for the draw's state there, compiling it, or reading it back from
// its shader cache when an earlier start compiled it. `slow_seconds` sums the first draws that
// took `slow_first_draw_s` or longer (the compiled ones), `last_slow` when the last ended.
inline constexpr double slow_first_draw_s = 0.1;
struct FirstDraws {
    double slow_seconds = 0;
    std::chrono::steady_clock::time_point last_slow{};
};
FirstDraws first_draws();
// Starts the sums again, for a new context. The programs drawn with so far stay known: their
// first draws there read back what the old context compiled.
void restart_first_draws();
// For tests: while recording is on, `use` notes each program it applies; the list comes back
// (in order of first use, and emptied) from `recorded_programs`, with `first_shown` only those
// first applied outside the unseen frames (`set_first_pixel_only`).
void record_programs(bool on);
std::vector<GLuint_t> recorded_programs(bool first_shown = false);

// --- Bind groups: (group, binding) -> GL units ---

// Texture units: group g, binding b -> unit g * units_per_group + b. Uniform and storage
// buffer bindings follow the same rule on their own binding points.
inline constexpr std::uint32_t units_per_group = 20;
inline constexpr std::uint32_t unit(std::uint32_t group, std::uint32_t binding) {
    return group * units_per_group + binding;
}

struct BindEntry {
    enum class Kind : std::uint8_t { Texture, Uniform, Storage, Image } kind = Kind::Texture;
    std::uint32_t binding = 0;
    GLuint_t object = 0;  // texture / view / buffer name (not owned)
    GLuint_t sampler = 0; // for textures
    std::size_t offset = 0, size = 0;  // for buffers; size 0 = whole
    GLenum_t image_format = 0;         // for images
    bool image_write = true;
};
struct BindGroup {
    std::string label;
    std::uint32_t group = 0;
    std::vector<BindEntry> entries;
};
void bind(const BindGroup& g);

// --- Passes ---

struct Attachment {
    GLuint_t texture = 0;  // texture or view name
    std::uint32_t level = 0;
    bool clear = true;
    float clear_value[4] = {0, 0, 0, 0};
};
// A target drawn over with what it holds kept.
inline Attachment kept(GLuint_t texture) {
    Attachment a;
    a.texture = texture;
    a.clear = false;
    return a;
}
enum class Origin : std::uint8_t {
    UpperLeft,  // scene images: row 0 is the top
    LowerLeft,  // images in the window's own convention (the final image and the window)
};
struct PassDesc {
    std::string_view label;
    std::vector<Attachment> colors;
    std::optional<Attachment> depth;  // depth clear value in clear_value[0]
    std::uint32_t width = 0, height = 0;
    Origin origin = Origin::UpperLeft;
    bool to_window = false;  // the default framebuffer
};

// Framebuffers are cached by their attachments; the cache is dropped with `forget_framebuffers`.
void begin_pass(const PassDesc& d);
// While on, every pass begun draws and blits into its first pixel only and clears nothing: the
// first frames drawn to compile the pipelines' variants then cost none of the fill work of a
// software rasteriser. What such a pass leaves in its targets is of no use.
void set_first_pixel_only(bool on);
bool first_pixel_only_on();
void end_pass();
void forget_framebuffers();
// Drops the cached framebuffers that hold `texture`, before it is deleted: a framebuffer that is
// not bound keeps a deleted texture's storage alive, and its name may come back for another.
void forget_framebuffers_of(GLuint_t texture);
// One full-screen triangle made from the vertex index.
void draw_fullscreen();

// --- Vertex layouts and indexed draws ---

// One float attribute of an interleaved vertex: `components` floats at `offset`.
struct VertexAttr {
    std::uint32_t location = 0;
    std::uint32_t components = 3;
    std::uint32_t offset = 0;
};
// A vertex array object holding one interleaved layout on binding 0; the buffers are set per draw.
Handle make_vertex_layout(std::string_view label, std::span<const VertexAttr> attrs);
// Binds the layout with this vertex buffer (whole, from offset 0) and u32 index buffer.
void set_mesh_buffers(const Handle& layout, GLuint_t vertex_buffer, std::uint32_t stride, GLuint_t index_buffer);
// Draws `count` u32 indices from index `first` of the bound index buffer, one instance. A list
// of more than one and a half `paced_triangles` goes in runs of that many, one after the other:
// the same picture, while the rasteriser holds only a few runs binned at a time.
void draw_indexed(std::uint32_t first, std::uint32_t count);
// A software rasteriser bins each draw's triangles, their setup and the screen tiles they
// cover, into scenes that its own threads fill later; the thread that draws goes on binning
// while they work, as far ahead as it is let. Over a frame's heavy passes (the shadow cascades,
// the shore masks' ground) the scenes binned and not yet drawn held some hundreds of MB at once.
// Each draw of many triangles reports them here: every `paced_triangles` of them the work so
// far is fenced, and the fence before it is waited for, so that about two such steps wait at a
// time and the rasteriser's threads always have the one before.
inline constexpr std::uint64_t paced_triangles = 16384;
void pace_draws(std::uint64_t triangles);
// One model's instances `first_instance` on, `instances` of them (u32 indices from
// `first_index`, `base_vertex` added), drawn in runs of about `paced_triangles` each, in order:
// the same picture as one draw. The instance attributes must start from the base instance.
void draw_instanced(std::uint32_t first_index, std::uint32_t count, std::int32_t base_vertex, std::uint32_t first_instance,
                    std::uint32_t instances);

// A uniform buffer window at (group, binding): the dynamic offset of a per-draw slot.
void bind_uniform(std::uint32_t group, std::uint32_t binding, GLuint_t buffer, std::size_t offset, std::size_t size);

// Makes the writes of earlier passes visible to the reads that follow.
void barrier(unsigned int bits);

// --- Fences and timer queries ---

struct Fence {
    void* sync = nullptr;
    Fence() = default;
    Fence(Fence&& o) noexcept : sync(std::exchange(o.sync, nullptr)) {}
    Fence& operator=(Fence&& o) noexcept;
    Fence(const Fence&) = delete;
    Fence& operator=(const Fence&) = delete;
    ~Fence();
};
Fence insert_fence();
// Waits until the GPU passed the fence (or timeout); true when it did.
bool wait(Fence& f, std::uint64_t timeout_ns);

struct TimestampQueries {
    std::vector<GLuint_t> ids;
    TimestampQueries() = default;
    explicit TimestampQueries(std::uint32_t count);
    TimestampQueries(TimestampQueries&& o) noexcept : ids(std::move(o.ids)) {}
    TimestampQueries& operator=(TimestampQueries&&) noexcept;
    ~TimestampQueries();
    void stamp(std::uint32_t index);
    // Blocks until the results of queries 0..n-1 are there.
    std::vector<std::uint64_t> read(std::uint32_t n);
};

// The pipeline's own counts between two stamps of the frame: vertex and fragment shader
// invocations and compute invocations, for the stage timing's per-frame report. One set of
// queries per interval; interval k is what ran between stamps k-1 and k.
struct StageStatistics {
    static constexpr std::uint32_t kinds = 3;  // vertices, fragments, compute
    std::vector<GLuint_t> ids;
    std::int32_t open = -1;
    StageStatistics() = default;
    explicit StageStatistics(std::uint32_t intervals);
    StageStatistics(StageStatistics&& o) noexcept : ids(std::move(o.ids)), open(std::exchange(o.open, -1)) {}
    StageStatistics& operator=(StageStatistics&&) noexcept;
    ~StageStatistics();
    // Ends the open interval's counting and starts interval `index`'s.
    void next(std::uint32_t index);
    void close();
    // Blocks until the counts of intervals 1..n-1 are there; entry k is interval k's.
    std::vector<std::array<std::uint64_t, kinds>> read(std::uint32_t n);
};

// Labels GL objects for debuggers.
void label(GLenum_t kind, GLuint_t name, std::string_view text);

}  // namespace vz::gpu
