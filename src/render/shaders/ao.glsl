// Ground-truth ambient occlusion and its depth-aware blur.

layout(binding = 20) uniform sampler2D t_ao_depth;
layout(binding = 21) uniform sampler2D t_ao_aux;
layout(binding = 22) uniform sampler2D t_ao_in;

const int SLICES = 2;
const int STEPS = 6;
const float RADIUS_K = 0.04;
const float RADIUS_MIN = 0.35;
const float RADIUS_MAX = 40.0;
const float MAX_PX = 110.0;

// Camera-relative position of pixel px at depth z: affine in px before the divide.
struct Unproject {
    vec4 h0, hx, hy;
};
Unproject unproject_setup() {
    vec2 size = G.screen.xy;
    float sx = 2.0 / size.x, sy = -2.0 / size.y;
    Unproject u;
    u.h0 = G.inv_view_proj * vec4(-1.0 + 0.5 * sx, 1.0 + 0.5 * sy, 1.0, 1.0);
    u.hx = sx * G.inv_view_proj[0];
    u.hy = sy * G.inv_view_proj[1];
    return u;
}
vec3 pos_at(Unproject u, vec2 px, float z) {
    vec4 h = u.h0 + u.hx * px.x + u.hy * px.y;
    return h.xyz / (h.w * z);
}

float bayer4(ivec2 p) {
    const float m[16] = float[16](0.0, 8.0, 2.0, 10.0, 12.0, 4.0, 14.0, 6.0, 3.0, 11.0, 1.0, 9.0, 15.0, 7.0, 13.0, 5.0);
    return m[(p.y & 3) * 4 + (p.x & 3)] / 16.0;
}

vec4 fs_gtao(vec2 uv) {
    ivec2 size = textureSize(t_ao_depth, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    float z = texelFetch(t_ao_depth, px, 0).r;
    if (z == 0.0) return vec4(1.0);
    vec4 a = texelFetch(t_ao_aux, px, 0);
    if (a.w > 0.004) return vec4(1.0);
    float nl = length(a.xyz);
    if (nl < 1e-4) return vec4(1.0);
    Unproject up = unproject_setup();
    vec2 pf = vec2(px);
    vec3 P = pos_at(up, pf, z);
    float dist = length(P);
    vec3 V = -P / dist;
    vec3 N = a.xyz / nl;
    N = normalize(N + V * max(0.05 - dot(N, V), 0.0));
    float R = clamp(RADIUS_K * dist, RADIUS_MIN, RADIUS_MAX);
    float pix = length(pos_at(up, pf + vec2(1.0, 0.0), z) - P);
    float rpx = min(R / max(pix, 1e-6), MAX_PX);
    if (rpx < 2.0) return vec4(1.0);
    float rot = bayer4(px);
    float jit = fract(bayer4(ivec2(px.y + 1, px.x + 2)) + 0.03125);
    float sum = 0.0;
    for (int s = 0; s < SLICES; ++s) {
        float phi = (float(s) + rot) * PI / 2.0;
        vec2 dir = vec2(cos(phi), sin(phi));
        vec3 dw = pos_at(up, pf + dir, z) - P;
        vec3 ortho = normalize(dw - V * dot(dw, V));
        vec3 axis = cross(ortho, V);
        vec3 pn = N - axis * dot(N, axis);
        float pnl = length(pn);
        if (pnl < 1e-4) {
            sum += 1.0;
            continue;
        }
        float cosn = clamp(dot(pn, V) / pnl, 0.0, 1.0);
        float n = sign(dot(ortho, pn)) * acos(cosn);
        float low0 = cos(n + PI / 2.0), low1 = cos(n - PI / 2.0);
        float hc0 = low0, hc1 = low1;
        for (int j = 0; j < STEPS; ++j) {
            float t = (float(j) + jit) / float(STEPS);
            t *= t;
            vec2 off = roundEven(dir * (t * rpx + 1.0));
            ivec2 p0 = clamp(px + ivec2(off), ivec2(0), size - 1);
            ivec2 p1 = clamp(px - ivec2(off), ivec2(0), size - 1);
            float z0 = texelFetch(t_ao_depth, p0, 0).r;
            if (z0 > 0.0) {
                vec3 d = pos_at(up, vec2(p0), z0) - P;
                float l = length(d);
                float w = clamp(1.0 - (l - 0.4 * R) / (0.6 * R), 0.0, 1.0);
                hc0 = max(hc0, mix(low0, dot(d, V) / max(l, 1e-6), w));
            }
            float z1 = texelFetch(t_ao_depth, p1, 0).r;
            if (z1 > 0.0) {
                vec3 d = pos_at(up, vec2(p1), z1) - P;
                float l = length(d);
                float w = clamp(1.0 - (l - 0.4 * R) / (0.6 * R), 0.0, 1.0);
                hc1 = max(hc1, mix(low1, dot(d, V) / max(l, 1e-6), w));
            }
        }
        float h0 = -acos(clamp(hc1, -1.0, 1.0));
        float h1 = acos(clamp(hc0, -1.0, 1.0));
        h0 = n + clamp(h0 - n, -PI / 2.0, PI / 2.0);
        h1 = n + clamp(h1 - n, -PI / 2.0, PI / 2.0);
        float a0 = cosn + 2.0 * h0 * sin(n) - cos(2.0 * h0 - n);
        float a1 = cosn + 2.0 * h1 * sin(n) - cos(2.0 * h1 - n);
        sum += pnl * (a0 + a1) / 4.0;
    }
    float vis = clamp(sum / float(SLICES), 0.0, 1.0);
    vis = mix(1.0, vis, smoothstep(2.0, 6.0, rpx) * (1.0 - 0.65 * smoothstep(400.0, 3000.0, dist)));
    return vec4(vis, 0.0, 0.0, 1.0);
}

vec4 fs_blur(vec2 uv) {
    ivec2 size = textureSize(t_ao_depth, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    float z = texelFetch(t_ao_depth, px, 0).r;
    if (z == 0.0) return vec4(1.0);
    Unproject up = unproject_setup();
    vec3 P = pos_at(up, vec2(px), z);
    float dist = length(P);
    vec3 N = -P / dist;
    vec4 a = texelFetch(t_ao_aux, px, 0);
    if (length(a.xyz) > 1e-4 && a.w <= 0.004) N = normalize(a.xyz);
    float tol = 1.0 / (0.012 * dist + 0.03);
    float acc = 0.0, wsum = 0.0;
    for (int y = -2; y <= 1; ++y)
        for (int x = -2; x <= 1; ++x) {
            ivec2 q = clamp(px + ivec2(x, y), ivec2(0), size - 1);
            float zq = texelFetch(t_ao_depth, q, 0).r;
            if (zq == 0.0) continue;
            float w = max(1.0 - abs(dot(pos_at(up, vec2(q), zq) - P, N)) * tol, 0.0) + 1e-4;
            acc += w * texelFetch(t_ao_in, q, 0).r;
            wsum += w;
        }
    return vec4(acc / max(wsum, 1e-6), 0.0, 0.0, 1.0);
}
