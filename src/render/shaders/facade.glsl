// Facades of buildings: storeys, bays, windows and doors by facade type, weathering, the rooms
// behind the glass and their lights at night. Worked out per pixel from the wall's coordinates,
// with no texture per window.
float bx(float x, float w, float fw) { return clamp((w - abs(x)) / max(fw, 1e-4) + 0.5, 0.0, 1.0); }
float rect(float cx, float fy, float width, float y0, float y1, vec2 fw) {
    return bx(cx, width * 0.5, fw.x) * bx(fy - (y0 + y1) * 0.5, (y1 - y0) * 0.5, fw.y);
}

// Storey height, bay width and the share of the wall that is glass from afar, by facade type;
// any type beyond the table is an industrial shed.
vec3 facade_grid(uint t, float seed) {
    if (t == 0u) return vec3(3.0, 3.0 + 1.2 * seed, 0.18);
    if (t == 1u) return vec3(3.2, 2.5 + 0.9 * seed, 0.22);
    if (t == 2u) return vec3(3.7, 1.5, 0.45);
    if (t == 3u) return vec3(3.9, 1.5, 0.8);
    if (t == 5u) return vec3(3.6, 2.8 + seed, 0.25);
    if (t == 6u) return vec3(3.0, 3.2 + 0.6 * seed, 0.2);
    return vec3(6.0, 8.0, 0.03);
}

struct Facade {
    vec3 albedo;
    float glass;  // share of the pixel that is window glass
    float lit;    // how brightly the room behind is lit at night
    vec3 lcol;    // the colour of that light
    vec4 cell;    // across the opening's bay (centred), height in it, bay width, storey height
    vec2 wid;     // bay column and storey
    vec4 open;    // the opening's half width, sill, head and reveal depth; x = 0: none
    vec2 tilt;    // the pane's tilt out of true (along the wall, up)
    float coat;   // the glass's reflectance head on
    float span;   // opaque glass spandrel panels
    float bays;   // how many bays one room spans
    float on;     // the room's light: 0 off, else its brightness
    float aa;     // 1 where single windows are resolved on screen
};

Facade facade(vec2 uv, vec3 base, uint t, float seed, float wealth, float H, vec2 fw) {
    fw = max(fw, vec2(0.0015));
    float y = max(uv.y, 0.0);  // below the building's ground counts as the ground storey
    vec3 gr = facade_grid(t, seed);
    float storey = gr.x, bay = gr.y, share = gr.z;
    vec2 g = vec2(uv.x / bay + 7.0 * seed, y / storey);
    vec2 id = floor(g);
    float cx = (fract(g.x) - 0.5) * bay, fy = fract(g.y) * storey;
    float h1 = hash2(id + 31.0 * seed), h2 = hash2(1.7 * id + 11.0 + 13.0 * seed), hc = hash2(vec2(id.x, 57.0 * seed));
    float top = H - uv.y;
    bool ground = id.y < 0.5;
    float aa = clamp(1.0 - 1.7 * max(fw.x / bay, fw.y / storey), 0.0, 1.0);
    float fine = clamp(1.0 - 4.0 * max(fw.x, fw.y), 0.0, 1.0);
    float na = textureLod(t_wave, uv / 5.0 + seed, 0.0).a;
    float nb = textureLod(t_wave, uv / 0.7 + seed, log2(max(max(fw.x, fw.y) * 256.0 / 0.7, 1.0))).a;

    vec3 wall = base * (0.9 + 0.2 * na);
    float glass = 0.0, frame = 0.0, dark = 0.0;
    vec3 darkcol = vec3(0.035, 0.03, 0.028);
    vec3 trim = mix(1.35 * base + 0.05, vec3(0.62, 0.61, 0.58), 0.35 + 0.4 * wealth);
    bool office = t == 2u || t == 3u;
    bool shop_front = false;
    vec4 open = vec4(0.0);
    vec3 ocell = vec3(cx, fy, bay);
    float bays = 1.0, coat = 0.04, span = 0.0, tilt_k = 0.012;

    if (t == 0u) {
        float m = fract(5.3 * seed);
        if (m < 0.4) {
            wall *= 1.0 - 0.13 * bx(fract(uv.y / 0.19) - 0.92, 0.08, fw.y / 0.19) * fine;
        } else if (m < 0.62) {
            float row = floor(uv.y / 0.085);
            float bxp = fract(uv.x / 0.24 + row * 0.5);
            float brick = floor(uv.x / 0.24 + row * 0.5);
            float fr = fract(uv.y / 0.085) - 0.5;
            float mortar = max(bx(fr, 0.5, fw.y / 0.085) - bx(fr, 0.38, fw.y / 0.085), 1.0 - bx(bxp - 0.5, 0.46, fw.x / 0.24));
            wall = mix(wall * (0.85 + 0.3 * hash2(vec2(brick, row))), 1.25 * wall + 0.03, 0.6 * mortar * fine);
        } else {
            wall *= 0.92 + 0.16 * nb;
        }
        float ww = 0.95 + 0.6 * wealth;
        float has = step(0.28, h1);
        float door = ground && hc < 0.16 ? 1.0 : 0.0;
        glass = rect(cx, fy, ww, 0.95, 2.15, fw) * has * (1.0 - door);
        frame = rect(cx, fy, ww + 0.22, 0.84, 2.26, fw) * has * (1.0 - door) * (0.4 + 0.6 * wealth);
        dark = rect(cx, fy, 1.0, 0.0, 2.1, fw) * door;
        darkcol = h2 >= 0.5 ? vec3(0.05, 0.08, 0.12) : vec3(0.09, 0.05, 0.03);
        if (h2 < 0.25 * (1.0 - wealth) - 0.05) glass *= 0.15;  // boarded up
        else if (has > 0.5 && door < 0.5) open = vec4(ww * 0.5, 0.95, 2.15, 0.12);
    } else if (t == 1u || t == 5u || t == 6u) {
        float ww = t == 6u ? 1.45 : 1.15;
        float has = step(0.07, h1);
        glass = rect(cx, fy, ww, 0.85, 2.3, fw) * has;
        frame = rect(cx, fy, ww + 0.26, 0.72, 2.44, fw) * has;
        if (has > 0.5) open = vec4(ww * 0.5, 0.85, 2.3, 0.16);
        if (t == 6u) {
            float bal = hc < 0.35 && !ground ? 1.0 : 0.0;
            dark = max(bx(fy - 0.07, 0.07, fw.y), 0.7 * bx(fy - 0.95, 0.03, fw.y)) * bx(cx, 1.35, fw.x) * bal;
            glass = max(glass, rect(cx, fy, 1.5, 0.15, 2.35, fw) * bal);
            if (bal > 0.5) open = vec4(0.75, 0.15, 2.35, 0.08);
            float row = floor(uv.y / 0.085);
            wall *= 0.9 + 0.2 * hash2(vec2(floor(uv.x / 0.24 + row * 0.5), row)) * fine;
        } else {
            frame = max(frame, 0.7 * bx(fy - 0.07, 0.07, fw.y));  // belt course
        }
        if (top < 0.75 && H < 250.0) {
            frame = max(frame, 1.0 - 0.35 * step(0.5, fract(uv.x / 0.3)) * step(top, 0.3) * fine);
            glass = 0.0;
            open = vec4(0.0);
        }
        if (ground) {
            glass = frame = 0.0;
            open = vec4(0.0);
            if (t == 5u) {
                float sx = (fract(uv.x / 2.6) - 0.5) * 2.6;
                glass = bx(uv.y - 1.75, 1.3, fw.y) * bx(sx, 1.22, fw.x);
                ocell = vec3(sx, uv.y, 2.6);
                open = vec4(1.22, 0.45, 3.05, 0.1);
                float sid = floor(uv.x / (2.0 * bay) + 3.0 * seed);
                float sign_band = step(0.35, hash2(vec2(sid, 5.0))) * bx(uv.y - 3.25, 0.32, fw.y);
                vec3 sc = 0.5 + 0.5 * cos(6.283 * (hash2(vec2(sid, 3.0 * seed)) + vec3(0.0, 0.33, 0.67)));
                wall = mix(wall, mix(sc * sc * 0.5, vec3(0.5), 0.3), sign_band);
                shop_front = true;
            } else if (hc < 0.42) {
                dark = rect(cx, fy, min(2.4, bay - 0.4), 0.0, 2.25, fw);
                darkcol = mix(vec3(0.3, 0.29, 0.27), 0.6 * base, 0.5) * (0.85 + 0.15 * step(0.5, fract(fy / 0.45)));
            } else if (hc < 0.7) {
                dark = rect(cx, fy, 1.05, 0.0, 2.3, fw);
                darkcol = vec3(0.06, 0.04, 0.03);
                frame = rect(cx, fy, 1.4, 0.0, 2.5, fw);
            } else {
                glass = rect(cx, fy, ww, 1.0, 2.3, fw);
                frame = rect(cx, fy, ww + 0.26, 0.86, 2.44, fw);
                open = vec4(ww * 0.5, 1.0, 2.3, 0.16);
            }
        }
    } else if (t == 2u) {
        glass = bx(fy - 1.95, 0.9, fw.y) * (1.0 - 0.8 * bx(cx, 0.035, fw.x));
        open = vec4(bay * 0.5 - 0.035, 1.05, 2.85, 0.12);
        bays = 3.0;
        coat = 0.06 + 0.06 * fract(13.0 * seed);
        if (uv.y < 4.2) {
            float sx = (fract(uv.x / 2.4) - 0.5) * 2.4;
            glass = bx(uv.y - 2.0, 1.6, fw.y) * (1.0 - bx(sx, 0.05, fw.x));
            ocell = vec3(sx, uv.y, 2.4);
            open = vec4(1.15, 0.4, 3.6, 0.06);
            bays = 1.0;
        }
        if (top < 1.3 && H < 250.0) {
            glass = 0.0;
            open = vec4(0.0);
            dark = 0.5 * step(0.5, fract(uv.y / 0.16)) * fine;
        }
        wall *= 0.95 + 0.1 * nb;
    } else if (t == 3u) {
        float mull = max(bx(cx, 0.03, fw.x), bx(fy, 0.06, fw.y));
        float sp = bx(fy - 0.5, 0.45, fw.y) * (1.0 - mull);
        glass = 1.0 - 0.85 * mull - sp;
        wall = 0.5 * base;
        dark = 0.55 * sp;
        darkcol = 0.35 * base;
        span = sp;
        open = vec4(bay * 0.5 - 0.03, 0.95, storey, 0.03);
        bays = 4.0;
        coat = mix(0.06, 0.4, smoothstep(0.35, 0.9, fract(7.77 * seed)));
        tilt_k = 0.022;
        if (uv.y < 5.0) {
            float sx = (fract(uv.x / 3.0) - 0.5) * 3.0;
            dark = span = 0.0;
            glass = 1.0 - bx(sx, 0.06, fw.x);
            ocell = vec3(sx, uv.y, 3.0);
            open = vec4(1.44, 0.05, 4.9, 0.03);
            bays = 1.0;
            coat = 0.06;
        }
    } else {
        wall *= 0.93 + 0.07 * cos(2.0 * PI * uv.x / 0.3) * fine;
        if (uv.y < 0.9) wall = vec3(0.2, 0.2, 0.19) * (0.8 + 0.4 * nb);
        if (ground && h1 < 0.3) {
            dark = rect(cx, uv.y, 4.2, 0.0, 4.4, fw);
            darkcol = vec3(0.22, 0.23, 0.24) * (0.85 + 0.15 * step(0.5, fract(uv.y / 0.3)));
        }
        if (h2 < 0.3 && H >= 6.2) glass = rect(cx, uv.y, 5.0, 4.9, 5.7, fw);
    }

    // Weathering: rain streaks and grime near the ground on the poorer buildings, patched repairs.
    float streak = textureLod(t_wave, vec2(uv.x / 2.3, uv.y / 17.0) + 3.0 * seed, 0.0).a;
    float grime = (1.0 - wealth) * (0.55 * smoothstep(0.45, 0.8, streak) + 0.35 * (1.0 - smoothstep(0.0, 1.6, uv.y)));
    wall *= 1.0 - 0.55 * grime;
    wall = mix(wall, wall * vec3(1.12, 1.05, 0.95), 0.5 * step(0.72 + 0.25 * wealth, na));

    glass = clamp(glass, 0.0, 1.0);
    vec3 gc = vec3(0.03, 0.04, 0.055) + (t == 3u ? 0.25 * base : vec3(0.0));
    vec3 a = mix(wall, trim, clamp(frame - glass, 0.0, 1.0));
    a = mix(a, darkcol, clamp(dark, 0.0, 1.0));
    a = mix(a, gc, glass);
    vec3 avg = mix(wall, gc, share);  // the wall from afar
    Facade f;
    f.albedo = mix(avg, a, aa);
    f.glass = mix(share, glass, aa);

    // Who is in tonight: a share of the rooms per building, whole floors at a time in offices.
    float occ = hash2(vec2(53.0 * seed, 7.1));
    float hw = hash2(1.37 * id + 91.0 * seed);
    float litp, on, bright = 0.4 + 0.9 * h2;
    if (office) {
        litp = 0.2 * mix(0.1, 2.2, occ * occ);
        on = step(1.0 - litp, hash2(vec2(3.1 * id.y, 17.0 * seed))) * step(0.1, hw);
        bright *= 0.6;
    } else if (shop_front) {
        litp = 0.8;
        on = step(0.2, hc);
        bright = 1.6;
    } else {
        litp = 0.32 * mix(0.1, 1.7, occ * occ);
        on = step(1.0 - litp, hw);
    }
    // Incandescent to warm LED at home, cool or warm white in offices, now and then a television.
    float hk = hash2(2.31 * id + 7.0 * seed);
    vec3 lc = mix(vec3(1.0, 0.6, 0.28), vec3(1.0, 0.82, 0.6), smoothstep(0.3, 0.75, hk));
    if (office) {
        lc = hk >= 0.72 ? vec3(1.0, 0.85, 0.65) : vec3(0.82, 0.9, 1.0);
    } else if (hk > 0.94) {
        float tt = G.time.x;
        lc = vec3(0.45, 0.6, 1.0) * (0.65 + 0.45 * sin(9.0 * tt + 80.0 * hk) * sin(3.7 * tt + 50.0 * h1));
    }
    float room = 0.7 + 0.45 * smoothstep(0.6, 2.4, fy);  // lit from the ceiling
    // From afar the lights are blocks of one to two storeys in runs of nine bays.
    vec2 bid = vec2(floor(g.x / 9.0 + 3.0 * hash1(id.y + 9.0 * seed)), floor(g.y / 1.5));
    float baa = clamp(1.0 - 1.7 * fw.y / (1.5 * storey), 0.0, 1.0);
    float blocks = mix(1.0, 1.9 * smoothstep(0.3, 0.85, hash2(bid + 23.0 * seed)) + 0.1, baa);
    f.lit = mix(litp * share * (office ? 0.26 : 0.36) * blocks, on * bright * room * glass, aa);
    f.lcol = mix(office ? vec3(1.0, 0.86, 0.68) : vec3(1.0, 0.72, 0.42), lc, aa);
    f.cell = vec4(ocell, storey);
    f.wid = id;
    f.open = open;
    // Panes are never quite in one plane: each tilts a little, so reflections break at the frames.
    f.tilt = (vec2(hash2(3.17 * id + 5.0 * seed), hash2(5.71 * id + 9.0 * seed)) - 0.5) * tilt_k;
    f.coat = coat;
    f.span = span * aa;
    f.bays = bays;
    f.on = on * bright;
    f.aa = aa;
    return f;
}

// The furniture plane of a room, z = zf behind the glass, at pf (x across the room from its
// middle, y up from the floor): desks with screens in offices, shelves of goods in shops, a
// sofa, a shelf and a lamp at home, and now and then somebody standing. w = 0 where the ray
// passes between the pieces.
vec4 furniture(vec3 pf, bool office, bool shop, float rw, float h1, float h2, float h3) {
    if (!shop && h2 > 0.82) {
        float px = (h3 - 0.5) * rw * 0.5;
        float body = 0.21 - 0.08 * smoothstep(0.9, 0.5, pf.y);
        if (length(pf.xy - vec2(px, 1.6)) < 0.12) return vec4(0.5, 0.36, 0.27, 1.0);
        if (abs(pf.x - px) < body && pf.y < 1.46) return vec4(mix(vec3(0.12, 0.13, 0.18), vec3(0.45, 0.2, 0.15), h1), 1.0);
    }
    if (office) {
        float dx = (fract(pf.x / 1.6) - 0.5) * 1.6;
        if (abs(dx - 0.1) < 0.22 && abs(pf.y - 1.0) < 0.17) return vec4(vec3(0.015), 1.0);
        if ((pf.y > 0.68 && pf.y < 0.75) || (pf.y < 0.7 && abs(dx) < 0.04)) return vec4(0.35, 0.33, 0.3, 1.0);
    } else if (shop) {
        if (pf.y < 1.8) {
            if (abs(fract(pf.y / 0.5) - 0.5) >= 0.35) return vec4(0.42, 0.4, 0.38, 1.0);
            float gh = hash2(floor(pf.xy / vec2(0.3, 0.5)) + 7.0 * h1);
            return vec4((0.5 + 0.5 * cos(6.283 * (gh + vec3(0.0, 0.33, 0.67)))) * 0.6, 1.0);
        }
    } else {
        float fx = (h1 - 0.5) * 0.6 * rw;
        float sx = abs(pf.x - fx);
        if (sx < 0.9 && (pf.y < 0.45 || (pf.y < 0.85 && (h2 < 0.55 || sx > 0.75))))
            return vec4(mix(vec3(0.35, 0.18, 0.12), vec3(0.18, 0.22, 0.3), h2), 1.0);
        if (h1 <= 0.6 && abs(pf.x + 0.8 * fx) < 0.45 && pf.y < 1.95) return vec4(0.3, 0.2, 0.12, 1.0);
        if (h3 >= 0.4) {
            float lx = abs(pf.x - fx - 1.1);
            if ((lx < 0.025 && pf.y < 1.45) || (lx < 0.2 && pf.y >= 1.45 && pf.y < 1.7)) return vec4(0.6, 0.55, 0.45, 1.0);
        }
    }
    return vec4(0.0);
}

// The room behind a window, by casting the view ray into a box the size of the room: walls,
// floor and ceiling, the ceiling lights of offices and shops, a picture in homes, the
// furniture and the curtains or blinds just inside the glass. q is where the ray meets the
// glass (storey coordinates), d the view direction in the wall's frame (x along, y up, z into
// the building).
vec3 interior(vec2 q, vec3 d, Facade f, uint t, float seed, float wealth, float night, vec3 amb, vec3 sunl, float pix) {
    bool office = t == 2u || t == 3u;
    bool shop = t == 5u && f.wid.y < 0.5;
    float bw = f.cell.z, storey = f.cell.w;
    float bay = mod(f.wid.x, f.bays);
    float rw = bw * f.bays;
    float x0 = (bay + 0.5) * bw + q.x - 0.5 * rw;
    vec2 rid = vec2(floor(f.wid.x / f.bays), f.wid.y) + 31.0 * seed;
    float h1 = hash2(1.31 * rid), h2 = hash2(2.73 * rid + 4.0), h3 = hash2(0.77 * rid + 9.0);
    float depth = office || shop ? 9.0 : wealth > 0.6 ? 6.0 : 4.2;
    vec3 dd = vec3(abs(d.x) < 1e-4 ? 1e-4 : d.x, abs(d.y) < 1e-4 ? 1e-4 : d.y, max(d.z, 1e-3));
    vec3 o = vec3(x0, q.y, 0.0);
    float tx = ((dd.x > 0.0 ? 0.5 : -0.5) * rw - o.x) / dd.x;
    float ty = ((dd.y > 0.0 ? storey - 0.25 : 0.02) - o.y) / dd.y;
    float tz = depth / dd.z;
    float tt = min(min(tx, ty), tz);
    vec3 p = o + tt * dd;
    vec3 paint = mix(vec3(0.72, 0.68, 0.6), vec3(0.55, 0.6, 0.62), h2) * mix(0.8, 1.05, h3);
    vec3 alb;
    float emission = 0.0;
    if (tt == ty && dd.y < 0.0) {
        if (office) {
            alb = vec3(0.2, 0.21, 0.22);
        } else {
            float plank = floor(p.x / 0.18);
            float run = floor(p.z / 1.2 + 0.5 * mod(plank, 2.0));
            alb = (h1 >= 0.55 ? vec3(0.42, 0.4, 0.37) : vec3(0.32, 0.2, 0.11)) * (mod(plank + run, 2.0) < 1.0 ? 0.85 : 1.0);
        }
    } else if (tt == ty) {
        alb = vec3(0.78);
        if ((office || shop) && abs(fract(p.x / 2.4) - 0.5) < 0.25 && abs(fract(p.z / 1.8) - 0.5) < 0.15) emission = 1.0;
    } else if (tt == tz) {
        alb = paint;
        if (office || shop) alb *= 0.9 + 0.1 * step(0.5, fract(p.x / 1.6));
        else if (h2 >= 0.35 && abs(p.x - (h1 - 0.5) * 0.5 * rw) < 0.35 && abs(p.y - 1.6) < 0.25)
            alb = mix(vec3(0.25, 0.3, 0.4), vec3(0.5, 0.35, 0.2), h3);
    } else {
        alb = paint * 0.85;
    }
    // The furniture stands in one plane part way in: where the ray meets a piece there first,
    // the piece is what is seen.
    float zf = depth * (0.35 + 0.35 * h3);
    float tf = zf / dd.z;
    if (tf < tt) {
        vec3 pf = o + tf * dd;
        vec4 piece = furniture(pf, office, shop, rw, h1, h2, h3);
        if (piece.w > 0.0) {
            alb = piece.rgb;
            emission = 0.0;
            p = pf;
        }
    }
    float lit = f.on * (office || shop ? 1.0 : night);
    float fall = 1.0 - 0.6 * clamp(p.z / depth, 0.0, 1.0);
    vec3 day = 0.55 * amb * fall + 0.004 * sunl;
    vec3 lamp = f.lcol * lit * 0.035 * G.sun_dir.w * (0.55 + 0.45 * smoothstep(0.0, storey, p.y));
    vec3 room = alb * (day + lamp) + f.lcol * emission * lit * 0.2 * G.sun_dir.w;

    // Blinds in offices, curtains and nets at home, nothing in shops.
    float wh = hash2(1.91 * f.wid + 23.0 * seed), wh2 = hash2(4.37 * f.wid + 7.0 * seed);
    float cover = 0.0;
    vec3 ccol = vec3(0.0);
    if (office) {
        float drop = wh < 0.35 ? (f.open.z - f.open.y) * mix(0.1, 1.0, wh2 * wh2) : 0.0;
        if (drop > 0.0 && q.y > f.open.z - drop) {
            cover = 1.0;
            ccol = vec3(0.7, 0.7, 0.68) * mix(0.91, 0.82 + 0.18 * step(0.5, fract(q.y / 0.06)), clamp(1.0 - pix / 0.03, 0.0, 1.0));
        }
    } else if (!shop) {
        float close = wh < 0.25 ? 0.0 : mix(0.05, 0.5, wh2);
        float side = close >= 0.02 ? step(f.open.x * (1.0 - 2.0 * close), abs(q.x)) : 0.0;
        vec3 cc = 0.5 + 0.45 * cos(6.283 * (fract(3.3 * seed + 0.7 * wh) + vec3(0.0, 0.33, 0.67)));
        float folds = mix(1.0 - 0.12 * (0.5 + 0.5 * sin(31.0 * q.x + 9.0 * wh)), 1.0, clamp(pix / 0.05, 0.0, 1.0));
        if (side > 0.5) {
            cover = 1.0;
            ccol = mix(cc * vec3(0.8, 0.72, 0.62), vec3(0.78, 0.76, 0.72), 0.55) * folds;
        } else if (wh > 0.7) {
            cover = 0.55;
            ccol = vec3(0.88, 0.87, 0.84) * folds;
        }
    }
    vec3 fabric = ccol * (0.75 * amb + 0.01 * sunl) + ccol * f.lcol * lit * 0.03 * G.sun_dir.w;
    return mix(room, fabric, cover);
}
