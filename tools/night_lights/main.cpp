// make_night_lights IN.jpg OUT.nlm2: the night-light raster the program carries, from an
// equirectangular image of the Earth's lights at night (west edge at 180 W, north edge at 90 N).
//
// Three levels of square cells of 240 x 240 bytes: 360 x 180 cells of 1 degree, 60 x 30 of 6
// and 10 x 5 of 36. A sample is the source's luma, interpolated bilinearly at the sample's
// centre; values below the noise floor of the JPEG are dark, and a cell with no light at all
// is stored empty. The byte is 255 sqrt(luma / 255): the users decode byte i as
// (i / 255)^4.4 x 0.5, which turns it back into (luma / 255)^2.2 x 0.5, the image's gamma
// undone, so that the brightest city is 0.5. Where the level is much finer than the source, runs of `block` x `block`
// samples share the value at their centre: the source holds no detail there, and the runs
// keep the compressed cells small.
#include <turbojpeg.h>
#include <zlib.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

constexpr int side = 240;
constexpr int noise_floor = 10;

struct Level { int width, height, cell_deg, block; };
constexpr Level levels[] = {{360, 180, 1, 6}, {60, 30, 6, 2}, {10, 5, 36, 1}};

struct Image {
    int w = 0, h = 0;
    std::vector<float> luma;
    float at(int x, int y) const {
        x = ((x % w) + w) % w;  // longitudes wrap
        y = y < 0 ? 0 : y >= h ? h - 1 : y;
        return luma[static_cast<std::size_t>(y) * w + x];
    }
    float bilinear(double lon, double lat) const {
        double px = (lon + 180.0) / 360.0 * w - 0.5, py = (90.0 - lat) / 180.0 * h - 0.5;
        int x0 = static_cast<int>(std::floor(px)), y0 = static_cast<int>(std::floor(py));
        float fx = static_cast<float>(px - x0), fy = static_cast<float>(py - y0);
        return (at(x0, y0) * (1 - fx) + at(x0 + 1, y0) * fx) * (1 - fy) +
               (at(x0, y0 + 1) * (1 - fx) + at(x0 + 1, y0 + 1) * fx) * fy;
    }
};

bool load(const char* path, Image& img) {
    std::ifstream in(path, std::ios::binary);
    std::string jpg{std::istreambuf_iterator<char>(in), {}};
    tjhandle tj = tjInitDecompress();
    int sub = 0, cs = 0;
    auto* src = reinterpret_cast<const unsigned char*>(jpg.data());
    if (jpg.empty() || tjDecompressHeader3(tj, src, jpg.size(), &img.w, &img.h, &sub, &cs) != 0) return false;
    std::vector<unsigned char> rgb(static_cast<std::size_t>(img.w) * img.h * 3);
    if (tjDecompress2(tj, src, jpg.size(), rgb.data(), img.w, 0, img.h, TJPF_RGB, TJFLAG_ACCURATEDCT) != 0) return false;
    tjDestroy(tj);
    img.luma.resize(static_cast<std::size_t>(img.w) * img.h);
    for (std::size_t i = 0; i < img.luma.size(); ++i)
        img.luma[i] = 0.299f * rgb[3 * i] + 0.587f * rgb[3 * i + 1] + 0.114f * rgb[3 * i + 2];
    return true;
}

void put16(std::string& s, unsigned v) { s.push_back(char(v & 255)); s.push_back(char(v >> 8)); }
void put32(std::string& s, std::uint32_t v) { for (int i = 0; i < 4; ++i) s.push_back(char((v >> (8 * i)) & 255)); }

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_night_lights IN.jpg OUT.nlm2\n");
        return 2;
    }
    Image img;
    if (!load(argv[1], img)) {
        std::fprintf(stderr, "cannot read %s\n", argv[1]);
        return 1;
    }
    std::string data;
    std::vector<std::uint32_t> offsets;
    std::size_t empty = 0;
    std::vector<unsigned char> cell(side * side), packed(compressBound(side * side));
    for (const Level& l : levels) {
        const double step = static_cast<double>(l.cell_deg) / side;
        for (int r = 0; r < l.height; ++r)
            for (int c = 0; c < l.width; ++c) {
                offsets.push_back(static_cast<std::uint32_t>(data.size()));
                bool lit = false;
                for (int j = 0; j < side; j += l.block)
                    for (int i = 0; i < side; i += l.block) {
                        double bi = std::min(l.block, side - i) * 0.5, bj = std::min(l.block, side - j) * 0.5;
                        double lon = -180.0 + c * l.cell_deg + (i + bi) * step;
                        double lat = 90.0 - r * l.cell_deg - (j + bj) * step;
                        float v = img.bilinear(lon, lat);
                        int b = v < noise_floor ? 0 : static_cast<int>(std::lround(255.0 * std::sqrt(std::min(v, 255.0f) / 255.0)));
                        lit |= b != 0;
                        for (int y = j; y < std::min(side, j + l.block); ++y)
                            for (int x = i; x < std::min(side, i + l.block); ++x) cell[y * side + x] = static_cast<unsigned char>(b);
                    }
                if (!lit) { ++empty; continue; }
                uLongf n = packed.size();
                if (compress2(packed.data(), &n, cell.data(), cell.size(), 9) != Z_OK) return 1;
                data.append(reinterpret_cast<const char*>(packed.data()), n);
            }
    }
    offsets.push_back(static_cast<std::uint32_t>(data.size()));
    std::string out = "NLM2";
    put16(out, side);
    out.push_back(static_cast<char>(std::size(levels)));
    for (const Level& l : levels) { put16(out, l.width); put16(out, l.height); put16(out, l.cell_deg); }
    for (auto o : offsets) put32(out, o);
    out += data;
    std::ofstream(argv[2], std::ios::binary).write(out.data(), static_cast<std::streamsize>(out.size()));
    std::printf("%s: %dx%d source, %zu cells (%zu empty), %zu bytes\n", argv[2], img.w, img.h, offsets.size() - 1,
                empty, out.size());
    return 0;
}
