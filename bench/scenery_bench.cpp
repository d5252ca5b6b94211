// Vector-tile decoding of a dense street tile (4096 buildings): our reader against a reference
// reader built on protozero that produces the same records.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "mvt/mvt.h"
#include "scenery/features.h"
#include "bench_paths.h"

#ifdef VZ_HAVE_PROTOZERO
#include <protozero/pbf_reader.hpp>
#endif

namespace {

std::string dense_tile() {
    auto p = vz::bench::source_dir() /
             "tests/data/scenery/osm/dense-synthetic-14-2625-6330.pbf";
    std::ifstream in(p, std::ios::binary);
    // Reads the whole file in binary mode, so the bytes reach both decoders unchanged.
    return {std::istreambuf_iterator<char>(in), {}};
}

const std::vector<std::string_view> wanted(vz::sources::feature_layers.begin(), vz::sources::feature_layers.end());

void BM_MvtDecodeOurs(benchmark::State& st) {
    std::string t = dense_tile();
    for (auto _ : st) {
        // The tile is destroyed at the end of each pass, so the time covers freeing the records as
        // well as building them. The file was read before the loop and is not counted.
        auto tile = vz::mvt::decode_tile(t, wanted);
        benchmark::DoNotOptimize(tile);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_MvtDecodeOurs);

#ifdef VZ_HAVE_PROTOZERO
using namespace vz::mvt;

// Unpacks one value message by field number. If several fields are present the last one wins, and
// an empty message yields false.
MvtValue pz_value(protozero::pbf_reader v) {
    MvtValue out = false;
    while (v.next()) {
        switch (v.tag()) {
            case 1: out = std::string(v.get_view()); break;
            case 2: out = static_cast<double>(v.get_float()); break;
            case 3: out = v.get_double(); break;
            case 4: out = static_cast<double>(v.get_int64()); break;
            // Goes through the signed type first, so numbers from 2^63 up come out negative: 2^64
            // - 1 becomes -1.0.
            case 5: out = static_cast<double>(static_cast<std::int64_t>(v.get_uint64())); break;
            case 6: out = static_cast<double>(v.get_sint64()); break;
            case 7: out = v.get_bool(); break;
            default: v.skip();
        }
    }
    return out;
}

// Replays the command words with a running cursor and appends each finished run of points to out.
void pz_geometry(protozero::pbf_reader::const_uint32_iterator b, protozero::pbf_reader::const_uint32_iterator e,
                 std::vector<Part>& out) {
    std::vector<std::uint32_t> g(b, e);
    // The cursor is unsigned so that sums wrap instead of overflowing; it turns signed only when a
    // point is stored.
    std::uint32_t cx = 0, cy = 0;
    Part cur;
    std::size_t i = 0;
    // Undoes zigzag coding: 4 gives 2, and 3 gives 1 ^ 0xFFFFFFFF = 0xFFFFFFFE, which is -2 once
    // signed.
    auto zz = [](std::uint32_t p) { return static_cast<std::uint32_t>((p >> 1) ^ (~(p & 1) + 1)); };
    while (i < g.size()) {
        // The low three bits are the command and the rest its repeat count: 9 is one move, 18 is
        // two line points, 15 is a close.
        std::uint32_t c = g[i++], id = c & 7, n = c >> 3;
        if (n == 0) continue;
        // A close takes no coordinates and leaves the cursor where it is. The first point is not
        // repeated at the end of the part.
        if (id == 7) { if (!cur.empty()) { out.push_back(std::move(cur)); cur = {}; } continue; }
        // An unknown command ends the reading, but the part gathered so far is still kept below.
        if (id != 1 && id != 2) break;
        if (id == 1 && !cur.empty()) { out.push_back(std::move(cur)); cur = {}; }
        for (std::uint32_t k = 0; k < n && g.size() - i >= 2; ++k) {
            cx += zz(g[i]);
            cy += zz(g[i + 1]);
            i += 2;
            // Each further point of a repeated move starts its own part: the words 17, 2, 2, 4, 4
            // give two parts, (1,1) and (3,3).
            if (id == 1 && k > 0) { out.push_back(std::move(cur)); cur = {}; }
            cur.push_back({static_cast<float>(static_cast<std::int32_t>(cx)), static_cast<float>(static_cast<std::int32_t>(cy))});
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
}

MvtTile pz_decode(const std::string& data) {
    MvtTile tile;
    protozero::pbf_reader t(data);
    while (t.next(3)) {
        protozero::pbf_reader layer = t.get_message();
        std::string name;
        std::vector<protozero::data_view> feats;
        std::vector<std::string> keys;
        std::vector<MvtValue> values;
        MvtLayer out;
        // Looks for the name on a copy of the reader, so the full pass below still starts at the
        // layer's first field.
        protozero::pbf_reader scan = layer;
        while (scan.next(1)) { name = std::string(scan.get_view()); break; }
        if (std::find(wanted.begin(), wanted.end(), name) == wanted.end()) continue;
        while (layer.next()) {
            switch (layer.tag()) {
                // Features are only noted here, since the keys and values they index may follow
                // them in the layer. The views point into data, which must outlive them.
                case 2: feats.push_back(layer.get_view()); break;
                case 3: keys.emplace_back(layer.get_view()); break;
                case 4: values.push_back(pz_value(layer.get_message())); break;
                case 5: out.extent = static_cast<float>(layer.get_uint32()); break;
                default: layer.skip();
            }
        }
        out.features.resize(feats.size());
        for (std::size_t i = 0; i < feats.size(); ++i) {
            protozero::pbf_reader f(feats[i]);
            MvtFeature& mf = out.features[i];
            while (f.next()) {
                switch (f.tag()) {
                    case 2: {
                        auto r = f.get_packed_uint32();
                        std::vector<std::uint32_t> tags(r.begin(), r.end());
                        // Tags are key and value index pairs; an odd last index or a pair pointing
                        // outside either table is dropped.
                        for (std::size_t k = 0; k + 1 < tags.size(); k += 2)
                            if (tags[k] < keys.size() && tags[k + 1] < values.size())
                                mf.properties.set(keys[tags[k]], values[tags[k + 1]]);
                        break;
                    }
                    case 3: mf.geom_type = f.get_uint32(); break;
                    case 4: { auto r = f.get_packed_uint32(); pz_geometry(r.begin(), r.end(), mf.geometry); break; }
                    default: f.skip();
                }
            }
        }
        // A later layer of the same name replaces the earlier one.
        tile.insert_or_assign(name, std::move(out));
    }
    return tile;
}

void BM_MvtDecodeProtozeroReference(benchmark::State& st) {
    std::string t = dense_tile();
    for (auto _ : st) {
        auto tile = pz_decode(t);
        benchmark::DoNotOptimize(tile);
    }
    st.SetBytesProcessed(static_cast<std::int64_t>(st.iterations() * t.size()));
}
BENCHMARK(BM_MvtDecodeProtozeroReference);
#endif

}  // namespace
