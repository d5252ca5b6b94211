// The ground material library, made on the GPU at start-up so that no texture files ship:
// "gen" paints colour and height of every layer, "nrm" derives normal and cavity from the
// height, "down" box-filters one mip level into the next. All noise is periodic over the unit
// square at integer frequency, so every layer tiles. SIDE is the library's width.
layout(local_size_x = 8, local_size_y = 8, local_size_z = 1) in;
layout(rgba8, binding = 0) writeonly uniform image2DArray o_alb;
layout(binding = 1) uniform sampler2DArray i_alb;
layout(rgba8, binding = 2) writeonly uniform image2DArray o_nrm;
layout(binding = 3) uniform sampler2DArray m_src;
layout(rgba8, binding = 4) writeonly uniform image2DArray m_dst;

const float PI = 3.14159265358979;
// Metres per repeat, metres of relief and normal strength of each layer.
const float SIZE_M[13] = float[13](1.0, 2.0, 4.0, 2.0, 2.0, 2.0, 1.0, 2.0, 20.0, 20.0, 20.0, 20.0, 20.0);
const float RELIEF_M[13] = float[13](0.05, 0.06, 0.45, 0.03, 0.006, 0.035, 0.08, 0.05, 0.0, 0.0, 0.0, 0.0, 0.0);
const float STRENGTH[13] = float[13](0.25, 0.7, 1.0, 0.8, 0.5, 0.5, 0.25, 0.5, 0.0, 0.0, 0.0, 0.0, 0.0);

// Hashes of the float's bits: sine hashes streak at high frequency.
uint hu(vec2 p) { return pcg(floatBitsToUint(p.x) ^ pcg(floatBitsToUint(p.y) + 0x9e3779b9u)); }
float h1(vec2 p) { return float(hu(p) >> 8u) / 16777216.0; }
vec2 h2(vec2 p) {
    uint a = hu(p);
    return vec2(float(a >> 8u), float(pcg(a) >> 8u)) / 16777216.0;
}
vec2 wrapc(vec2 c, float f) { return c - f * floor(c / f); }

float vnoise(vec2 p, float f) {
    vec2 q = p * f, i = floor(q), u = q - i;
    u = u * u * (3.0 - 2.0 * u);
    float a = h1(wrapc(i, f)), b = h1(wrapc(i + vec2(1, 0), f));
    float c = h1(wrapc(i + vec2(0, 1), f)), d = h1(wrapc(i + vec2(1, 1), f));
    return mix(mix(a, b, u.x), mix(c, d, u.x), u.y);
}
float fbm(vec2 p, float f, int octaves) {
    float s = 0.0, a = 0.5, n = 0.0;
    for (int i = 0; i < octaves; ++i) {
        s += a * vnoise(p + vec2(0.137, 0.291) * float(i), f * exp2(float(i)));
        n += a;
        a *= 0.5;
    }
    return s / n;
}

struct Cells {
    float f1, f2;
    vec2 id;     // wrapped id of the nearest cell
    float edge;  // hash of the edge shared by the two nearest cells
    float cell;  // hash of the nearest cell
};
Cells edges(vec2 p, float f, float jit) {
    vec2 q = p * f, c = floor(q);
    Cells r = Cells(1e9, 1e9, vec2(0.0), 0.0, 0.0);
    vec2 i2 = vec2(0.0);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 cell = c + vec2(dx, dy), w = wrapc(cell, f);
            vec2 fp = cell + 0.5 + (h2(w) - 0.5) * jit;
            float d = length(q - fp);
            if (d < r.f1) {
                r.f2 = r.f1;
                i2 = r.id;
                r.f1 = d;
                r.id = w;
            } else if (d < r.f2) {
                r.f2 = d;
                i2 = w;
            }
        }
    r.edge = h1(r.id + i2 + abs(r.id - i2) * 0.37);
    r.cell = h1(r.id);
    return r;
}
Cells worley(vec2 p, float f, float jit) { return edges(p, f, jit); }

vec2 seg(vec2 x, vec2 a, vec2 b) {
    vec2 ab = b - a;
    float t = clamp(dot(x - a, ab) / dot(ab, ab), 0.0, 1.0);
    return vec2(length(x - a - ab * t), t);
}

// Strokes seen from above; the highest wins: (tint seed, position along, 0, height or -1).
vec4 blades(vec2 p, float f, float len, float wid, vec2 lean, float seed, bool fine) {
    vec2 q = p * f, c = floor(q);
    vec4 best = vec4(0.0, 0.0, 0.0, -1.0);
    for (int dy = -2; dy <= 2; ++dy)
        for (int dx = -2; dx <= 2; ++dx) {
            vec2 cell = c + vec2(dx, dy), w = wrapc(cell, f);
            for (int k = 0; k < 2; ++k) {
                float fk = float(k);
                vec2 r = h2(w * 1.31 + vec2(7.7 * fk + seed, 3.1 * seed));
                vec2 r2 = h2(w * 2.17 + vec2(3.3 * fk - seed, 5.1));
                float a = 2.0 * PI * r2.x;
                vec2 dir = normalize(vec2(cos(a), sin(a)) + lean);
                float l = len * (0.5 + 0.7 * r2.y);
                vec2 base = cell + r;
                vec2 st = seg(q, base, base + dir * l);
                float t = st.y;
                float hw = wid * (1.0 - 0.85 * t) * (fine ? 0.6 : 1.0);
                if (st.x >= hw) continue;
                float h = (0.35 + 0.65 * r.y) * (0.45 + 0.55 * t) * (1.0 - 0.3 * st.x / hw);
                if (h > best.w) best = vec4(h1(w + fk), t, 0.0, h);
            }
        }
    return best;
}

vec4 grass(vec2 p) {
    float clump = fbm(p, 6.0, 4);
    vec2 lean = (vec2(vnoise(p, 4.0), vnoise(p + 0.5, 4.0)) - 0.5) * 1.6;
    vec4 b = blades(p, 30.0, 1.7, 0.16, lean, 0.0, false);
    vec4 b2 = blades(p, 48.0, 1.5, 0.15, 0.6 * lean, 1.7, false);
    b2.w *= 0.9;
    if (b2.w > b.w) b = b2;
    vec4 b3 = blades(p, 64.0, 1.4, 0.15, 0.3 * lean, 3.9, true);
    b3.w *= 0.75;
    if (b3.w > b.w) b = b3;
    float th = fbm(p, 64.0, 3);
    vec3 col = mix(vec3(0.24, 0.28, 0.14), vec3(0.40, 0.40, 0.24), th);
    float h = 0.12 * th;
    if (b.w >= 0.0) {
        float sd = b.x, t = b.y, height = b.w;
        float dry = step(0.86, sd) + step(0.62, fbm(p + 0.3, 8.0, 3)) * step(0.55, sd);
        vec3 green = mix(mix(vec3(0.36, 0.54, 0.20), vec3(0.50, 0.62, 0.26), sd), vec3(0.30, 0.46, 0.22),
                         step(0.8, fract(7.0 * sd)));
        vec3 tip = mix(green, vec3(0.70, 0.70, 0.42), 0.3 * t * t);
        col = mix(tip, vec3(0.76, 0.70, 0.44), 0.8 * clamp(dry, 0.0, 1.0)) * (0.75 + 0.45 * height);
        h = 0.2 + 0.8 * height * (0.75 + 0.5 * clump);
    }
    col *= 0.85 + 0.3 * clump;
    return vec4(col, h);
}

vec4 soil(vec2 p) {
    float base = fbm(p, 4.0, 5);
    Cells w = worley(p, 26.0, 1.0);
    float cl = clamp(1.0 - 1.2 * w.f1, 0.0, 1.0);
    float h = 0.35 * base + 0.4 * sqrt(cl) * (0.6 + 0.4 * h1(w.id));
    vec3 col = vec3(0.45, 0.36, 0.26) * (0.85 + 0.3 * h1(w.id + 3.0));
    h += 0.12 * fbm(p, 128.0, 2);
    Cells pb = worley(p, 70.0, 0.9);
    if (h1(pb.id + 9.0) < 0.05 && pb.f1 < 0.38) {
        h = max(h, 0.55 + 0.4 * sqrt(1.0 - pb.f1 / 0.42));
        col = mix(vec3(0.46, 0.42, 0.37), vec3(0.58, 0.53, 0.46), h1(pb.id));
    }
    Cells ck = worley(p, 7.0, 1.0);
    float dryk = fbm(p, 3.0, 2);
    float crack = (1.0 - smoothstep(0.0, 0.03, ck.f2 - ck.f1)) * step(0.58, dryk) * step(dryk, 0.68);
    h -= 0.3 * crack;
    col *= 1.0 - 0.35 * crack;
    col *= 0.8 + 0.3 * smoothstep(0.2, 0.7, h);
    return vec4(col, h);
}

vec4 rock(vec2 p) {
    vec2 q = p + 0.08 * (vec2(fbm(p, 3.0, 3), fbm(p + 0.5, 3.0, 3)) - 0.5);
    Cells sl = edges(q, 3.0, 0.9);
    float crack = (1.0 - smoothstep(0.0, 0.035, sl.f2 - sl.f1)) * step(sl.edge, 0.45);
    float sheet = 0.12 * (sl.cell - 0.5);
    // The joints' slant follows a periodic wobble, so the layer still tiles across x.
    float jl = 4.0 * q.y + 0.6 * fbm(q, 2.0, 3) + 0.15 * sin(2.0 * PI * q.x);
    float jb = fbm(q + 0.3, 2.0, 2);
    float joint = (1.0 - smoothstep(0.003, 0.006, abs(fract(jl) - 0.5) / 4.0)) * step(0.45, jb) * step(jb, 0.6);
    Cells fr = edges(q, 11.0, 1.0);
    float fb = fbm(q + 0.7, 4.0, 2);
    float fracture = (1.0 - smoothstep(0.0, 0.03, fr.f2 - fr.f1)) * step(fr.edge, 0.3) * step(0.5, fb) * step(fb, 0.65);
    float bumps = fbm(p, 8.0, 5), grain = vnoise(p, 384.0);
    float h = 0.55 + sheet + 0.25 * (bumps - 0.5) + 0.05 * grain - 0.4 * crack - 0.35 * joint - 0.15 * fracture;
    vec3 col = vec3(0.60, 0.59, 0.56) * (0.92 + 0.16 * (h1(vec2(sl.cell, 3.0)) - 0.5)) *
               (0.85 + 0.3 * smoothstep(0.2, 0.8, bumps));
    float cr = vnoise(p + 0.21, 256.0);
    col = mix(col, vec3(0.25), 0.7 * smoothstep(0.72, 0.85, cr));
    col = mix(col, vec3(0.78, 0.76, 0.72), 0.5 * smoothstep(0.3, 0.15, cr));
    col *= mix(vec3(1.0), vec3(0.92, 0.85, 0.76), smoothstep(0.55, 0.8, fbm(vec2(3.0 * p.x, p.y), 4.0, 4)));
    Cells li = edges(p, 26.0, 1.0);
    if (fbm(p + 0.4, 5.0, 3) + 0.2 * li.cell >= 0.74) {
        vec3 lc = li.cell > 0.8 ? vec3(0.66, 0.62, 0.44) : vec3(0.60, 0.62, 0.54);
        col = mix(col, lc, 0.45 * smoothstep(0.6, 0.3, li.f1));
    }
    col = mix(col, vec3(0.18, 0.16, 0.13), 0.85 * clamp(crack + joint + 0.7 * fracture, 0.0, 1.0));
    return vec4(col, h);
}

vec4 sand(vec2 p) {
    float ph = fract(12.0 * (p.y + 0.12 * fbm(p, 3.0, 3) + 0.03 * vnoise(p, 9.0)));
    float rip = ph > 0.75 ? (1.0 - ph) / 0.25 : ph / 0.75;  // gentle stoss side, steep lee side
    float grain = vnoise(p, 256.0);
    float h = 0.25 + 0.5 * rip * (0.6 + 0.4 * fbm(p, 4.0, 2)) + 0.12 * grain;
    vec3 col = vec3(0.62, 0.56, 0.45) * (0.9 + 0.12 * grain) * (0.92 + 0.12 * rip);
    Cells s = worley(p, 40.0, 1.0);
    if (h1(s.id) < 0.02 && s.f1 < 0.22) {
        col = h1(s.id + 1.0) < 0.5 ? vec3(0.80, 0.78, 0.72) : vec3(0.42, 0.40, 0.38);
        h += 0.2;
    }
    return vec4(col, h);
}

vec4 asphalt(vec2 p) {
    Cells a = worley(p, 160.0, 1.0);
    float stone = smoothstep(0.5, 0.3, a.f1), tone = h1(a.id);
    vec3 col = mix(vec3(0.36, 0.36, 0.35), mix(vec3(0.48, 0.47, 0.45), vec3(0.60, 0.58, 0.55), tone), stone) *
               (0.8 + 0.35 * fbm(p, 5.0, 4));
    float h = 0.4 + 0.4 * stone * (0.6 + 0.4 * tone) + 0.1 * vnoise(p, 300.0);
    Cells c = worley(p, 3.0, 1.0);
    float crack = (1.0 - smoothstep(0.0, 0.012, c.f2 - c.f1)) * step(0.6, fbm(p + 0.7, 2.0, 2));
    h -= 0.5 * crack;
    col *= 1.0 - 0.6 * crack;
    return vec4(col, h);
}

vec4 litter(vec2 p) {
    float humus = fbm(p, 16.0, 4);
    vec3 col = vec3(0.24, 0.19, 0.13) * (0.8 + 0.4 * humus);
    float h = 0.15 * humus;
    const float f = 14.0;
    vec2 q = p * f, c = floor(q);
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            vec2 cell = c + vec2(dx, dy), w = wrapc(cell, f);
            for (int k = 0; k < 3; ++k) {
                float fk = float(k);
                vec2 ctr = cell + h2(w + vec2(5.3 * fk, 1.1));
                vec2 r2 = h2(1.7 * w + vec2(2.9 * fk, 7.3));
                float ang = 2.0 * PI * r2.x, size = 0.4 + 0.45 * r2.y, aspect = 0.55 + 0.25 * h1(w + 9.0);
                vec2 d = q - ctr;
                vec2 lq = vec2(cos(ang) * d.x + sin(ang) * d.y, -sin(ang) * d.x + cos(ang) * d.y) / size;
                float e = length(vec2(lq.x, lq.y / aspect));
                if (e >= 1.0) continue;
                float lh = 0.3 + 0.7 * h1(w + 3.0 * fk);
                float top = lh * (0.85 + 0.15 * (1.0 - e));
                if (top <= h) continue;
                h = top;
                float t = h1(3.1 * w + fk);
                vec3 lc = mix(mix(vec3(0.40, 0.30, 0.18), vec3(0.52, 0.40, 0.22), t), vec3(0.30, 0.24, 0.16), step(0.6, t));
                if (h1(5.3 * w + fk) >= 0.9) lc = vec3(0.36, 0.36, 0.20);
                col = lc * (0.85 + 0.25 * (1.0 - e) - 0.25 * (1.0 - smoothstep(0.0, 0.06, abs(lq.y))));
            }
        }
    vec2 g = p * 3.0 + vec2(0.2, 0.7);
    vec2 gc = wrapc(floor(g), 3.0);
    if (h1(gc) < 0.5 && seg(fract(g), vec2(0.1, 0.3), vec2(0.8, 0.55)).x < 0.012) {
        h = 0.95;
        col = vec3(0.30, 0.24, 0.17);
    }
    return vec4(col, h);
}

vec4 cereal(vec2 p) {
    vec4 s = blades(p, 46.0, 0.8, 0.13, vec2(0.3, 0.9), 4.2, false);
    Cells e = worley(p, 60.0, 1.0);
    float ear = h1(e.id) >= 0.35 ? smoothstep(0.45, 0.2, e.f1) : 0.0;
    vec3 col = vec3(0.30, 0.28, 0.18);
    float h = 0.1;
    if (s.w >= 0.0) {
        col = mix(vec3(0.56, 0.54, 0.32), vec3(0.64, 0.60, 0.36), s.x) * (0.75 + 0.35 * s.w);
        h = 0.25 + 0.6 * s.w;
    }
    if (ear > 0.0 && 0.75 + 0.2 * ear > h) {
        h = 0.75 + 0.2 * ear;
        col = vec3(0.70, 0.64, 0.40) * (0.85 + 0.2 * h1(e.id + 1.0));
    }
    col *= 0.9 + 0.2 * fbm(p, 5.0, 3);
    return vec4(col, h);
}

vec4 moss(vec2 p) {
    Cells w = worley(p, 12.0, 1.0);
    float cush = sqrt(clamp(1.0 - w.f1, 0.0, 1.0));
    float fuzz = fbm(p, 128.0, 3);
    float h = 0.6 * cush + 0.3 * fuzz - 0.15 * (1.0 - smoothstep(0.0, 0.2, w.f2 - w.f1));
    float t = 0.8 * fbm(p + 0.6, 6.0, 4) + 0.2 * h1(w.id);
    vec3 col = mix(vec3(0.36, 0.46, 0.20), vec3(0.48, 0.52, 0.24), t) * (0.8 + 0.35 * fuzz);
    float dead = fbm(p + 0.2, 4.0, 3);
    if (dead >= 0.62 && dead <= 0.75) col = vec3(0.42, 0.34, 0.20);
    col *= 0.9 + 0.1 * smoothstep(0.0, 0.3, w.f2 - w.f1 + 0.05);  // dark wet gaps
    return vec4(col, h);
}

vec4 layer_texel(int l, vec2 p) {
    if (l == 0) return grass(p);
    if (l == 1) return soil(p);
    if (l == 2) return rock(p);
    if (l == 3) return sand(p);
    if (l == 4) return asphalt(p);
    if (l == 5) return litter(p);
    if (l == 6) return cereal(p);
    if (l == 7) return moss(p);
    return vec4(vec3(0.35), 0.5);  // blank until a photo scan replaces it
}

void gen() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (id.x >= SIDE || id.y >= SIDE) return;
    vec2 p = (vec2(id.xy) + 0.5) / float(SIDE);
    vec4 t = layer_texel(id.z, p);
    imageStore(o_alb, id, vec4(clamp(t.rgb, 0.0, 1.0), clamp(t.a, 0.0, 1.0)));
}

float hat(ivec2 x, int l) { return texelFetch(i_alb, ivec3((x + SIDE) % SIDE, l), 0).a; }

void nrm() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    if (id.x >= SIDE || id.y >= SIDE) return;
    ivec2 x = id.xy;
    int l = id.z;
    float gx = (hat(x + ivec2(1, -1), l) + 2.0 * hat(x + ivec2(1, 0), l) + hat(x + ivec2(1, 1), l)) -
               (hat(x + ivec2(-1, -1), l) + 2.0 * hat(x + ivec2(-1, 0), l) + hat(x + ivec2(-1, 1), l));
    float gy = (hat(x + ivec2(-1, 1), l) + 2.0 * hat(x + ivec2(0, 1), l) + hat(x + ivec2(1, 1), l)) -
               (hat(x + ivec2(-1, -1), l) + 2.0 * hat(x + ivec2(0, -1), l) + hat(x + ivec2(1, -1), l));
    float k = RELIEF_M[l] / (SIZE_M[l] / float(SIDE)) / 8.0 * STRENGTH[l];
    vec3 n = normalize(vec3(-gx * k, -gy * k, 1.0));
    float h = hat(x, l), mean = 0.0;
    for (int j = -3; j <= 3; ++j)
        for (int i = -3; i <= 3; ++i) mean += hat(x + 2 * ivec2(i, j), l);
    mean /= 49.0;
    float cav = clamp(1.0 - (mean - h) * 2.2, 0.0, 1.0);
    imageStore(o_nrm, id, vec4(n.x * 0.5 + 0.5, n.y * 0.5 + 0.5, cav, h));
}

void down() {
    ivec3 id = ivec3(gl_GlobalInvocationID);
    ivec2 size = imageSize(m_dst).xy;
    if (id.x >= size.x || id.y >= size.y) return;
    ivec2 s = 2 * id.xy;
    ivec2 src = textureSize(m_src, 0).xy - 1;
    vec4 a = texelFetch(m_src, ivec3(min(s, src), id.z), 0) + texelFetch(m_src, ivec3(min(s + ivec2(1, 0), src), id.z), 0) +
             texelFetch(m_src, ivec3(min(s + ivec2(0, 1), src), id.z), 0) + texelFetch(m_src, ivec3(min(s + ivec2(1, 1), src), id.z), 0);
    imageStore(m_dst, id, 0.25 * a);
}
