// The cloud field: how much cloud there is at any point of the sky and of what kind, the
// storm cells blended into it, the rain deck, the cirrus sheet and the cloud shadow lookup.
// Appended to the shared library; every pass that needs cloud asks these functions. Points
// are planet-centred metres unless "cloud space" is said (direction x 6371 km plus the
// drift in km, so that a fixed cloud-space point moves with the clouds).

const float CLOUD_SHAPE = 7600.0;
const float CLOUD_DETAIL = 1350.0;
const float CLOUD_FINE = 310.0;
const float CU_SHAPE = 15000.0;
const float CIRRUS_H = 8800.0;
const float NIMBO_SIGMA = 0.0275;
const float SHELF_BELOW = 1150.0;
const uint ALL_STORMS = 0xffffffffu;

// What the frame's weather holds besides the low layer. A program built for weather without
// storm cells and lightning (VZ_NO_STORMS), without the rain deck (VZ_NO_DECK) or without the
// mid-level layer (VZ_NO_ALTO) has these as constants, and the code they guard is compiled
// out: a software rasteriser runs every branch of a shader for every pixel, taken or not.
#ifdef VZ_NO_STORMS
bool has_storms() { return false; }
bool has_flashes() { return false; }
#else
bool has_storms() { return G.storm.w > 0.0; }
bool has_flashes() { return G.stormfx.z > 0.0; }
#endif
#ifdef VZ_NO_DECK
bool has_deck() { return false; }
#else
bool has_deck() { return G.nimbo[0].w > 0.0; }
#endif
#ifdef VZ_NO_ALTO
bool has_alto() { return false; }
#else
bool has_alto() { return G.alto.x > 0.0; }
#endif

// Per-invocation values: the march sets g_erode; storm_sd leaves g_anvil and g_wall;
// storm_mask leaves g_storm_top and g_storm_end.
float g_erode = 1.0;
float g_anvil = 0.0;
float g_wall = 0.0;
float g_storm_top = 0.0;
float g_storm_end = 0.0;

// The column weather of a point.
struct Weather {
    float cov;
    float typ;
    float top;
    float cb;
    vec4 sc;
    vec4 sp;
    float cell;
    float sd;
    float ns;
};
Weather no_weather() { return Weather(0.0, 0.0, 0.0, 0.0, vec4(0.0), vec4(0.0), 0.0, -1e6, 0.0); }

vec4 cnoise(vec3 v) { return textureLod(t_noise, v, 0.0); }
float height_pp(vec3 pp) { return length(pp) - G.planet.w; }
vec3 cloud_space(vec3 pp) { return normalize(pp) * 6371.0 + G.weather.xyz * 0.001; }

// --- Storm cells ---

float storm_bulge(vec4 sc) { return clamp(sc.w * 280.0, 800.0, 2200.0); }
float storm_reach(vec4 sc, float hb) { return (hb < 0.0 ? 0.08 : 0.56) * storm_bulge(sc) + 320.0; }
float storm_top(float maturity) { return mix(0.3, 1.0, smoothstep(0.0, 0.55, maturity)); }
float storm_super(vec4 sp) { return clamp(sp.x - 1.0, 0.0, 1.0); }
float storm_lean(vec4 sp) { return mix(0.12, 0.22, smoothstep(0.5, 0.8, sp.x)) + 0.08 * storm_super(sp); }
float storm_l2(vec4 sp) { return floor(sp.w) * 500.0; }
vec3 storm_anvil(vec4 sc, vec4 sp) {
    float R = sc.w * 1000.0;
    float mature = smoothstep(0.5, 0.8, sp.x), sup = storm_super(sp);
    float reach = mix(sp.w >= 1.0 ? 2.8 : 4.5, 10.5, sup);
    return vec3(R * (1.0 + reach * mature), R * (0.8 + 0.35 * mature + 0.45 * sup), R * (1.0 + 0.6 * mature + 0.4 * sup));
}
float round_min(float a, float b, float r) { return max(r, min(a, b)) - length(max(vec2(r - a, r - b), vec2(0.0))); }

// A squall line's shelf along the line (cxl, m): its scallops (1 in the middle of one, 0 at the
// cusps), how deep its nose hangs, how far a scallop bulges ahead, and the height over the base
// of its upper face u metres back from the nose, rising in three laminar tiers.
float shelf_lobe(float cxl, float seed) {
    float a = fract(cxl / 3600.0 + 7.0 * seed) * 2.0 - 1.0;
    return 1.0 - a * a;
}
float shelf_depth(float cxl, float seed) {
    return (0.74 + 0.26 * shelf_lobe(cxl, seed)) * (0.9 + 0.1 * sin(cxl / 14000.0 + 5.0 * seed));
}
float shelf_bulge(float cxl, float seed, float R) { return 0.07 * R * (shelf_lobe(cxl, seed) - 0.67); }
float shelf_tier(float xc) {
    float xt = min(3.0 * xc, 2.999);
    return (floor(xt) + smoothstep(0.5, 0.85, fract(xt))) / 3.0;
}
float shelf_top(float u, float R, float Ds) {
    float xc = clamp(u / (0.16 * R), 0.0, 1.0);
    float lo = Ds * (1.0 - 0.33);
    return -lo + (lo - 0.5 * 260.0) * (0.3 * sqrt(xc) + 0.7 * shelf_tier(xc));
}
// How far back from a squall line's leading edge (which bows in and out) a point dw metres
// downwind of the line's centre is.
float shelf_back(float dw, float cxl, float seed, float R) {
    return R * (1.4 + 0.12 * sin(cxl / 9000.0 + 40.0 * seed) + 0.07 * sin(cxl / 3700.0 + 17.0 * seed)) - dw;
}

// A point in a cell's horizontal frame: x downwind, y along the line (across the wind).
vec2 storm_frame(vec3 pp, vec4 sc) {
    vec3 W = G.storm.xyz;
    vec3 un = normalize(pp);
    vec3 X = normalize(cross(un, W));
    vec3 dv = (cloud_space(pp) - sc.xyz) * 1000.0;
    return vec2(dot(dv, W), dot(dv, X));
}

// Signed distance (m, positive inside) to a cell's envelope at height hb over the base;
// full = false gives a cheaper upper bound.
float storm_sd(vec3 pp, float hb, vec4 sc, vec4 sp, bool full) {
    g_anvil = 0.0;
    g_wall = 0.0;
    float R = sc.w * 1000.0;
    if (R <= 0.0) return -1e6;
    vec2 f = storm_frame(pp, sc);
    float dw0 = f.x, cxl = f.y;
    float L2 = storm_l2(sp);
    bool line = L2 > 0.0;
    float seed = fract(sp.w);
    float mature = smoothstep(0.5, 0.8, sp.x), sup = storm_super(sp);
    float at = sp.y - G.cloud.y;
    float htop = at * storm_top(sp.x);
    float size = smoothstep(2500.0, 8000.0, R);
    float lean = storm_lean(sp);
    float cx = sign(cxl) * max(abs(cxl) - L2, 0.0);
    float lend = smoothstep(L2 + 0.5 * R, L2 - 3.0 * R, abs(cxl));
    float hc = clamp(hb / max(htop, 1.0), 0.0, 1.2);
    float dw = dw0 - hb * lean;
    float r = length(vec2(dw, cx));
    float rmax = R * (line ? 1.2 : 1.75);
    float sd = min(min(rmax - r, htop - hb), hb + 30.0);
    if (full && sd > -2500.0) {
        float ang = atan(cx, dw);
        float twist = sup * hb / 1700.0;
        float lob = 1.0 + (0.1 * sin(2.0 * (ang - twist) + 40.0 * seed + 1.7 * hc) +
                           0.07 * sin(3.0 * (ang - twist) + 73.0 * seed - 2.3 * hc)) * (1.0 + 0.5 * sup) +
                    0.12 * min(L2, 1.0) * sin(cxl / (1.15 * R) + 29.0 * seed + 1.3 * hc);
        float dq = max(hc - 0.62, 0.0) / 0.38;
        float dome = sqrt(max(1.0 - dq * dq, 0.0));
        float taper = mix(1.0, 0.72, smoothstep(0.0, 0.9, hc));
        float fq = smoothstep(0.72, 1.0, hc);
        float foot = 1.0 - 0.1 * (1.0 - smoothstep(0.0, 700.0, hb));
        float Rt = R * (line ? 0.5 : mix(0.82, 0.62, sup)) * lob * taper * foot * mix(dome, 1.0 + 1.5 * fq * sqrt(fq), mature);
        if (sup > 0.0) {
            float mz = sup * (1.0 - smoothstep(0.26, 0.44, hc));
            float hw = hb + 0.09 * dot(vec2(dw, cx), vec2(cos(6.3 * seed), sin(6.3 * seed))) + 260.0 * sin(hb / 1300.0 + 7.0 * seed);
            float fb = fract(hw / 650.0 + ang * 0.159155 + 3.0 * seed);
            float plate = (smoothstep(0.0, 0.82, fb) - smoothstep(0.82, 1.0, fb)) * (0.55 + 0.45 * sin(ang + 11.0 * seed + hb / 2100.0));
            Rt = mix(Rt, R * mix(0.68, 0.52, smoothstep(0.0, 0.44, hc)) * (0.97 + 0.07 * plate) * foot *
                             (1.0 + 0.06 * sin(2.0 * (ang - twist) + 40.0 * seed)), mz);
            g_wall = -mz * (1.0 - smoothstep(0.85 * R, 1.05 * R, r));
        }
        sd = min(Rt - r, (line ? 0.5 * htop : htop) - hb);
        // Turrets ringing the core, capsules narrowing as they climb.
        int nt = line ? 3 : (sup > 0.5 ? 0 : 5);
        if (r < R * (line ? 1.35 : 1.6) && hb < 0.92 * htop) {
            float D = 0.85 * R;
            float nj = floor(L2 / D);
            float j0 = floor(clamp(cxl, -L2, L2) / D + 0.5);
            for (int k = 0; k < nt; ++k) {
                float jk = clamp(j0 + float(k) - 1.0, -nj, nj);
                vec4 hs = fract(sin(91.7 * seed + 12.989 * (line ? jk * 1.618 + 5.0 : float(k))) *
                                vec4(43758.5, 22578.1, 19642.3, 47453.7));
                float rk, ft;
                vec2 tc;
                if (line) {
                    rk = R * (0.45 + 0.25 * hs.z);
                    ft = htop * mix(0.6, 1.05, 1.0 - (1.0 - hs.w) * (1.0 - hs.w)) * mix(0.45, 1.0, lend);
                    tc = vec2(R * (0.3 - 0.55 * hs.w + 0.2 * (hs.y - 0.5)), (jk + 0.6 * (hs.x - 0.5)) * D);
                } else {
                    float th = 1.2566 * (float(k) + 0.35 * hs.x) + 17.0 * seed;
                    rk = R * (0.42 + 0.18 * hs.z);
                    ft = htop * mix(0.42, 0.88, hs.w) * mix(0.75, 1.0, mature);
                    tc = vec2(cos(th), sin(th)) * R * (0.6 + 0.3 * hs.y);
                }
                float dk = length(vec2(dw, line ? cxl : cx) - tc);
                float ck = max(ft - rk, 0.0);
                float sk = rk * (1.0 - 0.18 * min(hb / max(ck, 1.0), 1.0)) - length(vec2(dk, max(hb - ck, 0.0)));
                sd = max(sd, sk);
            }
        }
    }
    if (!line) {
        // The flanking line: younger towers stepping down upwind and off to one side.
        vec2 fl = vec2(-0.75, -0.66);
        float fh0 = htop * 0.56 * mix(0.6, 1.0, mature);
        vec2 fc = vec2(dw0 - 0.1 * hb, cx);
        if (full) {
            if (hb < fh0 + 500.0 && length(fc - 2.05 * R * fl) < 2.2 * R)
                for (int k = 1; k <= 3; ++k) {
                    float fk = float(k);
                    vec2 fo = fl * R * (0.55 + 0.75 * fk) + vec2(sin(31.0 * seed + 2.1 * fk), cos(17.0 * seed + 1.3 * fk)) * 0.18 * R;
                    float fr = R * (0.62 - 0.12 * fk) * (1.0 - 0.4 * sup);
                    float ft = htop * (0.72 - 0.16 * fk) * mix(0.6, 1.0, mature);
                    float fh = clamp(hb / ft, 0.0, 1.2);
                    float fe = max(fh - 0.5, 0.0) / 0.5;
                    float fd = sqrt(max(1.0 - fe * fe, 0.0));
                    sd = max(sd, min(fr * fd - length(fc - fo), ft - hb));
                }
        } else {
            sd = max(sd, min(min(2.2 * R - length(fc - 2.05 * R * fl), fh0 + 500.0 - hb), hb + 30.0));
        }
    }
    if (full) sd = round_min(sd, hb + 30.0, clamp(0.25 * R, 450.0, 1000.0));
    if (mature > 0.0) {
        vec3 an = storm_anvil(sc, sp);
        float xa = dw0 - at * lean;
        float lc = an.z + max(xa, 0.0) * mix(0.45, 0.3, sup);
        float rn = length(vec2(xa / (xa > 0.0 ? an.x : an.y), cx / lc));
        float edge = max(1.0 - rn, 0.0);
        float th = mix(mix(1500.0, 3500.0, size), 3300.0, sup) * mature * (line ? mix(0.4, 1.0, lend) : 1.0);
        float ab = at - th * smoothstep(0.0, 0.45, edge) * (0.8 + 0.2 * edge) - 150.0;
        float atop = at + 350.0 * edge;
        if (sup > 0.0) {
            float en = clamp(edge / mix(0.3, 0.22, smoothstep(0.2 * R, -0.5 * R, xa)), 0.0, 1.0);
            float nose = sqrt(en * (2.0 - en));
            ab = mix(ab, at - th * nose * (0.8 + 0.2 * edge) - 150.0, sup);
            atop -= 0.45 * th * (1.0 - nose) * sup;
        }
        float sa = min(min(hb - ab, atop - hb), (1.0 - rn) * 4000.0);
        float jo = floor(clamp(cxl, -L2, L2) / (2.6 * R) + 0.5);
        float ro = length(vec2(dw0 - min(hb, at) * lean, cxl - 2.6 * R * jo));
        float Ro = R * mix(mix(0.45, 0.6, size), 0.42, sup) * sqrt(smoothstep(0.3 * at, 0.75 * at, hb));
        float hf = line ? 0.3 + 0.7 * fract(sin(7.13 * jo + 31.0 * seed) * 43758.5) : 1.0;
        float rq = ro / max(Ro, 1.0);
        float ho = at + sp.z * hf * sqrt(max(1.0 - rq * rq, 0.0));
        float so = max(sd, min(min(ho - hb, Ro - ro), hb - (line ? 0.76 : 0.3) * at));
        g_anvil = mature * max(smoothstep(-400.0, 400.0, sa - so), line ? 0.0 : smoothstep(0.8, 0.97, hc)) *
                  (1.0 - sup * smoothstep(at + 100.0, at + 600.0, hb) * smoothstep(-300.0, 300.0, so - sa));
        sd = max(so, sa);
    }
    // Under the base of a big mature cell: a squall line's shelf cloud with the ragged ceiling
    // over it, or the wall cloud, a lumpy lens deepest in the middle (with a supercell's tail
    // cloud feeding into it along the base).
    float low = mature * smoothstep(1500.0, 5000.0, R);
    if (hb < 0.0 && low > 0.0) {
        vec2 wv = vec2(dw0 + 0.35 * R, cx);
        float rw = length(wv);
        float wa = atan(wv.y, wv.x);
        float ww = R * mix(0.5, 0.2, sup) * (1.0 + 0.22 * sin(3.0 * wa + 23.0 * seed) + 0.14 * sin(5.0 * wa - 41.0 * seed));
        vec2 tb = vec2(0.6, 0.62) * R;
        float tt = clamp(dot(wv, tb) / dot(tb, tb), 0.0, 1.0);
        float dtl = length(wv - tb * tt);
        float u = shelf_back(dw0, cxl, seed, R);
        float Ws = 0.65 * R;
        float lump = 1.0;
        bool near_shelf = line ? (u > -0.35 * R - 900.0 && u < 2.0 * Ws) : (rw < 1.1 * ww || (sup > 0.0 && dtl < 0.15 * R));
        if (full && near_shelf) {
            vec4 nz = cnoise((pp + G.weather.xyz) / (line ? 1700.0 : 3200.0) + vec3(0.27, 0.61, 0.09));
            lump = 0.65 * nz.g + 0.35 * nz.b;
        }
        float swc;
        if (line) {
            // A long wedge ahead of the rain: a blunt rounded nose low down, its smooth upper face
            // rising steeply into the base, its underside rising slowly back, lumpy, to the rain;
            // fading at the line's ends.
            float lend2 = 1.0 - smoothstep(L2 - R, L2 + 0.3 * R, abs(cxl));
            float Ds = 920.0 * low * shelf_depth(cxl, seed) * lend2;
            float x = u / Ws;
            float zbot = -Ds * (1.0 - 0.55 * smoothstep(0.0, 0.35, x)) - 0.3 * Ds * (lump - 0.5) * mix(0.4, 1.0, smoothstep(0.0, 0.5, x));
            float ub = u + shelf_bulge(cxl, seed, R);
            float st = shelf_top(ub, R, Ds) - hb;
            float sb = hb - zbot;
            float lat = L2 + 0.3 * R - abs(cxl);
            float sw = min(min(0.9 * round_min(round_min(st, sb, 120.0), ub, 160.0), 0.5 * (1.9 * Ws - u)), lat);
            // The ragged ceiling over it: the storm's dark base reaching a little ahead of the nose.
            float Hc = 260.0 * (0.55 + 0.9 * lump) * lend2;
            float sc2 = min(min(hb + Hc, 0.4 * (u + 0.35 * R + 900.0 * (lump - 0.5))), min(1.9 * Ws - u, lat));
            swc = max(sw, sc2);
            float lamf = smoothstep(-120.0, 120.0, min(sb, ub) - st) * smoothstep(-80.0, 80.0, sw - sc2);
            float gw = smoothstep(-300.0, 300.0, swc - sd);
            // Negative on the smooth upper face and blunt front, above 1 on the underside and ceiling.
            g_wall = gw * (2.0 * (1.0 - lamf) - lamf);
        } else {
            float drop = mix(400.0, 900.0, sup) * low;
            float s2 = rw * rw / (ww * ww);
            float zb = -drop * mix(1.0 - s2, 1.0 - smoothstep(0.5, 1.0, sqrt(s2)), sup) * mix(0.4 + 0.9 * lump, 0.8 + 0.3 * lump, sup);
            swc = min(0.8 * (hb - zb), 1.2 * ww - rw);
            if (sup > 0.0) {
                float zt = -drop * 0.45 * (1.0 - 0.75 * tt) * (0.5 + 0.8 * lump) * sup;
                swc = max(swc, min(0.075 * R * (1.0 - 0.45 * tt) - dtl, 0.8 * (hb - zt)));
            }
            g_wall = max(g_wall, smoothstep(-300.0, 300.0, swc - sd) * (1.0 - 1.75 * sup));
        }
        sd = max(sd, swc);
    }
    return sd;
}

// A horizontal circle holding all of cell i: xyz its centre (planet-centred), w its radius.
vec4 storm_bound(int i) {
    vec4 sc = G.storm_cells[2 * i], sp = G.storm_cells[2 * i + 1];
    vec3 an = storm_anvil(sc, sp);
    float sup = storm_super(sp);
    float at = sp.y - G.cloud.y;
    vec3 up = normalize(sc.xyz - G.weather.xyz * 0.001);
    float lean = (0.22 + 0.08 * sup) * at;
    vec3 cen = up * G.planet.w + G.storm.xyz * (0.5 * (an.x - an.y) + 0.5 * lean);
    float rad = max(max(0.5 * (an.x + an.y) + 0.5 * lean, an.z + 0.45 * an.x), 0.5 * (an.x - an.y) + 3500.0 * sc.w) +
                600.0 * sc.w + 2500.0;
    return vec4(cen, rad);
}

// The horizontal offset of v from a bound's centre, a squall line's length taken out.
vec2 storm_hoff(vec3 v, vec3 up, float L2) {
    vec3 X = normalize(cross(up, G.storm.xyz));
    vec3 Y = cross(X, up);
    float x = dot(v, X);
    return vec2(sign(x) * max(abs(x) - L2, 0.0), dot(v, Y));
}

vec2 ray_box2(vec2 o, vec2 d, vec2 half_size, float tmax) {
    d = mix(d, vec2(1e-9), lessThan(abs(d), vec2(1e-9)));
    vec2 ta = (-half_size - o) / d, tb = (half_size - o) / d;
    float t0 = max(max(min(ta.x, tb.x), min(ta.y, tb.y)), 0.0);
    float t1 = min(min(max(ta.x, tb.x), max(ta.y, tb.y)), tmax);
    return vec2(t0, t1);
}

// The column weather's storm fields from the cell whose envelope reaches furthest.
Weather storm_find(vec3 pp, float hb, uint mask) {
    Weather w = no_weather();
    float best = -1e7;
    int found = -1;
    // The cells of the mask in turn, lowest first: a software rasteriser runs a loop for as
    // many turns as the most cells any pixel of a block has, not for every cell.
    uint left = mask & ((1u << uint(clamp(int(G.storm.w), 0, 16))) - 1u);
    while (left != 0u) {
        int i = findLSB(left);
        left &= left - 1u;
        vec4 b = storm_bound(i);
        vec3 up = normalize(b.xyz);
        vec4 sc = G.storm_cells[2 * i], sp = G.storm_cells[2 * i + 1];
        float v = b.w - length(storm_hoff(pp - b.xyz, up, storm_l2(sp)));
        if (v > max(best, -6000.0)) v = storm_sd(pp, hb, sc, sp, false);
        if (v > best) {
            best = v;
            found = i;
        }
    }
    w.sd = best;
    w.cb = smoothstep(-2500.0, 600.0, best);
    if (found >= 0) {
        w.sc = G.storm_cells[2 * found];
        w.sp = G.storm_cells[2 * found + 1];
    }
    return w;
}

// The cells whose bound circles a ray passes within (up to tmax).
uint storm_mask(vec3 oc, vec3 rd, float tmax) {
    g_storm_top = 0.0;
    g_storm_end = 0.0;
    uint m = 0u;
    int n = int(G.storm.w);
    for (int i = 0; i < min(n, 16); ++i) {
        vec4 sc = G.storm_cells[2 * i], sp = G.storm_cells[2 * i + 1];
        if (sc.w <= 0.0) continue;
        vec4 b = storm_bound(i);
        vec3 up = normalize(b.xyz);
        vec3 v = b.xyz - oc;
        vec3 vh = v - up * dot(v, up), rh = rd - up * dot(rd, up);
        float L2 = storm_l2(sp);
        bool hit;
        vec2 span;
        if (L2 > 0.0) {
            vec3 X = normalize(cross(up, G.storm.xyz));
            vec3 Y = cross(X, up);
            span = ray_box2(vec2(dot(-vh, X), dot(-vh, Y)), vec2(dot(rh, X), dot(rh, Y)), vec2(L2 + b.w, b.w), tmax);
            hit = span.y > span.x;
        } else {
            float a = dot(rh, rh), bb = dot(vh, rh), cc = dot(vh, vh) - b.w * b.w;
            if (a > 1e-7) {
                float disc = bb * bb - a * cc;
                float s = sqrt(max(disc, 0.0));
                span = vec2(max((bb - s) / a, 0.0), min((bb + s) / a, tmax));
                hit = disc > 0.0 && span.y > span.x;
            } else {
                hit = cc < 0.0;
                span = vec2(0.0, tmax);
            }
        }
        if (!hit) continue;
        m |= 1u << uint(i);
        g_storm_end = max(g_storm_end, span.y);
        g_storm_top = max(g_storm_top, G.cloud.y + (sp.y - G.cloud.y) * storm_top(sp.x) + sp.z + storm_bulge(sc) + 400.0);
    }
    return m;
}

// How deep in a storm's shade a point lies (the cells of stormfx.x), 0..1.
float storm_shade(vec3 pp) {
    uint mask = uint(G.stormfx.x);
    if (mask == 0u) return 0.0;
    float dark = 0.0;
    int n = int(G.storm.w);
    for (int i = 0; i < min(n, 16); ++i) {
        if ((mask & (1u << uint(i))) == 0u) continue;
        vec4 sc = G.storm_cells[2 * i], sp = G.storm_cells[2 * i + 1];
        float R = sc.w * 1000.0;
        if (R <= 0.0) continue;
        vec2 f = storm_frame(pp, sc);
        float L2 = storm_l2(sp);
        float cx = sign(f.y) * max(abs(f.y) - L2, 0.0);
        float rc = length(vec2(f.x - 0.25 * R, cx)) / R;
        float core = (1.0 - smoothstep(0.7, 1.7, rc)) * smoothstep(0.3, 0.75, sp.x) * smoothstep(1500.0, 4000.0, R);
        vec3 an = storm_anvil(sc, sp);
        float xa = f.x;
        float lc = an.z + max(xa, 0.0) * mix(0.45, 0.3, storm_super(sp));
        float rn = length(vec2(xa / (xa > 0.0 ? an.x : an.y), cx / lc));
        float lid = (1.0 - smoothstep(0.5, 1.05, rn)) * 0.55 * smoothstep(0.5, 0.8, sp.x);
        dark = max(dark, max(core, lid));
    }
    return dark * (1.0 - smoothstep(G.cloud.y, G.cloud.y + 3000.0, height_pp(pp)));
}

// Ambient light under a storm: a dull, faintly green grey.
vec3 storm_light(vec3 amb, float dark) {
    vec3 grey = luma(amb) * vec3(0.93, 0.97, 1.0);
    return mix(amb, grey, 0.75 * dark) * (1.0 - 0.7 * dark);
}

// --- The rain deck ---

float nimbo_area(vec3 pp) {
    vec3 d = cloud_space(pp) - G.nimbo[0].xyz;
    float x = dot(d, G.nimbo[1].xyz), y = dot(d, G.nimbo[2].xyz);
    float wob = 9.0 * sin(0.083 * x + 1.7 * sin(0.051 * y)) + 6.0 * sin(0.13 * y + 0.9 + 0.8 * sin(0.07 * x));
    float R = G.nimbo[3].w;
    return smoothstep(R, R - 10.0, length(vec2(x, y)) + wob);
}

float nimbo_under(vec3 pp) {
    if (G.nimbo[0].w <= 0.0) return 0.0;
    float b = G.nimbo[1].w, t = G.nimbo[2].w;
    return nimbo_area(pp) * (1.0 - smoothstep(b, t - 0.15 * (t - b), height_pp(pp)));
}

vec3 nimbo_top(vec3 upn) {
    float mu = dot(upn, sun_v());
    float e = luma(sun_trans(G.nimbo[2].w, mu)) * G.sun_dir.w * (max(mu, 0.0) + 0.12 * smoothstep(-0.12, 0.1, mu));
    return vec3(0.9, 0.95, 1.0) * e / PI;
}
vec3 nimbo_down(vec3 top, float h) {
    return top / (1.0 + 0.15 * NIMBO_SIGMA * max(G.nimbo[2].w - max(h, G.nimbo[1].w), 0.0));
}
vec3 nimbo_light(vec3 upn, float h) { return nimbo_down(nimbo_top(upn), h); }

float deck_swell(float sd, Weather wx) {
    float sx = 1.0 - clamp(-sd / 3500.0, 0.0, 1.0);
    return 650.0 * wx.ns * sx * sx * mix(0.35, 1.5, wx.cell);
}

// --- The layer ---

Weather cloud_weather_m(vec3 pp, uint mask) {
    float h = height_pp(pp);
    vec3 q = normalize(pp) * 6371.0;
    vec3 w = G.weather.xyz * 0.001;
    float hs = h - G.cloud.y;
    float hb = max(hs, 0.0);
    Weather st = no_weather();
    if (mask != 0u && has_storms()) st = storm_find(pp, hs, mask);
    if (hs >= G.cloud.z || hs < 0.0) return st;
    float ns = has_deck() ? nimbo_area(pp) : 0.0;
    vec4 big = cnoise(q / 1700.0 + vec3(0.13, 0.71, 0.37));
    vec4 mid = cnoise((q + w) / 173.0);
    vec4 cel = cnoise((q + w) / 29.0 + vec3(0.53, 0.21, 0.87));
    float c = G.cloud.x + (big.r - 0.5) * 0.4 + (mid.r - 0.5) * 0.45 + (cel.g - 0.62) * 0.2;
    float cov = clamp(mix(c * (1.0 - st.cb), 1.1, ns), 0.0, 1.0);
    float typ = clamp(1.0 - smoothstep(0.68, 0.98, cov) + (big.g - 0.62) * 0.6, 0.0, 1.0) * (1.0 - ns);
    float tower = smoothstep(0.25, 0.95, cov * 0.75 + cel.r * 0.55 - 0.1) * (1.0 - 0.75 * smoothstep(0.7, 0.92, cov));
    float cu_top = 0.28 + 0.72 * tower * tower;
    float top = mix(mix(0.1, 0.22, smoothstep(0.0, 0.5, typ)), cu_top, smoothstep(0.4, 1.0, typ));
    if (ns > 0.0) top = mix(top, clamp((G.nimbo[2].w - G.cloud.y) / G.cloud.z, 0.05, 1.0), ns);
    float cell = 0.0;
    if (typ < 0.9) cell = cnoise((pp + G.weather.xyz - normalize(pp) * hb * 0.85) / 16000.0 + vec3(0.41, 0.77, 0.19)).g;
    st.cov = cov;
    st.typ = typ;
    st.top = top;
    st.cell = cell;
    st.ns = ns;
    return st;
}
Weather cloud_weather(vec3 pp) { return cloud_weather_m(pp, ALL_STORMS); }

float column_top(Weather wx) {
    return mix(G.cloud.z * wx.top, (wx.sp.y - G.cloud.y) * storm_top(wx.sp.x), smoothstep(0.3, 0.8, wx.cb));
}

// The billowed density of a storm point within reach of its envelope.
float storm_density(vec3 pp, float hs, float sd, float bulge, Weather wx, float base, vec4 n, vec3 wv, float anvil) {
    float R = wx.sc.w * 1000.0;
    vec3 rel = (cloud_space(pp) - wx.sc.xyz) * 1000.0 + normalize(pp) * hs;
    vec3 tq = (pp + G.weather.xyz) / 20000.0 + rel * (1.0 / clamp(wx.sc.w / 5.0, 0.4, 1.0) - 1.0) / 20000.0;
    vec4 tn = cnoise(tq + vec3(0.71, 0.33, 0.12));
    float tw = 0.5 * tn.g + 0.3 * tn.b + 0.2 * n.g;
    float bl = 1.0 - (1.0 - tw) * (1.0 - tw);
    float under = 1.0 - smoothstep(-200.0, 0.0, hs);
    float at = wx.sp.y - G.cloud.y;
    float hcf = hs / max(at * storm_top(wx.sp.x), 1.0);
    float wallq = (1.0 - smoothstep(0.4, 0.6, wx.sp.x)) * smoothstep(0.0, 400.0, hs + 30.0 - sd);
    float flank = max(smoothstep(0.08, 0.3, hcf), wallq) * (1.0 - smoothstep(0.6, 0.82, hcf)) * (1.0 - anvil);
    float bo = mix(bl, 0.6 * base + 0.4 * bl, under) - 0.78;
    float lam = max(-g_wall, 0.0);
    float lineu = max(g_wall - 1.0, 0.0);
    float k = hs < 0.0 ? mix(0.1, 0.25, min(abs(g_wall), 1.0)) * (1.0 - 0.15 * lineu)
                       : mix(0.3, 1.0, max(smoothstep(0.0, 2000.0, hs), wallq));
    float sdn = sd + bo * bulge * mix(1.3, 0.12, anvil) * (bo >= 0.0 ? 1.0 + 0.9 * flank : 1.0) * (1.0 - 0.85 * lam) * k;
    float lowz = (1.0 - smoothstep(0.0, 1500.0, hs)) * smoothstep(-800.0, -550.0, hs);
    sdn += (0.7 * wv.x + 0.3 * wv.y + 0.08) * 650.0 * lowz * (1.0 - anvil) * (1.0 - 0.9 * lam) * (1.0 - 0.3 * lineu);
    float env = smoothstep(0.0, mix(mix(mix(mix(220.0, 500.0, anvil), 700.0, under), 150.0, lam), 120.0, lineu), sdn);
    float body = mix(0.6 + 0.6 * base, 0.55 + 0.3 * base, anvil);
    return mix(remap(body * env, 0.2, 1.0, 0.0, 1.0), body * env, anvil);
}

float cloud_shape_f(vec3 pp, float h, Weather wx, bool detail, float fine) {
    float hs = h - G.cloud.y;
    if (hs <= -SHELF_BELOW || h >= G.cloud.w) return 0.0;
    float hb = hs - (1.0 - wx.ns) * G.nimbo[3].y;
    float sd = -1e6, bulge = 0.0;
    bool storm = false;
    float anv_w = 0.0;
    if (has_storms() && wx.sc.w > 0.0) {
        sd = storm_sd(pp, hs, wx.sc, wx.sp, true);
        anv_w = g_anvil;
        bool meso = g_wall < -0.3 && wx.sp.x > 1.0 && hs < 0.5 * (wx.sp.y - G.cloud.y);
        g_anvil = floor(clamp(-sd, 0.0, 4080.0) * 0.0625 + 0.5) + 0.99 * anv_w + (meso ? 256.0 : 0.0);
        bulge = storm_bulge(wx.sc);
        storm = sd > -storm_reach(wx.sc, hs);
    }
    float ctop0 = G.cloud.z * wx.top;
    float swell = wx.ns > 0.0 && sd > -3500.0 ? deck_swell(sd, wx) : 0.0;
    float hn = hb / max(ctop0 + swell, 1.0);
    bool cumulus = hb > 0.0 && hn < 1.0 && wx.cov > 0.02;
    if (!storm && !cumulus) return 0.0;
    float far = smoothstep(40000.0, 400000.0, G.up.w);
    float smooth_d = wx.cov * wx.cov * 0.5 * smoothstep(0.0, 0.2, hn) * smoothstep(1.0, 0.6, hn);
    if (far >= 1.0) return smooth_d;
    float typ = wx.typ;
    float tyc = max(typ, wx.cb);
    float cuw = cumulus ? smoothstep(0.5, 0.8, typ) : 0.0;
    vec4 n = vec4(0.5);
    if (cuw < 1.0 || storm) n = cnoise((pp + G.weather.xyz - normalize(pp) * max(hb, 0.0) * 0.5 * tyc) / CLOUD_SHAPE);
    float fbm = n.g * 0.625 + n.b * 0.25 + n.a * 0.125;
    float base = remap(n.r, fbm - 1.0, 1.0, 0.0, 1.0);
    vec3 wv = vec3(0.0);
    if (detail) wv = cnoise((pp + G.weather.xyz * 1.15) / 2900.0 + vec3(0.31, 0.62, 0.17)).gba - 0.62;
    float d = 0.0;
    if (cumulus && cuw < 1.0) {
        float stw = 1.0 - smoothstep(0.45, 0.9, typ);
        float tl = mix(1.0, mix(0.55, 1.0, smoothstep(0.25, 0.8, wx.cell)), stw);
        float bv = mix(base, base * 0.5 + wx.cell * 0.55 + 0.05, stw);
        float bottom = smoothstep(0.0, mix(150.0, 70.0, typ), hb);
        float tf = tl * 0.7;
        if (wx.ns > 0.0) {
            tl = mix(tl, 0.9 + 0.1 * wx.cell, wx.ns);
            tf = mix(tf, tl - 0.12, wx.ns);
            float rag = G.nimbo[3].z;
            float hr = h - (G.nimbo[1].w - rag);
            float rb = rag * clamp(0.6 + (0.5 - base) * 1.4 - (wv.x * 0.7 + wv.y * 0.3) * 1.8 + (0.5 - wx.cell) * 0.5, 0.0, 1.0);
            bottom = mix(bottom, smoothstep(rb, rb + 260.0, hr), wx.ns);
            bv = mix(bv, 0.6 + 0.4 * bv, wx.ns);
        }
        float dome = 1.0 - pow(clamp(hn, 0.0, 1.0), mix(3.0, 1.6, typ));
        float prof = bottom * mix(smoothstep(tl, tf, hn), dome, typ);
        float cv = mix(min(wx.cov * 1.15, 1.0), wx.cov, typ);
        d = remap(bv, min(1.0 - cv * prof, 0.999), 1.0, 0.0, 1.0) * (1.0 - cuw);
        if (wx.ns > 0.0 && sd > -300.0) d *= 1.0 - smoothstep(-300.0, 300.0, sd) * wx.ns;
    }
    if (cuw > 0.0) {
        vec4 m = cnoise((pp + G.weather.xyz - normalize(pp) * hb * 0.8) / CU_SHAPE + vec3(0.29, 0.53, 0.71));
        float puff = 1.0 - (1.0 - m.g) * (1.0 - m.g) * 1.15;
        float ch = pow(smoothstep(0.3, 0.8, m.r), 1.6);
        float hc = G.cloud.z * clamp(wx.top * mix(0.3, 1.7, ch), 0.07, 1.0);
        float hk = hb / hc;
        if (hk < 1.0) {
            float p0 = mix(0.8, 0.28, wx.cov) - (m.r - 0.5) * 0.2;
            float thr = p0 + (1.0 - p0) * pow(max(hk, 0.0), mix(2.4, 1.7, ch));
            float lobe = (wv.x * 0.7 + wv.y * 0.3) * 0.5 * smoothstep(0.05, 0.3, hk);
            d = max(d, clamp((puff - thr + lobe) / 0.5, 0.0, 1.0) * smoothstep(0.0, 60.0, hb) * cuw);
        }
    }
    float anvil = 0.0;
    if (storm) {
        anvil = anv_w;
        float gw = g_wall;
        d = max(d, storm_density(pp, hs, sd, bulge, wx, base, n, wv, anvil));
        g_wall = gw;
    }
    if (d <= 0.0) return smooth_d * far;
    if (detail) {
        vec3 pe = pp + G.weather.xyz * 1.3 + wv * 420.0;
        vec4 e = cnoise(pe / CLOUD_DETAIL);
        float ef = e.g * 0.625 + e.b * 0.25 + e.a * 0.125;
        if (anvil > 0.02) {
            vec3 ps = pe - G.storm.xyz * dot(pe, G.storm.xyz) * 0.75;
            vec4 ea = cnoise(ps / CLOUD_DETAIL + vec3(0.37, 0.11, 0.73));
            ef = mix(ef, ea.g * 0.5 + ea.b * 0.3 + ea.a * 0.2, anvil);
        }
        if (fine > 0.0) {
            vec4 e2 = cnoise(pe / CLOUD_FINE + vec3(0.17, 0.59, 0.43));
            ef = mix(ef, ef * 0.72 + (e2.g * 0.7 + e2.b * 0.3) * 0.28, fine);
        }
        float low = storm ? 1.0 - smoothstep(-800.0, 300.0, hs) : 1.0 - smoothstep(0.02, 0.13, hn);
        float wisp = max(low * 0.8, anvil);
        float ed = mix(1.0 - ef, ef, wisp);
        float k = ed * mix(mix(0.5, 0.62, tyc), 0.6, cuw) * mix(1.0, 0.35, anvil) * mix(0.35, 1.0, g_erode) *
                  (storm ? 1.0 - 0.7 * max(-g_wall, 0.0) : 1.0);
        d = remap(d, k, 1.0, 0.0, 1.0);
    }
    d = smoothstep(0.0, mix(0.22, 0.16, tyc), d) * mix(0.55, 1.0, max(typ, min(wx.cb * 4.0, 1.0)));
    d *= 1.0 - 0.5 * anvil;
    return mix(d, smooth_d, far);
}
float cloud_shape(vec3 pp, float h, Weather wx, bool detail) { return cloud_shape_f(pp, h, wx, detail, 0.0); }

float cloud_density(vec3 pp, float h, bool cheap) {
    if (h <= G.cloud.y - SHELF_BELOW || h >= G.cloud.w) return 0.0;
    return cloud_shape(pp, h, cloud_weather(pp), !cheap);
}

// Optical thickness of the cirrus sheet at a point on it.
float cirrus(vec3 pp) {
    vec3 q = pp + G.weather.xyz * 2.2;
    vec4 m = cnoise(q / vec3(140000.0, 60000.0, 60000.0) + vec3(0.7, 0.1, 0.4));
    float amount = clamp((m.r - 0.42) * 2.6 + (m.g - 0.6) + G.cloud.x * 0.35, 0.0, 1.0);
    if (amount <= 0.0) return 0.0;
    vec4 a = cnoise(q / vec3(42000.0, 5200.0, 5200.0) + (m.gba - 0.6) * 0.25);
    vec4 b = cnoise(q / vec3(9000.0, 1500.0, 1500.0) + (a.gba - 0.6) * 0.18);
    float v = a.r * 0.7 + b.g * 0.18 + b.a * 0.12;
    return smoothstep(0.82 - amount * 0.35, 1.05 - amount * 0.15, v) * amount * 0.8;
}

// --- Cloud shadow lookup ---

vec4 cs_fetch(vec2 uv, float layer, bool smooth_f) {
    if (!smooth_f) return textureLod(t_cshadow, vec3(uv, layer), 0.0);
    float res = float(textureSize(t_cshadow, 0).x);
    vec2 p = uv * res - 0.5;
    vec2 i = floor(p), f = p - i;
    vec2 f2 = f * f, f3 = f2 * f;
    vec2 w0 = (1.0 - 3.0 * f + 3.0 * f2 - f3) / 6.0;
    vec2 w1 = (4.0 - 6.0 * f2 + 3.0 * f3) / 6.0;
    vec2 w2 = (1.0 + 3.0 * f + 3.0 * f2 - 3.0 * f3) / 6.0;
    vec2 w3 = f3 / 6.0;
    vec2 g0 = w0 + w1, g1 = w2 + w3;
    vec2 c0 = (i - 0.5 + w1 / g0) / res, c1 = (i + 1.5 + w3 / g1) / res;
    return g0.y * (g0.x * textureLod(t_cshadow, vec3(c0.x, c0.y, layer), 0.0) + g1.x * textureLod(t_cshadow, vec3(c1.x, c0.y, layer), 0.0)) +
           g1.y * (g0.x * textureLod(t_cshadow, vec3(c0.x, c1.y, layer), 0.0) + g1.x * textureLod(t_cshadow, vec3(c1.x, c1.y, layer), 0.0));
}

CloudSun cloud_sun(vec3 pc, bool smooth_f) {
    if (G.cs[4].w < 0.5 || G.start.x > 0.0) return CloudSun(1.0, 0.0);
    float base = G.cs[3].x, top = G.cs[3].y;
    float r = length(pc);
    float h = r - G.planet.w;
    if (h >= top) return CloudSun(1.0, 0.0);
    vec3 sun = G.cs[4].xyz;
    float mu = dot(pc / r, sun);
    float R = G.planet.w + base;
    float ts;
    if (h < base) {
        ts = ray_sphere(pc, sun, R).y;
    } else {
        vec2 s = ray_sphere(pc, -sun, R);
        ts = s.x > 0.0 ? -s.x : (base - h) / max(mu, 0.04);
    }
    vec3 qn = normalize(pc + sun * ts + (G.weather.xyz - G.cs[5].xyz));
    vec2 loc = vec2(dot(qn, G.cs[1].xyz), dot(qn, G.cs[2].xyz)) / max(dot(qn, G.cs[0].xyz), 0.5) * R - G.cs[3].zw;
    vec2 ui = loc / G.cs[0].w * 0.5 + 0.5, uo = loc / G.cs[1].w * 0.5 + 0.5;
    float ei = 2.0 * max(abs(ui.x - 0.5), abs(ui.y - 0.5));
    float eo = 2.0 * max(abs(uo.x - 0.5), abs(uo.y - 0.5));
    if (eo >= 1.0) return CloudSun(1.0, 0.0);
    // The coarsest cloud step (the low graphics level) filters bilinearly: a quarter of the fetches.
    smooth_f = smooth_f && G.quality.x <= 1.5;
    vec4 v;
    if (ei < 0.8) {
        v = cs_fetch(ui, 0.0, smooth_f);
    } else {
        v = cs_fetch(uo, 1.0, smooth_f);
        if (ei < 1.0) v = mix(cs_fetch(ui, 0.0, smooth_f), v, smoothstep(0.8, 0.98, ei));
    }
    float f = sqrt(clamp((h - base) / (top - base), 0.0, 1.0)) * 3.0;
    float below = f < 1.0 ? v.x * f : f < 2.0 ? mix(v.x, v.y, f - 1.0) : mix(v.y, v.z, f - 2.0);
    float od = max(v.z - below, 0.0);
    float fade = smoothstep(0.85, 1.0, eo);
    float t = exp(-od);
    float vis = mix(t + (1.0 - t) * 0.22 / (1.0 + 0.12 * od + 0.01 * od * od), 1.0, fade);
    float closed = v.w * (1.0 - fade) * (1.0 - smoothstep(base, base + 600.0, h));
    return CloudSun(vis, closed);
}
