// The clouds' tiling noise volume, made once on the GPU at start-up: r a Perlin-Worley mix for
// base shapes; g, b, a Worley fbm at rising frequency for billows and erosion. Every cell
// index wraps at its whole-number frequency, so the volume tiles on all three axes. SIDE is
// its width in texels.
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
layout(rgba8, binding = 0) writeonly uniform image3D out_tex;

// Integer hashes (pcg, from the shared hash ahead of this text).
vec3 h3(ivec3 c) {
    uint a = pcg(uint(c.x) + pcg(uint(c.y) + pcg(uint(c.z))));
    uint b = pcg(a), d = pcg(b);
    return vec3(float(a >> 8u), float(b >> 8u), float(d >> 8u)) / 16777216.0;
}
ivec3 wrapc(ivec3 c, int f) { return ((c % f) + f) % f; }

float worley(vec3 p, int f) {
    vec3 x = p * float(f);
    vec3 c = floor(x);
    vec3 u = x - c;
    ivec3 ci = ivec3(c);
    float md = 1.0;
    for (int k = -1; k <= 1; ++k)
        for (int j = -1; j <= 1; ++j)
            for (int i = -1; i <= 1; ++i) {
                ivec3 o = ivec3(i, j, k);
                vec3 d = vec3(o) + h3(wrapc(ci + o, f)) - u;
                md = min(md, dot(d, d));
            }
    return 1.0 - clamp(sqrt(md), 0.0, 1.0);
}

vec3 gradient(ivec3 g, int f) { return normalize(h3(wrapc(g, f)) * 2.0 - 1.0 + vec3(1e-4)); }

float perlin(vec3 p, int f) {
    vec3 x = p * float(f);
    vec3 c = floor(x);
    vec3 u = x - c;
    vec3 w = u * u * u * (u * (u * 6.0 - 15.0) + 10.0);
    ivec3 ci = ivec3(c);
    float s = 0.0;
    for (int k = 0; k <= 1; ++k)
        for (int j = 0; j <= 1; ++j)
            for (int i = 0; i <= 1; ++i) {
                ivec3 o = ivec3(i, j, k);
                vec3 wo = mix(1.0 - w, w, vec3(o));
                s += wo.x * wo.y * wo.z * dot(gradient(ci + o, f), u - vec3(o));
            }
    return s;
}

float wfbm(vec3 p, int f) { return worley(p, f) * 0.625 + worley(p, 2 * f) * 0.25 + worley(p, 4 * f) * 0.125; }

void main_noise() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(id, ivec3(SIDE)))) return;
    vec3 p = (vec3(id) + 0.5) / float(SIDE);
    float pf = 0.0, amp = 0.5;
    int f = 4;
    for (int o = 0; o < 5; ++o) {
        pf += amp * perlin(p, f);
        amp *= 0.5;
        f *= 2;
    }
    float per = clamp(pf * 1.1 + 0.5, 0.0, 1.0);
    float w0 = wfbm(p, 4);
    imageStore(out_tex, id, vec4(mix(per, w0, 0.3), wfbm(p, 8), wfbm(p, 16), wfbm(p, 32)));
}
