/*
 * Flattens an aircraft model into one run of bytes and rebuilds it, field by field in one fixed
 * order. Packing appends each part through a small writer; unpacking takes the fields back in the
 * same order through a reader that remembers its first failure. A third function adds up the same
 * layout without writing it, so the three bodies have to change together. Numbers are copied as
 * they lie in memory, with no byte-order conversion. Unpacking returns a model only when the
 * references it checks hold and the input is used up to its last byte.
 */
#include "airframe/model_keep.h"

#include <cstring>
#include <string>
#include <type_traits>

namespace vz::airframe {

// A new field of these must be written and read below (and the version raised).
static_assert(sizeof(ModelPart) == 256 && sizeof(ControlTerm) == 36 && sizeof(Driven) == 120 && sizeof(Mechanism) == 8,
              "a kept model holds every field of a part");
// The motion's variant index is the stored tag, so a fourth kind needs a case in unpack_model as
// well as a branch in the two packing functions.
static_assert(std::variant_size_v<PartMotion> == 3);

namespace {

struct Writer {
    std::vector<std::uint8_t> out;
    template <class T>
    void pod(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        const auto* b = reinterpret_cast<const std::uint8_t*>(&v);
        out.insert(out.end(), b, b + sizeof v);
    }
    // Writes a 64-bit element count and then the elements as one block, the form Reader::list
    // expects.
    template <class T>
    void list(const std::vector<T>& v) {
        pod<std::uint64_t>(v.size());
        const auto* b = reinterpret_cast<const std::uint8_t*>(v.data());
        out.insert(out.end(), b, b + v.size() * sizeof(T));
    }
    void term(const ControlTerm& t) {
        // Written field by field, a term takes 4 + 16 + 1 + 1 + 12 = 34 bytes, against 36 in
        // memory; packed_bytes counts on the 34.
        pod(t.curve), pod(t.a), pod(t.b), pod(t.c), pod(t.d), pod(t.channel), pod(t.index), pod(t.k), pod(t.gain), pod(t.offset);
    }
};

// Failure sticks: after one short read every later pod gives a zero value and every list an empty
// one, so a caller can read many fields and test ok once. The position never passes the end, which
// keeps the subtraction in.size() - at from wrapping.
struct Reader {
    std::span<const std::uint8_t> in;
    std::size_t at = 0;
    bool ok = true;
    template <class T>
    T pod() {
        T v{};
        if (!ok || in.size() - at < sizeof v) {
            ok = false;
            return v;
        }
        std::memcpy(&v, in.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
    template <class T>
    std::vector<T> list() {
        const auto n = pod<std::uint64_t>();
        // Dividing the bytes left, instead of multiplying n, cannot overflow, and it refuses a
        // huge count before any memory is taken. With 10 bytes left a list of 4-byte elements may
        // hold at most 2.
        if (!ok || n > (in.size() - at) / sizeof(T)) {
            ok = false;
            return {};
        }
        std::vector<T> v(n);
        std::memcpy(v.data(), in.data() + at, n * sizeof(T));
        at += n * sizeof(T);
        return v;
    }
    ControlTerm term() {
        ControlTerm t;
        // The comma operator runs left to right, so the fields are read in the order Writer::term
        // wrote them.
        t.curve = pod<std::uint32_t>(), t.a = pod<float>(), t.b = pod<float>(), t.c = pod<float>(), t.d = pod<float>();
        t.channel = pod<std::uint8_t>(), t.index = pod<std::uint8_t>();
        t.k = pod<float>(), t.gain = pod<float>(), t.offset = pod<float>();
        return t;
    }
};

}  // namespace

std::vector<std::uint8_t> pack_model(const AircraftModel& model) {
    Writer w;
    w.pod(model_bytes_version);
    w.pod<std::uint64_t>(model.parts.size());
    for (const ModelPart& p : model.parts) {
        w.list(std::vector<char>(p.name.begin(), p.name.end()));
        w.list(p.mesh.vertices);
        w.list(p.mesh.indices);
        w.pod<std::uint8_t>(p.parent.has_value());
        // The number is written even without a parent, as 0; the byte before it tells that apart
        // from a real parent 0.
        w.pod<std::uint64_t>(p.parent.value_or(0));
        w.pod<std::uint8_t>(static_cast<std::uint8_t>(p.motion.index()));
        if (const auto* d = std::get_if<Driven>(&p.motion)) {
            w.term(d->swing), w.term(d->swing2), w.term(d->slide);
            w.pod(d->slide_axis);
        } else if (const auto* m = std::get_if<Mechanism>(&p.motion)) {
            w.pod(m->kind), w.pod(m->value);
        }
        w.pod(p.pivot), w.pod(p.axis);
        w.pod(p.zone), w.pod(p.damage_role), w.pod(p.role_index), w.pod(p.visibility);
        w.pod<std::uint8_t>(p.apart), w.pod<std::uint8_t>(p.occludes);
    }
    // A member is not moved on return by itself; without std::move the whole buffer would be
    // copied.
    return std::move(w.out);
}

std::size_t packed_bytes(const AircraftModel& model) {
    // The version and the part count; per part its lists' counts, the parent, the motion's tag,
    // pivot, axis and flags; then the lists and the motion's fields.
    std::size_t n = 4 + 8;
    for (const ModelPart& p : model.parts) {
        // Apart from the two vectors this is 24 + 1 + 8 + 1 + 6 = 40 bytes for each part, whatever
        // its lists hold.
        n += 3 * 8 + 1 + 8 + 1 + 2 * sizeof(Vec3) + 6;
        n += p.name.size() + p.mesh.vertices.size() * sizeof(ModelVertex) + p.mesh.indices.size() * 4;
        if (std::holds_alternative<Driven>(p.motion)) n += 3 * 34 + sizeof(Vec3);
        if (std::holds_alternative<Mechanism>(p.motion)) n += 1 + 4;
    }
    return n;
}

std::optional<AircraftModel> unpack_model(std::span<const std::uint8_t> bytes) {
    Reader r{bytes};
    // A failed read gives 0, which is not the version, so input shorter than 4 bytes ends here
    // too.
    if (r.pod<std::uint32_t>() != model_bytes_version) return std::nullopt;
    const auto count = r.pod<std::uint64_t>();
    // Each part takes more than 32 bytes.
    if (!r.ok || count > bytes.size() / 32) return std::nullopt;
    AircraftModel model;
    // The bound on count above keeps this reservation in proportion to the input.
    model.parts.reserve(count);
    for (std::uint64_t i = 0; i < count && r.ok; ++i) {
        ModelPart p;
        const std::vector<char> name = r.list<char>();
        p.name.assign(name.begin(), name.end());
        p.mesh.vertices = r.list<ModelVertex>();
        p.mesh.indices = r.list<std::uint32_t>();
        const bool has_parent = r.pod<std::uint8_t>() != 0;
        const auto parent = r.pod<std::uint64_t>();
        if (has_parent) {
            // Part 0 can therefore have no parent, and a chain of parents cannot loop; part_poses
            // relies on the same order.
            if (parent >= i) return std::nullopt;
            p.parent = parent;
        }
        // When the input has run out the tag reads as 0 and the part passes as Fixed; the test of
        // ok after the loop still rejects the model.
        switch (r.pod<std::uint8_t>()) {
        case 0: p.motion = Fixed{}; break;
        case 1: {
            Driven d;
            d.swing = r.term(), d.swing2 = r.term(), d.slide = r.term();
            d.slide_axis = r.pod<Vec3>();
            p.motion = d;
            break;
        }
        case 2: {
            Mechanism m;
            m.kind = r.pod<std::uint8_t>(), m.value = r.pod<float>();
            p.motion = m;
            break;
        }
        default: return std::nullopt;
        }
        p.pivot = r.pod<Vec3>(), p.axis = r.pod<Vec3>();
        p.zone = r.pod<std::uint8_t>(), p.damage_role = r.pod<std::uint8_t>(), p.role_index = r.pod<std::uint8_t>();
        p.visibility = r.pod<std::uint8_t>();
        p.apart = r.pod<std::uint8_t>() != 0, p.occludes = r.pod<std::uint8_t>() != 0;
        if (p.zone >= zone_count || p.mesh.indices.size() % 3 != 0) return std::nullopt;
        // With 4 vertices the highest index accepted is 3.
        for (std::uint32_t k : p.mesh.indices)
            if (k >= p.mesh.vertices.size()) return std::nullopt;
        model.parts.push_back(std::move(p));
    }
    // Bytes left over are refused as well as missing ones.
    if (!r.ok || r.at != bytes.size()) return std::nullopt;
    return model;
}

}  // namespace vz::airframe
