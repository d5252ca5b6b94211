// Turbulence: Markov processes in distance flown, smoothed, in patches, with a small-scale
// layer filtered by the aircraft's size and rotational gusts scaled by its span.
#include <cmath>

#include "plane/plane.h"
#include "core/random.h"

namespace vz::plane {
namespace {

// Works on a copy of the generator state, so the caller must store x back after the last draw.
struct Draws {
    std::uint64_t x;
    float draw() {
        xorshift64(x);
        // The top 24 bits convert to float exactly, giving f in [0, 1) and a result in [-1, 1).
        float f = static_cast<float>(x >> 40) * (1.0f / 16777216.0f);
        return 2.0f * f - 1.0f;
    }
    double noise() {
        // Separate statements fix the order of the draws. Each has variance 1/3, so the sum has
        // variance one and stays within 3 of zero.
        float a = draw();
        float b = draw();
        float c = draw();
        return static_cast<double>(a + b + c);
    }
};

}  // namespace

void update_turbulence(AircraftState& s, double dt, double airspeed, V3 up) {
    Draws r{s.rng};
    // All ten values are drawn up front, so each call advances the generator equally whatever the
    // conditions.
    double n_patch = r.noise();
    double n_large[3] = {r.noise(), r.noise(), r.noise()};
    double n_small[3] = {r.noise(), r.noise(), r.noise()};
    double n_rot[3] = {r.noise(), r.noise(), r.noise()};
    s.rng = r.x;

    const double span = s.spec->wingspan;
    // The floor keeps the processes evolving when the aircraft stands still.
    double v = std::max(airspeed, 12.0);
    double dist = v * dt;
    double sw = s.turbulence_intensity[0], sh = s.turbulence_intensity[1];
    double lw = s.turbulence_scale[0], lh = s.turbulence_scale[1];

    double a = std::exp(-dist / 1200.0);
    // The root keeps the variance at one for any step length.
    s.turb_patch = a * s.turb_patch + std::sqrt(1.0 - a * a) * n_patch;
    double h = clamp((sw - 1.0) / 4.0, 0.0, 1.0);
    double k = 0.3 + 0.2 * h * h * (3.0 - 2.0 * h);
    // For a nearly normal patch value, subtracting k * k holds the mean square of m near one
    // before the cap at 3.
    double m = std::min(std::exp(k * s.turb_patch - k * k), 3.0);

    auto first = [&](double& p, double scale, double sigma, double n) {
        double d = std::exp(-dist / scale);
        p = d * p + std::sqrt(std::max(1.0 - d * d, 0.0)) * sigma * n;
    };
    // Filtering at four times the rate of `first` leaves 4/5 of the variance; the factor 1.118,
    // the root of 5/4, restores it below.
    auto second = [&](double& smooth, double p, double scale) {
        double b = std::exp(-4.0 * dist / scale);
        smooth = (1.0 - b) * p + b * smooth;
    };

    // Shares of 0.8 here and 0.6 in the small layer add up in squares to one when m is 1.
    double sl = 0.8 * (0.4 + 0.6 * m);
    first(s.turb_large.x, lh, sh * sl, n_large[0]);
    first(s.turb_large.y, lh, sh * sl, n_large[1]);
    first(s.turb_large.z, lw, sw * sl, n_large[2]);
    second(s.turb_large_smooth.x, s.turb_large.x, lh);
    second(s.turb_large_smooth.y, s.turb_large.y, lh);
    second(s.turb_large_smooth.z, s.turb_large.z, lw);

    double lsh = clamp(lh / 10.0, 6.0, 45.0), lsw = clamp(lw / 10.0, 6.0, 45.0);
    first(s.turb_small.x, lsh, 0.6 * sh, n_small[0]);
    first(s.turb_small.y, lsh, 0.6 * sh, n_small[1]);
    first(s.turb_small.z, lsw, 0.6 * sw, n_small[2]);
    // A larger span damps the small layer: scale 45 with span 10 gives sqrt(45/50), about 0.95.
    double fh = std::sqrt(lsh / (lsh + span / 2)), fw = std::sqrt(lsw / (lsw + span / 2));

    double lon = 1.118 * s.turb_large_smooth.x + fh * s.turb_small.x;
    double lat = 1.118 * s.turb_large_smooth.y + fh * s.turb_small.y;
    double vert = 1.118 * s.turb_large_smooth.z + fw * s.turb_small.z;

    V3 air = s.velocity - s.wind;
    V3 d = air - up * dot(air, up);
    // Almost no horizontal airflow gives no usable direction, so the nose's heading stands in.
    if (dot(d, d) < 1.0) {
        V3 nose = rotate(s.attitude, V3{0, 0, -1});
        d = nose - up * dot(nose, up);
    }
    V3 u = normalize(d);
    V3 w = cross(u, up);
    s.gust = u * lon + w * lat + up * vert;

    double lr = 2.5 * span;
    double c = std::sqrt(11.0 / span) * m;
    first(s.turb_rot.x, lr, 0.018 * sw * c, n_rot[0]);
    first(s.turb_rot.y, lr, 0.02 * sh * c, n_rot[1]);
    first(s.turb_rot.z, lr, 0.03 * sw * c, n_rot[2]);
    second(s.turb_rot_smooth.x, s.turb_rot.x, lr);
    second(s.turb_rot_smooth.y, s.turb_rot.y, lr);
    second(s.turb_rot_smooth.z, s.turb_rot.z, lr);
    // Uses the unfloored airspeed: rotation is absent up to 5, half at 15 and full from 25.
    double e = clamp((airspeed - 5.0) / 20.0, 0.0, 1.0);
    double g = e * e * (3.0 - 2.0 * e);
    s.gust_rates = s.turb_rot_smooth * (1.118 * g);
}

}  // namespace vz::plane
