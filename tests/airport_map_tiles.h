#pragma once
// Map tiles of an airport drawn by hand into an offline disk cache: every database runway as
// its centre line, and beside one named runway a parallel taxiway with its links onto the
// runway, an apron beyond it and a row of gates, the way a mapper draws a large airport. A
// program started offline over that cache builds the airport's layout from these tiles.
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <variant>
#include <numbers>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "airports/db.h"
#include "airports/layout.h"
#include "airports/lookup.h"
#include "mvt/mvt.h"
#include "mvt_builder.h"
#include "net/http.h"
#include "program_fixture.h"
#include "scenery/sources.h"
#include "test_env.h"
#include "test_paths.h"

namespace vz::test {

// A local point as a zoom-14 tile position (whole part: the tile's column and row).
inline std::pair<double, double> zoom14_position(const airports::LayoutFrame& f, airports::LocalPoint p) {
    constexpr double N = 16384;
    auto [lat, lon] = airports::local_to_lat_lon(f, p);
    const double phi = lat * std::numbers::pi / 180;
    return {(lon + 180) / 360 * N, (1 - std::asinh(std::tan(phi)) / std::numbers::pi) / 2 * N};
}

struct AirportMap {
    std::vector<std::vector<airports::LocalPoint>> runways, taxiways;
    std::vector<airports::LocalPoint> apron;
    std::vector<airports::LocalPoint> gates;
    int tiles = 0;  // tiles written
};

// The features in the airport's local plane, then written into every zoom-14 tile of the
// block that holds them (each tile clips what it is given); none when the airport or the
// runway is unknown. The taxiway runs `offset` metres beside the runway, on the side away
// from a parallel runway.
inline std::optional<AirportMap> write_airport_map(const std::filesystem::path& cache, const std::string& code,
                                                   const std::string& runway, float offset = 190) {
    using airports::LocalPoint;
    const auto& db = airports::db();
    auto index = airports::find_by_code(db, code);
    if (!index) return std::nullopt;
    const airports::Airport& a = db.airports[*index];
    const airports::LayoutFrame f = airports::layout_frame(a.lat, a.lon);
    auto local = [&](const airports::LatLon& p) { return airports::to_local(f, geo::ecef_deg(p.lat, p.lon)); };

    AirportMap m;
    std::vector<std::string> refs;
    std::optional<std::pair<LocalPoint, LocalPoint>> named;
    for (const airports::Runway& r : a.runways) {
        if (!r.low_end || !r.high_end) continue;
        m.runways.push_back({local(*r.low_end), local(*r.high_end)});
        refs.push_back(r.low_ident + "/" + r.high_ident);
        if (r.low_ident == runway || r.high_ident == runway) named = {local(*r.low_end), local(*r.high_end)};
    }
    if (!named) return std::nullopt;
    const auto [A, B] = *named;
    const float L = airports::len(B - A);
    const LocalPoint t = (B - A) * (1.0f / L);
    LocalPoint n{-t.y, t.x};
    for (const auto& other : m.runways) {
        const LocalPoint d = other[1] - other[0];
        const LocalPoint mid = (other[0] + other[1]) * 0.5f - (A + B) * 0.5f;
        if (std::abs(airports::dot(d, t)) > 0.99f * airports::len(d) && airports::len(mid) > 50 && airports::dot(mid, n) > 0)
            n = n * -1.0f;
    }
    // The parallel taxiway with a node every 100 m, and three links square onto the runway.
    std::vector<LocalPoint> parallel;
    for (float s = 80; s <= L - 80; s += 100) parallel.push_back(A + t * s + n * offset);
    parallel.push_back(A + t * (L - 80) + n * offset);
    m.taxiways.push_back(parallel);
    for (float s : {80.0f, L * 0.5f, L - 80})
        m.taxiways.push_back({A + t * s + n * offset, A + t * s});
    // The apron from 60 m beyond the taxiway, 160 m deep along the runway's middle half; its
    // gates on the far side, 80 m apart.
    const float near = offset + 60, far = near + 160;
    m.apron = {A + t * (L * 0.25f) + n * near, A + t * (L * 0.75f) + n * near, A + t * (L * 0.75f) + n * far,
               A + t * (L * 0.25f) + n * far};
    for (float s = L * 0.25f + 40; s <= L * 0.75f - 40; s += 80) m.gates.push_back(A + t * s + n * (far - 10));

    // Into tile units: the block of zoom-14 tiles around everything drawn.
    constexpr double E = 4096;
    auto world = [&](LocalPoint p) { return zoom14_position(f, p); };
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    auto grow = [&](LocalPoint p) {
        auto [x, y] = world(p);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (const auto& l : m.runways) for (auto p : l) grow(p);
    for (const auto& l : m.taxiways) for (auto p : l) grow(p);
    for (auto p : m.apron) grow(p);
    namespace w = mvtw;
    for (int ty = static_cast<int>(y0); ty <= static_cast<int>(y1); ++ty)
        for (int tx = static_cast<int>(x0); tx <= static_cast<int>(x1); ++tx) {
            auto pt = [&](LocalPoint p) {
                auto [x, y] = world(p);
                return w::Pt{static_cast<std::int32_t>(std::lround((x - tx) * E)),
                             static_cast<std::int32_t>(std::lround((y - ty) * E))};
            };
            auto line = [&](const std::vector<LocalPoint>& ps) {
                std::vector<w::Pt> out;
                for (auto p : ps) out.push_back(pt(p));
                return out;
            };
            w::Layer aero{"aeroway", {}};
            for (std::size_t i = 0; i < m.runways.size(); ++i)
                aero.features.push_back(
                    w::Feature{2, {line(m.runways[i])}, {{"class", std::string("runway")}, {"ref", refs[i]}}});
            for (const auto& l : m.taxiways)
                aero.features.push_back(w::Feature{2, {line(l)}, {{"class", std::string("taxiway")}}});
            aero.features.push_back(w::Feature{3, {line(m.apron)}, {{"class", std::string("apron")}}});
            for (std::size_t g = 0; g < m.gates.size(); ++g)
                aero.features.push_back(w::Feature{1, {{pt(m.gates[g])}},
                                                   {{"class", std::string("gate")}, {"ref", fmt::format("A{}", g + 1)}}});
            const auto file = cache / fmt::format("vec/14/{}/{}.pbf", tx, ty);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << w::tile({aero});
            ++m.tiles;
        }
    return m;
}

// Features added to the aeroway layer of the worldbox region's tiles, in an airport's plane.
struct AddedAeroway {
    std::vector<std::vector<airports::LocalPoint>> aprons;
    std::vector<std::pair<airports::LocalPoint, std::string>> gates;
};

// The region's zoom-14 tiles that the added features touch, written into the cache (where the
// program's sources look before they ask the server) as the region has them, with the features
// added to their aeroway layer; how many tiles were written (0 without the data set).
inline int write_worldbox_aeroway(const std::filesystem::path& cache, const airports::LayoutFrame& f,
                                  const AddedAeroway& add) {
    namespace w = mvtw;
    constexpr double E = 4096;
    double x0 = 1e300, x1 = -1e300, y0 = 1e300, y1 = -1e300;
    auto grow = [&](airports::LocalPoint p) {
        auto [x, y] = zoom14_position(f, p);
        x0 = std::min(x0, x), x1 = std::max(x1, x), y0 = std::min(y0, y), y1 = std::max(y1, y);
    };
    for (const auto& a : add.aprons) for (auto p : a) grow(p);
    for (const auto& g : add.gates) grow(g.first);
    int written = 0;
    for (int ty = static_cast<int>(y0); ty <= static_cast<int>(y1); ++ty)
        for (int tx = static_cast<int>(x0); tx <= static_cast<int>(x1); ++tx) {
            std::ifstream in(shared_data_dir() / fmt::format("worldbox/vector/14/{}/{}.pbf", tx, ty), std::ios::binary);
            if (!in) continue;
            const std::string stored((std::istreambuf_iterator<char>(in)), {});
            std::vector<std::uint8_t> plain(stored.begin(), stored.end());
            if (mvt::is_gzip(plain)) {
                std::vector<std::uint8_t> inflated;
                if (!mvt::gunzip(plain, inflated)) continue;
                plain = std::move(inflated);
            }
            // Every layer but the aeroway one as it is; the aeroway features written again.
            std::string out;
            std::size_t at = 0;
            auto varint = [&](std::size_t& i) {
                std::uint64_t v = 0;
                for (int shift = 0; i < plain.size() && shift < 64; shift += 7) {
                    const std::uint8_t b = plain[i++];
                    v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
                    if (!(b & 0x80)) break;
                }
                return v;
            };
            while (at < plain.size()) {
                const std::uint64_t key = varint(at);
                if ((key & 7) != 2) break;  // a tile holds only its layers
                const std::size_t size = varint(at);
                const std::string_view layer(reinterpret_cast<const char*>(plain.data()) + at, std::min(size, plain.size() - at));
                at += layer.size();
                std::size_t i = at - layer.size();
                const std::uint64_t name_key = varint(i);
                const bool aeroway = name_key == ((1 << 3) | 2) && varint(i) == 7 &&
                                     std::string_view(reinterpret_cast<const char*>(plain.data()) + i, 7) == "aeroway";
                if (!aeroway) w::bytes(out, 3, layer);
            }
            static constexpr std::array<std::string_view, 1> names{"aeroway"};
            mvt::MvtTile decoded = mvt::decode_tile(std::span(plain.data(), plain.size()), names);
            w::Layer aero{"aeroway", {}};
            if (auto old = decoded.find("aeroway"); old != decoded.end())
                for (const mvt::MvtFeature& feature : old->second.features) {
                    w::Feature copy{static_cast<int>(feature.geom_type), {}, {}};
                    for (const auto& part : feature.geometry) {
                        std::vector<w::Pt> pts;
                        for (const auto& p : part) pts.push_back({static_cast<std::int32_t>(p.x), static_cast<std::int32_t>(p.y)});
                        copy.parts.push_back(std::move(pts));
                    }
                    for (const auto& [k, v] : feature.properties.items)
                        std::visit([&](const auto& x) { copy.props.emplace_back(k, w::Value(x)); }, v);
                    aero.features.push_back(std::move(copy));
                }
            auto pt = [&](airports::LocalPoint p) {
                auto [x, y] = zoom14_position(f, p);
                return w::Pt{static_cast<std::int32_t>(std::lround((x - tx) * E)), static_cast<std::int32_t>(std::lround((y - ty) * E))};
            };
            for (const auto& a : add.aprons) {
                std::vector<w::Pt> ring;
                for (auto p : a) ring.push_back(pt(p));
                aero.features.push_back(w::Feature{3, {ring}, {{"class", std::string("apron")}}});
            }
            for (const auto& [p, ref] : add.gates)
                aero.features.push_back(w::Feature{1, {{pt(p)}}, {{"class", std::string("gate")}, {"ref", ref}}});
            out += w::tile({aero});
            const auto file = cache / fmt::format("vec/14/{}/{}.pbf", tx, ty);
            std::filesystem::create_directories(file.parent_path());
            std::ofstream(file, std::ios::binary) << out;
            ++written;
        }
    return written;
}

// KSFO drawn into the home's cache, and its layout built from those tiles as the program
// builds it.
struct Ksfo {
    TempHome home;
    std::optional<AirportMap> map;
    std::optional<airports::AirportLayout> layout;
    const airports::LayoutRunway* r28l = nullptr;
    Ksfo() {
        quiet_settings(home);
        map = write_airport_map(home.local(), "KSFO", "28L");
        if (!map) return;
        auto src = sources::new_without_maptiles(net::new_client(home.local(), true), "");
        auto index = airports::find_by_code(airports::db(), "KSFO");
        if (auto built = airports::build_layout(*src, *index)) layout = std::move(*built);
        if (layout)
            for (const auto& r : layout->runways)
                if (r.ident_b == "28L") r28l = &r;
    }
    V3 at(airports::LocalPoint p, float above = 0) const {
        return airports::local_to_ecef(*layout, p.x, p.y, airports::layout_height_at(*layout, p.x, p.y) + above);
    }
};

// The aircraft's place on 28L as the program puts it: 25 m in from the runway's end, facing
// along it.
struct OnThreshold {
    airports::LocalPoint u, at, T;
    explicit OnThreshold(const airports::LayoutRunway& r)
        : u(r.direction * -1.0f), at(r.end_b + u * 25.0f), T(r.end_b + u * r.displaced_b) {}
};

}  // namespace vz::test
