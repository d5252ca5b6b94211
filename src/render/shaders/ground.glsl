// Ground materials: each pixel's ground class and the photo's own colour choose two layers of
// the material library and how they mix; rows on farmland, stripes on pitches, rock on steep
// ground, photo-scan layers hex-tiled so they do not repeat, cavities that keep the photo's
// average. Also the height of the materials for the tessellated relief.
const int GC_WOOD = 1, GC_SCRUB = 2, GC_GRASS = 3, GC_FARM = 4, GC_WET = 5, GC_SAND = 6, GC_ROCK = 7;
const int GC_PAVED = 8, GC_PITCH = 9;
const int L_GRASS = 0, L_SOIL = 1, L_ROCK = 2, L_SAND = 3, L_ASPH = 4, L_LITTER = 5, L_CEREAL = 6, L_MOSS = 7;
const int M_GRASS = 8, M_GROUND = 9, M_ROCK = 10, M_SAND = 11, M_PAVED = 12;
const mat2 ROT = mat2(0.8, 0.6, -0.6, 0.8);

float det_size(int l) { return max(G.det[l].x, 1e-3); }
float det_range(int l) { return G.det[l].y; }
float det_photo(int l) { return G.det[l].w; }
float det_chroma(int l) { return G.det[l].z; }
bool is_scan(int l) { return det_photo(l) > 0.0; }
float det_macro(int l) { return is_scan(l) ? 1.0 : max(G.det[l].z, 1.0); }
float top_level() { return float(textureQueryLevels(t_dalb) - 1); }
vec3 layer_mean(int l) { return max(textureLod(t_dalb, vec3(0.5, 0.5, float(l)), top_level()).rgb, vec3(0.02)); }
float cav_mean(int l) {
    float c = textureLod(t_dnrm, vec3(0.5, 0.5, float(l)), top_level()).b;
    return det_macro(l) > 1.0 ? c * (1.0 + c) * 0.5 : c;
}
float wn(vec2 wc, float s, float fw) { return textureLod(t_wave, wc / s, max(log2(fw * 256.0 / s), 0.0)).a; }

struct Det {
    vec3 c;      // colour relative to the layer's mean
    float h;     // height 0..1
    float hm;    // metres
    vec3 n;      // world-space normal tilt
    float cav;   // cavity
};

// --- Hex tiling of the photo-scan layers ---
struct Hex {
    vec2 st[3];
    mat2 rot[3];
    float p[3];
};
Hex hex_at(vec2 st) {
    vec2 q = st * 3.4641016;
    vec2 sk = vec2(q.x - 0.57735027 * q.y, 1.15470054 * q.y);
    vec2 base = floor(sk), f = sk - base;
    float z = 1.0 - f.x - f.y;
    float s1 = z < 0.0 ? 1.0 : 0.0, s2 = 2.0 * s1 - 1.0, i = s1;
    vec2 c[3] = vec2[3](base + vec2(i, i), base + vec2(i, 1.0 - i), base + vec2(1.0 - i, i));
    vec3 w = vec3(-z * s2, s1 - f.y * s2, s1 - f.x * s2);
    vec3 k = pow(max(w, vec3(0.0)), vec3(7.0));
    vec3 p = k / max(k.x + k.y + k.z, 1e-12);
    Hex h;
    for (int j = 0; j < 3; ++j) {
        uvec2 qi = uvec2(ivec2(c[j]));
        float a = float(pcg(qi.x ^ pcg(qi.y + 0x9e3779b9u)) >> 8u) * 6.28318530718 / 16777216.0;
        uint o = pcg(qi.y ^ pcg(qi.x + 0x7f4a7c15u));
        vec2 off = vec2(float(o & 0xffffu), float(o >> 16u)) / 65536.0;
        vec2 cen = vec2(c[j].x + 0.5 * c[j].y, 0.8660254 * c[j].y) / 3.4641016;
        h.rot[j] = mat2(cos(a), sin(a), -sin(a), cos(a));
        h.st[j] = h.rot[j] * (st - cen) + cen + off;
        h.p[j] = p[j] > 0.004 ? p[j] : 0.0;
    }
    return h;
}

Det det_scan(int l, vec2 uv, vec2 dx, vec2 dy, vec3 t, vec3 b, float lite) {
    float s = det_size(l);
    Hex hx = hex_at(uv / s);
    vec4 alb[3];
    float k[3], sum = 0.0;
    for (int j = 0; j < 3; ++j) {
        alb[j] = vec4(0.0);
        k[j] = 0.0;
        if (hx.p[j] <= 0.0) continue;
        alb[j] = textureGrad(t_dalb, vec3(hx.st[j], float(l)), hx.rot[j] * dx / s, hx.rot[j] * dy / s);
        k[j] = hx.p[j] * (0.25 + alb[j].a);
        sum += k[j];
    }
    sum = max(sum, 1e-6);
    vec4 a = vec4(0.0);
    vec2 slope = vec2(0.0);
    float cav = 0.0;
    for (int j = 0; j < 3; ++j) {
        if (k[j] <= 0.0) continue;
        a += alb[j] * k[j] / sum;
        if (lite < 1.0) {
            vec4 n = textureGrad(t_dnrm, vec3(hx.st[j], float(l)), hx.rot[j] * dx / s, hx.rot[j] * dy / s);
            slope += transpose(hx.rot[j]) * (n.rg * 2.0 - 1.0) * k[j] / sum;
            cav += n.b * k[j] / sum;
        }
    }
    vec3 mean = layer_mean(l);
    float cm = cav_mean(l);
    // Mostly the brightness variation: a scan's own colour shifts look odd on another photo.
    vec3 rc = a.rgb / mean;
    float rl = max(luma(rc), 1e-3);
    Det d;
    d.c = mix(vec3(1.0), rl * mix(vec3(1.0), rc / rl, det_chroma(l)), det_photo(l));
    d.h = a.a;
    d.hm = (a.a - 0.5) * det_range(l);
    slope *= 1.0 - lite;
    d.cav = lite < 1.0 ? mix(cav, cm, lite) : cm;
    d.n = t * slope.x + b * slope.y;
    return d;
}

Det det(int l, vec2 uv, vec2 dx, vec2 dy, vec3 t, vec3 b, vec2 wc, float fw, float lite) {
    if (is_scan(l)) return det_scan(l, uv, dx, dy, t, b, lite);
    float s = det_size(l), mm = det_macro(l), r = det_range(l);
    vec3 mean = layer_mean(l);
    float cm = cav_mean(l);
    float fl = float(l);
    vec2 u2 = ROT * uv / (s * mm) + vec2(0.37, 0.71);
    vec2 dx2 = ROT * dx / (s * mm), dy2 = ROT * dy / (s * mm);
    vec4 A = textureGrad(t_dalb, vec3(uv / s, fl), dx / s, dy / s);
    vec4 An = lite < 1.0 ? textureGrad(t_dnrm, vec3(uv / s, fl), dx / s, dy / s) : vec4(0.5, 0.5, cm, A.a);
    Det d;
    if (mm > 1.0) {
        // Self-similar: the large rotated sample always, the base one fading out with distance.
        vec4 L = textureGrad(t_dalb, vec3(u2, fl), dx2, dy2);
        vec4 Ln = lite < 1.0 ? textureGrad(t_dnrm, vec3(u2, fl), dx2, dy2) : vec4(0.5, 0.5, cm, L.a);
        A = mix(A, vec4(mean, L.a), lite);
        An = mix(An, vec4(0.5, 0.5, cm, L.a), lite);
        vec2 slope = (An.rg * 2.0 - 1.0) + transpose(ROT) * (Ln.rg * 2.0 - 1.0) * 0.5;
        d.c = (A.rgb / mean) * mix(vec3(1.0), L.rgb / mean, 0.6);
        d.h = clamp(0.6 * A.a + 0.4 * L.a, 0.0, 1.0);
        d.hm = (A.a - 0.5) * r + (L.a - 0.5) * r * mm * 0.5;
        d.cav = An.b * mix(1.0, Ln.b, 0.5);
        d.n = t * slope.x + b * slope.y;
        return d;
    }
    vec3 col = A.rgb;
    float h = A.a;
    vec2 slope = An.rg * 2.0 - 1.0;
    float cav = An.b;
    if (lite < 1.0) {
        // Patches of the rotated copy, joined at the low points, hide the repeat.
        vec4 R = textureGrad(t_dalb, vec3(u2, fl), dx2, dy2);
        vec4 Rn = textureGrad(t_dnrm, vec3(u2, fl), dx2, dy2);
        float k = smoothstep(0.35, 0.65, wn(wc + vec2(3.1, 1.3), 9.0 * s, fw) + (R.a - A.a) * 0.3) * (1.0 - lite);
        col = mix(col, R.rgb, k);
        h = mix(h, R.a, k);
        slope = mix(slope, transpose(ROT) * (Rn.rg * 2.0 - 1.0) * 0.5, k);
        cav = mix(cav, Rn.b, k);
    }
    d.c = col / mean;
    d.h = h;
    d.hm = (h - 0.5) * r;
    d.cav = cav;
    d.n = t * slope.x + b * slope.y;
    return d;
}

// Rock projected along the three local axes, so cliffs do not smear.
Det tri_det(int l, vec2 wc, vec2 dx, vec2 dy, float alt, float adx, float ady, vec3 N, float fw, float lite) {
    vec3 E = G.east.xyz, Nn = G.north.xyz, U = G.up.xyz;
    vec3 w = pow(abs(vec3(dot(N, U), dot(N, E), dot(N, Nn))), vec3(4.0));
    w /= max(w.x + w.y + w.z, 1e-6);
    Det acc = Det(vec3(0.0), 0.0, 0.0, vec3(0.0), 0.0);
    float tot = 0.0;
    for (int i = 0; i < 3; ++i) {
        if (w[i] <= 0.02) continue;
        Det d;
        if (i == 0) d = det(l, wc, dx, dy, E, Nn, wc, fw, lite);
        else if (i == 1) d = det(l, vec2(wc.y, alt), vec2(dx.y, adx), vec2(dy.y, ady), Nn, U, wc, fw, lite);
        else d = det(l, vec2(wc.x, alt), vec2(dx.x, adx), vec2(dy.x, ady), E, U, wc, fw, lite);
        float k = w[i] * (0.5 + d.h);
        acc.c += d.c * k;
        acc.h += d.h * k;
        acc.hm += d.hm * k;
        acc.n += d.n * k;
        acc.cav += d.cav * k;
        tot += k;
    }
    tot = max(tot, 1e-4);
    acc.c /= tot;
    acc.h /= tot;
    acc.hm /= tot;
    acc.n /= tot;
    acc.cav /= tot;
    return acc;
}

// Toward b by share w, b showing first in a's low points.
float hblend(float ha, float hb, float w) {
    float x = (w - 0.5) * 2.4 + (hb - ha) * 0.9;
    float t = smoothstep(-0.3, 0.3, x);
    t = min(t, 10.0 * w);
    return max(t, 1.0 - 10.0 * (1.0 - w));
}

struct Ground {
    int la, lb;
    float wb, rock, amp;
    vec3 soil;
    float soil_abs;
    vec3 plant;
    float hrow;
    vec2 grow;
    vec3 tint;
    float grassy;
    int mid;
    float midk;
};

// The nearest mask texel through a wobble, so class edges are ragged rather than stairs.
vec4 ground_mask(vec2 uv, vec2 wc, float fw) {
    vec2 off = vec2(wn(wc, 3.1, fw), wn(wc + 1.7, 4.3, fw)) - 0.5;
    vec2 size = vec2(textureSize(t_mask, 0));
    ivec2 px = ivec2(clamp(floor(uv * size + off * 2.5), vec2(0.0), size - 1.0));
    return texelFetch(t_mask, px, 0);
}

Ground ground(vec2 uv, vec2 wc, vec3 img, float slope, vec2 dx, vec2 dy, vec3 V) {
    Ground g = Ground(L_GRASS, L_SOIL, 0.0, 0.0, 1.0, vec3(0.0), 0.0, img, 0.0, vec2(0.0), vec3(1.0), 0.0, M_GRASS, 1.0);
    float fw = max(length(dx), length(dy));
    float na = wn(wc, 23.0, fw), nb = wn(wc + 7.3, 7.0, fw);
    vec4 m = ground_mask(uv, wc, fw);
    uint blue = uint(round(m.b * 255.0));
    int cls = int(blue & 15u);
    uint seed = blue >> 4u;
    float ang = m.a * (255.0 / 256.0) * PI;
    vec2 dir = vec2(cos(ang), sin(ang)), perp = vec2(-dir.y, dir.x);
    float across = dot(wc, perp);
    float fa = abs(dot(dx, perp)) + abs(dot(dy, perp));
    float sum = img.r + img.g + img.b + 0.02;
    float gex = (2.0 * img.g - img.r - img.b) / sum;
    float yel = (img.r + img.g - 2.0 * img.b) / sum;
    float lum = sum / 3.0;
    float veg = clamp(9.0 * gex - 0.1, 0.0, 1.0) * (1.0 - smoothstep(0.35, 0.6, lum));
    g.soil = vec3(0.36, 0.28, 0.20) * clamp(lum / 0.26, 0.45, 1.6) * 0.9;
    float thr = 0.2;
    if (cls == GC_WOOD) {
        g.la = L_LITTER;
        g.lb = L_MOSS;
        g.wb = smoothstep(0.5, 0.75, na);
        g.mid = M_GROUND;
        g.midk = 0.6;
        thr = 0.28;
    } else if (cls == GC_SCRUB) {
        g.wb = 0.35 + 0.5 * (nb - 0.5);
        g.soil_abs = 0.6;
        g.grassy = 0.7;
        g.tint = vec3(1.05, 1.0, 0.9);
    } else if (cls == GC_GRASS || cls == GC_PITCH) {
        g.wb = cls == GC_PITCH ? 0.04 : smoothstep(0.62, 0.85, na) * 0.45 + (1.0 - veg) * 0.25;
        g.soil_abs = 0.7;
        g.grassy = 1.0;
        if (cls == GC_PITCH) {
            float mown = fract(across / 10.0) < 0.5 ? 1.0 : -1.0;
            vec2 hv = vec2(dot(V, G.east.xyz), dot(V, G.north.xyz));
            hv = dot(hv, hv) > 1e-12 ? normalize(hv) : vec2(0.0);
            g.tint = vec3(1.0 + 0.11 * mown * dot(hv, dir) * (1.0 - smoothstep(1.5, 4.0, fa)) * veg);
            g.midk = 0.3;
        }
    } else if (cls == GC_FARM) {
        g.soil_abs = 1.0;
        g.mid = M_GROUND;
        g.midk = 0.6;
        if (gex > 0.05 && (seed & 1u) == 0u) {
            // Row crops: plants in rows over bare soil.
            g.la = L_LITTER;
            g.lb = L_SOIL;
            g.grassy = 0.4;
            float sp = 0.6 + 0.1 * float((seed >> 1u) & 3u);
            float cover = clamp(0.3 + 2.5 * gex, 0.3, 0.9);
            float ph = fract(across / sp) - 0.5;
            float aa = smoothstep(0.12, 0.35, fa / sp);
            float wp = mix(1.0 - smoothstep(cover - 0.15, cover + 0.1, 2.0 * abs(ph)), cover, aa);
            g.wb = 1.0 - wp;
            g.hrow = 0.06 * cos(2.0 * PI * ph) * (1.0 - aa);
            g.grow = perp * (-0.06 * 2.0 * PI / sp * sin(2.0 * PI * ph) * (1.0 - aa));
            g.plant = max((img - (1.0 - cover) * g.soil) / cover, 0.4 * img);
        } else if (gex > 0.05 || (yel > 0.14 && lum > 0.22)) {
            g.la = L_CEREAL;
            g.lb = L_SOIL;
            g.grassy = 0.8;
            g.mid = M_GRASS;
            g.midk = 0.4;
            g.tint = vec3(1.0 + 0.1 * (na - 0.5));
            float per = 20.0 + 4.0 * float(seed & 1u);
            float local = (fract(across / per + 0.13 * float(seed)) - 0.5) * per;
            float off = abs(abs(local) - 0.9);
            float w = (1.0 - smoothstep(0.18, 0.3 + fa, off)) * (1.0 - smoothstep(1.5, 4.0, fa));
            g.wb = max(g.wb, w);
            g.hrow -= 0.05 * w;
            g.soil_abs = max(g.soil_abs, w);
        } else {
            g.la = L_SOIL;
            g.lb = L_SOIL;
            float sp = 0.3 + 0.05 * float(seed & 3u);
            float ph = fract(across / sp) - 0.5;
            float aa = smoothstep(0.12, 0.35, fa / sp);
            float r = 1.0 - 4.0 * ph * ph;
            g.hrow = 0.09 * (r - 0.66) * (1.0 - aa);
            g.grow = perp * (-0.09 * 8.0 * ph / sp * (1.0 - aa));
            g.tint = vec3(0.9 + 0.2 * r * (1.0 - aa));
        }
    } else if (cls == GC_WET) {
        g.la = L_MOSS;
        g.lb = L_GRASS;
        g.wb = 0.5 + 0.8 * (nb - 0.5);
        g.tint = vec3(0.85);
        g.grassy = 0.5;
    } else if (cls == GC_SAND) {
        g.la = L_SAND;
        g.lb = L_SAND;
        g.mid = M_SAND;
        thr = 0.45;
    } else if (cls == GC_ROCK) {
        g.rock = 1.0;
        g.mid = M_GROUND;
    } else if (cls == GC_PAVED) {
        g.la = L_ASPH;
        g.lb = L_ASPH;
        g.amp = 0.0;
        g.mid = M_PAVED;
        thr = 2.0;
    } else {
        // Unmapped: paving in town, bare earth in the country, lawn where the photo is green.
        float grey = 1.0 - smoothstep(0.03, 0.09, (img.r - img.b) / sum);
        g.lb = grey > 0.5 ? L_ASPH : L_SOIL;
        g.wb = 1.0 - smoothstep(0.15, 0.6, veg);
        g.grassy = veg;
        g.amp = mix(1.0, 0.3, grey);
        g.mid = veg > 0.5 ? M_GRASS : (grey > 0.5 ? M_PAVED : M_GROUND);
        g.midk = 0.8;
    }
    g.wb = clamp(g.wb, 0.0, 1.0);
    g.rock = max(g.rock, smoothstep(thr, thr + 0.12, slope + (nb - 0.5) * 0.12));
    return g;
}

float layer_h_lod(int l, vec2 uv, float sp) {
    float s = det_size(l) * det_macro(l);
    float lod = max(log2(sp * float(textureSize(t_dalb, 0).x) / s), 0.0);
    if (is_scan(l)) {
        Hex hx = hex_at(uv / det_size(l));
        float h = 0.0, tot = 0.0;
        for (int j = 0; j < 3; ++j) {
            if (hx.p[j] <= 0.0) continue;
            float a = textureLod(t_dalb, vec3(hx.st[j], float(l)), lod).a;
            float k = hx.p[j] * (0.25 + a);
            h += a * k;
            tot += k;
        }
        return h / max(tot, 1e-6);
    }
    return textureLod(t_dalb, vec3(ROT * uv / s + vec2(0.37, 0.71), float(l)), lod).a;
}

// Height of the ground materials along the normal (m), for the tessellated relief.
float relief(vec3 P, vec3 N, vec2 uv, float sp) {
    vec2 wc = mat_coord(P);
    vec3 img = textureLod(t_img, uv, 3.0).rgb;
    vec3 upn = local_up(P);
    // Rows need about three vertices per period: the footprint is smaller than the spacing.
    vec2 fp = vec2(0.4 * sp);
    Ground g = ground(uv, wc, img, 1.0 - dot(N, upn), vec2(fp.x, 0.0), vec2(0.0, fp.y), -normalize(P));
    float ha = layer_h_lod(g.la, wc, sp), hb = layer_h_lod(g.lb, wc, sp);
    float h = mix((ha - 0.5) * det_range(g.la) * det_macro(g.la) * 0.5,
                  (hb - 0.5) * det_range(g.lb) * det_macro(g.lb) * 0.5, g.wb);
    h += (wn(wc, 2.3, sp) - 0.5) * 0.06 * g.grassy;
    if (is_scan(g.mid)) h += (layer_h_lod(g.mid, wc, sp) - 0.5) * det_range(g.mid) * g.midk;
    h += g.hrow;
    if (g.rock > 0.0) {
        vec3 w = pow(abs(vec3(dot(N, upn), dot(N, G.east.xyz), dot(N, G.north.xyz))), vec3(4.0));
        w /= max(w.x + w.y + w.z, 1e-6);
        float alt = dot(P, upn) + G.up.w;
        float hr = w.x * layer_h_lod(L_ROCK, wc, sp) + w.y * layer_h_lod(L_ROCK, vec2(wc.y, alt), sp) +
                   w.z * layer_h_lod(L_ROCK, vec2(wc.x, alt), sp);
        h = mix(h, (hr - 0.5) * det_range(L_ROCK) * det_macro(L_ROCK) * 0.5, g.rock);
    }
    return h * g.amp;
}

// Parallax occlusion on the main layer.
vec2 pom(int l, vec2 wc, vec3 Vt, float depth, vec2 dx, vec2 dy) {
    int steps = int(mix(14.0, 5.0, clamp(Vt.z, 0.0, 1.0)));
    float dl = 1.0 / float(steps);
    vec2 shift = -Vt.xy / max(Vt.z, 0.25) * depth * dl;
    float s = det_size(l);
    vec2 cur = wc, prev = wc;
    float d = 0.0, prev_gap = 0.0;
    for (int i = 0; i < steps; ++i) {
        float h;
        if (is_scan(l)) h = layer_h_lod(l, cur, length(dx) + length(dy));
        else h = textureGrad(t_dalb, vec3(cur / s, float(l)), dx / s, dy / s).a;
        float gap = (1.0 - h) - d;
        if (gap <= 0.0) {
            if (i == 0) return cur;
            return mix(prev, cur, prev_gap / (prev_gap - gap));
        }
        prev = cur;
        prev_gap = gap;
        d += dl;
        cur += shift;
    }
    return cur;
}

struct Detail {
    vec3 c;   // detailed albedo
    vec3 nd;  // normal tilt
};

Detail ground_detail(vec2 uv, vec2 wc0, vec2 dx, vec2 dy, float alt, float adx, float ady, vec3 img, vec3 N, vec3 V,
                     float dist, bool low) {
    vec3 upn = local_up(-V * dist);
    Ground g = ground(uv, wc0, img, 1.0 - dot(N, upn), dx, dy, V);
    vec3 t = G.east.xyz - N * dot(G.east.xyz, N);
    t = dot(t, t) > 1e-12 ? normalize(t) : G.north.xyz;
    vec3 b = cross(N, t);
    float graze = 1.0 - abs(dot(V, N));
    float fw = max(length(dx), length(dy));
    vec2 wc = wc0;
    float pk = (1.0 - smoothstep(18.0, 40.0, dist)) * (1.0 - g.rock) * g.amp;
    if (pk > 0.0 && !low) wc = pom(g.la, wc0, vec3(dot(V, t), dot(V, b), dot(V, N)), det_range(g.la) * pk, dx, dy);
    float lite = low ? smoothstep(30.0, 60.0, dist) : smoothstep(120.0, 180.0, dist);
    Det A = det(g.la, wc, dx, dy, t, b, wc0, fw, lite);
    float gg = graze * graze * g.grassy;
    float wb = g.wb * (1.0 - 0.7 * gg);  // blades close the gaps at grazing angles
    Det B = (g.lb != g.la && wb > 0.001) ? det(g.lb, wc, dx, dy, t, b, wc0, fw, lite) : A;
    float k = hblend(A.h, B.h, wb);
    vec3 c = mix(g.plant * A.c, mix(img, g.soil, g.soil_abs) * B.c, k) * g.tint;
    vec3 nd = mix(A.n, B.n, k) - t * g.grow.x - b * g.grow.y;
    float cav = mix(A.cav, B.cav, k);
    float mcav = mix(cav_mean(g.la), cav_mean(g.lb), k);
    float h = mix(A.h, B.h, k);
    float kr = 0.0;
    if (g.rock > 0.001) {
        Det R = tri_det(L_ROCK, wc0, dx, dy, alt, adx, ady, N, fw, lite);
        kr = hblend(h, R.h, g.rock);
        vec3 rc = mix(img, vec3(luma(img)), 0.55) * R.c;
        c = mix(c, rc, kr);
        nd = mix(nd, R.n, kr);
        cav = mix(cav, R.cav, kr);
        mcav = mix(mcav, cav_mean(L_ROCK), kr);
    }
    if (!low) {
        float mk = is_scan(g.mid) ? g.midk : 0.0;
        float mrk = is_scan(M_ROCK) ? kr : 0.0;
        if (mk > 0.0 || mrk > 0.0) {
            float mlite = smoothstep(350.0, 500.0, dist);
            Det M = (mk > 0.0 && mrk < 0.999) ? det(g.mid, wc0, dx, dy, t, b, wc0, fw, mlite)
                                              : Det(vec3(1.0), 0.5, 0.0, vec3(0.0), cav_mean(g.mid));
            vec3 mc = mix(vec3(1.0), M.c, mk);
            vec3 mn = M.n * mk;
            float mcv = M.cav, mmean = cav_mean(g.mid);
            if (mrk > 0.0) {
                Det MR = tri_det(M_ROCK, wc0, dx, dy, alt, adx, ady, N, fw, mlite);
                mc = mix(mc, MR.c, mrk);
                mn = mix(mn, MR.n, mrk);
                mcv = mix(mcv, MR.cav, mrk);
                mmean = mix(mmean, cav_mean(M_ROCK), mrk);
                mk = max(mk, mrk);
            }
            c *= mc;
            nd += mn;
            c *= mix(1.0, (0.55 + 0.45 * mcv) / (0.55 + 0.45 * mmean), mk);
        }
    }
    cav = mix(cav, 1.0, gg);
    c *= 1.0 + 0.18 * graze * graze * gg;
    c *= mix(vec3(1.0), vec3(1.03, 1.04, 0.84), g.grassy);
    // Cavities darken without changing the photo's average.
    c *= (0.55 + 0.45 * cav) / (0.55 + 0.45 * mix(mcav, 1.0, gg));
    return Detail(max(c, vec3(0.0)), nd);
}
