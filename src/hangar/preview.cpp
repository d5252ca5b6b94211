/*
 * Makes the fixed-size PNG thumbnail of an aircraft from its preview pictures. load_preview tries
 * the candidates in order; the first that decodes is cropped by thumbnail_crop to the thumbnail's
 * proportions, shrunk or enlarged by resize_rgba and encoded. Whatever fails on the way leaves the
 * thumbnail empty, while folder, model and eye point pass through unchanged.
 */
#include "hangar/preview.h"

#include <algorithm>
#include <cmath>

#include "core/num.h"
#include "fgmodel/text.h"
#include "gui/image.h"
#include "scenery/image.h"

namespace vz::hangar {

namespace {

// The last dot decides and case is ignored: "Front.JPG" passes, while "a.jpeg" and a bare ".png"
// do not.
bool accepted(const std::filesystem::path& p) {
    std::string name = p.filename().string();
    std::size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    std::string ext = num::lower_ascii(std::string_view(name).substr(dot + 1));
    return ext == "jpg" || ext == "png";
}

// One axis of a triangle-filter resample: weights of the source pixels for each target pixel.
struct Tap {
    // Counted from the start of the crop, not of the picture; weights[k] belongs to source pixel
    // first + k.
    std::size_t first = 0;
    std::vector<float> weights;
};

// Shrinking 4 pixels to 2 gives scale 2 and support 2. Target 0 has its centre at 1.0 and takes
// pixels 0 to 2 with weights 0.75, 0.75 and 0.25, which divided by their sum 1.75 become about
// 0.43, 0.43 and 0.14. Both sizes must be above zero.
std::vector<Tap> triangle_taps(std::uint32_t src, std::uint32_t dst) {
    std::vector<Tap> taps(dst);
    const double scale = double(src) / double(dst);
    // When enlarging, scale falls below 1; the support stays at one source pixel so that
    // neighbours are still blended.
    const double support = std::max(scale, 1.0);
    for (std::uint32_t i = 0; i < dst; ++i) {
        double centre = (i + 0.5) * scale;
        auto lo = std::size_t(std::max(0.0, std::floor(centre - support)));
        auto hi = std::size_t(std::min(double(src), std::ceil(centre + support)));
        Tap& t = taps[i];
        t.first = lo;
        double sum = 0;
        for (std::size_t s = lo; s < hi; ++s) {
            double w = std::max(0.0, 1.0 - std::abs((s + 0.5 - centre) / support));
            t.weights.push_back(float(w));
            sum += w;
        }
        // At the borders part of the triangle falls outside the source; dividing by the sum keeps
        // edge pixels from turning darker.
        if (sum > 0)
            for (float& w : t.weights) w = float(w / sum);
    }
    return taps;
}

// Resamples the rows first, into floats w wide and c.h high, then the columns, so that rounding to
// bytes happens once. The crop must lie inside the picture, as thumbnail_crop ensures; the pixel
// reads are not checked here.
std::vector<std::uint8_t> resize_rgba(const sources::RgbaImage& img, CropRect c, std::uint32_t w, std::uint32_t h) {
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4, 0);
    // An empty crop gives a fully transparent picture of the asked size.
    if (c.w == 0 || c.h == 0) return out;
    auto tx = triangle_taps(c.w, w), ty = triangle_taps(c.h, h);
    std::vector<float> rows(std::size_t(w) * c.h * 4);
    for (std::uint32_t y = 0; y < c.h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                float acc = 0;
                for (std::size_t k = 0; k < tx[x].weights.size(); ++k) {
                    std::size_t sx = c.x + tx[x].first + k;
                    acc += tx[x].weights[k] * img.pixels[((std::size_t(c.y) + y) * img.width + sx) * 4 + ch];
                }
                rows[(std::size_t(y) * w + x) * 4 + ch] = acc;
            }
    for (std::uint32_t y = 0; y < h; ++y)
        for (std::uint32_t x = 0; x < w; ++x)
            for (int ch = 0; ch < 4; ++ch) {
                float acc = 0;
                for (std::size_t k = 0; k < ty[y].weights.size(); ++k)
                    acc += ty[y].weights[k] * rows[((ty[y].first + k) * w + x) * 4 + ch];
                out[(std::size_t(y) * w + x) * 4 + ch] = std::uint8_t(std::clamp(std::lround(acc), 0L, 255L));
            }
    return out;
}

}  // namespace

// A 1000 x 1000 picture is taller than 680:392, so it keeps its width and gets height 1000 /
// 1.7347 = 576; half the spare height puts y at 211. A wider picture keeps its height instead.
CropRect thumbnail_crop(std::uint32_t width, std::uint32_t height) {
    const float r = float(thumbnail_width) / float(thumbnail_height);
    const float w = float(width), h = float(height);
    float cw = w, ch = w / r;
    if (w / h > r) cw = h * r, ch = h;
    float x = (w - cw) * 0.5f, y = (h - ch) * 0.5f;
    // Converting a negative float to unsigned is undefined, so anything not above zero becomes 0.
    auto u = [](float v) { return v > 0 ? std::uint32_t(v) : 0u; };
    CropRect c{std::min(u(x), width), std::min(u(y), height), u(cw), u(ch)};
    // x and y were capped above, so these subtractions can't wrap; they trim a rectangle that
    // float rounding pushed over the edge.
    c.w = std::min(c.w, width - c.x);
    c.h = std::min(c.h, height - c.y);
    return c;
}

FgModelFiles load_preview(const std::filesystem::path& folder, const std::optional<std::array<float, 3>>& eye_point,
                          const std::filesystem::path& model) {
    FgModelFiles files{folder, model, eye_point, std::nullopt};
    std::vector<std::filesystem::path> candidates;
    std::error_code ec;
    for (std::filesystem::directory_iterator it(folder / "Previews", ec), end; !ec && it != end; it.increment(ec))
        if (accepted(it->path())) candidates.push_back(it->path());
    // Sorted so that the same picture is chosen on every run. thumbnail.jpg is added after the
    // sort and thus is the last resort, also when there is no Previews folder.
    std::sort(candidates.begin(), candidates.end());
    candidates.push_back(folder / "thumbnail.jpg");
    for (const auto& p : candidates) {
        auto bytes = fgmodel::read_file_text(p);
        if (!bytes) continue;
        auto img = sources::decode_image(*bytes);
        if (!img) continue;
        gui::Image thumb{thumbnail_width, thumbnail_height,
                         resize_rgba(*img, thumbnail_crop(img->width, img->height), thumbnail_width, thumbnail_height)};
        if (auto png = gui::encode_png_rgba(thumb)) files.thumbnail = std::move(*png);
        // The first picture that decodes ends the search, even if its encoding gave nothing.
        break;
    }
    return files;
}

}  // namespace vz::hangar
