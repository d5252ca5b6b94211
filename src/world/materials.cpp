#include "world/materials.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <thread>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "core/json_read.h"
#include "core/log.h"
#include "net/http.h"
#include "scenery/body_check.h"
#include "scenery/image.h"

namespace vz::materials {

namespace {

auto logger() { return log::get("verozeraz::materials"); }

std::uint8_t to_byte(float v) { return static_cast<std::uint8_t>(std::clamp(v * 255.0f + 0.5f, 0.0f, 255.0f)); }

const std::array<float, 256>& srgb_to_linear() {
    static const std::array<float, 256> table = [] {
        std::array<float, 256> t{};
        for (int v = 0; v < 256; ++v) {
            double x = v / 255.0;
            t[static_cast<std::size_t>(v)] =
                static_cast<float>(x <= 0.04045 ? x / 12.92 : std::pow((x + 0.055) / 1.055, 2.4));
        }
        return t;
    }();
    return table;
}

// One box blur of width 2r + 1 along every row (stride 1) or every column (stride side).
void box_pass(std::vector<float>& img, std::vector<float>& line, int r, bool columns) {
    const int n = static_cast<int>(side);
    const float inv = 1.0f / static_cast<float>(2 * r + 1);
    for (int k = 0; k < n; ++k) {
        auto at = [&](int i) -> float& {
            int w = ((i % n) + n) % n;
            return columns ? img[static_cast<std::size_t>(w) * side + static_cast<std::size_t>(k)]
                           : img[static_cast<std::size_t>(k) * side + static_cast<std::size_t>(w)];
        };
        double sum = 0;
        for (int i = -r; i <= r; ++i) sum += at(i);
        for (int i = 0; i < n; ++i) {
            line[static_cast<std::size_t>(i)] = static_cast<float>(sum) * inv;
            sum += at(i + r + 1) - at(i - r);
        }
        for (int i = 0; i < n; ++i) at(i) = line[static_cast<std::size_t>(i)];
    }
}

std::vector<std::uint8_t> resize_rgba(const sources::RgbaImage& im) {
    if (im.width == side && im.height == side) return im.pixels;
    // Bilinear, texel centres onto texel centres.
    std::vector<std::uint8_t> out(texels * 4);
    for (std::uint32_t y = 0; y < side; ++y)
        for (std::uint32_t x = 0; x < side; ++x) {
            double sx = std::clamp((x + 0.5) * im.width / side - 0.5, 0.0, im.width - 1.0);
            double sy = std::clamp((y + 0.5) * im.height / side - 0.5, 0.0, im.height - 1.0);
            auto x0 = static_cast<std::uint32_t>(sx), y0 = static_cast<std::uint32_t>(sy);
            std::uint32_t x1 = std::min(x0 + 1, im.width - 1), y1 = std::min(y0 + 1, im.height - 1);
            double fx = sx - x0, fy = sy - y0;
            for (std::uint32_t c = 0; c < 4; ++c) {
                auto p = [&](std::uint32_t px, std::uint32_t py) {
                    return static_cast<double>(im.pixels[(std::size_t{py} * im.width + px) * 4 + c]);
                };
                double v = (p(x0, y0) * (1 - fx) + p(x1, y0) * fx) * (1 - fy) + (p(x0, y1) * (1 - fx) + p(x1, y1) * fx) * fy;
                out[(std::size_t{y} * side + x) * 4 + c] = static_cast<std::uint8_t>(std::clamp(v + 0.5, 0.0, 255.0));
            }
        }
    return out;
}

std::vector<std::uint8_t> rgb_of(const std::vector<std::uint8_t>& rgba) {
    std::vector<std::uint8_t> rgb(texels * 3);
    for (std::size_t i = 0; i < texels; ++i)
        for (std::size_t c = 0; c < 3; ++c) rgb[i * 3 + c] = rgba[i * 4 + c];
    return rgb;
}

}  // namespace

int box_radius(double sigma) {
    double r = std::round((std::sqrt(4 * sigma * sigma + 1) - 1) / 2);
    return static_cast<int>(std::clamp(r, 1.0, 511.0));
}

void blur_wrapped(std::vector<float>& image, double sigma) {
    if (image.size() != texels) return;
    int r = box_radius(sigma);
    std::vector<float> line(side);
    for (int pass = 0; pass < 3; ++pass) {
        box_pass(image, line, r, false);
        box_pass(image, line, r, true);
    }
}

GroundScanResult make_result(const GroundScan& scan, const ScanMaps& maps) {
    GroundScanResult out;
    out.size = scan.size;
    out.range = scan.range;
    out.chroma = scan.chroma;
    out.photo = scan.photo;
    out.layer = scan.layer;
    out.albedo.assign(texels * 4, 0);
    out.normal.assign(texels * 4, 0);
    const double sigma = scan.flatten / scan.size * side;

    // Colour: each channel over its own local mean, so every material averages 0.35.
    const auto& lin = srgb_to_linear();
    std::vector<float> c(texels), blurred;
    for (std::size_t ch = 0; ch < 3; ++ch) {
        for (std::size_t i = 0; i < texels; ++i) c[i] = lin[maps.colour[i * 3 + ch]];
        blurred = c;
        blur_wrapped(blurred, sigma);
        for (std::size_t i = 0; i < texels; ++i)
            out.albedo[i * 4 + ch] = to_byte(std::clamp(c[i] / std::max(blurred[i], 0.0001f) * 0.35f, 0.0f, 1.0f));
    }

    // Height: the aerial scans lose their large-scale relief, then the 1st..99th percentiles
    // are stretched to 0..1.
    std::vector<float> h(texels);
    for (std::size_t i = 0; i < texels; ++i) h[i] = static_cast<float>(maps.displacement[i] / 65535.0);
    if (scan.layer >= 8) {
        blurred = h;
        blur_wrapped(blurred, 2 * sigma);
        for (std::size_t i = 0; i < texels; ++i) h[i] -= blurred[i];
    }
    std::vector<float> sorted = h;
    std::nth_element(sorted.begin(), sorted.begin() + 10485, sorted.end());
    float lo = sorted[10485];
    std::nth_element(sorted.begin(), sorted.begin() + 1038090, sorted.end());
    float hi = sorted[1038090];
    for (float& v : h) v = std::clamp((v - lo) / std::max(hi - lo, 0.0001f), 0.0f, 1.0f);

    blurred = h;
    blur_wrapped(blurred, 3);
    for (std::size_t i = 0; i < texels; ++i) {
        float cav = std::clamp(1.0f + 2.2f * (h[i] - blurred[i]), 0.0f, 1.0f);
        float x = (maps.normal[i * 3] / 255.0f * 2 - 1) * scan.bump;
        float y = -(maps.normal[i * 3 + 1] / 255.0f * 2 - 1) * scan.bump;  // the green axis turned round
        float z = std::max(maps.normal[i * 3 + 2] / 255.0f * 2 - 1, 0.05f);
        float len = std::sqrt(x * x + y * y + z * z);
        x /= len;
        y /= len;
        out.normal[i * 4] = to_byte(x * 0.5f + 0.5f);
        out.normal[i * 4 + 1] = to_byte(y * 0.5f + 0.5f);
        out.normal[i * 4 + 2] = to_byte(cav);
        out.normal[i * 4 + 3] = to_byte(h[i]);
        out.albedo[i * 4 + 3] = to_byte(h[i]);
    }
    return out;
}

std::string map_file_name(std::string_view url, std::string_view map) {
    auto at = url.find_last_of("/\\");
    std::string_view last = at == std::string_view::npos ? url : url.substr(at + 1);
    std::string name;
    for (char ch : last)
        if (std::isalnum(static_cast<unsigned char>(ch)) || ch == '-' || ch == '.' || ch == '_') name.push_back(ch);
    if (name.empty() || name.front() == '.') return fmt::format("{}.jpg", map);
    return name;
}

std::expected<std::vector<std::uint8_t>, std::string> fetch_texture(const nlohmann::json& files, net::HttpClient& client,
                                                                   std::string_view asset, std::string_view map) {
    const nlohmann::json* url = nullptr;
    auto m = files.find(std::string(map));
    if (m != files.end() && m->is_object()) {
        auto k = m->find("1k");
        if (k != m->end() && k->is_object()) {
            auto j = k->find("jpg");
            if (j != k->end() && j->is_object()) {
                auto u = j->find("url");
                if (u != j->end() && u->is_string()) url = &*u;
            }
        }
    }
    if (url == nullptr) return std::unexpected(fmt::format("no 1k {}", map));
    const std::string& address = url->get_ref<const std::string&>();
    // A body that does not decode stays out of the cache, so the next start asks for it again.
    std::expected<sources::RgbaImage, std::string> image = std::unexpected(std::string("no body"));
    auto bytes = net::download_cached(client, fmt::format("ph/{}/{}", asset, map_file_name(address, map)), address,
                                      sources::decoded_into(image, sources::decode_image));
    if (!bytes) return std::unexpected(bytes.error().message);
    return resize_rgba(*image);
}

void fetch_thread(ScanChannel::Sender tx, std::shared_ptr<net::HttpClient> client, std::string base, GroundScan scan) {
    auto t0 = std::chrono::steady_clock::now();
    auto fail = [&](const std::string& why) {
        logger()->warn("ground scan {}: {} (keeping the procedural layer)", scan.asset, why);
    };
    nlohmann::json files;
    auto list = net::download_cached(*client, fmt::format("ph/{}/files.json", scan.asset),
                                     fmt::format("{}/files/{}", base, scan.asset),
                                     [&files](std::string_view body) -> std::optional<std::string> {
                                         files = json_read::parse_object(body);
                                         if (!files.is_object()) return "the file list is not a JSON object";
                                         return std::nullopt;
                                     });
    if (!list) return fail(list.error().message);
    ScanMaps maps;
    auto colour = fetch_texture(files, *client, scan.asset, "Diffuse");
    if (!colour) return fail(colour.error());
    auto normal = fetch_texture(files, *client, scan.asset, "nor_gl");
    if (!normal) return fail(normal.error());
    auto disp = fetch_texture(files, *client, scan.asset, "Displacement");
    if (!disp) return fail(disp.error());
    maps.colour = rgb_of(*colour);
    maps.normal = rgb_of(*normal);
    maps.displacement.resize(texels);
    for (std::size_t i = 0; i < texels; ++i) maps.displacement[i] = static_cast<std::uint16_t>((*disp)[i * 4] * 257);
    GroundScanResult r = make_result(scan, maps);
    double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
    logger()->info("ground scan {} ready in {} ms", scan.asset, ms);
    (void)tx.send(std::move(r));  // a closed channel is ignored
}

ScanChannel::Receiver start_ground_scans(std::shared_ptr<net::HttpClient> client, const std::string& base) {
    auto [tx, rx] = ScanChannel::make();
    if (base.empty() || !client) {
        logger()->info("no ground-material service is set: the ground keeps its procedural materials");
        return rx;
    }
    if (client->offline) {
        bool cached = std::any_of(ground_scans.begin(), ground_scans.end(), [&](const GroundScan& g) {
            std::error_code ec;
            return std::filesystem::exists(client->cache_dir / "ph" / g.asset / "files.json", ec);
        });
        if (!cached) {
            logger()->info("offline with no ground scans cached: the ground keeps its procedural materials");
            return rx;
        }
    }
    for (const GroundScan& g : ground_scans) std::thread(fetch_thread, tx, client, base, g).detach();
    return rx;
}

}  // namespace vz::materials
