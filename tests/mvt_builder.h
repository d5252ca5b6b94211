/*
 * Builds vector tiles as protobuf bytes from the inside out: each nested message is finished in
 * its own string first, because its length has to stand in front of it. The lowest functions
 * append varints, keys and byte fields to a string the caller owns; the upper ones turn features
 * into layer messages and those into a tile. Nothing is validated on the way, so a test can mix
 * both levels and write malformed or unusual bytes on purpose.
 */
#pragma once
// A small vector-tile writer for hand-made test tiles (the wire format written by hand, so a
// test can also write what an encoder never would).
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace vz::test::mvtw {

// Seven bits a byte, lowest group first, the top bit set while more follow: 300 becomes AC 02.
// Zero still writes one byte.
inline void varint(std::string& out, std::uint64_t v) {
    while (v >= 0x80) { out.push_back(static_cast<char>((v & 0x7f) | 0x80)); v >>= 7; }
    out.push_back(static_cast<char>(v));
}
inline void key(std::string& out, std::uint32_t field, std::uint32_t wt) { varint(out, (field << 3) | wt); }
inline void bytes(std::string& out, std::uint32_t field, std::string_view b) {
    key(out, field, 2);
    varint(out, b.size());
    out.append(b);
}
// Zigzag keeps small negatives short: 1 becomes 2, -1 becomes 1, -2 becomes 3. The left shift is
// done unsigned so large values wrap.
inline std::uint32_t zz(std::int32_t v) { return (static_cast<std::uint32_t>(v) << 1) ^ static_cast<std::uint32_t>(v >> 31); }
inline std::string packed(const std::vector<std::uint64_t>& vs) {
    std::string s;
    for (auto v : vs) varint(s, v);
    return s;
}

using Value = std::variant<std::string, double, std::int64_t, bool>;

inline std::string value_msg(const Value& v) {
    std::string s;
    if (auto t = std::get_if<std::string>(&v)) bytes(s, 1, *t);
    else if (auto d = std::get_if<double>(&v)) {
        key(s, 3, 1);
        // The double's bytes go out in host order, which matches the wire only on a little-endian
        // machine.
        s.append(reinterpret_cast<const char*>(d), 8);
    } else if (auto i = std::get_if<std::int64_t>(&v)) { key(s, 4, 0); varint(s, static_cast<std::uint64_t>(*i)); }
    else { key(s, 7, 0); varint(s, std::get<bool>(v) ? 1 : 0); }
    return s;
}

struct Pt { std::int32_t x, y; };

// Geometry commands for parts: points (MoveTo each), lines (MoveTo + LineTo), rings (+ClosePath).
inline std::vector<std::uint64_t> geometry(const std::vector<std::vector<Pt>>& parts, int type) {
    std::vector<std::uint64_t> g;
    // The cursor runs on from part to part, since each offset is relative to the last point
    // written.
    std::int32_t cx = 0, cy = 0;
    auto delta = [&](Pt p) {
        g.push_back(zz(p.x - cx));
        g.push_back(zz(p.y - cy));
        cx = p.x;
        cy = p.y;
    };
    for (auto& part : parts) {
        if (type == 1) {
            g.push_back((part.size() << 3) | 1);
            for (auto p : part) delta(p);
            continue;
        }
        g.push_back((1 << 3) | 1);
        delta(part[0]);
        // Lines and rings need at least one point. A ring's first point is not repeated at its
        // end; ClosePath implies it.
        g.push_back(((part.size() - 1) << 3) | 2);
        for (std::size_t i = 1; i < part.size(); ++i) delta(part[i]);
        if (type == 3) g.push_back((1 << 3) | 7);
    }
    return g;
}

struct Feature {
    int type = 3;
    std::vector<std::vector<Pt>> parts;
    std::vector<std::pair<std::string, Value>> props;
};

struct Layer {
    std::string name;
    std::vector<Feature> features;
    std::uint32_t extent = 4096;
    bool write_extent = true;
};

inline std::string layer_msg(const Layer& l) {
    std::vector<std::string> keys;
    std::vector<std::string> values;
    std::string feats;
    for (auto& f : l.features) {
        std::vector<std::uint64_t> tags;
        for (auto& [k, v] : f.props) {
            std::size_t ki = 0;
            while (ki < keys.size() && keys[ki] != k) ++ki;
            // Keys and values are stored once per layer. Values are compared as encoded bytes, so
            // an integer 1 and a double 1.0 stay separate entries.
            if (ki == keys.size()) keys.push_back(k);
            std::string vm = value_msg(v);
            std::size_t vi = 0;
            while (vi < values.size() && values[vi] != vm) ++vi;
            if (vi == values.size()) values.push_back(vm);
            tags.push_back(ki);
            tags.push_back(vi);
        }
        std::string fm;
        if (!tags.empty()) bytes(fm, 2, packed(tags));
        key(fm, 3, 0);
        varint(fm, static_cast<std::uint64_t>(f.type));
        bytes(fm, 4, packed(geometry(f.parts, f.type)));
        bytes(feats, 2, fm);
    }
    std::string s;
    key(s, 15, 0);
    varint(s, 2);
    bytes(s, 1, l.name);
    // Features come before the keys and values their tags index, so a reader cannot resolve tags
    // in a single forward pass.
    s += feats;
    for (auto& k : keys) bytes(s, 3, k);
    for (auto& v : values) bytes(s, 4, v);
    if (l.write_extent) { key(s, 5, 0); varint(s, l.extent); }
    return s;
}

inline std::string tile(const std::vector<Layer>& layers) {
    std::string t;
    for (auto& l : layers) bytes(t, 3, layer_msg(l));
    return t;
}

}  // namespace vz::test::mvtw
