// The particle ring drawn over the lit scene: gas, dust and spray as ray-marched balls lit like
// the clouds; sparks and thrown water as streaks along their motion; glows, leaves and glass
// shards as small camera-facing sprites. Colours are premultiplied.
layout(binding = 22) uniform sampler2D t_pdepth;  // the single-sample scene depth
layout(location = 0) uniform uint u_first;        // the slot of instance 0 of this draw

bool ball_kind(int k) { return k == 0 || k == 2 || k == 3 || k == 5 || k == 7 || k == 8; }
// A ball's optical depth through its middle at the fraction k of its life: it fades in and out.
float ball_tau(int kind, float alpha, float k) {
    float fade = smoothstep(0.0, 0.06, k) * (1.0 - smoothstep(0.55, 1.0, k));
    float tau_kind = (kind == 0 || kind == 8) ? 3.2 : kind == 5 ? 1.4 : kind == 3 ? 1.2 : 2.2;
    return alpha * fade * tau_kind;
}

#ifdef VZ_VERTEX
const vec2 PCORNERS[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));
layout(location = 1) out vec2 v_c;
layout(location = 2) flat out vec4 v_a;  // k, kind, seed, alpha
layout(location = 3) flat out vec4 v_b;  // temp, size, age
layout(location = 4) out vec3 v_w;
layout(location = 5) out float v_vd;
layout(location = 6) flat out vec3 v_m;

void vs() {
    uint slot = (u_first + uint(gl_InstanceID)) % uint(parts.length());
    Particle p = parts[slot];
    vec2 c = PCORNERS[gl_VertexID % 6];
    float k = p.age / p.life;
    int kind = int(round(p.kind));
    // A ball too thin to show discards every pixel it covers (below 0.004): its quad is dropped
    // whole instead, with a little room so that the two stages' rounding cannot drop a shown one.
    if (!(p.age < p.life) || (ball_kind(kind) && ball_tau(kind, p.alpha, k) < 0.0039)) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        v_c = vec2(0.0);
        v_a = vec4(0.0);
        v_b = vec4(0.0);
        v_w = vec3(0.0);
        v_vd = 0.0;
        v_m = vec3(0.0);
        return;
    }
    float size = mix(p.size0, p.size1, 1.0 - (1.0 - k) * (1.0 - k));
    vec3 M = PS.anchor.xyz + p.pos;
    vec3 W;
    vec3 cr = PS.cam_r.xyz, cu = PS.cam_u.xyz;
    if (kind == 1 || kind == 10) {
        float sp = length(p.vel);
        vec3 axis = p.vel / max(sp, 0.001);
        vec3 side = normalize(cross(axis, normalize(M)));
        float len = kind == 1 ? size + 0.03 * sp : size * 1.6 + 0.045 * sp;
        W = M + axis * c.y * len + side * c.x * size;
    } else if (ball_kind(kind)) {
        // A quad on the near side of the ball, just covering the cone that grazes it.
        float D = length(M);
        float near = G.misc.x;
        if (D > 1.08 * size) {
            float dq = max(D - size, 4.0 * near);
            float hs = dq * size / sqrt(D * D - size * size) * 1.12;
            W = M / D * dq + (cr * c.x + cu * c.y) * hs;
        } else {
            W = normalize(view_ray(vec2(0.5))) * 4.0 * near + (cr * c.x + cu * c.y) * 40.0 * near;
        }
    } else {
        float ang = p.seed * 6.283 + p.age * 0.35 * (p.seed - 0.5);
        vec3 r = cr * cos(ang) + cu * sin(ang);
        vec3 u = -cr * sin(ang) + cu * cos(ang);
        W = M + (r * c.x + u * c.y) * size;
    }
    vec4 clip = G.view_proj * vec4(W, 1.0);
    gl_Position = clip;
    v_c = c;
    v_a = vec4(k, float(kind), p.seed, p.alpha);
    v_b = vec4(p.temp, size, p.age, 0.0);
    v_w = W;
    v_vd = clip.w;
    v_m = M;
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec2 v_c;
layout(location = 2) flat in vec4 v_a;
layout(location = 3) flat in vec4 v_b;
layout(location = 4) in vec3 v_w;
layout(location = 5) in float v_vd;
layout(location = 6) flat in vec3 v_m;
layout(location = 0) out vec4 o_col;

float hg(float c, float g) { return (1.0 - g * g) / (4.0 * PI * pow(1.0 + g * g - 2.0 * g * c, 1.5)); }
float ball_phase(float c, float g) { return mix(hg(c, 0.7 * g), hg(c, -0.3 * g), 0.4); }

vec3 blackbody(float T) {
    float x = clamp((T - 700.0) / 2800.0, 0.0, 1.0);
    vec3 c = mix(vec3(1.0, 0.1, 0.01), vec3(1.0, 0.38, 0.06), smoothstep(0.0, 0.25, x));
    c = mix(c, vec3(1.0, 0.68, 0.3), smoothstep(0.25, 0.55, x));
    c = mix(c, vec3(1.0, 0.92, 0.78), smoothstep(0.55, 1.0, x));
    return c * min(pow(T / 1500.0, 4.5), 7.0);
}

// v turned about axis by the angle whose cosine and sine are c and s.
vec3 rodrigues(vec3 v, vec3 axis, float c, float s) {
    return v * c + cross(axis, v) * s + axis * dot(axis, v) * (1.0 - c);
}

vec4 ball(int kind, float z) {
    float k = v_a.x, seed = v_a.z, alpha = v_a.w;
    float temp = v_b.x, size = v_b.y, age = v_b.z;
    vec3 M = v_m;
    vec3 rd = normalize(v_w);
    float near = G.misc.x;
    vec3 fwd = normalize(view_ray(vec2(0.5)));
    vec2 tt = ray_sphere(-M, rd, size);
    if (tt.y <= 0.0) discard;
    float t0 = max(tt.x, 0.0), t1 = tt.y;
    if (z > 0.0) t1 = min(t1, near / z / max(dot(rd, fwd), 0.05));
    if (t1 <= t0 + 0.01) discard;
    float tau = ball_tau(kind, alpha, k);
    if (tau < 0.004) discard;
    float sig0 = 0.75 * tau / size;
    float hot = kind == 0 ? clamp(0.6 * temp, 0.0, 1.0) : 0.0;
    float erode = mix(0.95, 0.7, hot);
    vec3 axis = normalize(vec3(seed - 0.5, 0.31, fract(7.3 * seed) - 0.5));
    float spin = age * (0.18 + 0.35 * fract(3.7 * seed));
    if (fract(11.0 * seed) > 0.5) spin = -spin;
    float spin_c = cos(spin), spin_s = sin(spin);
    vec3 o = seed * vec3(5.1, 2.3, 3.7) + vec3(0.0, 0.0, 0.015 * age);

    vec3 sun = sun_v();
    float cs = dot(rd, sun);
    vec4 v = G.vol_u.w > 0.0 ? vol_light(rd * (t0 + t1) * 0.5) : vec4(0.0);
    Light l = light_at_nv(M);
    float mu = dot(l.upn, sun);
    vec3 Lp = G.light_pos.xyz;
    vec3 fire = point_light(M, normalize(Lp - M)) * 0.05 * exp(-length(Lp - M) / 40.0);
    vec3 amb = mix(l.amb, vec3(luma(l.amb)), 0.4) * 1.15 * (0.4 + 0.6 * exp(-0.7 * v.z)) +
               l.sun * max(mu, 0.0) * exp(-v.x) * 0.035;
    vec3 glow = v.y * vec3(1.0, 0.42, 0.1) * 0.6 * G.sun_dir.w;
    vec3 flat_l = amb + glow + fire;

    vec3 albedo = vec3(0.92, 0.94, 0.96);
    if (kind == 0) albedo = mix(vec3(0.17, 0.165, 0.16), vec3(0.4), smoothstep(0.2, 1.0, k) * (1.0 - hot));
    else if (kind == 8) albedo = mix(vec3(0.2, 0.185, 0.17), vec3(0.3, 0.29, 0.28), smoothstep(0.3, 1.0, k));
    else if (kind == 2) albedo = vec3(0.5, 0.42, 0.32);
    else if (kind == 7) albedo = vec3(0.54, 0.51, 0.47);

    float px = size / max(v_vd, 0.1) / G.misc.w;
    int steps = px > 220.0 ? 6 : px > 40.0 ? 4 : 2;
    float ds = (t1 - t0) / float(steps);
    float j = 0.5 + (ign(gl_FragCoord.xy + 113.0 * seed) - 0.5) * 0.6;
    // The phase of each scattering order depends on the view ray only, not on the step.
    float ph0 = ball_phase(cs, 1.0), ph1 = ball_phase(cs, 0.5), ph2 = ball_phase(cs, 0.25);
    float T = 1.0;
    vec3 L = vec3(0.0);
    for (int s = 0; s < steps; ++s) {
        float t = t0 + ds * (float(s) + j);
        vec3 p = rd * t - M;
        float r2 = dot(p, p) / (size * size);
        if (r2 >= 1.0) continue;
        vec3 q = rodrigues(p / size, axis, spin_c, spin_s);
        vec4 n = textureLod(t_noise, q * 0.5 + o, 0.0);
        float fbm = 0.625 * n.g + 0.25 * n.b + 0.125 * n.a;
        float base = clamp(remap(n.r, fbm - 1.0, 1.0, 0.0, 1.0), 0.0, 1.0);
        // Noise only eats inward, so the outline breaks up instead of being cut by the sphere.
        float rr = sqrt(r2) + (1.0 - base) * 0.75 * erode;
        float d = clamp(1.0 - rr * rr, 0.0, 1.0) * (0.6 + 0.6 * base);
        if (d <= 0.002) continue;
        if (steps > 2) {
            vec4 e = textureLod(t_noise, q * 1.35 + o * 1.7 + vec3(0.0, 0.03 * age, 0.0), 0.0);
            float ef = 0.625 * e.g + 0.25 * e.b + 0.125 * e.a;
            d = clamp(remap(d, 0.5 * ef * erode, 1.0, 0.0, 1.0), 0.0, 1.0);
        } else {
            d = clamp(remap(d, 0.3 * fbm * erode, 1.0, 0.0, 1.0), 0.0, 1.0);
        }
        d = kind == 5 ? d * d * (3.0 - 2.0 * d) : smoothstep(0.0, 0.25, d);
        if (d <= 0.002) continue;
        float sig = 2.4 * sig0 * d;
        float b = dot(p, sun);
        float lout = -b + sqrt(max(b * b - dot(p, p) + size * size, 0.0));
        float od = v.x + lout * sig0 * 0.5;
        float ms = exp(-od) * ph0;
        ms += 0.5 * exp(-od * 0.35) * ph1;
        ms += 0.25 * exp(-od * (0.35 * 0.35)) * ph2;
        float powder = mix(1.0, 1.0 - exp(-1.2 * sig * size), 0.5 * (1.0 - max(cs, 0.0)));
        vec3 Ls = albedo * (0.75 + 0.5 * n.b) * (l.sun * ms * 3.4 * powder + flat_l);
        if (kind == 0 && temp > 0.15) {
            float heat = temp * (1.1 - 0.65 * sqrt(r2)) * (0.35 + 0.95 * n.g) * d;
            Ls += blackbody(500.0 + 1700.0 * (1.0 - exp(-0.45 * heat))) * 0.16 * G.sun_dir.w;
            sig *= mix(1.0, 0.55, smoothstep(1.0, 2.0, heat));  // flame is thinner than its soot
        }
        float st = exp(-sig * ds);
        L += T * Ls * (1.0 - st);
        T *= st;
        if (T < 0.01) break;
    }
    float a = 1.0 - T;
    if (a < 0.002) discard;
    return vec4(L, a);
}

void fs() {
    int kind = int(v_a.y + 0.5);
    float k = v_a.x, seed = v_a.z, alpha = v_a.w;
    float size = v_b.y, age = v_b.z;
    ivec2 dsz = textureSize(t_pdepth, 0);
    float z = texelFetch(t_pdepth, clamp(ivec2(gl_FragCoord.xy), ivec2(0), dsz - 1), 0).r;
    if (ball_kind(kind)) {
        o_col = ball(kind, z);
        return;
    }
    float r = length(v_c);
    if (r > 1.0) discard;
    float near = G.misc.x;
    float soft = 1.0;
    if (z > 0.0) {
        float ds = near / z;
        if (ds < v_vd && kind != 4) discard;  // behind the scene
        soft = clamp((ds - v_vd) / (0.6 * size + 0.05), 0.0, 1.0);
    }
    float nearfade = smoothstep(0.3, 2.5, v_vd);
    // Looked up once for the kinds lit by it: a software rasteriser runs every kind's branch.
    Light l = light_at(v_w);
    if (kind == 1) {
        float heat = 1.0 - k;
        float f = (1.0 - abs(v_c.x)) * (1.0 - v_c.y * v_c.y);
        vec3 c = mix(vec3(1.0, 0.25, 0.03), vec3(1.0, 0.85, 0.55), heat * heat) * f * heat * 60.0 * G.sun_dir.w * 0.1 * alpha;
        o_col = vec4(c, 0.0);  // adds light, covers nothing
    } else if (kind == 4) {
        float f = pow(1.0 - r, 4.0) * (1.0 - k) * (1.0 - k);
        o_col = vec4(vec3(1.0, 0.78, 0.5) * f * alpha * G.sun_dir.w * soft, 0.0);
    } else if (kind == 9) {
        if (abs(v_c.x) * 1.6 + abs(v_c.y) > 1.0) discard;
        float fade = 1.0 - smoothstep(0.75, 1.0, k);
        float phase = seed * 61.0 + age * (5.0 + 14.0 * fract(13.7 * seed));
        float flash = pow(max(sin(phase), 0.0), 18.0);
        vec3 sky = sky_lut(normalize(l.upn + PS.cam_r.xyz * (fract(5.1 * seed) - 0.5)));
        vec3 c = vec3(0.5, 0.58, 0.6) * l.amb * 0.6 + sky * 0.25 + l.sun * flash * 0.6;
        o_col = vec4(c * fade * alpha, 0.45 * fade * alpha);
    } else if (kind == 10) {
        vec4 n = textureLod(t_noise, vec3(v_c * vec2(0.35, 0.12) + 7.0 * seed, seed + 0.2 * age), 0.0);
        float f = (1.0 - v_c.x * v_c.x) * (1.0 - r * r) * smoothstep(0.25, 0.7, 0.7 * n.r + 0.5 * n.g);
        float cs = max(dot(normalize(v_w), sun_v()), 0.0);
        float forward = 0.35 + 2.6 * pow(cs, 6.0);  // drops scatter forward
        vec3 c = vec3(0.86, 0.9, 0.93) * (l.sun * forward / PI + l.amb * 1.1);
        float a = clamp(f * alpha * (1.0 - smoothstep(0.6, 1.0, k)) * smoothstep(0.0, 0.03, k) * soft * nearfade, 0.0, 1.0);
        if (a < 0.003) discard;
        o_col = vec4(c * a, a);
    } else if (kind == 6) {
        if (abs(v_c.x) + 0.6 * abs(v_c.y) > 1.0) discard;
        float fade = 1.0 - smoothstep(0.8, 1.0, k);
        vec3 lc = mix(vec3(0.07, 0.13, 0.03), vec3(0.16, 0.12, 0.05), seed >= 0.7 ? 1.0 : 0.0) * (0.6 + 0.8 * fract(7.3 * seed));
        o_col = vec4(lc * (l.sun * 0.5 / PI + l.amb) * fade, fade);
    } else {
        discard;
    }
}
#endif
