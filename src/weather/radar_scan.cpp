/*
 * Turns a joined radar picture into storm cells, squall lines, one area of steady rain and a
 * coarse coverage map. echo_cells drives the work: it builds summed-area tables and a convective
 * mask, ranks the convective pixels by their smoothed strength, and grows cells greedily from the
 * strongest down. The nearest cells then go through combine_cells, which merges chains of strong
 * ones into lines and marks lone giants. Rain area and coverage come straight from the picture,
 * not from the cells. Pixel positions are relative to the mosaic's top left corner, with whole
 * numbers at pixel centres, and are turned into degrees or kilometres by Geometry.
 */
#include "weather/radar_scan.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <cstddef>
#include <unordered_map>

#include "core/log.h"
#include "core/num.h"

namespace vz::radar {

namespace {

using num::sat_cast;

constexpr double pi = 3.14159265358979323846;
constexpr double deg = pi / 180.0;
// The mean radius serves the flat kilometre frame, the equator's length the size of a Mercator
// pixel. combine_cells goes from degrees to kilometres and back with the same radius, so a line's
// centre lands where its members are.
constexpr double earth_km = 6371.0;
constexpr double equator_km = 40075.017;

// Eases 0..1 onto 0..1 with level ends, e.g. 0.9 gives 0.972. Outside that range the cubic runs
// away, so callers clamp first.
double smooth(double t) { return t * t * (3 - 2 * t); }

// Length of a whole-pixel offset: the squares are exact, so the root is as good as hypot's.
double offset_len(std::int64_t dx, std::int64_t dy) { return std::sqrt(static_cast<double>(dx * dx + dy * dy)); }

// Linear reflectivity; decoded tiles hold whole dBZ values, so those come from a table.
struct LinearZ {
    // Bounds of the table in dBZ, both included: 192 entries. Values outside still work, through
    // pow.
    static constexpr int lo = -64, hi = 127;
    std::array<double, hi - lo + 1> table{};
    LinearZ() {
        for (int d = lo; d <= hi; ++d) table[static_cast<std::size_t>(d - lo)] = std::pow(10.0, static_cast<double>(d) / 10.0);
    }
    // The range test must come before the cast, since converting a NaN or a huge float to int is
    // undefined. 30.0 is read from the table as 1000; 30.5 has no entry and is computed.
    double operator()(float v) const {
        if (v >= static_cast<float>(lo) && v <= static_cast<float>(hi)) {
            int d = static_cast<int>(v);
            if (static_cast<float>(d) == v) return table[static_cast<std::size_t>(d - lo)];
        }
        return std::pow(10.0, static_cast<double>(v) / 10.0);
    }
};

// Built on first use and shared from then on; the language makes this initialisation happen once
// even when threads race for it.
const LinearZ& linear_z() {
    static const LinearZ z;
    return z;
}

// Only finite values are echoes; anything else is treated as "no echo".
bool is_echo(float v) { return std::isfinite(v); }

// Web Mercator pixels of the mosaic, the centre's reference point and the flat frame around it.
struct Geometry {
    // Width of the whole world in pixels: 256 x 2^zoom, so 16384 at zoom 6.
    double W = 0;
    double ox = 0, oy = 0;
    // The requested position in mosaic pixels, fractional. Distances to the viewer are measured
    // from here.
    double ref_x = 0, ref_y = 0;
    double lat0 = 0, lon0 = 0;  // degrees
    double cos_lat0 = 1;

    Geometry(std::int64_t origin_x, std::int64_t origin_y, std::uint8_t zoom, double lat_deg, double lon_deg)
        : W(std::ldexp(256.0, zoom)), ox(static_cast<double>(origin_x)), oy(static_cast<double>(origin_y)),
          lat0(lat_deg), lon0(lon_deg), cos_lat0(std::cos(lat_deg * deg)) {
        // The origin may be unwrapped, so the column is brought back into 0..W. At zoom 6,
        // longitude -179.9 is world pixel 4.55; with an origin of 16128 the difference is
        // -16123.45, and adding one world width gives column 260.55.
        double cx = (lon_deg + 180.0) / 360.0 * W - ox;
        cx -= std::floor(cx / W) * W;
        // About 85.05 degrees, the edge of the square Mercator world; nearer the pole the
        // projected row would run off towards infinity.
        double lat_c = std::clamp(lat_deg * deg, -1.4844, 1.4844);
        double cy = (1.0 - std::asinh(std::tan(lat_c)) / pi) / 2.0 * W - oy;
        // Pixel 0 spans 0 to 1 with its centre at 0.5, so taking off a half makes whole numbers
        // mean centres. The row and column functions below add the same half back; change them
        // together.
        ref_x = cx - 0.5;
        ref_y = cy - 0.5;
    }
    // Inverse Mercator: the row's share of the world height becomes a latitude.
    double lat_rad_of_row(double y) const { return std::atan(std::sinh((1.0 - 2.0 * (y + oy + 0.5) / W) * pi)); }
    double lat_of_row(double y) const { return lat_rad_of_row(y) / deg; }
    // Ground size of a pixel shrinks with the cosine of latitude: at zoom 6 about 2.45 km on the
    // equator and 1.57 km at 50 degrees. Radii in kilometres must therefore be converted row by
    // row.
    double km_per_px(double y) const { return std::cos(lat_rad_of_row(y)) * equator_km / W; }
    // Not wrapped: columns left of the date line give longitudes below -180, which keeps
    // neighbouring cells on both sides of it close together in the flat frame.
    double lon_of_col(double x) const { return (x + ox + 0.5) / W * 360.0 - 180.0; }
    double east(double lon) const { return (lon - lon0) * deg * earth_km * cos_lat0; }
    double north(double lat) const { return (lat - lat0) * deg * earth_km; }
};

// Checks what the loops below rely on for indexing: one value and one mask byte per pixel.
// Dividing first keeps the product from overflowing, and the 32-bit limit is there because
// Candidate stores its pixel index in 32 bits. An empty picture passes, so callers test for it
// separately.
bool well_formed(const RadarMosaic& m) {
    if (m.width == 0 || m.height == 0) return true;
    if (m.width > std::numeric_limits<std::uint32_t>::max() / m.height) return false;
    std::uint64_t n = m.width * m.height;
    return m.dbz.size() == n && m.mask.size() == n;
}

// Summed-area tables over the picture and the convective mask.
struct Tables {
    std::int64_t w = 0, h = 0;
    // Running sums of linear reflectivity, of the number of echo pixels, and of linear
    // reflectivity over convective pixels alone. They have (w + 1) x (h + 1) entries; the extra
    // first row and column stay zero.
    std::vector<double> z, n, cz;
    std::vector<std::uint8_t> conv;
    std::vector<double> k;  // km per pixel of each row

    // Sum over a rectangle with both corners included, from four lookups whatever its size. Parts
    // outside the picture are cut off and a rectangle wholly outside gives 0, so callers may pass
    // x - r without checking.
    double box(const std::vector<double>& t, std::int64_t x0, std::int64_t y0, std::int64_t x1, std::int64_t y1) const {
        x0 = std::max<std::int64_t>(x0, 0);
        y0 = std::max<std::int64_t>(y0, 0);
        x1 = std::min(x1, w - 1);
        y1 = std::min(y1, h - 1);
        if (x0 > x1 || y0 > y1) return 0;
        const std::int64_t s = w + 1;
        auto at = [&](std::int64_t x, std::int64_t y) { return t[static_cast<std::size_t>(y * s + x)]; };
        return at(x1 + 1, y1 + 1) - at(x0, y1 + 1) - at(x1 + 1, y0) + at(x0, y0);
    }
};

// Entry (x + 1, y + 1) becomes the sum of all pixels up to and including (x, y): the running sum
// of this row plus the entry above. The value callback gets the pixel index and must return
// something finite, as one infinity or NaN would spread to everything below and to the right.
void integrate(std::vector<double>& t, std::int64_t w, std::int64_t h, auto&& value) {
    const std::int64_t s = w + 1;
    t.assign(static_cast<std::size_t>(s * (h + 1)), 0.0);
    for (std::int64_t y = 0; y < h; ++y) {
        double run = 0;
        double* row = t.data() + (y + 1) * s;
        const double* above = t.data() + y * s;
        for (std::int64_t x = 0; x < w; ++x) {
            run += value(static_cast<std::size_t>(y * w + x));
            row[x + 1] = above[x + 1] + run;
        }
    }
}

// Needs a picture that passed well_formed. The z and n tables must be complete before the mask is
// made, because the background test reads boxes from them, and cz needs the finished mask.
Tables build_tables(const RadarMosaic& m, const Geometry& g) {
    Tables t;
    t.w = static_cast<std::int64_t>(m.width);
    t.h = static_cast<std::int64_t>(m.height);
    const auto& lz = linear_z();
    const float* v = m.dbz.data();
    integrate(t.z, t.w, t.h, [&](std::size_t i) { return is_echo(v[i]) ? lz(v[i]) : 0.0; });
    integrate(t.n, t.w, t.h, [&](std::size_t i) { return is_echo(v[i]) ? 1.0 : 0.0; });
    t.k.resize(static_cast<std::size_t>(t.h));
    for (std::int64_t y = 0; y < t.h; ++y) t.k[static_cast<std::size_t>(y)] = g.km_per_px(static_cast<double>(y));

    // Peakedness against the background of an 11 km box: strong or clearly standing out.
    t.conv.assign(static_cast<std::size_t>(t.w * t.h), 0);
    for (std::int64_t y = 0; y < t.h; ++y) {
        // Half width of the box in pixels, at least one. At 1.57 km per pixel it is 7, so the box
        // is 15 pixels wide.
        std::int64_t rb = std::max<std::int64_t>(sat_cast<std::int64_t>(std::round(11.0 / t.k[static_cast<std::size_t>(y)])), 1);
        for (std::int64_t x = 0; x < t.w; ++x) {
            std::size_t i = static_cast<std::size_t>(y * t.w + x);
            float fv = v[i];
            if (!is_echo(fv) || !(fv >= 30.0f)) continue;
            double dv = fv;
            // From 40 dBZ a pixel counts as convective whatever surrounds it; between 30 and 40 it
            // has to stand out.
            bool c = dv >= 40.0;
            if (!c) {
                double zs = t.box(t.z, x - rb, y - rb, x + rb, y + rb);
                double ns = t.box(t.n, x - rb, y - rb, x + rb, y + rb);
                // The mean is taken in linear units over echo pixels, so dry surroundings do not
                // dilute it. The floor of 0.001 keeps log10 away from zero.
                double mean = std::max(zs / std::max(ns, 1.0), 0.001);
                double zbg = std::max(10.0 * std::log10(mean), 0.0);
                // The stronger the background, the smaller the lead required: 10 dB over a
                // background of 0, 5 dB over 30. So 36 dBZ over 30 passes and 34 does not. The
                // curve reaches zero at about 42.43, where the other branch takes over.
                double need = zbg < 42.43 ? 10.0 - zbg * zbg / 180.0 : 0.0;
                c = dv - zbg >= need;
            }
            t.conv[i] = c ? 1 : 0;
        }
    }
    integrate(t.cz, t.w, t.h, [&](std::size_t i) { return t.conv[i] ? lz(v[i]) : 0.0; });
    return t;
}

// Float order with every bit pattern in place, as a signed key.
std::int32_t total_key(float f) {
    auto b = std::bit_cast<std::int32_t>(f);
    return b ^ static_cast<std::int32_t>(static_cast<std::uint32_t>(b >> 31) >> 1);
}

// Strength of a convective pixel as the 3 x 3 mean around it. The sum takes convective neighbours
// but the divisor counts all echoes, so a lone spike is damped: 50 dBZ among eight non-convective
// pixels of 20 comes out near 40.5. With no echo around it, it stays 50.
std::vector<Candidate> candidates_of(const Tables& t) {
    std::vector<Candidate> out;
    for (std::int64_t y = 0; y < t.h; ++y) {
        for (std::int64_t x = 0; x < t.w; ++x) {
            std::size_t i = static_cast<std::size_t>(y * t.w + x);
            if (!t.conv[i]) continue;
            double zs = t.box(t.cz, x - 1, y - 1, x + 1, y + 1);
            double ns = t.box(t.n, x - 1, y - 1, x + 1, y + 1);
            double mean = std::max(zs / std::max(ns, 1.0), 0.001);
            out.push_back({static_cast<float>(10.0 * std::log10(mean)), static_cast<std::uint32_t>(i)});
        }
    }
    // Strongest first, because find_cells lets the first candidate claim its surroundings. Equal
    // strengths go by pixel index, so the result does not depend on how the sort treats ties.
    std::sort(out.begin(), out.end(), [](const Candidate& a, const Candidate& b) {
        std::int32_t ka = total_key(a.value), kb = total_key(b.value);
        return ka != kb ? ka > kb : a.pixel < b.pixel;
    });
    return out;
}

// Greedy search: a candidate that is still free becomes a cell and blocks a disc around itself, so
// weaker pixels of the same storm are skipped later. This relies on the candidates arriving in
// descending order.
std::vector<FoundCell> find_cells(const RadarMosaic& m, const Tables& t, const Geometry& g,
                                  const std::vector<Candidate>& cands) {
    std::vector<FoundCell> cells;
    std::vector<std::uint8_t> taken(static_cast<std::size_t>(t.w * t.h), 0);
    const auto& lz = linear_z();
    const float* v = m.dbz.data();
    for (const Candidate& c : cands) {
        if (!(c.value >= 30.0f) || taken[c.pixel]) continue;
        const std::int64_t x = c.pixel % t.w, y = c.pixel / t.w;
        const double k = t.k[static_cast<std::size_t>(y)];
        // Too far out to matter; left untaken so that it costs nothing else.
        if (std::hypot(static_cast<double>(x) - g.ref_x, static_cast<double>(y) - g.ref_y) > 330.0 / k) continue;

        // Two discs around the candidate: 20 km to measure the convective area, and 6 km for the
        // weighted centre. The smaller one never falls below 1.5 pixels, so the diagonal
        // neighbours at 1.41 always take part.
        const std::int64_t r = sat_cast<std::int64_t>(std::ceil(20.0 / k));
        const double r2 = std::max(6.0 / k, 1.5);
        std::uint64_t count = 0;
        double sz = 0, szx = 0, szy = 0;
        for (std::int64_t dy = -r; dy <= r; ++dy) {
            std::int64_t py = y + dy;
            if (py < 0 || py >= t.h) continue;
            for (std::int64_t dx = -r; dx <= r; ++dx) {
                std::int64_t px = x + dx;
                if (px < 0 || px >= t.w) continue;
                double d = offset_len(dx, dy);
                if (d > static_cast<double>(r)) continue;
                std::size_t j = static_cast<std::size_t>(py * t.w + px);
                // Pixels already taken by another cell still count here, so close neighbours can
                // share area.
                if (!t.conv[j]) continue;
                ++count;
                if (d <= r2) {
                    double z = lz(v[j]);
                    sz += z;
                    szx += z * static_cast<double>(px);
                    szy += z * static_cast<double>(py);
                }
            }
        }
        const double area = static_cast<double>(count) * k * k;
        // A speck is no storm. At 1.57 km a pixel covers about 2.47 square km, so it takes five
        // convective pixels to pass. The neighbours are left free and get their own trial.
        if (area < 10.0) {
            taken[c.pixel] = 1;
            continue;
        }
        const double val = c.value;
        // Radius in km, from strength and area. For 50 dBZ and 100 square km: 1.2 x 0.33 + 0.36 x
        // 5.64 + 1.6, about 4.03. Strength adds nothing up to 45 dBZ and its full 1.2 km from 58.
        const double radius =
            std::clamp(1.2 * smooth(std::clamp((val - 45.0) / 13.0, 0.0, 1.0)) + 0.36 * std::sqrt(area / pi) + 1.6, 1.8, 9.5);
        // The larger of two views, at most 1: strength, rising from 0.1 at 32 dBZ to 1 at 52, and
        // size, reaching 0.9 at a radius of 8.5 km. A broad storm thus counts as mature even with
        // a modest peak.
        const double maturity =
            std::min(1.0, std::max(0.1 + 0.9 * smooth(std::min(std::max((val - 32.0) / 20.0, 0.0), 1.0)),
                                   0.9 * smooth(std::min(std::max((radius - 5.0) / 3.5, 0.0), 1.0))));
        // The centre moves from the candidate to the reflectivity-weighted mean of the inner disc,
        // which gives a position finer than one pixel.
        double gx = static_cast<double>(x), gy = static_cast<double>(y);
        if (sz > 0) {
            gx = szx / sz;
            gy = szy / sz;
        }

        // Take the whole storm out of play so that its other pixels make no second cell.
        const double rs = std::max(2.2 * radius + 4.0, 9.0) / k;
        const std::int64_t R = sat_cast<std::int64_t>(std::ceil(rs));
        const std::int64_t sx = sat_cast<std::int64_t>(std::round(gx)), sy = sat_cast<std::int64_t>(std::round(gy));
        for (std::int64_t dy = -R; dy <= R; ++dy) {
            std::int64_t py = sy + dy;
            if (py < 0 || py >= t.h) continue;
            for (std::int64_t dx = -R; dx <= R; ++dx) {
                std::int64_t px = sx + dx;
                if (px < 0 || px >= t.w) continue;
                if (offset_len(dx, dy) <= rs)
                    taken[static_cast<std::size_t>(py * t.w + px)] = 1;
            }
        }
        taken[c.pixel] = 1;

        FoundCell f;
        // Kilometres from the requested position, using the pixel size of the candidate's row for
        // the whole way.
        f.distance = k * std::hypot(gx - g.ref_x, gy - g.ref_y);
        f.echo.lat = g.lat_of_row(gy);
        f.echo.lon = g.lon_of_col(gx);
        f.echo.radius = radius;
        f.echo.maturity = maturity;
        f.echo.peak_dbz = c.value;
        cells.push_back(std::move(f));
    }
    return cells;
}

// Looks for the best spot of widespread rain within 200 km, on blocks of 4 x 4 pixels to keep the
// disc sums cheap. Gives nothing when no spot qualifies.
std::optional<RainArea> rain_area(const RadarMosaic& m, const Geometry& g) {
    const std::int64_t w = static_cast<std::int64_t>(m.width), h = static_cast<std::int64_t>(m.height);
    // Rounded up, so a leftover strip at the right or bottom edge gets blocks of its own.
    const std::int64_t bw = (w + 3) / 4, bh = (h + 3) / 4;
    struct Block {
        std::uint32_t covered = 0, rainy = 0;
        double sum = 0;
    };
    std::vector<Block> blocks(static_cast<std::size_t>(bw * bh));
    for (std::int64_t y = 0; y < h; ++y) {
        Block* row = blocks.data() + (y / 4) * bw;
        for (std::int64_t x = 0; x < w; ++x) {
            std::size_t i = static_cast<std::size_t>(y * w + x);
            Block& b = row[x / 4];
            if (m.mask[i] == 1) ++b.covered;
            float v = m.dbz[i];
            if (is_echo(v) && v >= 18.0f) {
                ++b.rainy;
                // Capped at 45 dBZ so that a few intense cores do not pass for heavy steady rain.
                b.sum += std::min(static_cast<double>(v), 45.0);
            }
        }
    }

    std::optional<RainArea> best;
    double best_score = 0;
    for (std::int64_t by = 0; by < bh; ++by) {
        // Middle of the block: its pixel centres lie at 0 to 3, hence 1.5.
        const double py = 4.0 * static_cast<double>(by) + 1.5;
        const double k = g.km_per_px(py);
        // A 40 km radius counted in blocks, about 6.4 at 1.57 km per pixel.
        const double q = (40.0 / k) * 0.25;
        const std::int64_t Q = sat_cast<std::int64_t>(std::ceil(q));
        for (std::int64_t bx = 0; bx < bw; ++bx) {
            const double px = 4.0 * static_cast<double>(bx) + 1.5;
            const double dist = k * std::hypot(px - g.ref_x, py - g.ref_y);
            if (!(dist <= 200.0)) continue;
            std::uint64_t ncov = 0, nrain = 0, ntot = 0;
            double dsum = 0;
            for (std::int64_t oy = -Q; oy <= Q; ++oy) {
                std::int64_t jy = by + oy;
                if (jy < 0 || jy >= bh) continue;
                for (std::int64_t ox = -Q; ox <= Q; ++ox) {
                    std::int64_t jx = bx + ox;
                    if (jx < 0 || jx >= bw) continue;
                    if (offset_len(ox, oy) > q) continue;
                    const Block& b = blocks[static_cast<std::size_t>(jy * bw + jx)];
                    ncov += b.covered;
                    nrain += b.rainy;
                    ntot += 16;
                    dsum += b.sum;
                }
            }
            // At least half of the disc must be covered by radar. The block itself is always in
            // the disc, so ntot is 16 or more and ncov cannot be zero in the division below.
            if (ntot > 2 * ncov || nrain == 0) continue;
            const double f = static_cast<double>(nrain) / static_cast<double>(ncov);
            if (!(f >= 0.45)) continue;
            // Weighs rain share against distance: a share of 0.9 at 80 km scores 0.45, the same as
            // 0.45 right overhead. On a tie the earlier block in row order stays.
            const double score = 80.0 * f / (dist + 80.0);
            if (best && !(score > best_score)) continue;
            best_score = score;
            RainArea a;
            a.lat = g.lat_of_row(py);
            a.lon = g.lon_of_col(px);
            // Mean strength mapped to intensity: 18 dBZ gives 0.2, 29 gives 0.525, and from 40 on
            // it stays at 0.85.
            a.intensity = static_cast<float>(
                std::clamp(0.65 * (dsum / static_cast<double>(nrain) - 18.0) / 22.0 + 0.2, 0.15, 0.85));
            a.rainy_fraction = static_cast<float>(f);
            best = a;
        }
    }
    return best;
}

// Mean of the mask bytes per 8 x 8 block. Blocks cut by the right or bottom edge are divided by
// the pixels they really have, so they are not underrated.
RadarCoverage coverage_of(const RadarMosaic& m) {
    RadarCoverage c;
    c.origin_x = m.origin_x;
    c.origin_y = m.origin_y;
    c.block = 8;
    c.zoom = m.zoom;
    c.columns = (m.width + 7) / 8;
    c.rows = (m.height + 7) / 8;
    std::vector<std::uint32_t> sum(c.columns * c.rows, 0), count(c.columns * c.rows, 0);
    for (std::uint64_t y = 0; y < m.height; ++y) {
        for (std::uint64_t x = 0; x < m.width; ++x) {
            std::size_t b = (y / 8) * c.columns + x / 8;
            sum[b] += m.mask[y * m.width + x];
            ++count[b];
        }
    }
    c.fractions.resize(sum.size());
    for (std::size_t b = 0; b < sum.size(); ++b)
        c.fractions[b] = static_cast<float>(static_cast<double>(sum[b]) / static_cast<double>(std::max<std::uint32_t>(count[b], 1)));
    return c;
}

}  // namespace

std::vector<Candidate> reflectivity_db(const RadarMosaic& mosaic) {
    if (!well_formed(mosaic) || mosaic.width == 0 || mosaic.height == 0) return {};
    // Position 0, 0 will do: the tables use Geometry for the pixel size of each row, which depends
    // on origin and zoom but not on the reference point.
    Geometry g(mosaic.origin_x, mosaic.origin_y, mosaic.zoom, 0, 0);
    return candidates_of(build_tables(mosaic, g));
}

// Works in a flat east/north frame in km around the given position. Strong cells are chained into
// groups, long narrow groups become lines that carry their cells as members, and the rest pass
// through. The result is ordered by distance.
std::vector<RadarEcho> combine_cells(const std::vector<FoundCell>& cells, double lat0_deg, double lon0_deg) {
    const double cos_lat0 = std::cos(lat0_deg * deg);
    auto east_of = [&](const RadarEcho& e) { return (e.lon - lon0_deg) * deg * earth_km * cos_lat0; };
    auto north_of = [&](const RadarEcho& e) { return (e.lat - lat0_deg) * deg * earth_km; };
    const std::size_t n = cells.size();
    std::vector<double> east(n), north(n);
    for (std::size_t i = 0; i < n; ++i) {
        east[i] = east_of(cells[i].echo);
        north[i] = north_of(cells[i].echo);
    }

    std::vector<std::size_t> strong;
    for (std::size_t i = 0; i < n; ++i)
        if (cells[i].echo.peak_dbz >= 45.0f) strong.push_back(i);

    // Union-find over cell indices; the lookup shortens paths as it walks them.
    std::vector<std::size_t> parent(n);
    for (std::size_t i = 0; i < n; ++i) parent[i] = i;
    auto find = [&](std::size_t x) {
        while (parent[x] != x) {
            parent[x] = parent[parent[x]];
            x = parent[x];
        }
        return x;
    };
    for (std::size_t ia = 0; ia < strong.size(); ++ia) {
        for (std::size_t ib = ia + 1; ib < strong.size(); ++ib) {
            std::size_t a = strong[ia], b = strong[ib];
            double d = std::hypot(east[a] - east[b], north[a] - north[b]);
            // Reach grows with size: radii of 4 and 5 km link below 22.4 km. Links chain, so two
            // cells far apart share a group when others bridge the gap.
            if (d < 1.6 * (cells[a].echo.radius + cells[b].echo.radius) + 8.0) {
                std::size_t ra = find(a), rb = find(b);
                if (ra != rb) parent[ra] = rb;
            }
        }
    }

    // Groups in the order their first cell appears, members in list order.
    std::vector<std::vector<std::size_t>> groups;
    // Maps a root to its group's place. The map is never iterated, so its unspecified order cannot
    // leak into the result.
    std::unordered_map<std::size_t, std::size_t> group_of_root;
    for (std::size_t i : strong) {
        auto [it, fresh] = group_of_root.try_emplace(find(i), groups.size());
        if (fresh) groups.emplace_back();
        groups[it->second].push_back(i);
    }

    std::vector<bool> used(n, false);
    std::vector<FoundCell> lines;
    for (const auto& grp : groups) {
        if (grp.size() < 4) continue;
        const double m = static_cast<double>(grp.size());
        double em = 0, nm = 0, rm = 0;
        for (std::size_t i : grp) {
            em += east[i];
            nm += north[i];
            rm += cells[i].echo.radius;
        }
        em /= m;
        nm /= m;
        rm /= m;
        double sxx = 0, syy = 0, sxy = 0;
        for (std::size_t i : grp) {
            double de = east[i] - em, dn = north[i] - nm;
            sxx += de * de;
            syy += dn * dn;
            sxy += de * dn;
        }
        // Direction of greatest spread of the member positions, as an angle from east towards
        // north.
        const double theta = std::atan2(2.0 * sxy, sxx - syy) / 2.0;
        const double c = std::cos(theta), s = std::sin(theta);
        double tmin = std::numeric_limits<double>::infinity(), tmax = -tmin, dd = 0;
        for (std::size_t i : grp) {
            double de = east[i] - em, dn = north[i] - nm;
            // t is the position along that axis, d the offset across it, both from the group's
            // mean.
            double t = dn * s + de * c;
            double d = dn * c - de * s;
            tmin = std::min(tmin, t);
            tmax = std::max(tmax, t);
            dd += d * d;
        }
        // Length includes a mean radius at each end. It must reach 60 km, and the RMS offset
        // across may be at most a fifth of it: 12 km for a line of 60.
        const double L = 2.0 * rm + (tmax - tmin);
        if (L < 60.0 || 0.2 * L < std::sqrt(dd / m)) continue;

        FoundCell line;
        // Middle of the extent along the axis rather than the mean, which would be pulled towards
        // the end with more cells.
        const double cn = nm + s * (tmin + tmax) / 2.0;
        const double ce = em + c * (tmin + tmax) / 2.0;
        line.echo.lat = lat0_deg + (cn / earth_km) / deg;
        line.echo.lon = lon0_deg + (ce / (earth_km * cos_lat0)) / deg;
        line.distance = std::hypot(ce, cn);
        double mat = 0.9;
        float peak = -std::numeric_limits<float>::infinity();
        for (std::size_t i : grp) {
            line.echo.members.push_back(cells[i].echo);
            // Members are kept one level deep.
            line.echo.members.back().members.clear();
            mat = std::max(mat, cells[i].echo.maturity);
            peak = std::max(peak, cells[i].echo.peak_dbz);
            used[i] = true;
        }
        line.echo.radius = std::clamp(rm, 5.0, 7.5);
        line.echo.maturity = mat;
        line.echo.length = tmax - tmin;
        // Swapping sine and cosine turns the angle from east into a compass bearing, folded into
        // 0..180 because a line has no front end: an east-west line, theta 0, gives 90.
        double b = std::fmod(std::atan2(c, s) / deg, 180.0);
        if (b < 0) b += 180.0;
        line.echo.bearing = b;
        line.echo.peak_dbz = peak;
        lines.push_back(std::move(line));
    }

    std::vector<FoundCell> all;
    all.reserve(n);
    for (std::size_t i = 0; i < n; ++i)
        if (!used[i]) all.push_back(cells[i]);
    for (auto& l : lines) all.push_back(std::move(l));
    std::stable_sort(all.begin(), all.end(), [](const FoundCell& a, const FoundCell& b) { return a.distance < b.distance; });

    // A very strong cell with no other storm near it is treated as a supercell.
    std::vector<bool> isolated(all.size(), false);
    // The verdicts are collected first and applied after the whole list was compared, as the
    // echoes are moved out in the next loop.
    for (std::size_t i = 0; i < all.size(); ++i) {
        const RadarEcho& e = all[i].echo;
        if (e.length != 0 || !(e.peak_dbz >= 57.0f) || !(e.radius >= 6.0)) continue;
        bool alone = true;
        for (std::size_t j = 0; j < all.size() && alone; ++j) {
            if (j == i) continue;
            const RadarEcho& o = all[j].echo;
            if (!(o.peak_dbz >= 40.0f)) continue;
            double d = std::hypot(east_of(e) - east_of(o), north_of(e) - north_of(o));
            // For a line, half its length is taken off as if it pointed at the cell: 80 km long
            // with its centre 85 km away counts as 45, so the cell is not alone.
            if (d - 0.5 * o.length <= 50.0) alone = false;
        }
        isolated[i] = alone;
    }
    std::vector<RadarEcho> out;
    out.reserve(all.size());
    for (std::size_t i = 0; i < all.size(); ++i) {
        out.push_back(std::move(all[i].echo));
        // Beyond the 0..1 scale of ordinary cells, so 2.0 stands apart as a marker.
        if (isolated[i]) out.back().maturity = 2.0;
    }
    return out;
}

RadarScan echo_cells(const RadarMosaic& mosaic, double lat_deg, double lon_deg) {
    RadarScan scan;
    // Has to come before anything that indexes pixels. The scan returned has no echoes, but its
    // coverage still names the picture's origin and zoom.
    if (!well_formed(mosaic)) {
        log::get("verozeraz::livewx")
            ->warn("weather radar: mosaic of {} x {} pixels with {} values and {} mask bytes ignored", mosaic.width,
                   mosaic.height, mosaic.dbz.size(), mosaic.mask.size());
        scan.coverage.origin_x = mosaic.origin_x;
        scan.coverage.origin_y = mosaic.origin_y;
        scan.coverage.zoom = mosaic.zoom;
        return scan;
    }
    scan.coverage = coverage_of(mosaic);
    if (mosaic.width > 0 && mosaic.height > 0) {
        Geometry g(mosaic.origin_x, mosaic.origin_y, mosaic.zoom, lat_deg, lon_deg);
        std::vector<FoundCell> cells;
        {
            // The inner scope frees the tables, three arrays of doubles the size of the picture,
            // before the remaining steps run.
            Tables t = build_tables(mosaic, g);
            cells = find_cells(mosaic, t, g, candidates_of(t));
        }
        // find_cells delivers by strength, so this sort must precede the cut for the 64 nearest to
        // survive. Cutting before combine_cells also bounds its pairwise comparisons to 2016.
        std::stable_sort(cells.begin(), cells.end(), [](const FoundCell& a, const FoundCell& b) { return a.distance < b.distance; });
        if (cells.size() > 64) cells.resize(64);
        scan.echoes = combine_cells(cells, lat_deg, lon_deg);
        scan.rain_area = rain_area(mosaic, g);
    }
    scan.centre_covered = sample_at(scan.coverage, lat_deg, lon_deg) > 0.5;
    scan.frame_time = 0;
    return scan;
}

}  // namespace vz::radar
