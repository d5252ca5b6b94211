#pragma once
// The GPU renderer: the GL 4.5 core context of the main window, every shader and target,
// and the frame it draws from the frame step's inputs.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "airfield/pavement.h"
#include "fluid/frame.h"
#include "render/airfield.h"
#include "render/buildings.h"
#include "render/trees.h"
#include "render/globals.h"
#include "render/ground_materials.h"
#include "render/meshes.h"
#include "render/objects.h"
#include "render/roads.h"
#include "render/precip.h"
#include "render/terrain.h"
#include "render/shadows.h"
#include "render/ocean.h"
#include "render/photo.h"
#include "render/shore.h"
#include "render/skyglow.h"

struct SDL_Window;
struct ImDrawData;

namespace vz::gui { class Painter; }
namespace vz::world { class TileUploads; }
namespace vz::fluid { struct FireGrid; }

namespace vz::render {

struct Resources;  // every GL object (render.cpp)

enum class AdapterType : std::uint8_t { Other = 0, IntegratedGpu = 1, DiscreteGpu = 2, VirtualGpu = 3, Cpu = 4 };
std::string_view adapter_type_name(AdapterType t);
// The device type a GL_RENDERER string names: software rasterisers are CPU devices.
AdapterType adapter_type_of(std::string_view gl_renderer);
// Whether a GL_RENDERER string names an integrated or software adapter (the start gives
// both the Low preset).
bool is_integrated_adapter(std::string_view gl_renderer);

// The sample count in force for a request: 2, 8 or 16 when every multisampled target format
// supports it, else 4 (a request of 1 included: the G-buffer always resolves).
std::uint32_t settle_samples(std::uint32_t requested, bool (*supported)(std::uint32_t samples));
// The process-wide sample count (4 until set-up settles it).
std::uint32_t sample_count();

// GPU stage timing is asked for only by QUORL_GPU_TIMES being exactly "1".
bool gpu_times_requested(const char* env_value);

// The largest texture side the renderer uses, whatever more the adapter allows: render
// targets and shadow maps stay within it.
inline constexpr std::int32_t texture_side_limit = 8192;

// The texture units the renderer's shaders bind: how many the composite's one fragment stage
// samples, and the highest unit any module names.
struct TextureUnitNeed {
    int per_stage = 0;
    int highest_unit = -1;
};
TextureUnitNeed texture_units_needed(std::string_view composite_text, std::span<const std::string_view> modules);
// The start's error for an adapter that offers fewer units per stage or in all; none when
// it has enough.
std::optional<std::string> texture_unit_shortfall(TextureUnitNeed need, int per_stage, int combined);

// Window, render and half sizes.
struct RenderSize {
    std::uint32_t width = 1, height = 1;
};
RenderSize render_size_for(std::uint32_t window_w, std::uint32_t window_h, float scale, std::int32_t max_side);

struct Renderer {
    SDL_Window* window = nullptr;
    void* gl_context = nullptr;  // SDL_GLContext
    bool integrated_gpu = false;
    AdapterType adapter_type = AdapterType::Other;
    std::string adapter_name;    // GL_RENDERER
    std::uint32_t width = 0, height = 0;          // window (drawable) size, pixels, at least 1
    std::uint32_t render_width = 0, render_height = 0;
    float render_scale = 1.0f;
    std::int32_t max_texture_side = 0;
    std::uint32_t samples = 4;
    bool vsync = true;
    // The window is minimised or hidden: there is nothing to present until it shows again.
    bool occluded = false;
    std::unique_ptr<gui::Painter> gui_painter;
    std::unique_ptr<Resources> res;

    // Frame-to-frame state.
    // Seconds spent waiting for the window's image, recording the frame and submitting and
    // presenting it, summed since the frame step last took them.
    double wait_gpu_seconds = 0, encode_seconds = 0, submit_seconds = 0;
    // Seconds of one-off work done between frames (a late bake of the trees' far pictures),
    // which no frame's times count.
    double bake_seconds = 0;
    std::uint32_t shadow_map_size = 4096;
    float cloud_step_scale = 1.0f;
    float atmosphere_haze = 1.0f;
    bool ao_on = true;
    bool history_valid = false, taa_ran_last_frame = false;
    std::uint32_t cloud_history_index = 0, taa_index = 0;
    bool title_valid = false;
    std::uint32_t title_width = 0, title_height = 0;
    float title_scale = 0;
    bool taa_ran_this_frame = false;  // for tests and the final pass
    // Kept here for the frame step, which drives them: where the shore field lies and its
    // rebuild, and the city-glow map near the camera with the town light's level.
    ShoreState shore_field;
    skyglow::State skyglow;

    Renderer();
    ~Renderer();
    Renderer(const Renderer&) = delete;
    Renderer& operator=(const Renderer&) = delete;
};

// Creates the GL context for the window and every resource of the renderer. The error texts
// are the ones the start passes on. `stop`, asked between the set-up's stages, gives the set-up
// up (a close asked for meanwhile).
std::expected<std::unique_ptr<Renderer>, std::string> setup(SDL_Window* window, std::uint32_t samples,
                                                            bool unused, bool vsync,
                                                            const std::function<bool()>& stop = {});

// Makes the painter of the current GUI context's draw lists.
std::expected<void, std::string> attach_gui(Renderer& r);

// Takes the window's drawable size and render_scale, and remakes every size-dependent target.
void resize(Renderer& r);

// Presents with or without waiting for the display's refresh from the next frame on.
void set_vsync(Renderer& r, bool vsync);

// Compiles and links whatever the set-up's programs still need and waits for them; the first
// that failed, if one did. The compiler threads then stop, their contexts with them. Without
// `with_later` the programs the set-up left for after the first frame stay so.
std::expected<void, std::string> finish_programs(Renderer& r, bool with_later = true);
// The programs left for after the first frame, linked now on compiler threads of their own,
// which go with their contexts after the frame that finds them all done. A program that fails
// to build then, or when the shadows setting links them again, stops the program with its error.
void link_later_programs(Renderer& r);
// The compiler threads running: during the set-up, after it until the programs left for later
// are linked, and during a shadows switch; none otherwise.
std::size_t compiler_threads(const Renderer& r);

// Waits until the GPU has done every command given so far (start-up measurements only).
void wait_idle(Renderer& r);

// What a frame without a picture does for the renderer: a cloud shadow map drawn whole is read
// back and kept for the next start (the frames drawn before it are done by then).
void frame_unseen(Renderer& r);

// One compute step of the shore field with no frame drawn (the seed, which draws the terrain,
// comes with a frame).
void step_shore_unseen(Renderer& r, ShoreStep step);

struct FrameInputs {
    ImDrawData* gui = nullptr;      // the GUI's draw lists, drawn over the frame
    float gui_scale = 1.0f;
    Globals globals = initial_globals();
    bool title = false;             // the start-screen title over everything
    float window_scale = 1.0f;      // physical pixels per logical pixel
    bool has_geometry = false;      // anything in the G-buffer draw lists besides the objects
    std::vector<ObjDraw> objects;   // aircraft meshes (the first max_obj_draws are drawn)
    std::vector<TerrainDraw> terrain;        // the ground (the first max_terrain_draws are drawn)
    std::vector<TerrainDraw> terrain_far;    // tiles out of view, for the masks seen from above
    std::vector<PhotoDraw> photo_tiles;      // photorealistic tiles (the first max_photo_draws)
    std::vector<SkinSlot> skin_slots;        // the skins' pieces (the first max_skin_slots)
    std::vector<SkinDraw> skins;             // photographed pieces of destroyed buildings
    std::vector<AirfieldDraw> airfields;     // pavement over the ground (the first max_airfield_draws)
    std::vector<RoadDraw> roads;             // street ribbons over the ground (the first max_road_draws)
    std::vector<ObjectInstance> instances;   // instanced objects (the nearest max_instances are drawn)
    std::vector<BuildingDraw> buildings;     // building tiles (the first max_building_draws)
    std::vector<TreeDraw> trees;             // trees of the building tiles (the first max_tree_tiles)
    std::vector<LooseTree> loose_trees;      // felled trees, off their tiles (the first max_loose_trees)
    std::vector<airfield::Light> aircraft_lights;  // the flown aircraft's lamps, camera-relative
    std::uint32_t rain_drops = 0;                  // rain drop instances (rain_drop_count)
    std::vector<BoltSegment> lightning;            // the lit lightning channels
    std::vector<std::uint8_t> light_cover;   // a new cover raster when it holds cover_bytes
    std::vector<std::uint16_t> glow_map;     // a new city-glow map (skyglow::map_halves half floats)
    std::vector<GroundScanUpload> ground_scans;  // photo scans that arrived for the material library
    // Light matrices: 0-2 the sun cascades (as globals.shadow_vp), 3 the aircraft's own map
    // (as globals.pshadow_vp), 4-6 the top-down views.
    std::array<Mat4, cascade_slots> cascades{};
    bool first_deep = false;  // ShadowFrame::first_deep: the middle cascade leaves out the first's core
    bool ocean_on = false;          // the sea is in view: its waves are simulated this frame
    OceanUniform ocean = ocean_uniform_base();
    // The shore field's step this frame; cascades 5 and 6 are the projections of the field
    // being built.
    ShoreStep shore;
    std::optional<std::filesystem::path> capture_path;  // save the finished frame here
    std::optional<fluid::FireFrame> fire;  // the fire grid runs (and is drawn) this frame
    // An opaque screen (the start card while the scenery loads) covers the whole window: the
    // frame keeps its uploads, simulations and masks but draws no 3D pass, and the next drawn
    // frame starts its histories afresh.
    bool scene_hidden = false;
};

void render_frame(Renderer& r, const FrameInputs& in);
// A frame whose GUI covers the whole window (a start card's first frame): the GUI over the last
// picture, shown at once, waiting for nothing of the scene; the next frame drawn restarts its
// histories.
void present_gui(Renderer& r, const FrameInputs& in);
// Draws these frames' passes once without showing them and leaves the histories as they were:
// a software rasteriser compiles a program for the state it is drawn in on its first draw,
// which on a cold shader cache would make the first frames take most of a minute.
void compile_pipelines(Renderer& r, std::span<const FrameInputs> frames);
// While on, each frame drawn waits for each of its passes and notes the milliseconds it took,
// to take a slow frame apart (a software rasteriser compiles a pipeline on its first draws);
// `take_split` gives them, "gbuffer 812, composite 340", and starts the list again.
void split_frames(Renderer& r, bool on);
std::string take_split(Renderer& r);
// The group 0 of the passes that draw masks and tables: the frame's globals with placeholders
// where those passes write.
const gpu::BindGroup& prep_globals(const Renderer& r);
// The light sprites and the rain and lightning passes drawn again over the last frame's
// targets: what they cost, measured apart from the rest of the frame.
void redraw_weather_fx(Renderer& r, const FrameInputs& in);

// The GPU side of a finished terrain tile (replacing the key's earlier one), and the tiles the
// World has let go of. A tile whose levels have the wrong sizes is refused.
std::expected<void, std::string> upload_terrain_tile(Renderer& r, TileId key, const sources::TerrainTile& tile);
// For tests: the ground drawn by its whole program even on a plain day (terrain.h).
void shade_terrain_whole(Renderer& r, bool on);
void drop_terrain_tiles(Renderer& r, const std::function<bool(TileId)>& gone);
// The species whose far trees have their impostors (bit s for species s): the frame step hands
// their far trees over to them.
std::uint64_t impostor_species(const Renderer& r);
std::shared_ptr<const TerrainTileGpu> terrain_tile(const Renderer& r, TileId key);
std::size_t terrain_tile_count(const Renderer& r);
// The ground material layer table as G.det carries it.
const std::array<Vec4, 16>& ground_layer_table(const Renderer& r);

// The airfields' pavement on the GPU: each listed airfield's meshes uploaded once (again when
// they are new meshes); airfields no longer listed leave the GPU.
void sync_airfields(Renderer& r, std::span<const std::pair<std::uint32_t, const airfield::AirfieldMeshes*>> current);
std::shared_ptr<const AirfieldGpu> airfield_mesh(const Renderer& r, std::uint32_t airport);
std::shared_ptr<const RoadGpu> road_mesh(const Renderer& r, TileId key);

// The object model set, uploaded once at start-up; the draw table has one entry per model.
void upload_object_models(Renderer& r, const PackedModels& models);
std::span<const DrawEntry> object_model_table(const Renderer& r);
// The building tiles on the GPU as the World's intake copies them: each tile's buffers made
// empty with its roof atlas, then written a slice at a time. The World lists a tile for drawing
// only once its last slice is in.
world::TileUploads& building_uploads(Renderer& r);
// Waits until every write handed to `building_uploads` is copied into its buffer.
void finish_building_copies(Renderer& r);
// The building tiles (meshes, streets and trees) that `keep` does not want leave the GPU.
void drop_building_tiles(Renderer& r, const std::function<bool(TileId)>& keep);
std::shared_ptr<const BuildingGpu> building_mesh(const Renderer& r, TileId key);
// The trees of an uploaded building tile.
std::shared_ptr<const TreeTileGpu> tree_tile(const Renderer& r, TileId key);

// The fire grid's last harvested totals (none before the first readback, or since the reset
// of a new crash), and the grid itself for tests.
std::optional<fluid::FireStats> fire_stats(const Renderer& r);
void reset_fire_stats(Renderer& r);
const fluid::FireGrid* fire_grid(const Renderer& r);

// Reads the final image (window size, RGBA8, rows top to bottom); for tests and captures.
std::vector<std::uint8_t> read_final_image(Renderer& r);

}  // namespace vz::render
