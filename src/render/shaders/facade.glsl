// Facades of buildings: storeys, bays, windows and doors by facade type, weathering, and the
// rooms lit behind the glass at night. Worked out per pixel from the wall's coordinates, with no
// texture per window. Shared by the building tiles and the instanced objects.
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
    vec4 open;    // the opening's half width, sill, head and reveal depth; x = 0: none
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
        if (uv.y < 4.2) {
            float sx = (fract(uv.x / 2.4) - 0.5) * 2.4;
            glass = bx(uv.y - 2.0, 1.6, fw.y) * (1.0 - bx(sx, 0.05, fw.x));
            ocell = vec3(sx, uv.y, 2.4);
            open = vec4(1.15, 0.4, 3.6, 0.06);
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
        open = vec4(bay * 0.5 - 0.03, 0.95, storey, 0.03);
        if (uv.y < 5.0) {
            float sx = (fract(uv.x / 3.0) - 0.5) * 3.0;
            dark = 0.0;
            glass = 1.0 - bx(sx, 0.06, fw.x);
            ocell = vec3(sx, uv.y, 3.0);
            open = vec4(1.44, 0.05, 4.9, 0.03);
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
    f.open = open;
    f.aa = aa;
    return f;
}
