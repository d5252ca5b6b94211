/*
 * Builds the GLSL text the renderer's programs are compiled from. The embedded files are found by
 * name through text, compose joins them by a table of recipes into modules, and stage_source wraps
 * a module's text in the defines and the main function of one entry point. One module thus serves
 * several programs, each naming its own entry. The only setting kept here is the near-bound flag,
 * which stage_source reads at each call, so it must be set before the sources it should affect are
 * made.
 */
#include "render/shaders.h"

#include <atomic>
#include <cctype>

#include <fmt/format.h>

#include "gpu/programs.h"
#include "render/lettering.h"

// The GLSL sources, linked in by the build (cmake/embed.cmake).
#define VZ_GLSL(sym)                                  \
    extern "C" const unsigned char sym[];             \
    extern "C" const unsigned long long sym##_size;
// Each line declares a text and its length, both of which the build must supply under these names.
// A new file needs a line here and another in text below.
VZ_GLSL(vz_glsl_hash)
VZ_GLSL(vz_glsl_common)
VZ_GLSL(vz_glsl_lut)
VZ_GLSL(vz_glsl_sky)
VZ_GLSL(vz_glsl_composite)
VZ_GLSL(vz_glsl_post)
VZ_GLSL(vz_glsl_ao)
VZ_GLSL(vz_glsl_taa)
VZ_GLSL(vz_glsl_resolve)
VZ_GLSL(vz_glsl_csmix)
VZ_GLSL(vz_glsl_plane)
VZ_GLSL(vz_glsl_terrain)
VZ_GLSL(vz_glsl_ground)
VZ_GLSL(vz_glsl_detail)
VZ_GLSL(vz_glsl_ocean)
VZ_GLSL(vz_glsl_airfield)
VZ_GLSL(vz_glsl_roads)
VZ_GLSL(vz_glsl_inst)
VZ_GLSL(vz_glsl_buildings)
VZ_GLSL(vz_glsl_trees)
VZ_GLSL(vz_glsl_cloudfield)
VZ_GLSL(vz_glsl_clouds)
VZ_GLSL(vz_glsl_noise3d)
VZ_GLSL(vz_glsl_lights)
VZ_GLSL(vz_glsl_precip)
VZ_GLSL(vz_glsl_photo)
VZ_GLSL(vz_glsl_facade)
VZ_GLSL(vz_glsl_shore)
VZ_GLSL(vz_glsl_psim)
VZ_GLSL(vz_glsl_pdraw)
VZ_GLSL(vz_glsl_vol)
VZ_GLSL(vz_glsl_lettering)
VZ_GLSL(vz_glsl_deck747)
VZ_GLSL(vz_glsl_pit18)
#undef VZ_GLSL

namespace vz::render::shaders {

namespace {
// Makes a view without copying. The length is passed along because nothing here relies on a
// closing zero byte.
std::string_view view(const unsigned char* p, unsigned long long n) {
    return {reinterpret_cast<const char*>(p), static_cast<std::size_t>(n)};
}
}  // namespace

// The library is the shared hash, common.glsl, then the cloud field: the field's functions are
// declared in common.glsl and used by its lighting.
std::string_view common() {
    // Joined once, at the first call, and kept until the program ends, so the views handed out
    // stay valid.
    static const std::string lib =
        with_library(with_library(view(vz_glsl_hash, vz_glsl_hash_size), view(vz_glsl_common, vz_glsl_common_size)),
                     view(vz_glsl_cloudfield, vz_glsl_cloudfield_size));
    return lib;
}

std::string_view text(std::string_view file) {
    // This name gives the whole joined library, not the bare file. The bare one is reached only
    // within common.
    if (file == "common.glsl") return common();
    if (file == "hash.glsl") return view(vz_glsl_hash, vz_glsl_hash_size);
    if (file == "lettering.glsl") return view(vz_glsl_lettering, vz_glsl_lettering_size);
    if (file == "deck747.glsl") return view(vz_glsl_deck747, vz_glsl_deck747_size);
    if (file == "pit18.glsl") return view(vz_glsl_pit18, vz_glsl_pit18_size);
    if (file == "lut.glsl") return view(vz_glsl_lut, vz_glsl_lut_size);
    if (file == "sky.glsl") return view(vz_glsl_sky, vz_glsl_sky_size);
    if (file == "composite.glsl") return view(vz_glsl_composite, vz_glsl_composite_size);
    if (file == "post.glsl") return view(vz_glsl_post, vz_glsl_post_size);
    if (file == "ao.glsl") return view(vz_glsl_ao, vz_glsl_ao_size);
    if (file == "taa.glsl") return view(vz_glsl_taa, vz_glsl_taa_size);
    if (file == "resolve.glsl") return view(vz_glsl_resolve, vz_glsl_resolve_size);
    if (file == "csmix.glsl") return view(vz_glsl_csmix, vz_glsl_csmix_size);
    if (file == "plane.glsl") return view(vz_glsl_plane, vz_glsl_plane_size);
    if (file == "terrain.glsl") return view(vz_glsl_terrain, vz_glsl_terrain_size);
    if (file == "ground.glsl") return view(vz_glsl_ground, vz_glsl_ground_size);
    if (file == "detail.glsl") return view(vz_glsl_detail, vz_glsl_detail_size);
    if (file == "ocean.glsl") return view(vz_glsl_ocean, vz_glsl_ocean_size);
    if (file == "airfield.glsl") return view(vz_glsl_airfield, vz_glsl_airfield_size);
    if (file == "roads.glsl") return view(vz_glsl_roads, vz_glsl_roads_size);
    if (file == "inst.glsl") return view(vz_glsl_inst, vz_glsl_inst_size);
    if (file == "buildings.glsl") return view(vz_glsl_buildings, vz_glsl_buildings_size);
    if (file == "trees.glsl") return view(vz_glsl_trees, vz_glsl_trees_size);
    if (file == "cloudfield.glsl") return view(vz_glsl_cloudfield, vz_glsl_cloudfield_size);
    if (file == "clouds.glsl") return view(vz_glsl_clouds, vz_glsl_clouds_size);
    if (file == "noise3d.glsl") return view(vz_glsl_noise3d, vz_glsl_noise3d_size);
    if (file == "lights.glsl") return view(vz_glsl_lights, vz_glsl_lights_size);
    if (file == "precip.glsl") return view(vz_glsl_precip, vz_glsl_precip_size);
    if (file == "photo.glsl") return view(vz_glsl_photo, vz_glsl_photo_size);
    if (file == "facade.glsl") return view(vz_glsl_facade, vz_glsl_facade_size);
    if (file == "shore.glsl") return view(vz_glsl_shore, vz_glsl_shore_size);
    if (file == "psim.glsl") return view(vz_glsl_psim, vz_glsl_psim_size);
    if (file == "pdraw.glsl") return view(vz_glsl_pdraw, vz_glsl_pdraw_size);
    if (file == "vol.glsl") return view(vz_glsl_vol, vz_glsl_vol_size);
    // An unknown name gives an empty text rather than an error, and the callers here do not test
    // for it.
    return {};
}

std::string with_library(std::string_view library, std::string_view t) {
    std::string s;
    s.reserve(library.size() + 1 + t.size());
    s.append(library);
    // The line break keeps the first line of `t` from running into the library's last, which
    // matters if that is a comment or a preprocessor directive.
    s.push_back('\n');
    s.append(t);
    return s;
}

// Replaces the first marker only. A text without one comes back unchanged and the insert is
// dropped, so a template must keep its marker.
std::string fill(std::string_view tmpl, std::string_view insert) {
    auto at = tmpl.find(insert_marker);
    if (at == std::string_view::npos) return std::string(tmpl);
    std::string s(tmpl.substr(0, at));
    s.append(insert);
    s.append(tmpl.substr(at + insert_marker.size()));
    return s;
}

std::string compute_text(std::string_view file, std::uint32_t side) {
    // The constant goes first so that both the hash and the file can use it: a side of 64 gives
    // `const int SIDE = 64;`. Only the hash is put before the file, not the whole library.
    std::string s = fmt::format("const int SIDE = {};\n", side);
    s.append(with_library(text("hash.glsl"), text(file)));
    return s;
}

// The table leads because GLSL needs a name declared before its use.
std::string lettering_text() { return string_table_text() + std::string(text("lettering.glsl")); }

namespace {

// How each module's text is put together, in set-up order: the pass text, the text put at its
// insertion point (a template), and whether the library comes first.
struct Recipe {
    // `insert` is a file name, empty for none, or one of the bracketed names, which are no files:
    // compose builds the text for those itself.
    std::string_view label, file, insert;
    bool library = true;
};
constexpr Recipe recipes[] = {
    {"lut", "lut.glsl", ""},
    // The ground materials are kept in a text of their own, put where the terrain uses them.
    {"terrain", "terrain.glsl", "ground.glsl"},
    {"photo", "photo.glsl", ""},
    {"buildings", "buildings.glsl", "facade.glsl"},
    {"plane", "plane.glsl", "(string table)"},
    {"composite", "composite.glsl", "sky.glsl"},
    {"clouds", "clouds.glsl", "sky.glsl"},
    {"post", "post.glsl", ""},
    {"roads", "roads.glsl", ""},
    {"airfield", "airfield.glsl", ""},
    {"lights", "lights.glsl", ""},
    {"trees", "trees.glsl", ""},
    {"inst", "inst.glsl", "facade.glsl"},
    {"ao", "ao.glsl", ""},
    {"taa", "taa.glsl", ""},
    {"precip", "precip.glsl", ""},
    {"psim", "psim.glsl", ""},
    // The particles' drawing reads the simulation's record and uniform as declared there.
    {"pdraw", "pdraw.glsl", "(particle record)"},
    // The smoke volume splats the same records.
    {"vol", "vol.glsl", "(particle record)"},
    {"resolve", "resolve.glsl", "", false},
    {"ocean", "ocean.glsl", "", false},
    {"shore", "shore.glsl", "", false},
    {"csmix", "csmix.glsl", "", false},
};

// The insert is filled in before the library is added, so a marker is looked for in the pass text
// alone. "terrain" becomes the library, then terrain.glsl with ground.glsl at its marker. The
// particle record is not put at a marker: the whole of psim.glsl goes ahead of the file.
Module compose(const Recipe& r) {
    std::string body;
    if (r.insert.empty()) body = std::string(text(r.file));
    // The airliner's and the fighter's displays print with the lettering, so they follow it.
    else if (r.insert == "(string table)")
        body = fill(text(r.file), lettering_text() + std::string(text("deck747.glsl")) + std::string(text("pit18.glsl")));
    else if (r.insert == "(particle record)") body = with_library(text("psim.glsl"), text(r.file));
    else body = fill(text(r.file), text(r.insert));
    if (!r.library) return {r.label, std::move(body), false};
    return {r.label, with_library(common(), body), true};
}

}  // namespace

// Nothing is cached: each call joins all the texts anew, with a copy of the library in every
// module that takes it.
std::vector<Module> modules() {
    std::vector<Module> m;
    for (const Recipe& r : recipes) m.push_back(compose(r));
    return m;
}

std::expected<std::string, std::string> module_text(std::string_view label) {
    for (const Recipe& r : recipes)
        if (r.label == label) return compose(r).text;
    return std::unexpected(fmt::format("no shader module \"{}\"", label));
}

namespace {
// The calls of `name(` in a text, not counting those of longer names that end in it.
std::size_t calls(std::string_view text, std::string_view name) {
    std::size_t n = 0;
    // A plain text search, so a definition or a mention in a comment counts too. `name` brings its
    // opening bracket, and the character before it decides: "shade(" is not counted in
    // "sky_shade(", but is at the very start of the text.
    for (auto at = text.find(name); at != std::string_view::npos; at = text.find(name, at + name.size())) {
        const char before = at > 0 ? text[at - 1] : ' ';
        n += !(std::isalnum(static_cast<unsigned char>(before)) || before == '_');
    }
    return n;
}
std::size_t sun_shadow_calls(std::string_view text) { return calls(text, "shadow_at(") + calls(text, "shade("); }
// Atomic, so that sources may be built on one thread while another sets it.
std::atomic<bool> near_bound{false};
}  // namespace

// Sources already made keep the setting they were built with.
void keep_near_bound(bool on) { near_bound = on; }

bool takes_sun_shadows(std::string_view module_text) {
    // The library has matches of its own, which say nothing about the module holding it, so only a
    // count above the library's tells. Were there 3 in the library, a module adding one call would
    // have 4 and take the shadows, and one adding none would not.
    static const std::size_t in_library = sun_shadow_calls(common());
    return sun_shadow_calls(module_text) > in_library;
}

std::string stage_source(std::string_view module_text, std::string_view entry, EntryKind kind, std::uint32_t samples) {
    bool vertex = kind == EntryKind::VertexFull || kind == EntryKind::Vertex;
    // The compute string carries two defines in one: the format below puts `#define` before it and
    // ` 1` after it, so an entry `cs_a` gives `#define VZ_COMPUTE 1` and `#define VZ_CS_cs_a 1`.
    std::string stage = kind == EntryKind::Compute ? fmt::format("VZ_COMPUTE 1\n#define VZ_CS_{}", entry)
                        : vertex                   ? std::string("VZ_VERTEX")
                                                   : std::string("VZ_FRAGMENT");
    // The version line must come before the other directives and code, so module texts cannot
    // bring their own.
    std::string s = fmt::format("#version 450 core\n#define {} 1\n#define VZ_SAMPLES {}\n", stage, samples);
    // The programs that look up the sun's shadows are built for the graphics setting's shadows,
    // on or off, and linked again when it turns (gpu/programs.h).
    if (takes_sun_shadows(module_text)) s.append(gpu::switch_line(gpu::switch_on()));
    if (near_bound) s.append("#define VZ_NEAR_BOUND 1\n");
    // Restarts the numbering, so the lines in a compiler's messages count from the start of the
    // module text however many defines stand above it.
    s.append("#line 1\n");
    s.append(module_text);
    // The kind fixes the signature the entry must have: a color entry takes `v_uv` and returns a
    // vec4, a depth entry takes nothing and returns the depth, and the others are called with
    // nothing and write their own outputs. The doubled braces are fmt's way to print one.
    switch (kind) {
        case EntryKind::Color:
            s += fmt::format("\nlayout(location = 0) out vec4 vz_out;\nvoid main() {{ vz_out = {}(v_uv); }}\n", entry);
            break;
        case EntryKind::Depth:
            s += fmt::format("\nvoid main() {{ gl_FragDepth = {}(); }}\n", entry);
            break;
        case EntryKind::VertexFull:
        case EntryKind::Vertex:
        case EntryKind::Fragment:
        case EntryKind::Compute:
            s += fmt::format("\nvoid main() {{ {}(); }}\n", entry);
            break;
    }
    return s;
}

std::string full_screen_at_depth(float depth, std::uint32_t samples) {
    // Runs the library's vs_full and then overwrites the z it left. The guard keeps gl_Position
    // out of the other stages. A depth printed as a whole number, such as 1, still compiles, since
    // GLSL turns an int into a float on assignment.
    const std::string at =
        fmt::format("{}\n#ifdef VZ_VERTEX\nvoid vs_at() {{ vs_full(); gl_Position.z = {}; }}\n#endif\n", common(), depth);
    return stage_source(at, "vs_at", EntryKind::VertexFull, samples);
}

}  // namespace vz::render::shaders
