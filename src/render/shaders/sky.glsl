// The sky behind everything: the sun's disc, the moon with its phase, stars, the Milky Way
// and, on the start screen, deep space.

vec3 celestial(vec3 rd) {
    vec2 s = normalize(G.sun_dir.xy + vec2(1e-6, 0.0));
    return vec3(s.x * rd.x + s.y * rd.y, -s.y * rd.x + s.x * rd.y, rd.z);
}

vec3 star_layer(vec3 q, float n, float dens, float seed) {
    vec3 p = q * n + seed;
    vec3 k = floor(p);
    if (hash3(k) > dens) return vec3(0.0);
    vec3 pos = vec3(hash3(k + 1.3), hash3(k + 2.7), hash3(k + 4.1)) * 0.6 + 0.2;
    float d = length(fract(p) - pos) / n;
    float sigma = 0.7 * max(G.misc.w, 1e-5);
    float g = exp(-0.5 * d * d / (sigma * sigma));
    if (g < 0.002) return vec3(0.0);
    float hb = hash3(k + 9.0);
    float ht = hash3(k + 5.5);
    float b = exp2(-7.5 * hb);
    vec3 col = mix(vec3(0.62, 0.76, 1.0), vec3(1.0, 0.78, 0.52), ht * ht) / mix(0.75, 0.82, ht * ht);
    float t = G.time.x;
    float tw = 1.0 + 0.35 * sin(t * (7.0 + 9.0 * ht) + 60.0 * hb) * sin(t * (3.1 + 4.0 * hb) + 30.0 * ht);
    return col * b * g * tw;
}

vec3 stars(vec3 rd) {
    vec3 q = celestial(rd);
    vec3 c = star_layer(q, 58.0, 0.075, 0.0) + 0.8 * star_layer(q.zxy, 41.0, 0.06, 17.3);
    vec3 pole = normalize(vec3(-0.42, 0.55, 0.72));
    float lat = dot(q, pole);
    float band = exp(-lat * lat / 0.03);
    if (band > 0.01) {
        float n1 = textureLod(t_noise, q * 1.7, 0.0).r;
        float n2 = textureLod(t_noise, q * 6.5, 0.0).g;
        vec3 core = normalize(vec3(0.62, 0.71, -0.33));
        float cd = length(q - core);
        float glow = band * (0.5 + 0.5 * n1) * (0.6 + 0.4 * n2) * (1.0 + 2.0 * exp(-cd * cd / 0.35));
        float dust = smoothstep(0.45, 0.75, n2 * 0.6 + n1 * 0.4) * exp(-lat * lat / 0.004);
        c += vec3(0.85, 0.88, 1.0) * 0.0065 * glow * (1.0 - 0.8 * dust);
        c += 0.35 * star_layer(q.yzx, 97.0, 0.12 * band, 5.1);
    }
    return c;
}

vec3 space(vec3 rd) {
    vec3 q = celestial(rd);
    return 0.2 * (star_layer(q, 58.0, 0.075, 0.0) + 0.8 * star_layer(q.zxy, 41.0, 0.06, 17.3)) +
           0.05 * star_layer(q.yxz, 150.0, 0.14, 31.7) + 0.025 * star_layer(q.zyx, 240.0, 0.12, 47.1);
}

vec3 moon_disc(vec3 rd) {
    const float MR = 0.0058;
    vec3 m = G.moon.xyz;
    if (G.moon.w <= 0.0 || dot(rd, m) < 1.0 - 0.75 * MR * MR) return vec3(0.0);
    vec3 ex = normalize(cross(vec3(0.0, 0.0, 1.0), m));
    vec3 ey = cross(m, ex);
    vec2 q = vec2(dot(rd, ex), dot(rd, ey)) / MR;
    float r = length(q);
    if (r >= 1.0 + G.misc.w / MR) return vec3(0.0);
    float edge = clamp((1.0 - r) * MR / max(G.misc.w, 1e-6) + 0.5, 0.0, 1.0);
    float z = sqrt(max(1.0 - r * r, 0.0));
    vec3 n = ex * q.x + ey * q.y - m * z;
    float lit = smoothstep(-0.02, 0.1, dot(n, sun_v()));
    vec4 a = textureLod(t_noise, vec3(q * 0.35, 0.5), 0.0);
    vec4 b = textureLod(t_noise, vec3(q * 1.3, 0.25), 0.0);
    float maria = smoothstep(0.52, 0.66, 0.8 * a.r + 0.3 * a.g);
    float albedo = (1.0 - 0.42 * maria) * (0.86 + 0.28 * b.g) * (0.82 + 0.18 * z);
    return vec3(1.0, 0.97, 0.92) * albedo * (lit + 0.012) * edge * G.moon.w * 8.0;
}

float night_cam() { return 1.0 - smoothstep(-0.2, 0.05, dot(G.up.xyz, sun_v())); }

vec3 sky_color(vec3 rd, float jit) {
    Scatter sc = sky_march(rd, 24, fract(jit + G.time.w * 0.618034));
    vec3 c = sc.L;
    vec3 oc = -G.planet.xyz;
    vec2 g = ray_sphere(oc, rd, G.planet.w);
    vec3 sun = sun_v();
    float tg = 1e9;
    if (g.x > 0.0) {
        tg = g.x;
        vec3 n = normalize(oc + rd * g.x);
        float mu = dot(n, sun);
        float mum = dot(n, G.moon.xyz);
        c += sc.T * vec3(0.012, 0.035, 0.07) *
             ((sun_trans(0.0, mu) * max(mu, 0.0) + 0.02) * G.sun_dir.w + moon_light(n, 0.0) * max(mum, 0.0)) / PI;
    } else {
        c += sc.T * smoothstep(0.999978, 0.999990, dot(rd, sun)) * G.sun_dir.w * 600.0;
        vec3 back = G.start.x > 0.5 ? space(rd) : stars(rd) * 0.11;
        c += sc.T * (back + moon_disc(rd));
        c += vec3(0.0004, 0.0008, 0.0019) * night_cam() * (1.0 - 0.4 * max(dot(rd, G.up.xyz), 0.0));
    }
    c += glow_march(rd, tg, 12, fract(jit + G.time.w * 0.381966));
    return c;
}
