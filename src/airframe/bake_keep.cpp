#include "airframe/bake_keep.h"

#include <bit>
#include <chrono>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>

#include <fmt/format.h>

#include "core/build_id.h"
#include "core/log.h"

namespace vz::airframe {
namespace {

thread_local std::uint64_t bakes_made = 0;

// Changes whenever what is kept, or how the key is made, changes.
constexpr int format_version = 1;

std::mutex keeping_mutex;
std::shared_ptr<const BakeKeeping> keeping_now;

// A 64-bit digest of a sequence of words, for keys that must change with what they name.
class Digest {
public:
    void word(std::uint64_t w) {
        h_ = (h_ ^ w) * 0x9E3779B97F4A7C15ull;
        h_ ^= h_ >> 29;
    }
    void text(std::string_view s) {
        word(s.size());
        for (std::size_t i = 0; i < s.size(); i += 8) {
            std::uint64_t w = 0;
            std::memcpy(&w, s.data() + i, std::min<std::size_t>(8, s.size() - i));
            word(w);
        }
    }
    std::uint64_t value() const {
        std::uint64_t h = h_;
        h ^= h >> 33;
        h *= 0xFF51AFD7ED558CCDull;
        h ^= h >> 33;
        return h;
    }

private:
    std::uint64_t h_ = 0x243F6A8885A308D3ull;
};

// What the bake reads of a part: its roles, and unless it stands apart, its vertices' positions,
// normals and patterns and its triangles.
void add_inputs(Digest& d, const ModelPart& p) {
    d.word(p.apart);
    d.word(p.occludes);
    d.word(p.damage_role);
    if (p.apart) return;
    d.word(p.mesh.vertices.size());
    for (const ModelVertex& v : p.mesh.vertices) {
        std::uint32_t b[8] = {};
        std::memcpy(b, &v.pos, 12);
        std::memcpy(b + 3, &v.nrm, 12);
        std::memcpy(b + 6, &v.mat.y, 4);
        for (int k = 0; k < 8; k += 2) d.word(std::uint64_t{b[k]} | std::uint64_t{b[k + 1]} << 32);
    }
    const auto& ix = p.mesh.indices;
    d.word(ix.size());
    std::size_t i = 0;
    for (; i + 1 < ix.size(); i += 2) d.word(std::uint64_t{ix[i]} | std::uint64_t{ix[i + 1]} << 32);
    if (i < ix.size()) d.word(ix[i]);
}

std::string described(const std::vector<ModelPart>& parts, std::size_t vertices) {
    if (parts.empty()) return "no parts";
    return fmt::format("{} vertices in {} parts from \"{}\"", vertices, parts.size(), parts.front().name);
}

}  // namespace

void keep_bakes(std::optional<BakeKeeping> keeping) {
    std::shared_ptr<const BakeKeeping> next;
    if (keeping && keeping->load && keeping->store) next = std::make_shared<const BakeKeeping>(std::move(*keeping));
    std::lock_guard lock(keeping_mutex);
    keeping_now = std::move(next);
}

std::uint64_t bakes_made_here() { return bakes_made; }

void bake_or_reuse(std::vector<ModelPart>& parts, std::span<const ModelPart> shade_only, const BakeSettings& settings,
                   const std::function<void()>& bake) {
    std::shared_ptr<const BakeKeeping> keeping;
    {
        std::lock_guard lock(keeping_mutex);
        keeping = keeping_now;
    }
    const std::optional<std::string>& build = build_id::program();
    if (!keeping || !build) {
        ++bakes_made;
        bake();
        return;
    }
    const auto start = std::chrono::steady_clock::now();
    auto ms = [&] { return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count(); };

    // The name comes from the program's and the parts' names alone, the key from all the bake
    // reads.
    Digest layout, inputs;
    for (auto list : {std::span<const ModelPart>(parts), shade_only}) {
        layout.word(list.size());
        inputs.word(list.size());
        for (const ModelPart& p : list) {
            layout.text(p.name);
            add_inputs(inputs, p);
        }
    }
    inputs.word(settings.rays);
    inputs.word(std::bit_cast<std::uint32_t>(settings.cell));
    inputs.word(std::bit_cast<std::uint32_t>(settings.reach));
    // The tests' programs share one folder with the program they start: each keeps its own.
    const std::string name = fmt::format("occlusion-{}-{:016x}", build_id::program_name(), layout.value());
    const std::string key =
        fmt::format("occlusion {} of program {} from {:016x}", format_version, *build, inputs.value());

    // What the bake writes: the alpha of every vertex of the parts that do not stand apart.
    std::size_t vertices = 0;
    for (const ModelPart& p : parts)
        if (!p.apart) vertices += p.mesh.vertices.size();
    const std::size_t bytes = vertices * sizeof(float);
    auto log = log::get("verozeraz::airframe");
    if (auto kept = keeping->load(name, key, bytes); kept && kept->size() == bytes) {
        const std::uint8_t* at = kept->data();
        for (ModelPart& p : parts) {
            if (p.apart) continue;
            for (ModelVertex& v : p.mesh.vertices) {
                std::memcpy(&v.col.w, at, sizeof(float));
                at += sizeof(float);
            }
        }
        log->info("occlusion of {} read from the cache in {:.0f} ms", described(parts, vertices), ms());
        return;
    }
    ++bakes_made;
    bake();
    std::vector<std::uint8_t> data(bytes);
    std::uint8_t* at = data.data();
    for (const ModelPart& p : parts) {
        if (p.apart) continue;
        for (const ModelVertex& v : p.mesh.vertices) {
            std::memcpy(at, &v.col.w, sizeof(float));
            at += sizeof(float);
        }
    }
    const bool kept = keeping->store(name, key, data);
    log->info("occlusion of {} baked in {:.0f} ms{}", described(parts, vertices), ms(), kept ? "" : " (not kept)");
}

}  // namespace vz::airframe
