/*
 * Reads light bytes out of the zlib-packed cell raster linked into the program. parse_night_lights
 * checks the header, level table and offset table and keeps a view of the blob; make_sampler binds
 * one level to a caller's own sampler. night_light_at then maps a sample to its cell and looks in
 * the sampler's memo, its seen map and the shared cache before it inflates. Only the shared cache
 * is locked, so a sampler must not be used by two threads at once.
 */
#include "scenery/night_lights.h"

#include <cmath>
#include <cstring>

#include <zlib.h>

extern "C" const unsigned char vz_night_lights_nlm2[];
extern "C" const unsigned long long vz_night_lights_nlm2_size;

namespace vz::sources {

namespace {

std::uint32_t le16(const std::uint8_t* p) { return p[0] | (p[1] << 8); }
std::uint32_t le32(const std::uint8_t* p) {
    // The top byte is widened to unsigned before its shift, since 0x80 << 24 does not fit an int.
    return p[0] | (p[1] << 8) | (p[2] << 16) | (static_cast<std::uint32_t>(p[3]) << 24);
}

std::shared_ptr<const NightCell> inflate_cell(const NightLights& nl, std::uint32_t index) {
    // A cell's stream ends where the next one begins, hence one offset more than there are cells.
    const std::size_t begin = nl.data_start + nl.offsets[index], end = nl.data_start + nl.offsets[index + 1];
    const std::size_t want = static_cast<std::size_t>(nl.side) * nl.side;
    auto cell = std::make_shared<NightCell>(want, 0);
    z_stream zs{};
    if (inflateInit(&zs) != Z_OK) return nullptr;
    zs.next_in = const_cast<Bytef*>(nl.blob.data() + begin);
    zs.avail_in = static_cast<uInt>(end - begin);
    zs.next_out = cell->data();
    zs.avail_out = static_cast<uInt>(want);
    int rc = inflate(&zs, Z_FINISH);
    inflateEnd(&zs);
    // A short stream is padded with darkness; a broken one reads dark for this user.
    if (rc != Z_STREAM_END && !((rc == Z_OK || rc == Z_BUF_ERROR) && zs.avail_out == 0)) return nullptr;
    return cell;
}

}  // namespace

// After the magic come the side (2 bytes), the level count (1), six bytes per level, cells + 1
// offsets of 4 bytes, then the streams. With 2 levels the offsets start at 7 + 12 = 19.
std::unique_ptr<NightLights> parse_night_lights(std::span<const std::uint8_t> b) {
    if (b.size() < 7 || std::memcmp(b.data(), "NLM2", 4) != 0) return nullptr;
    auto nl = std::make_unique<NightLights>();
    nl->blob = b;
    nl->side = le16(b.data() + 4);
    std::uint32_t count = b[6];
    if (nl->side == 0 || b.size() < 7 + 6 * std::size_t{count}) return nullptr;
    std::uint64_t cells = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint8_t* p = b.data() + 7 + 6 * i;
        NightLevel l{le16(p), le16(p + 2), le16(p + 4), static_cast<std::uint32_t>(cells)};
        if (l.width == 0 || l.height == 0 || l.cell_deg == 0) return nullptr;
        cells += std::uint64_t{l.width} * l.height;
        nl->levels.push_back(l);
    }
    const std::size_t table = 7 + 6 * std::size_t{count};
    // Bounds cells by the blob's size before the resize below. The closing offset is not covered
    // here; the check of data_start catches that.
    if (cells > (b.size() - table) / 4) return nullptr;
    nl->data_start = table + 4 * (cells + 1);
    if (nl->data_start > b.size()) return nullptr;
    nl->offsets.resize(cells + 1);
    for (std::size_t i = 0; i <= cells; ++i) {
        nl->offsets[i] = le32(b.data() + table + 4 * i);
        // Offsets only grow and stay inside the blob.
        if (nl->offsets[i] > b.size() - nl->data_start || (i > 0 && nl->offsets[i] < nl->offsets[i - 1])) return nullptr;
    }
    return nl;
}

NightLights& night_lights_index() {
    static NightLights* index = [] {
        auto nl = parse_night_lights({vz_night_lights_nlm2, static_cast<std::size_t>(vz_night_lights_nlm2_size)});
        // Released and never freed, so samplers may point at the index until the process ends.
        return nl ? nl.release() : new NightLights();
    }();
    return *index;
}

NightLightSampler make_sampler(NightLights& lights, const NightLevel& level, const std::array<float, 256>& table) {
    NightLightSampler s;
    s.lights = &lights;
    s.first = level.first;
    s.width = level.width;
    // Counted in samples, not cells: a width of 4 with side 256 gives 1024 columns.
    s.columns = std::int64_t{level.width} * lights.side;
    s.rows = std::int64_t{level.height} * lights.side;
    s.table = table;
    return s;
}

float night_light_at(NightLightSampler& s, std::int64_t x, std::int64_t y) {
    if (!s.lights || s.columns <= 0 || s.rows <= 0) return 0.0f;
    NightLights& nl = *s.lights;
    const std::int64_t side = nl.side;
    x %= s.columns;
    // The remainder keeps the sign of x: with 1024 columns, -1 stays -1 until this makes it 1023.
    if (x < 0) x += s.columns;
    y = y < 0 ? 0 : y >= s.rows ? s.rows - 1 : y;
    // With side 256 and width 4, sample (300, 520) lies in cell row 2, column 1, so the index is
    // first + 9.
    const auto index = static_cast<std::uint32_t>(s.first + (y / side) * s.width + x / side);
    if (s.memo_index != index) {
        auto it = s.seen.find(index);
        if (it == s.seen.end()) {
            std::shared_ptr<const NightCell> cell;
            // Equal offsets mark a cell without a stream; it stays null and reads 0.
            if (nl.offsets[index] != nl.offsets[index + 1]) {
                {
                    std::lock_guard l(nl.cells_mutex);
                    if (auto hit = nl.cells.find(index); hit != nl.cells.end()) cell = hit->second;
                }
                if (!cell) {
                    // Inflated outside the lock so that other threads can go on. Two may inflate
                    // the same cell; the later copy just replaces an equal one.
                    cell = inflate_cell(nl, index);
                    if (cell) {
                        std::lock_guard l(nl.cells_mutex);
                        // A full cache is emptied whole; samplers keep the cells they hold through
                        // their shared pointers.
                        if (nl.cells.size() >= NightLights::max_cells) nl.cells.clear();
                        nl.cells[index] = cell;
                    }
                }
            }
            // Null is remembered too, so this sampler does not try a failed cell again.
            it = s.seen.emplace(index, std::move(cell)).first;
        }
        s.memo_index = index;
        s.memo_cell = it->second;
    }
    if (!s.memo_cell) return 0.0f;
    return s.table[(*s.memo_cell)[static_cast<std::size_t>((y % side) * side + x % side)]];
}

std::array<float, 256> night_light_table() {
    std::array<float, 256> table{};
    // Byte 0 gives 0, 128 about 0.024 and 255 gives 0.5.
    for (int i = 0; i < 256; ++i) table[i] = static_cast<float>(std::pow(i / 255.0, 4.4) * 0.5);
    return table;
}

}  // namespace vz::sources
