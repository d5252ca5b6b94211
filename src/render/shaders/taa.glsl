// Temporal anti-aliasing: this frame blended into a reprojected history.

layout(binding = 20) uniform sampler2D t_hdr;
layout(binding = 21) uniform sampler2D t_hist;
layout(binding = 22) uniform sampler2D t_taa_depth;

const float TAA_BLEND = 0.1;
const float TAA_BLEND_MOVING = 0.3;
const float TAA_CLIP = 1.25;

float taa_k() { return 1.6 * G.time.z; }
vec3 squash(vec3 x) { return x / (1.0 + luma(x) * taa_k()); }
vec3 unsquash(vec3 x) { return x / max(1.0 - luma(x) * taa_k(), 1e-4); }
vec3 to_ycc(vec3 c) { return vec3(0.25 * c.r + 0.5 * c.g + 0.25 * c.b, 0.5 * c.r - 0.5 * c.b, -0.25 * c.r + 0.5 * c.g - 0.25 * c.b); }
vec3 from_ycc(vec3 y) { return vec3(y.x + y.y - y.z, y.x + y.z, y.x - y.y - y.z); }

vec3 history_at(vec2 uv) {
    vec2 d = vec2(textureSize(t_hist, 0));
    vec2 p = uv * d;
    vec2 c = floor(p - 0.5) + 0.5;
    vec2 f = p - c;
    vec2 w0 = f * (-0.5 + f * (1.0 - 0.5 * f));
    vec2 w1 = 1.0 + f * f * (-2.5 + 1.5 * f);
    vec2 w2 = f * (0.5 + f * (2.0 - 1.5 * f));
    vec2 w3 = f * f * (-0.5 + 0.5 * f);
    vec2 w12 = w1 + w2;
    vec2 t0 = (c - 1.0) / d, t12 = (c + w2 / w12) / d, t3 = (c + 2.0) / d;
    vec2 tx[3] = vec2[3](vec2(t0.x, w0.x), vec2(t12.x, w12.x), vec2(t3.x, w3.x));
    vec2 ty[3] = vec2[3](vec2(t0.y, w0.y), vec2(t12.y, w12.y), vec2(t3.y, w3.y));
    vec3 acc = vec3(0.0);
    for (int j = 0; j < 3; ++j)
        for (int i = 0; i < 3; ++i)
            acc += textureLod(t_hist, vec2(tx[i].x, ty[j].x), 0.0).rgb * tx[i].y * ty[j].y;
    return max(acc, vec3(0.0));
}

vec4 fs_taa(vec2 uv) {
    ivec2 size = textureSize(t_hdr, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    vec4 cur4 = texelFetch(t_hdr, px, 0);
    vec3 cur = cur4.rgb;
    if (G.taa.z < 0.5) return vec4(cur, 0.0);
    float react = clamp((1.0 - cur4.a) * 4.0, 0.0, 1.0);
    vec3 yc = to_ycc(squash(cur));
    vec3 s1 = vec3(0.0), s2 = vec3(0.0), mn = vec3(1e30), mx = vec3(-1e30);
    float zc = -1.0;
    ivec2 off = ivec2(0);
    for (int y = -1; y <= 1; ++y)
        for (int x = -1; x <= 1; ++x) {
            ivec2 q = clamp(px + ivec2(x, y), ivec2(0), size - 1);
            vec3 s = to_ycc(squash(texelFetch(t_hdr, q, 0).rgb));
            s1 += s;
            s2 += s * s;
            mn = min(mn, s);
            mx = max(mx, s);
            float z = texelFetch(t_taa_depth, q, 0).r;
            if (z > zc) {
                zc = z;
                off = ivec2(x, y);
            }
        }
    vec2 uvn = (vec2(px + off) + 0.5) / vec2(size);
    vec3 ray = view_ray(uvn);
    vec4 pc;
    if (zc == 0.0) {
        pc = G.prev_vp * vec4(ray, 0.0);
    } else {
        vec3 P = ray / zc;
        vec4 b = G.plane_inv * vec4(P, 1.0);
        if (G.taa.w > 0.5 && all(lessThan(abs(b.xyz - G.plane_box[0].xyz), G.plane_box[1].xyz)))
            pc = G.plane_prev * vec4(b.xyz, 1.0);
        else
            pc = G.prev_vp * vec4(P + G.cam_delta.xyz, 1.0);
    }
    if (pc.w <= 0.0) return vec4(cur, 0.0);
    vec2 huv = uv + (pc.xy / pc.w * vec2(0.5, -0.5) + 0.5) - (uvn - G.taa.xy);
    if (any(lessThan(huv, vec2(0.0))) || any(greaterThan(huv, vec2(1.0)))) return vec4(cur, 0.0);
    vec3 mean = s1 / 9.0;
    vec3 sd = sqrt(max(s2 / 9.0 - mean * mean, vec3(0.0)));
    vec3 lo = max(mn, mean - TAA_CLIP * sd);
    vec3 hi = min(mx, mean + TAA_CLIP * sd);
    vec3 h = clamp(to_ycc(squash(history_at(huv))), lo, hi);
    float speed = length((huv - uv) * vec2(size));
    float moving = smoothstep(0.02, 0.4, speed);
    float a = max(mix(TAA_BLEND, TAA_BLEND_MOVING, moving), 0.9 * react);
    // taa.z = n > 1: the history holds the n - 1 frames of a still view since a fresh start,
    // weighed as a long run of frames would weigh its last n.
    if (G.taa.z > 1.5) a = max(a, TAA_BLEND / (1.0 - pow(1.0 - TAA_BLEND, G.taa.z)));
    vec3 o = unsquash(max(from_ycc(mix(h, yc, a)), vec3(0.0)));
    return vec4(clamp(o, 0.0, 3000.0), moving);
}
