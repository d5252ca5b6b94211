// The fire grid's shared header (after the grid sizes): the uniform block, the grid's sizes
// and the optics of soot, dust, fuel and hot gas, used by the kernels and by the drawing.

// The kernels bind the block at 0; the drawing keeps group 0 for the frame globals.
#ifdef VZ_COMPUTE
#define FL_B 0
#else
#define FL_B 20
#endif

layout(std140, binding = FL_B) uniform FUBlock {
    vec4 a;
    vec4 wind;
    vec4 k1;
    vec4 k2;
    vec4 k3;
    vec4 sun;
    vec4 ext;
    vec4 org;
    vec4 ax_e;
    vec4 ax_n;
    vec4 ax_u;
    vec4 k4;
    vec4 coarse;
} U;

const uvec3 FN = uvec3(FNX, FNY, FNZ);
const uvec3 LN = FN / 2u;

// Extinction (1/m) of a sample (soot, temperature, fuel, dust).
float fl_sigma(vec4 s) { return max(s.x, 0.0) * U.ext.x + max(s.w, 0.0) * U.ext.y + max(s.z, 0.0) * U.ext.z; }
float fl_kelvin(float T) { return 290.0 + 1000.0 * max(T, 0.0); }
// Planck's law up to a constant, written so that cold gas underflows to 0 instead of overflowing.
float fl_planck(float lam, float T) {
    float x = 14388.0 / (lam * T);
    float e = exp(-x);
    return e / (pow(lam, 5.0) * max(1.0 - e, 1e-30));
}
vec3 fl_bb_color(float T) {
    vec3 lam = vec3(0.61, 0.55, 0.465);
    vec3 p = vec3(fl_planck(lam.x, T), fl_planck(lam.y, T), fl_planck(lam.z, T));
    vec3 w = vec3(fl_planck(lam.x, 6500.0), fl_planck(lam.y, 6500.0), fl_planck(lam.z, 6500.0));
    vec3 c = p / w;
    return c / max(dot(c, vec3(0.2126, 0.7152, 0.0722)), 1e-20);
}
// Visible radiance relative to 1500 K: the square root of Planck's rise, so 1000 K still glows
// dull red and 2000 K does not burn out to white.
float fl_radiance(float T) { return exp(0.5 * 26160.0 * (1.0 / 1500.0 - 1.0 / max(T, 300.0))); }
float fl_emitter(vec4 s, float ign) {
    return max(s.x, 0.0) * U.ext.x * 0.8 + max(s.z, 0.0) * U.ext.z * smoothstep(ign, ign + 0.5, s.y);
}
