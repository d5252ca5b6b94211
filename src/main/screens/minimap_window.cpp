/*
 * Draws a moving map centred on the aircraft and gathers what it shows. Each frame minimap_frame
 * collects position, route, traffic and landing guide and calls show, which turns fetched pictures
 * into textures with upload and asks for missing tiles with want. A detached worker stands between
 * those two: it takes wishes from the shared Queue and puts pictures back, without touching
 * OpenGL. The Imagery outside its Queue belongs to the frame's thread and is used without a lock.
 * Tiles and marks share the coordinates of tile_point, so they line up on screen.
 */
#include "main/screens/minimap_window.h"

#include <algorithm>
#include <cmath>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <optional>
#include <set>
#include <thread>
#include <unordered_map>

#include <epoxy/gl.h>
#include <fmt/format.h>
#include <imgui.h>

#include "menu/widgets.h"

#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "core/geo.h"
#include "core/lang.h"
#include "main/app.h"
#include "main/frame/approach_guide.h"
#include "scenery/sources.h"
#include "traffic.h"
#include "world/world.h"

namespace vz::minimap {

namespace {

constexpr double tile_px = 256.0;
constexpr std::size_t most_wanted = 64;   // older wishes are dropped first
// The largest window, 640 by 640, has a radius of about 453 px or 1.77 tiles, so at most 5 by 5
// tiles are in view. A limit under 25 could evict tiles that are still being drawn.
constexpr std::size_t most_textures = 96;
constexpr int uploads_per_frame = 4;

// Packs a tile into one number: zoom from bit 58, x from bit 29, y below. Keys are distinct while
// x and y stay under 2^29; at zoom 17, the deepest the window uses, they stay under 131072.
std::uint64_t key(TileId t) {
    return (static_cast<std::uint64_t>(t.z) << 58) | (static_cast<std::uint64_t>(t.x) << 29) | t.y;
}

// The only data both threads touch. The mutex guards wanted, fetched and stop alike, and the frame
// and the worker each hold a shared_ptr, so the queue lives until the later of the two lets go.
struct Queue {
    std::mutex m;
    std::condition_variable cv;
    std::deque<TileId> wanted;
    std::vector<std::pair<TileId, sources::RgbaImage>> fetched;
    bool stop = false;
};

}  // namespace

struct Imagery {
    std::shared_ptr<Queue> q = std::make_shared<Queue>();
    // A key leaves this set when its wish, picture or texture is dropped. A failed tile is never
    // taken out, so it is not downloaded over and over.
    std::set<std::uint64_t> asked;  // wanted, fetched or failed: not asked again
    struct Texture {
        GLuint id = 0;
        std::uint64_t used = 0;
    };
    std::unordered_map<std::uint64_t, Texture> textures;
    std::uint64_t frame = 0;
    // Tells the worker to leave but does not wait for it. The flag is set under the lock because
    // the worker tests it under the same lock; set outside, it could fall between that test and
    // the sleep, and the wake-up would be lost.
    ~Imagery() {
        {
            std::lock_guard l(q->m);
            q->stop = true;
        }
        q->cv.notify_all();
    }
};

TilePoint tile_point(double lat_deg, double lon_deg, int z) {
    double n = std::ldexp(1.0, z);
    // Near the poles the tangent and 1/cos grow without bound; at this limit y just reaches 0 or
    // n. Latitude 0, longitude 0 at zoom 1 gives n = 2 and the point (1, 1), the middle of the
    // map.
    double lat = std::clamp(lat_deg, -85.05112878, 85.05112878) * geo::deg;
    double x = (lon_deg + 180.0) / 360.0 * n;
    double y = (1.0 - std::log(std::tan(lat) + 1.0 / std::cos(lat)) / geo::pi) / 2.0 * n;
    return {x, y};
}

std::vector<TileId> tiles_around(TilePoint c, int z, double radius_px) {
    const long n = 1L << z;
    const double r = radius_px / tile_px;
    std::vector<std::pair<double, TileId>> found;
    for (long ty = static_cast<long>(std::floor(c.y - r)); ty <= static_cast<long>(std::floor(c.y + r)); ++ty) {
        if (ty < 0 || ty >= n) continue;
        for (long tx = static_cast<long>(std::floor(c.x - r)); tx <= static_cast<long>(std::floor(c.x + r)); ++tx) {
            // Clamping the centre into the tile gives the tile's nearest point, so the distance is
            // 0 for the tile that holds the centre. With centre (0.5, 0.5) and r = 1, tile (1, 1)
            // has dx = dy = 0.5 and d = 0.71, and is kept.
            double dx = std::clamp(c.x, double(tx), double(tx + 1)) - c.x;
            double dy = std::clamp(c.y, double(ty), double(ty + 1)) - c.y;
            double d = std::hypot(dx, dy);
            if (d > r) continue;
            // The remainder keeps the sign in C++, hence the added n: at zoom 3 column -1 becomes
            // 7 and column 8 becomes 0.
            long wx = ((tx % n) + n) % n;
            found.push_back({d, TileId{static_cast<std::uint8_t>(z), static_cast<std::uint32_t>(wx), static_cast<std::uint32_t>(ty)}});
        }
    }
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    std::vector<TileId> out;
    for (auto& [d, t] : found) out.push_back(t);
    return out;
}

// Each call starts one thread. It must not hold the Imagery itself: the destructor of that object
// is what stops the thread, and it would never run.
std::shared_ptr<Imagery> make_imagery(std::shared_ptr<sources::Sources> src) {
    auto im = std::make_shared<Imagery>();
    // The worker holds only the queue and the sources: it may outlive the window (a download
    // under way at the end is left to finish on its own).
    std::thread([q = im->q, src = std::move(src)] {
        for (;;) {
            TileId t;
            {
                std::unique_lock l(q->m);
                // The condition is tested before sleeping as well as after waking, so a wish made
                // during a download is not missed and a spurious wake-up does no harm.
                q->cv.wait(l, [&] { return q->stop || !q->wanted.empty(); });
                if (q->stop) return;
                t = q->wanted.back();  // the newest wish first: the aircraft has moved on
                q->wanted.pop_back();
            }
            // The lock is released before the download. The frame takes the same mutex in want and
            // take_fetched and would otherwise stall for as long as the network takes.
            sources::RgbaImage img;
            if (src) {
                if (auto got = sources::imagery_tile(*src, t)) img = std::move(*got);
            }
            std::lock_guard l(q->m);
            q->fetched.emplace_back(t, std::move(img));  // an empty picture: the tile failed
        }
    }).detach();
    return im;
}

// The insertion is also the test: show calls this every frame for each tile without a texture, and
// a repeated wish returns before the lock is taken.
void want(Imagery& im, TileId t) {
    if (!im.asked.insert(key(t)).second) return;
    {
        std::lock_guard l(im.q->m);
        im.q->wanted.push_back(t);
        while (im.q->wanted.size() > most_wanted) {
            // A dropped wish has to leave the asked set too, or its tile could never be wished for
            // again. The new wish is at the back, so of 65 waiting it is the oldest that goes.
            im.asked.erase(key(im.q->wanted.front()));
            im.q->wanted.pop_front();
        }
    }
    im.q->cv.notify_one();
}

std::vector<std::pair<TileId, sources::RgbaImage>> take_fetched(Imagery& im) {
    std::lock_guard l(im.q->m);
    // Only the exchange happens under the lock; the slow uploads follow on the caller's own copy.
    return std::exchange(im.q->fetched, {});
}

std::vector<AirportMark> airports_in_view(double lat_deg, double lon_deg, int z, double radius_px) {
    constexpr double widest_m = 300000;
    constexpr std::size_t most_airports = 150;
    // The earth's circumference at this latitude over the width of the whole map in pixels. Each
    // zoom step halves it, and at 60 degrees it is half the value at the equator. The clamp keeps
    // the cosine above zero.
    const double metres_per_px =
        2 * geo::pi * geo::earth_radius * std::cos(std::clamp(lat_deg, -85.0, 85.0) * geo::deg) / (tile_px * std::ldexp(1.0, z));
    const double radius_m = std::min(radius_px * metres_per_px, widest_m);
    std::vector<AirportMark> out;
    // Written as a negation so that a radius that is not a number ends here too.
    if (!(radius_m > 0)) return out;
    const airports::AirportDb& db = airports::db();
    // Far out only the larger fields, so that the map is not buried under airstrips.
    const int smallest = z <= 7 ? 2 : z <= 9 ? 1 : 0;
    for (const auto& [index, distance] : airports::within_radius(db, lat_deg, lon_deg, radius_m)) {
        const airports::Airport& a = db.airports[index];
        // Filtered before the count below, so the airstrips left out at low zoom do not use up the
        // 150 places.
        if (static_cast<int>(a.size) < smallest) continue;
        AirportMark m;
        m.lat = a.lat;
        m.lon = a.lon;
        m.size = static_cast<std::uint8_t>(a.size);
        m.ident = a.ident;
        for (const airports::Runway& r : a.runways)
            if (r.low_end && r.high_end) m.runways.push_back({r.low_end->lat, r.low_end->lon, r.high_end->lat, r.high_end->lon});
        out.push_back(std::move(m));
        if (out.size() >= most_airports) break;
    }
    return out;
}

// The reference points into the cache and its contents change at the next look-up, so callers use
// it at once and do not keep it.
const std::vector<AirportMark>& airports_around(AirportsInView& cache, double lat_deg, double lon_deg, int z,
                                                double radius_px) {
    // Both places are projected at the new zoom, which makes the difference a distance in pixels
    // on the map as it is drawn now.
    const TilePoint here = tile_point(lat_deg, lon_deg, z), then = tile_point(cache.lat, cache.lon, z);
    const double moved_px = std::hypot(here.x - then.x, here.y - then.y) * tile_px;
    // With a radius of 200 px a new look-up comes after 50 px of movement, and until then the 250
    // px searched below still reach the window's edge. A fresh cache has zoom -1, which matches no
    // zoom of the window, so the first call looks up.
    if (cache.zoom != z || std::abs(cache.radius_px - radius_px) > 1.0 || !(moved_px < radius_px * 0.25)) {
        // A margin beyond the window keeps the marks at its edge until the next look-up.
        cache.marks = airports_in_view(lat_deg, lon_deg, z, radius_px * 1.25);
        cache.lat = lat_deg;
        cache.lon = lon_deg;
        cache.zoom = z;
        cache.radius_px = radius_px;
    }
    return cache.marks;
}

namespace {

ImU32 colour(int r, int g, int b, int a = 255) { return IM_COL32(r, g, b, a); }
ImU32 colour(const unsigned (&rgb)[3]) { return IM_COL32(rgb[0], rgb[1], rgb[2], 255); }

// Runs before the frame queues its tile quads, because it may delete textures and a queued quad
// would then name one that is gone.
void upload(Imagery& im) {
    int budget = uploads_per_frame;
    auto fetched = take_fetched(im);
    for (auto& [t, img] : fetched) {
        // The size has to match before the upload, which reads width * height * 4 bytes. Testing
        // it ahead of the budget also keeps failed tiles from using up a place.
        if (img.width == 0 || img.pixels.size() != std::size_t(img.width) * img.height * 4) continue;  // stays asked: not retried
        // Of six good pictures four are uploaded; the other two are thrown away with their pixels
        // and have to come through the worker again.
        if (budget-- <= 0) {
            im.asked.erase(key(t));  // asked for again next frame
            continue;
        }
        GLuint id = 0;
        // The calls that name the texture directly leave the current bindings alone, so other
        // drawing code finds its state unchanged.
        glCreateTextures(GL_TEXTURE_2D, 1, &id);
        glTextureStorage2D(id, 1, GL_RGBA8, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height));
        glTextureParameteri(id, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
        glTextureParameteri(id, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
        // Without clamping, linear filtering would mix in the opposite edge of the picture and
        // seams would show between neighbouring tiles.
        glTextureParameteri(id, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
        glTextureParameteri(id, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
        glTextureSubImage2D(id, 0, 0, 0, static_cast<GLsizei>(img.width), static_cast<GLsizei>(img.height), GL_RGBA,
                            GL_UNSIGNED_BYTE, img.pixels.data());
        // Stamped with the current frame, the new texture counts as the youngest and is not the
        // first to be evicted below.
        im.textures[key(t)] = {id, im.frame};
    }
    // The least recently drawn textures go first.
    while (im.textures.size() > most_textures) {
        auto oldest = std::min_element(im.textures.begin(), im.textures.end(),
                                       [](const auto& a, const auto& b) { return a.second.used < b.second.used; });
        // The erase comes last because the two calls before it still read the id and the key
        // through the iterator.
        glDeleteTextures(1, &oldest->second.id);
        im.asked.erase(oldest->first);
        im.textures.erase(oldest);
    }
}

}  // namespace

// Draws from back to front: ground, tiles, airports, route, landing guide, traffic, then the own
// aircraft and the north mark, so later marks cover earlier ones.
void show(MinimapState& m, ImGuiContext* gui, double lat_deg, double lon_deg, bool moving, double heading_rad,
          bool flight_panel_open, const ApproachMark* approach, std::span<const RoutePoint> route, std::size_t active_leg,
          std::span<const TrafficMark> traffic) {
    if (gui == nullptr || !m.shown) return;
    ImGui::SetCurrentContext(gui);
    const int z = std::clamp<int>(m.zoom, 3, 17);
    const float w = std::clamp(m.width, 120.0f, 640.0f), h = std::clamp(m.height, 120.0f, 640.0f);
    const ImGuiViewport* vp = ImGui::GetMainViewport();
    // Below the status box at the left edge, above the Map button's place over the info box;
    // the flight panel, the lesson and the warnings keep to the right.
    static_cast<void>(flight_panel_open);
    float left = vp->WorkPos.x + 14.0f;
    float top = vp->WorkPos.y + m.status_box_bottom + 8.0f;
    float room = vp->WorkSize.y - top - m.info_box_height - 8.0f;
    // The lower limit is applied last and wins. With a work area 720 high at the origin, a status
    // box ending at 100 and an info box of 200, top is 108 and room 404, so a height of 300 fits;
    // with a room of 40 the map is 60 high.
    float size_h = std::max(60.0f, std::min(h, room));
    ImGui::SetNextWindowPos(ImVec2(left, top), ImGuiCond_Always);
    ImGui::SetNextWindowSize(ImVec2(w, size_h), ImGuiCond_Always);
    // Begin reads the padding, so it is pushed before that call, and it is popped after End
    // whether or not the window was drawn.
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0, 0));
    constexpr ImGuiWindowFlags flags = ImGuiWindowFlags_NoDecoration | ImGuiWindowFlags_NoSavedSettings |
                                       ImGuiWindowFlags_NoFocusOnAppearing | ImGuiWindowFlags_NoNav |
                                       ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoInputs;
    if (ImGui::Begin("##minimap", nullptr, flags)) {
        ImDrawList* dl = ImGui::GetWindowDrawList();
        ImVec2 p0 = ImGui::GetWindowPos();
        ImVec2 p1(p0.x + w, p0.y + size_h);
        menu::note_box("minimap", p0, p1);
        ImVec2 c((p0.x + p1.x) * 0.5f, (p0.y + p1.y) * 0.5f);
        dl->PushClipRect(p0, p1, true);
        dl->AddRectFilled(p0, p1, m.plan ? colour(214, 222, 210) : colour(24, 30, 36));
        const TilePoint me = tile_point(lat_deg, lon_deg, z);
        // Heading up turns the map by the heading around the aircraft.
        const double turn = m.heading_up ? -heading_rad : 0.0;
        const float cs = static_cast<float>(std::cos(turn)), sn = static_cast<float>(std::sin(turn));
        // Turns a tile position around the aircraft. Heading 90 degrees with heading up gives cs =
        // 0 and sn = -1, so a point one tile east lands 256 px straight above the centre. The
        // difference is taken in double: at zoom 17 the map is 2^25 px wide, more than a float can
        // resolve to the pixel.
        auto screen = [&](double tx, double ty) {
            float dx = static_cast<float>((tx - me.x) * tile_px), dy = static_cast<float>((ty - me.y) * tile_px);
            return ImVec2(c.x + dx * cs - dy * sn, c.y + dx * sn + dy * cs);
        };
        // Half the diagonal, so the corners stay covered however the map is turned: a window of
        // 300 by 400 needs 250 px.
        const double radius = std::hypot(w, size_h) * 0.5;
        if (!m.plan && m.imagery) {
            Imagery& im = *m.imagery;
            // Counted up before the upload, so that textures made now carry this frame's number.
            ++im.frame;
            upload(im);
            const long n = 1L << z;
            for (const TileId& t : tiles_around(me, z, radius)) {
                auto it = im.textures.find(key(t));
                if (it == im.textures.end()) {
                    // Nothing is drawn for the tile in this frame; the background shows through
                    // until its picture has arrived.
                    want(im, t);
                    continue;
                }
                it->second.used = im.frame;
                // Columns wrapped across the date line are drawn where they lie beside us.
                double tx = t.x;
                // At zoom 3, with the aircraft at x = 0.2, column 7 is 6.8 tiles away, more than
                // half the map, and is drawn at -1 instead.
                if (tx - me.x > n / 2.0) tx -= n;
                if (me.x - tx > n / 2.0) tx += n;
                auto tex = reinterpret_cast<ImTextureID>(static_cast<std::uintptr_t>(it->second.id));
                // The corners run clockwise from the north-west, in step with the default texture
                // corners, so the picture's first row lies to the north. It takes a quad because
                // heading up tilts the tile.
                dl->AddImageQuad(tex, screen(tx, t.y), screen(tx + 1, t.y), screen(tx + 1, t.y + 1), screen(tx, t.y + 1));
            }
        }
        // The airports: their runways close up, a dot sized by the field, the code beside it.
        auto at_point = [&](double lat, double lon) {
            const TilePoint t = tile_point(lat, lon, z);
            return screen(t.x, t.y);
        };
        // One window, drawn by the frame's thread only: its look-ups are kept here.
        static AirportsInView looked_up;
        for (const AirportMark& a : airports_around(looked_up, lat_deg, lon_deg, z, radius)) {
            const ImVec2 p = at_point(a.lat, a.lon);
            if (z >= 11)
                for (const AirportMark::Runway& r : a.runways)
                    dl->AddLine(at_point(r.lat0, r.lon0), at_point(r.lat1, r.lon1), colour(airport_rgb), 3.0f);
            const float r = 3.5f + 1.5f * static_cast<float>(a.size);
            dl->AddCircleFilled(p, r, colour(airport_rgb), 16);
            dl->AddCircle(p, r, colour(255, 255, 255, 230), 16, 1.0f);
            if (z >= 11 || (z >= 9 && a.size > 0)) {
                // A code that would run past the right edge goes to the left of its dot.
                const float tw = ImGui::CalcTextSize(a.ident.c_str()).x;
                // With the right edge at 314, a dot at 290 of radius 5 and a code 30 wide, the
                // text would end at 327, past 312, so it starts at 253.
                const float x = p.x + r + 2 + tw <= p1.x - 2 ? p.x + r + 2 : p.x - r - 2 - tw;
                // Clamping needs its lower bound below the upper one; the window's minimum height
                // of 60 guarantees that.
                dl->AddText(ImVec2(x, std::clamp(p.y - 7, p0.y + 1, p1.y - 15)), m.plan ? colour(20, 40, 110) : colour(255, 255, 255),
                            a.ident.c_str());
            }
        }
        // The route: flown legs grey, the active one magenta, the rest white.
        for (std::size_t i = 0; i + 1 < route.size(); ++i) {
            TilePoint a = tile_point(route[i].lat, route[i].lon, z), b = tile_point(route[i + 1].lat, route[i + 1].lon, z);
            // Leg i runs from point i to point i + 1. With four points and active leg 1, leg 0 is
            // grey, leg 1 magenta and leg 2 white.
            ImU32 col = i < active_leg ? colour(150, 150, 150, 200) : i == active_leg ? colour(230, 60, 230) : colour(255, 255, 255, 220);
            dl->AddLine(screen(a.x, a.y), screen(b.x, b.y), col, 2.5f);
        }
        for (const RoutePoint& p : route) {
            TilePoint a = tile_point(p.lat, p.lon, z);
            dl->AddCircle(screen(a.x, a.y), 4.0f, colour(255, 255, 255), 12, 1.5f);
        }
        // The landing guide: the final approach's line with an arrow head at the threshold.
        if (approach) {
            const ImVec2 a = at_point(approach->start_lat, approach->start_lon);
            const ImVec2 b = at_point(approach->threshold_lat, approach->threshold_lon);
            const ImU32 col = colour(approach_rgb);
            dl->AddLine(a, b, col, 2.0f);
            // The lower limit on the length avoids a division by zero when both ends fall on the
            // same pixel, as they can far zoomed out.
            const float dx = b.x - a.x, dy = b.y - a.y, n = std::max(std::hypot(dx, dy), 1e-3f);
            const float ux = dx / n, uy = dy / n;
            dl->AddTriangleFilled(b, ImVec2(b.x - ux * 9 - uy * 4.5f, b.y - uy * 9 + ux * 4.5f),
                                  ImVec2(b.x - ux * 9 + uy * 4.5f, b.y - uy * 9 - ux * 4.5f), col);
            if (!approach->label.empty())
                dl->AddText(ImVec2(a.x + 4, a.y - 14), m.plan ? colour(120, 60, 10) : col, approach->label.c_str());
        }
        // The other aircraft, pointing where they fly; those on the ground smaller.
        const double map_turn = m.heading_up ? heading_rad : 0.0;
        for (const TrafficMark& t : traffic) {
            const ImVec2 p = at_point(t.lat, t.lon);
            const double h = t.heading * geo::deg - map_turn;
            const float k = t.airborne ? 1.0f : 0.6f;
            // Forward is (sin h, -cos h) because screen y grows downwards: at heading 90 degrees
            // the tip lies 7 px to the right, or 4.2 px for an aircraft on the ground.
            auto pt = [&](double fwd, double side) {
                return ImVec2(p.x + k * static_cast<float>(std::sin(h) * fwd + std::cos(h) * side),
                              p.y + k * static_cast<float>(-std::cos(h) * fwd + std::sin(h) * side));
            };
            const ImU32 col = colour(t.live ? live_traffic_rgb : airfield_traffic_rgb);
            dl->AddTriangleFilled(pt(7, 0), pt(-5, 4.5), pt(-5, -4.5), col);
            dl->AddTriangle(pt(7, 0), pt(-5, 4.5), pt(-5, -4.5), colour(0, 0, 0, 200), 1.0f);
            if (z >= 10 && !t.label.empty())
                dl->AddText(ImVec2(p.x + 7, p.y + 2), m.plan ? colour(30, 30, 30) : colour(255, 255, 255), t.label.c_str());
        }
        // The aircraft at the centre, pointing where it flies.
        double nose = m.heading_up ? 0.0 : heading_rad;
        auto at = [&](double fwd, double side) {
            return ImVec2(c.x + static_cast<float>(std::sin(nose) * fwd + std::cos(nose) * side),
                          c.y + static_cast<float>(-std::cos(nose) * fwd + std::sin(nose) * side));
        };
        ImU32 me_col = moving ? colour(255, 210, 40) : colour(200, 200, 200);
        dl->AddTriangleFilled(at(10, 0), at(-7, 6), at(-7, -6), me_col);
        dl->AddTriangle(at(10, 0), at(-7, 6), at(-7, -6), colour(0, 0, 0), 1.0f);
        // North mark.
        float edge = size_h * 0.5f - 12;
        // Follows the map's rotation: top centre with north up, and left of the centre when the
        // aircraft heads east with heading up.
        ImVec2 north(c.x + sn * edge, c.y - cs * edge);
        dl->AddText(ImVec2(north.x - 4, north.y - 7), colour(255, 255, 255), "N");
        dl->PopClipRect();
        dl->AddRect(p0, p1, colour(0, 0, 0, 200));
    }
    // ImGui wants an End for every Begin, whatever Begin returned, so this stands outside the
    // condition.
    ImGui::End();
    ImGui::PopStyleVar();
}

}  // namespace vz::minimap

namespace vz::main {

std::vector<minimap::TrafficMark> minimap_traffic(const AppState& s) {
    std::vector<minimap::TrafficMark> out;
    // Splits the direction into its east and north parts at that place on the globe; atan2 then
    // gives a compass angle from -180 to 180. Due west has e = -1 and n = 0, which gives -90 and
    // so 270.
    auto heading_of = [](V3 position, V3 direction) {
        const geo::LocalFrame f = geo::local_frame(position);
        const double e = dot(direction, f.east), n = dot(direction, f.north);
        const double h = std::atan2(e, n) / geo::deg;
        return h < 0 ? h + 360 : h;
    };
    for (const live::LiveTrack& t : s.traffic.tracks) {
        const geo::LatLonH p = geo::lat_lon_h(t.shown);
        minimap::TrafficMark m;
        m.lat = p.lat / geo::deg;
        m.lon = p.lon / geo::deg;
        m.heading = heading_of(t.shown, t.heading);
        m.airborne = true;
        m.live = true;
        m.label = t.callsign.empty() ? t.hex : t.callsign;
        out.push_back(std::move(m));
    }
    if (s.world)
        for (const auto& [index, slot] : s.world->airfields) {
            // The pointers are tested from the outside in, since layout and traffic are reached
            // through entry. Airfields that are not ready add no marks.
            if (slot.state != world::SlotState::Ready || !slot.entry || !slot.entry->layout || !slot.entry->traffic) continue;
            const airports::AirportLayout& l = *slot.entry->layout;
            const airports::LayoutFrame frame{l.origin, l.east, l.north, l.up};
            for (const traffic::TrafficAircraft& a : slot.entry->traffic->moving) {
                const auto [lat, lon] = airports::local_to_lat_lon(frame, {a.x, a.y});
                minimap::TrafficMark m;
                m.lat = lat;
                m.lon = lon;
                m.heading = a.heading;
                m.airborne = a.height > 0;
                // A class number beyond the table falls back to the last class instead of reading
                // past its end.
                m.label = traffic::AIRCRAFT_CLASSES[std::min<std::size_t>(a.size_class, traffic::class_count - 1)].name;
                out.push_back(std::move(m));
            }
        }
    return out;
}

// Steps back from the threshold against the landing direction, which has to be a unit vector for
// the length to be in metres. Only latitude and longitude are kept, so the height of the far end
// does not matter.
minimap::ApproachMark approach_mark(const ApproachGuide& g) {
    constexpr double final_length = 10000;  // m, as far out as the gates reach
    const geo::LatLonH t = geo::lat_lon_h(g.threshold);
    const geo::LatLonH a = geo::lat_lon_h(g.threshold - g.direction * final_length);
    return {a.lat / geo::deg, a.lon / geo::deg, t.lat / geo::deg, t.lon / geo::deg, g.runway};
}

void minimap_frame(AppState& s) {
    // Part of the flight screen: hidden with it.
    ImGuiContext* gui = ImGui::GetCurrentContext();
    // Leaves before anything is gathered, and ensures that the aircraft dereferenced below exists.
    if (!s.flying || !s.hud || !s.flight.aircraft || gui == nullptr || !s.minimap.shown) return;
    // The map pictures are textures: none without a renderer (the tests' frame runner).
    if (!s.minimap.imagery && s.sources && s.renderer) s.minimap.imagery = minimap::make_imagery(s.sources);
    const plane::AircraftState& a = *s.flight.aircraft;
    geo::LatLonH p = geo::lat_lon_h(V3{a.position.x, a.position.y, a.position.z});
    plane::FlightData fd = plane::flight_data(a);
    std::vector<minimap::RoutePoint> route;
    if (s.route)
        for (const route::RouteWaypoint& w : s.route->waypoints) route.push_back({w.lat, w.lon});
    const std::vector<minimap::TrafficMark> traffic = minimap_traffic(s);
    // Lives until the end of the function because show takes a plain pointer to it; the route and
    // traffic lists are likewise only viewed, not copied, in the call.
    std::optional<minimap::ApproachMark> approach;
    if (auto g = landing_guide(s)) approach = approach_mark(*g);
    // The place goes in as degrees but the heading as radians, which is why one is divided by
    // geo::deg and the other multiplied.
    minimap::show(s.minimap, gui, p.lat / geo::deg, p.lon / geo::deg, fd.ground_speed > 1.0, fd.heading * geo::deg,
                  s.flight_panel_open, approach ? &*approach : nullptr, route, s.route ? s.route->active_leg : 0, traffic);
}

}  // namespace vz::main
