// make_paint_art OUT_DIR: the pictures the program carries for its aircraft paint.
//
// badge.png, school.png, title.png: the three decal pictures, 1024 x 1024 with alpha.
// <type>.jpg: the paint of each type painted from pictures: `count` views of 1024 x 1536
// side by side (from above, from below, from the left, and from the right when there are four),
// drawn in metres on the type's paint box so that markings land where the airframe has them.
// Everything is drawn from shapes with 4 x 4 supersampling; the output is the same on every run.
#include <spng.h>
#include <turbojpeg.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

struct Rgba {
    float r, g, b, a;
};

struct Canvas {
    int w, h;
    std::vector<Rgba> px;
    Canvas(int w_, int h_, Rgba fill) : w(w_), h(h_), px(static_cast<std::size_t>(w_) * h_, fill) {}
    // Lays a shape over the picture: inside(x, y) in pixel units, 4 x 4 samples a pixel.
    void shape(Rgba c, const std::function<bool(double, double)>& inside, int x0 = 0, int y0 = 0, int x1 = -1,
               int y1 = -1) {
        if (x1 < 0) x1 = w;
        if (y1 < 0) y1 = h;
        x0 = std::max(x0, 0), y0 = std::max(y0, 0), x1 = std::min(x1, w), y1 = std::min(y1, h);
        for (int y = y0; y < y1; ++y)
            for (int x = x0; x < x1; ++x) {
                int n = 0;
                for (int j = 0; j < 4; ++j)
                    for (int i = 0; i < 4; ++i) n += inside(x + (i + 0.5) / 4, y + (j + 0.5) / 4);
                if (n == 0) continue;
                float k = c.a * static_cast<float>(n) / 16.0f;
                Rgba& d = px[static_cast<std::size_t>(y) * w + x];
                float a = k + d.a * (1 - k);
                auto mix = [&](float s, float t) { return a > 0 ? (s * k + t * d.a * (1 - k)) / a : 0.0f; };
                d = {mix(c.r, d.r), mix(c.g, d.g), mix(c.b, d.b), a};
            }
    }
};

bool in_polygon(double x, double y, const std::vector<std::array<double, 2>>& p) {
    bool in = false;
    for (std::size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i][1] > y) != (p[j][1] > y) &&
            x < (p[j][0] - p[i][0]) * (y - p[i][1]) / (p[j][1] - p[i][1]) + p[i][0])
            in = !in;
    return in;
}

std::uint8_t byte(float v) { return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 1.0f) * 255.0f + 0.5f); }

bool write_png(const std::string& path, const Canvas& c) {
    std::vector<std::uint8_t> rgba(c.px.size() * 4);
    for (std::size_t i = 0; i < c.px.size(); ++i) {
        rgba[i * 4 + 0] = byte(c.px[i].r);
        rgba[i * 4 + 1] = byte(c.px[i].g);
        rgba[i * 4 + 2] = byte(c.px[i].b);
        rgba[i * 4 + 3] = byte(c.px[i].a);
    }
    spng_ctx* ctx = spng_ctx_new(SPNG_CTX_ENCODER);
    spng_set_option(ctx, SPNG_ENCODE_TO_BUFFER, 1);
    spng_ihdr ihdr{};
    ihdr.width = static_cast<std::uint32_t>(c.w);
    ihdr.height = static_cast<std::uint32_t>(c.h);
    ihdr.bit_depth = 8;
    ihdr.color_type = SPNG_COLOR_TYPE_TRUECOLOR_ALPHA;
    spng_set_ihdr(ctx, &ihdr);
    int rc = spng_encode_image(ctx, rgba.data(), rgba.size(), SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
    std::size_t size = 0;
    void* out = rc == 0 ? spng_get_png_buffer(ctx, &size, &rc) : nullptr;
    spng_ctx_free(ctx);
    if (out == nullptr) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(out, 1, size, f) == size;
    if (f != nullptr) std::fclose(f);
    std::free(out);
    return ok;
}

bool write_jpeg(const std::string& path, const Canvas& c) {
    std::vector<std::uint8_t> rgb(c.px.size() * 3);
    for (std::size_t i = 0; i < c.px.size(); ++i) {
        rgb[i * 3 + 0] = byte(c.px[i].r);
        rgb[i * 3 + 1] = byte(c.px[i].g);
        rgb[i * 3 + 2] = byte(c.px[i].b);
    }
    tjhandle tj = tjInitCompress();
    unsigned char* out = nullptr;
    unsigned long size = 0;
    int rc = tjCompress2(tj, rgb.data(), c.w, 0, c.h, TJPF_RGB, &out, &size, TJSAMP_420, 85, 0);
    tjDestroy(tj);
    if (rc != 0) return false;
    FILE* f = std::fopen(path.c_str(), "wb");
    bool ok = f != nullptr && std::fwrite(out, 1, size, f) == size;
    if (f != nullptr) std::fclose(f);
    tjFree(out);
    return ok;
}

constexpr Rgba navy{0.05f, 0.12f, 0.32f, 1}, red{0.62f, 0.10f, 0.08f, 1}, white{0.94f, 0.94f, 0.92f, 1},
    gold{0.86f, 0.66f, 0.20f, 1};

// A round club badge: a navy disc in a gold ring, a white swept wing across a red sun.
Canvas badge() {
    Canvas c(1024, 1024, {0, 0, 0, 0});
    auto disc = [](double r) { return [r](double x, double y) { return std::hypot(x - 512, y - 512) < r; }; };
    c.shape(gold, disc(500));
    c.shape(navy, disc(455));
    c.shape(red, disc(230));
    c.shape(white, [](double x, double y) {
        return in_polygon(x, y, {{150, 560}, {512, 380}, {874, 560}, {812, 600}, {512, 470}, {212, 600}});
    });
    c.shape(white, [](double x, double y) { return std::hypot(x - 512, y - 512) < 440 && std::hypot(x - 512, y - 512) > 420; });
    return c;
}

// The school's shield: navy with a white chevron and a red band at its head.
Canvas school() {
    Canvas c(1024, 1024, {0, 0, 0, 0});
    const std::vector<std::array<double, 2>> shield = {{140, 80}, {884, 80}, {884, 520}, {512, 960}, {140, 520}};
    c.shape(white, [&](double x, double y) { return in_polygon(x, y, shield); });
    const std::vector<std::array<double, 2>> inner = {{180, 120}, {844, 120}, {844, 505}, {512, 900}, {180, 505}};
    c.shape(navy, [&](double x, double y) { return in_polygon(x, y, inner); });
    c.shape(red, [&](double x, double y) { return in_polygon(x, y, inner) && y < 290; });
    c.shape(white, [](double x, double y) {
        return in_polygon(x, y, {{250, 640}, {512, 380}, {774, 640}, {774, 760}, {512, 500}, {250, 760}});
    });
    return c;
}

// The airliner's title, "VEROZERAZ" in block letters: drawn 7.59 times as wide as high and
// squeezed into the square, as the shader stretches it back out.
Canvas title() {
    Canvas c(1024, 1024, {0, 0, 0, 0});
    static const std::array<const char*, 7> V = {"10001", "10001", "10001", "10001", "01010", "01010", "00100"};
    static const std::array<const char*, 7> E = {"11111", "10000", "10000", "11110", "10000", "10000", "11111"};
    static const std::array<const char*, 7> R = {"11110", "10001", "10001", "11110", "10100", "10010", "10001"};
    static const std::array<const char*, 7> O = {"01110", "10001", "10001", "10001", "10001", "10001", "01110"};
    static const std::array<const char*, 7> Z = {"11111", "00001", "00010", "00100", "01000", "10000", "11111"};
    static const std::array<const char*, 7> A = {"01110", "10001", "10001", "11111", "10001", "10001", "10001"};
    const std::array<const std::array<const char*, 7>*, 9> text = {&V, &E, &R, &O, &Z, &E, &R, &A, &Z};
    // In title units the text is 9 letters of 6 cells (one gap), 7 cells high.
    const double cells_w = 9 * 6 - 1, cells_h = 7;
    const double sx = 1024.0 / cells_w, sy = 1024.0 / (cells_w / 7.59);
    const double top = (1024.0 - cells_h * sy) / 2;
    c.shape(navy, [&](double x, double y) {
        int cx = static_cast<int>(x / sx), cy = static_cast<int>((y - top) / sy);
        if (y < top || cy < 0 || cy >= 7 || cx < 0) return false;
        int letter = cx / 6, col = cx % 6;
        if (letter >= 9 || col == 5) return false;
        return (*text[static_cast<std::size_t>(letter)])[static_cast<std::size_t>(cy)][col] == '1';
    });
    return c;
}

// A smooth value noise in 0..1 (integer lattice, fixed hash).
double noise(double x, double y) {
    auto h = [](int i, int j) {
        std::uint32_t n = static_cast<std::uint32_t>(i) * 374761393u + static_cast<std::uint32_t>(j) * 668265263u;
        n = (n ^ (n >> 13)) * 1274126177u;
        return static_cast<double>((n ^ (n >> 16)) & 0xFFFF) / 65535.0;
    };
    int i = static_cast<int>(std::floor(x)), j = static_cast<int>(std::floor(y));
    double fx = x - i, fy = y - j;
    fx = fx * fx * (3 - 2 * fx);
    fy = fy * fy * (3 - 2 * fy);
    double a = h(i, j) + (h(i + 1, j) - h(i, j)) * fx, b = h(i, j + 1) + (h(i + 1, j + 1) - h(i, j + 1)) * fx;
    return a + (b - a) * fy;
}

struct Scheme {
    const char* name;
    int count;
    double across, fore_aft, ahead, below;
    Rgba top, under, side;
    // Extra drawing per view: view 0 above, 1 below, 2 left, 3 right; (u, v) in metres from
    // the picture's left and front edges.
    std::function<void(Canvas&, int view, double metres_per_px)> marks;
};

Rgba shade(Rgba c, float k) { return {c.r * k, c.g * k, c.b * k, c.a}; }

// Panel lines every `pitch` metres fore and aft and across, a shade darker.
void panel_lines(Canvas& c, double mpp, double pitch, float k) {
    for (int y = 0; y < c.h; ++y)
        for (int x = 0; x < c.w; ++x) {
            double u = x * mpp, v = y * mpp;
            double du = std::abs(std::fmod(u, pitch) - pitch / 2), dv = std::abs(std::fmod(v, pitch * 1.6) - pitch * 0.8);
            if (du > pitch / 2 - 0.012 || dv > pitch * 0.8 - 0.012) c.px[static_cast<std::size_t>(y) * c.w + x] = shade(c.px[static_cast<std::size_t>(y) * c.w + x], k);
        }
}

void roundel(Canvas& c, double u, double v, double r, double mpp, Rgba outer, Rgba inner) {
    double x = u / mpp, y = v / mpp, rp = r / mpp;
    int x0 = static_cast<int>(x - rp - 2), y0 = static_cast<int>(y - rp - 2);
    int x1 = static_cast<int>(x + rp + 2), y1 = static_cast<int>(y + rp + 2);
    c.shape(outer, [&](double px, double py) { return std::hypot(px - x, py - y) < rp; }, x0, y0, x1, y1);
    c.shape(inner, [&](double px, double py) { return std::hypot(px - x, py - y) < rp * 0.45; }, x0, y0, x1, y1);
}

Canvas paint(const Scheme& s) {
    const int pw = 1024, ph = 1536;
    const double mpp = s.across / pw;  // metres a pixel (fore and aft likewise: the box is 2:3)
    Canvas out(pw * s.count, ph, {0, 0, 0, 1});
    for (int view = 0; view < s.count; ++view) {
        Rgba base = view == 0 ? s.top : view == 1 ? s.under : s.side;
        Canvas v(pw, ph, base);
        panel_lines(v, mpp, 0.9, 0.93f);
        if (s.marks) s.marks(v, view, mpp);
        for (int y = 0; y < ph; ++y)
            std::copy(v.px.begin() + static_cast<std::ptrdiff_t>(y) * pw, v.px.begin() + static_cast<std::ptrdiff_t>(y + 1) * pw,
                      out.px.begin() + static_cast<std::ptrdiff_t>(y) * out.w + view * pw);
    }
    return out;
}

// Blobs of camouflage from the noise: where it passes `t`, colour `c`.
void camo(Canvas& v, double mpp, double scale, double t, Rgba c, double seed) {
    for (int y = 0; y < v.h; ++y)
        for (int x = 0; x < v.w; ++x)
            if (noise(x * mpp / scale + seed, y * mpp / scale - seed) > t) v.px[static_cast<std::size_t>(y) * v.w + x] = c;
}

std::vector<Scheme> schemes() {
    const Rgba hornet_top{0.50f, 0.53f, 0.57f, 1}, hornet_side{0.58f, 0.61f, 0.64f, 1}, hornet_under{0.70f, 0.72f, 0.74f, 1};
    const Rgba insignia{0.30f, 0.32f, 0.35f, 1}, insignia_in{0.42f, 0.44f, 0.47f, 1};
    return {
        {"fa18", 3, 13.2, 19.8, 0.4, 1.0, hornet_top, hornet_under, hornet_side,
         [=](Canvas& v, int view, double mpp) {
             if (view == 0) {
                 roundel(v, 13.2 / 2 - 4.2, 12.5, 0.55, mpp, insignia, insignia_in);
                 roundel(v, 13.2 / 2 + 4.2, 12.5, 0.55, mpp, insignia, insignia_in);
             }
             // Side views: u is the height above the datum plus (across / 2 - below).
             if (view >= 2) roundel(v, 13.2 / 2 - 1.0 + 0.4, 6.5, 0.35, mpp, insignia, insignia_in);
         }},
        {"f4", 4, 13.2, 19.8, 0.4, 1.0, {0.36f, 0.38f, 0.24f, 1}, {0.80f, 0.80f, 0.77f, 1}, {0.36f, 0.38f, 0.24f, 1},
         [](Canvas& v, int view, double mpp) {
             if (view == 1) return;
             camo(v, mpp, 2.2, 0.55, {0.24f, 0.28f, 0.17f, 1}, 3.1);
             camo(v, mpp, 2.6, 0.62, {0.55f, 0.47f, 0.32f, 1}, 7.7);
         }},
        {"f22", 4, 14.4, 21.6, 0.4, 1.0, {0.46f, 0.48f, 0.50f, 1}, {0.50f, 0.52f, 0.54f, 1}, {0.48f, 0.50f, 0.52f, 1},
         [](Canvas& v, int, double mpp) { camo(v, mpp, 3.0, 0.58, {0.38f, 0.40f, 0.43f, 1}, 1.3); }},
        {"concorde", 4, 44, 66, 2.17, 1.0, {0.93f, 0.93f, 0.92f, 1}, {0.88f, 0.88f, 0.87f, 1}, {0.93f, 0.93f, 0.92f, 1},
         [](Canvas& v, int view, double mpp) {
             if (view < 2) return;
             // A blue cheat line under a row of small windows along the cabin (u is the height
             // above the datum plus across / 2 - below = 21 m).
             const double datum = 44.0 / 2 - 1.0;
             double y0 = (datum + 0.2) / mpp;
             v.shape(navy, [&](double x, double y) { return x > y0 && x < y0 + 0.18 / mpp && y > 8 / mpp && y < 52 / mpp; });
             for (double z = 10; z < 48; z += 0.6)
                 v.shape({0.08f, 0.09f, 0.11f, 1}, [&](double x, double y) {
                     return std::hypot(x - (datum + 0.7) / mpp, y - z / mpp) < 0.1 / mpp;
                 }, static_cast<int>((datum + 0.5) / mpp), static_cast<int>((z - 0.2) / mpp),
                    static_cast<int>((datum + 0.9) / mpp), static_cast<int>((z + 0.2) / mpp));
         }},
        {"sr71", 4, 24, 36, 4.93, 1.0, {0.07f, 0.075f, 0.09f, 1}, {0.065f, 0.07f, 0.085f, 1}, {0.07f, 0.075f, 0.09f, 1},
         [](Canvas& v, int view, double mpp) {
             if (view != 0) return;
             // The red no-step lines round the walkways on top.
             for (double side : {-1.0, 1.0})
                 v.shape(red, [&](double x, double y) {
                     double u = x * mpp - 12, w = y * mpp;
                     return std::abs(std::abs(u) - 2.2) < 0.03 && w > 14 && w < 26 && u * side > 0;
                 });
         }},
    };
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_paint_art OUT_DIR\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_png(dir + "/badge.png", badge()) && write_png(dir + "/school.png", school()) &&
              write_png(dir + "/title.png", title());
    for (const Scheme& s : schemes()) ok = ok && write_jpeg(dir + "/" + s.name + ".jpg", paint(s));
    if (!ok) {
        std::fprintf(stderr, "make_paint_art: could not write into %s\n", dir.c_str());
        return 1;
    }
    return 0;
}
