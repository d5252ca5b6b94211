/*
 * Reads vector tiles in two independent ways built on one small wire reader. Decoding unpacks gzip
 * when the first bytes call for it, then walks tile, layer, feature and value messages as nested
 * readers over the same buffer, stopping quietly at a field it cannot skip and keeping what came
 * before. A layer is parsed only when its name is asked for, and its features wait until its key
 * and value tables are complete. The strict check walks the same nesting but builds no tile: it
 * stops at the first breach it meets and hands the reason up as text.
 */
#include "mvt/mvt.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <optional>

#include <zlib.h>

#include "core/utf8.h"

namespace vz::mvt {

namespace {

// Inflated tiles larger than this are treated as undecodable (a defence against
// compression bombs; real tiles are a few hundred kilobytes).
constexpr std::size_t max_inflated = 128u << 20;

// A cursor over borrowed bytes: the buffer must outlive it and the views taken from it. A copy
// moves on its own, which is how one message can be read twice.
struct Reader {
    const std::uint8_t* p;
    const std::uint8_t* end;

    bool more() const { return p < end; }
    std::size_t left() const { return static_cast<std::size_t>(end - p); }

    // Gathers seven bits per byte, lowest group first: 0xAC 0x02 gives 44 + (2 << 7) = 300. It
    // stops after ten bytes or at the buffer's end, giving the bits read so far. While more()
    // holds it takes at least one byte, so the field loops below always come to an end.
    std::uint64_t varint() {
        std::uint64_t v = 0;
        for (unsigned shift = 0; shift < 64 && p < end; shift += 7) {
            std::uint8_t b = *p++;
            v |= static_cast<std::uint64_t>(b & 0x7f) << shift;
            if ((b & 0x80) == 0) break;
        }
        return v;
    }
    // Splits off a length-prefixed field as its own reader and moves past it. A length beyond the
    // buffer is cut to what is left; comparing in 64 bits before narrowing keeps a huge length
    // from turning into a small one.
    Reader bytes() {
        std::uint64_t len = varint();
        std::size_t n = len < left() ? static_cast<std::size_t>(len) : left();
        Reader r{p, p + n};
        p += n;
        return r;
    }
    void advance(std::size_t n) { p += std::min(n, left()); }
    // false for the wire types that cannot be skipped
    bool skip(std::uint32_t wt) {
        // The other wire types carry no length to jump over, so the caller has to stop reading
        // that message.
        switch (wt) {
            case 0: varint(); return true;
            case 1: advance(8); return true;
            case 2: bytes(); return true;
            case 5: advance(4); return true;
            default: return false;
        }
    }
    std::string_view view() const { return {reinterpret_cast<const char*>(p), left()}; }
};

// Fields start at any byte, so the value is copied out instead of read through a possibly
// misaligned pointer. The caller makes sure that sizeof(T) bytes are left.
template <class T>
T read_le(const std::uint8_t* p) {
    T v;
    std::memcpy(&v, p, sizeof v);
    if constexpr (std::endian::native == std::endian::big) v = std::byteswap(v);
    return v;
}

// The last recognised field wins, and a message with none gives false. A known field number with
// an unexpected wire type is skipped like an unknown one.
MvtValue decode_value(Reader r) {
    MvtValue v = false;
    while (r.more()) {
        std::uint64_t key = r.varint();
        std::uint64_t field = key >> 3;
        auto wt = static_cast<std::uint32_t>(key & 7);
        if (field == 1 && wt == 2) {
            v = utf8::lossy(r.bytes().view());
        } else if (field == 2 && wt == 5) {
            // A float cut short counts as 0.0, and jumping to the end finishes the loop; the
            // double below is handled alike.
            if (r.left() < 4) { v = 0.0; r.p = r.end; }
            else { v = static_cast<double>(std::bit_cast<float>(read_le<std::uint32_t>(r.p))); r.p += 4; }
        } else if (field == 3 && wt == 1) {
            if (r.left() < 8) { v = 0.0; r.p = r.end; }
            else { v = std::bit_cast<double>(read_le<std::uint64_t>(r.p)); r.p += 8; }
        } else if ((field == 4 || field == 5) && wt == 0) {
            v = static_cast<double>(static_cast<std::int64_t>(r.varint()));
        } else if (field == 6 && wt == 0) {
            std::uint64_t z = r.varint();
            // Undoes zigzag: bit 0 is the sign, and ~(z & 1) + 1 is all ones for odd z, zero for
            // even. So z = 3 gives 1 ^ all ones = -2, and z = 4 gives 2.
            v = static_cast<double>(static_cast<std::int64_t>((z >> 1) ^ (~(z & 1) + 1)));
        } else if (field == 7 && wt == 0) {
            v = r.varint() != 0;
        } else if (!r.skip(wt)) {
            break;
        }
    }
    return v;
}

inline std::int32_t zigzag32(std::uint32_t p) {
    return static_cast<std::int32_t>((p >> 1) ^ (~(p & 1) + 1));
}

// Runs the drawing commands and appends the finished parts to `out`. The geometry type is not
// consulted, so points, lines and rings take the same path.
void decode_geometry(const std::vector<std::uint32_t>& g, std::vector<Part>& out) {
    std::uint32_t cx = 0, cy = 0;  // wrapping 32-bit cursor
    Part cur;
    std::size_t i = 0, n = g.size();
    auto next_point = [&]() {
        // Parameters are offsets from the previous point, and the cursor carries over from one
        // part to the next. Adding as unsigned lets large offsets wrap, where signed overflow
        // would be undefined.
        cx += static_cast<std::uint32_t>(zigzag32(g[i]));
        cy += static_cast<std::uint32_t>(zigzag32(g[i + 1]));
        i += 2;
        return Point{static_cast<float>(static_cast<std::int32_t>(cx)),
                     static_cast<float>(static_cast<std::int32_t>(cy))};
    };
    while (i < n) {
        std::uint32_t c = g[i++];
        // The low three bits are the command, the rest its repeat count. For 9, 4, 6, 10, 8, 0: 9
        // is one MoveTo, to (2, 3), and 10 is one LineTo by (4, 0), giving the part (2, 3), (6,
        // 3).
        std::uint32_t id = c & 7, count = c >> 3;
        if (count == 0) continue;
        if (id == 1) {
            // No whole point is left. The command integer is already consumed, so going on still
            // reaches the end of the list.
            if (n - i < 2) continue;
            if (!cur.empty()) { out.push_back(std::move(cur)); cur = Part(); }
            for (std::uint32_t k = 0; k < count && n - i >= 2; ++k) {
                Point pt = next_point();
                // Each further point of one MoveTo starts a part of its own, so a multipoint of
                // three comes out as three one-point parts. The last stays in `cur` for a LineTo
                // to extend.
                if (k > 0) { out.push_back(std::move(cur)); cur = Part(); }
                cur.push_back(pt);
            }
        } else if (id == 2) {
            if (n - i < 2) continue;
            for (std::uint32_t k = 0; k < count && n - i >= 2; ++k) cur.push_back(next_point());
        } else if (id == 7) {
            // Closing ends the part without repeating its first point or moving the cursor; the
            // rasteriser joins the last point to the first itself.
            if (!cur.empty()) { out.push_back(std::move(cur)); cur = Part(); }
        } else {
            break;
        }
    }
    if (!cur.empty()) out.push_back(std::move(cur));
}

// `tags` and `geom` are the caller's scratch buffers, cleared here and reused so that their
// capacity serves the next feature.
void decode_feature(Reader r, const std::vector<std::string>& keys, const std::vector<MvtValue>& values,
                    MvtFeature& f, std::vector<std::uint64_t>& tags, std::vector<std::uint32_t>& geom) {
    tags.clear();
    geom.clear();
    while (r.more()) {
        std::uint64_t key = r.varint();
        auto wt = static_cast<std::uint32_t>(key & 7);
        // Keys are compared whole, as field number * 8 + wire type: 18 is field 2 with a length,
        // 24 field 3 as a varint, 34 field 4 with a length. A known field in another wire type
        // therefore falls through to skip().
        if (key == 18) {
            Reader t = r.bytes();
            while (t.more()) tags.push_back(t.varint());
        } else if (key == 24) {
            f.geom_type = r.varint();
        } else if (key == 34) {
            Reader t = r.bytes();
            // A varint takes at least one byte, so the byte count is an upper bound for the
            // integers to come.
            geom.reserve(geom.size() + t.left());
            while (t.more()) geom.push_back(static_cast<std::uint32_t>(t.varint()));
        } else if (!r.skip(wt)) {
            break;
        }
    }
    // Tags are index pairs, key then value. A lone last index is dropped, and a pair pointing
    // outside either table is passed over without losing the others.
    for (std::size_t i = 0; i + 1 < tags.size(); i += 2) {
        std::uint64_t k = tags[i], v = tags[i + 1];
        if (k >= keys.size() || v >= values.size()) continue;
        f.properties.set(keys[k], values[v]);
    }
    decode_geometry(geom, f.geometry);
}

// The layer's name: the first field 1 (length-delimited), empty when invalid UTF-8, absent,
// or behind an unskippable field.
std::string_view layer_name(Reader r) {
    while (r.more()) {
        std::uint64_t key = r.varint();
        if (key == 10) {
            std::string_view s = r.bytes().view();
            // The view points into the tile's own bytes; decode_layer() copies it when it stores
            // the layer.
            return utf8::valid(s) ? s : std::string_view{};
        }
        if (!r.skip(static_cast<std::uint32_t>(key & 7))) break;
    }
    return {};
}

void decode_layer(Reader r, std::string_view name, MvtTile& tile) {
    MvtLayer layer;
    std::vector<Reader> feats;
    std::vector<std::string> keys;
    std::vector<MvtValue> values;
    while (r.more()) {
        std::uint64_t key = r.varint();
        auto wt = static_cast<std::uint32_t>(key & 7);
        // Features are only set aside here, because the keys and values they index may follow them
        // in the message.
        if (key == 18) feats.push_back(r.bytes());
        else if (key == 26) keys.push_back(utf8::lossy(r.bytes().view()));
        else if (key == 34) values.push_back(decode_value(r.bytes()));
        else if (key == 40) layer.extent = static_cast<float>(r.varint());
        else if (!r.skip(wt)) break;
    }
    layer.features.resize(feats.size());
    std::vector<std::uint64_t> tags;
    std::vector<std::uint32_t> geom;
    for (std::size_t i = 0; i < feats.size(); ++i) decode_feature(feats[i], keys, values, layer.features[i], tags, geom);
    // When a tile holds two layers of one name, the later replaces the earlier.
    tile.insert_or_assign(std::string(name), std::move(layer));
}

void decode_plain(Reader r, std::span<const std::string_view> wanted, MvtTile& tile) {
    while (r.more()) {
        std::uint64_t key = r.varint();
        if (key == 26) {
            Reader l = r.bytes();
            // The name is read from a copy, so `l` still stands at the layer's start for
            // decode_layer(). An unwanted layer costs only the scan up to its name.
            std::string_view name = layer_name(l);
            if (std::find(wanted.begin(), wanted.end(), name) != wanted.end()) decode_layer(l, name, tile);
        } else if (!r.skip(static_cast<std::uint32_t>(key & 7))) {
            break;
        }
    }
}

}  // namespace

// A linear search keeps each key unique; a repeated key takes the new value but keeps its first
// place in the list.
void Properties::set(std::string_view key, const MvtValue& v) {
    for (auto& [k, old] : items)
        if (k == key) { old = v; return; }
    items.emplace_back(std::string(key), v);
}

bool is_gzip(std::span<const std::uint8_t> b) { return b.size() >= 3 && b[0] == 0x1f && b[1] == 0x8b; }

// True only when the stream reached its proper end. After a failure `out` may hold the part
// inflated so far, so callers must go by the result.
bool gunzip(std::span<const std::uint8_t> in, std::vector<std::uint8_t>& out) {
    z_stream zs{};
    // Adding 16 to the window bits makes zlib expect a gzip header and trailer rather than its own
    // wrapper.
    if (inflateInit2(&zs, 16 + MAX_WBITS) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(std::min<std::size_t>(in.size(), 0xFFFFFFFFu));
    out.clear();
    // Output grows by four times the input at a turn, but at least 16 KiB: 1,000 bytes in give
    // steps of 16,384, and 100,000 give 400,000.
    std::size_t chunk = std::max<std::size_t>(in.size() * 4, 16384);
    int rc = Z_OK;
    while (rc == Z_OK) {
        // The output has filled the limit without the stream ending, so it is given up; any code
        // but Z_STREAM_END counts as failure.
        if (out.size() >= max_inflated) { rc = Z_MEM_ERROR; break; }
        std::size_t have = out.size();
        out.resize(std::min(have + chunk, max_inflated));
        zs.next_out = out.data() + have;
        zs.avail_out = static_cast<uInt>(out.size() - have);
        rc = inflate(&zs, Z_NO_FLUSH);
        // Trims the unused tail, so that out.size() is again the place where the next turn writes.
        out.resize(out.size() - zs.avail_out);
        if (rc == Z_BUF_ERROR && zs.avail_in == 0) break;  // truncated stream
        if (rc == Z_BUF_ERROR) rc = Z_OK;
    }
    inflateEnd(&zs);
    return rc == Z_STREAM_END;
}

MvtTile decode_tile(std::span<const std::uint8_t> bytes, std::span<const std::string_view> layers) {
    MvtTile tile;
    if (is_gzip(bytes)) {
        std::vector<std::uint8_t> plain;
        if (!gunzip(bytes, plain)) return tile;
        // The readers point into `plain`, which goes away on return; the tile holds its own
        // strings and numbers, so nothing in it dangles.
        decode_plain(Reader{plain.data(), plain.data() + plain.size()}, layers, tile);
        return tile;
    }
    decode_plain(Reader{bytes.data(), bytes.data() + bytes.size()}, layers, tile);
    return tile;
}

// ---------------------------------------------------------------------------------------
// Strict check

namespace {

using Check = std::optional<std::string>;
// Wraps a reason for rejection. An empty Check means that nothing was found, hence the `return {}`
// at the end of each test.
Check Fault(const char* why) { return std::string(why); }

Check check_value(Reader r) {
    int seen = 0;
    while (r.more()) {
        std::uint64_t key = r.varint();
        std::uint64_t field = key >> 3;
        auto wt = static_cast<std::uint32_t>(key & 7);
        // Indexed by field number: text is 2, float 5, double 1, the rest varints. Slot 0 is never
        // read because the range test comes first.
        static constexpr std::uint32_t want[8] = {9, 2, 5, 1, 0, 0, 0, 0};
        if (field < 1 || field > 7) return Fault("value has an unknown field");
        if (wt != want[field]) return Fault("value field has the wrong wire type");
        if (wt == 5 && r.left() < 4) return Fault("value float is cut short");
        if (wt == 1 && r.left() < 8) return Fault("value double is cut short");
        if (wt == 2) {
            std::uint64_t len = Reader(r).varint();
            if (len > r.left()) return Fault("value text runs past its message");
        }
        // The result can be ignored: the table admits only wire types that skip() handles.
        r.skip(wt);
        ++seen;
    }
    if (seen != 1) return Fault(seen == 0 ? "value is empty" : "value has more than one field");
    return {};
}

// Follows the command list by type without computing positions. An unknown type puts no demands on
// its geometry.
Check check_geometry(const std::vector<std::uint32_t>& g, std::uint64_t type) {
    if (type == 0) return {};
    std::size_t i = 0, n = g.size();
    // Halving what is left, instead of doubling the count, avoids overflow with a large count. It
    // has to pass before zero_move() runs, which indexes the parameters unchecked.
    auto params = [&](std::uint32_t count) -> bool { return (n - i) / 2 >= count; };
    auto zero_move = [&](std::uint32_t count) {
        for (std::uint32_t k = 0; k < count; ++k)
            if (zigzag32(g[i + 2 * k]) == 0 && zigzag32(g[i + 2 * k + 1]) == 0) return true;
        return false;
    };
    if (n == 0) return Fault("feature has no geometry");
    // All points sit in one MoveTo: 17 stands for two points, so exactly four parameters must
    // follow and the list is five integers long.
    if (type == 1) {
        std::uint32_t c = g[i++];
        if ((c & 7) != 1 || (c >> 3) == 0) return Fault("point geometry must be one MoveTo");
        if (!params(c >> 3)) return Fault("geometry command count runs past its parameters");
        i += 2 * std::size_t(c >> 3);
        if (i != n) return Fault("point geometry has trailing integers");
        return {};
    }
    // Each turn consumes one part: a MoveTo to one point, a LineTo run, and for polygons a
    // ClosePath.
    while (i < n) {
        std::uint32_t c = g[i++];
        if ((c & 7) != 1 || (c >> 3) != 1) return Fault("geometry part must start with one MoveTo");
        if (!params(1)) return Fault("geometry command count runs past its parameters");
        i += 2;
        if (i >= n) return Fault("geometry part has no LineTo");
        c = g[i++];
        if ((c & 7) != 2 || (c >> 3) == 0) return Fault("geometry part must continue with LineTo");
        if (!params(c >> 3)) return Fault("geometry command count runs past its parameters");
        // An offset of (0, 0) would put a point on top of the one before it.
        if (zero_move(c >> 3)) return Fault("geometry repeats a point");
        // The MoveTo supplies the first point, so two LineTo points make the smallest ring, a
        // triangle.
        if (type == 3 && (c >> 3) < 2) return Fault("polygon ring has fewer than three points");
        i += 2 * std::size_t(c >> 3);
        if (type == 3) {
            if (i >= n) return Fault("polygon ring is not closed");
            c = g[i++];
            if ((c & 7) != 7 || (c >> 3) != 1) return Fault("polygon ring must end with one ClosePath");
        }
    }
    if (type == 2 && i != n) return Fault("line geometry has trailing integers");
    return {};
}

// The table sizes are the layer's final counts, so this must run after the whole layer has been
// read.
Check check_feature(Reader r, std::size_t nkeys, std::size_t nvalues) {
    bool have_type = false, have_geom = false, have_id = false, have_tags = false;
    std::uint64_t type = 0;
    std::vector<std::uint32_t> geom;
    while (r.more()) {
        std::uint64_t key = r.varint();
        if (key == 8) {
            if (have_id) return Fault("feature has two ids");
            have_id = true;
            r.varint();
        } else if (key == 18) {
            if (have_tags) return Fault("feature has two tag lists");
            have_tags = true;
            std::uint64_t len = Reader(r).varint();
            if (len > r.left()) return Fault("feature tags run past their message");
            Reader t = r.bytes();
            std::size_t count = 0;
            while (t.more()) {
                std::uint64_t v = t.varint();
                // Even positions index keys, odd ones values, both from zero. With two keys and
                // three values, the pair 1, 2 passes, while 2, 0 fails on its key.
                if (v >= ((count % 2 == 0) ? nkeys : nvalues))
                    return Fault(count % 2 == 0 ? "feature tag names a key that is not there"
                                                : "feature tag names a value that is not there");
                ++count;
            }
            if (count % 2) return Fault("feature tags are not in pairs");
        } else if (key == 24) {
            have_type = true;
            type = r.varint();
            if (type > 3) return Fault("feature has an unknown geometry type");
        } else if (key == 34) {
            if (have_geom) return Fault("feature has two geometry fields");
            have_geom = true;
            std::uint64_t len = Reader(r).varint();
            if (len > r.left()) return Fault("feature geometry runs past its message");
            Reader t = r.bytes();
            while (t.more()) {
                std::uint64_t v = t.varint();
                // Tested before the cast, which would otherwise drop the high bits and check a
                // different number.
                if (v > 0xFFFFFFFFu) return Fault("geometry integer is wider than 32 bits");
                geom.push_back(static_cast<std::uint32_t>(v));
            }
        } else {
            return Fault("feature has an unknown field");
        }
    }
    (void)have_type;  // an absent type reads as UNKNOWN, which the format allows
    if (!have_geom) return Fault("feature has no geometry");
    // Left until the end because the type may come after the geometry in the message.
    return check_geometry(geom, type);
}

// `names` is shared by all layers of a tile and gains this one's name, which is how a later
// duplicate is noticed.
Check check_layer(Reader r, std::vector<std::string>& names) {
    // Optional, so that a missing version or name can be told from a zero or an empty one.
    std::optional<std::uint64_t> version;
    std::optional<std::string_view> name;
    std::vector<Reader> feats;
    std::size_t nkeys = 0, nvalues = 0;
    while (r.more()) {
        std::uint64_t key = r.varint();
        std::uint64_t field = key >> 3;
        auto wt = static_cast<std::uint32_t>(key & 7);
        if (field == 15) {
            if (wt != 0) return Fault("layer version has the wrong wire type");
            version = r.varint();
            continue;
        }
        if (field == 5) {
            if (wt != 0) return Fault("layer extent has the wrong wire type");
            if (r.varint() == 0) return Fault("layer extent is zero");
            continue;
        }
        if (field < 1 || field > 4) return Fault("layer has an unknown field");
        if (wt != 2) return Fault("layer field has the wrong wire type");
        std::uint64_t len = Reader(r).varint();
        if (len > r.left()) return Fault("layer field runs past its message");
        Reader b = r.bytes();
        if (field == 1) {
            if (name) return Fault("layer has two names");
            if (!utf8::valid(b.view())) return Fault("layer name is not UTF-8");
            name = b.view();
        } else if (field == 2) {
            feats.push_back(b);
        } else if (field == 3) {
            if (!utf8::valid(b.view())) return Fault("layer key is not UTF-8");
            ++nkeys;
        } else {
            if (auto v = check_value(b); v) return v;
            ++nvalues;
        }
    }
    if (!version) return Fault("layer has no version");
    if (*version != 1 && *version != 2) return Fault("layer version is neither 1 nor 2");
    if (!name) return Fault("layer has no name");
    if (std::find(names.begin(), names.end(), *name) != names.end()) return Fault("two layers share a name");
    names.emplace_back(*name);
    // Features come last, when the key and value counts are final; a breach elsewhere in the layer
    // is therefore reported before one in a feature.
    for (auto& f : feats)
        if (auto v = check_feature(f, nkeys, nvalues); v) return v;
    return {};
}

}  // namespace

// Input without any layer passes, as the loop then has nothing to object to.
Check validate_tile(std::span<const std::uint8_t> bytes) {
    std::vector<std::uint8_t> plain;
    if (is_gzip(bytes)) {
        if (!gunzip(bytes, plain)) return Fault("gzip stream does not inflate");
        // From here the span covers the inflated bytes, so `plain` has to live as long as the
        // readers below.
        bytes = plain;
    }
    Reader r{bytes.data(), bytes.data() + bytes.size()};
    std::vector<std::string> names;
    while (r.more()) {
        std::uint64_t key = r.varint();
        if (key != 26) return Fault("tile has a field other than layers");
        std::uint64_t len = Reader(r).varint();
        if (len > r.left()) return Fault("layer runs past the tile");
        if (auto v = check_layer(r.bytes(), names); v) return v;
    }
    return {};
}

}  // namespace vz::mvt
