//@insert
// Buildings of the map tiles: walls with storeys and windows by facade type, flat and pitched
// roofs corrected by the tile's satellite picture, and rooftop fittings, written to the G-buffer.
layout(std140, binding = 20) uniform BTileBlock {
    vec4 offset;  // tile origin minus the camera
    vec4 ax;
    vec4 ay;
    vec4 lod;
} T;
layout(binding = 21) uniform sampler2D t_atlas;
// The look of the only triangles a program draws (0 walls, 1 flat roofs, 2 fittings and lamps,
// 3 pitched roofs, 4 bridge decks), the others' shading left out; 9 in the program that draws
// them all.
const uint LOOK = 9u;
// False in the program of the walls that lie wholly beyond their windows' close-up (the
// reveals, the panes and the rooms behind them fade out by 750 m, by the city level).
const bool CLOSE_UP = true;
// False in the programs of one look: they draw only what lies clear of the aircraft's own
// shadow map (which gives 1 there), the program of all looks what reaches into it.
const bool PLANE_SHADOW = true;
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;
// The draw's level code: low 3 bits the level (0 every level, 1 middle dressing, 2 finest
// dressing, 3 full geometry handing over to its far version, 4 far version coming in), above
// them 4 x the distance multiple of the buildings' height class.
layout(location = 0) uniform uint u_code;
const float LOD2_FAR = 680.0;
const float FAR0 = 1000.0, FAR1 = 1300.0;  // full geometry dissolves into far versions
float lod_dist(vec3 P) { return length(P) / (max(float(u_code >> 3u) * 0.25, 1.0) * city_k()); }

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec2 a_uv;
layout(location = 3) in vec4 a_col;
layout(location = 4) in uvec4 a_sty;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec3 v_n;
layout(location = 3) out vec2 v_suv;
layout(location = 4) out vec4 v_col;
layout(location = 5) flat out uvec4 v_sty;
layout(location = 6) out vec2 v_auv;

void vs() {
    vec3 P = a_pos + T.offset.xyz;
    gl_Position = G.view_proj * vec4(P, 1.0);
    // A level out of its range is dropped here; the 250 m margins put every corner of a
    // triangle cut this way beyond the end of its dissolve.
    float d = lod_dist(P);
    uint l = u_code & 7u;
    if (((l == 1u || l == 3u) && d > FAR1 + 250.0) || (l == 2u && d > LOD2_FAR) || (l == 4u && d < FAR0 - 250.0))
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_p = P;
    v_n = a_nrm;
    v_suv = a_uv;
    v_col = a_col;
    v_sty = a_sty;
    v_auv = vec2(dot(a_pos, T.ax.xyz) + T.ax.w, dot(a_pos, T.ay.xyz) + T.ay.w);
}
// Sun cascades: position only. Where the photorealistic mesh casts instead the whole tile is
// dropped (decided per tile, so no triangle is cut).
void vs_shadow() {
    if (G.photo.z > 0.0 && photo_fade(T.offset.xyz) < 0.5) {
        gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
        return;
    }
    gl_Position = CS.vp * vec4(a_pos + T.offset.xyz, 1.0);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec2 v_suv;
layout(location = 4) in vec4 v_col;
layout(location = 5) flat in uvec4 v_sty;
layout(location = 6) in vec2 v_auv;
layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

// Lamps the buildings carry: aircraft warning lights blink red, street lights glow in their
// vertex colour at night.
void lamp_look(uint sub, vec3 base, float seed, float night, vec2 fw, inout vec3 albedo, inout vec3 extra) {
    if (sub == 1u) {
        // A traffic signal: green, amber and red lamps up each face; crossing roads run half a
        // cycle apart.
        float idx = floor(v_suv.y / 0.35);
        vec2 c = vec2(v_suv.x - 0.18, fract(v_suv.y / 0.35) * 0.35 - 0.175);
        float px = max(max(fw.x, fw.y), 0.002);
        float disc = clamp((0.115 - length(c)) / px + 0.5, 0.0, 1.0) * min(1.0, 0.23 / px);
        float ph = fract(G.time.x / 46.0 + float(v_sty.x & 127u) / 128.0 + float(v_sty.x >> 7) * 0.5);
        float lit = ph < 0.44 ? 0.0 : ph < 0.5 ? 1.0 : 2.0;
        vec3 lc = idx < 0.5 ? vec3(0.05, 1.0, 0.35) : idx < 1.5 ? vec3(1.0, 0.45, 0.02) : vec3(1.0, 0.03, 0.02);
        albedo = mix(vec3(0.012), 0.05 * lc, disc);
        extra = lc * disc * (abs(idx - lit) < 0.5 ? 1.0 : 0.0) * G.sun_dir.w * (0.12 + 0.2 * night);
    } else if (sub == 2u) {
        float f = fract(0.75 * G.time.x + seed);
        float blink = smoothstep(0.0, 0.05, f) * (1.0 - smoothstep(0.25, 0.35, f));
        albedo = vec3(0.3, 0.02, 0.02);
        extra = vec3(1.0, 0.05, 0.02) * blink * G.sun_dir.w * mix(0.05, 0.8, night);
    } else if (sub != 1u) {
        albedo = vec3(0.45);
        extra = base * night * 0.5 * G.sun_dir.w;
    }
}

// Rooftop equipment and wall fixtures by their sub-kind, drawn from their own surface metres.
void fitting_look(uint sub, vec3 P, vec3 V, vec3 N, vec3 up, vec2 uv, vec2 fw, vec3 base, float seed, float night,
                  inout vec3 albedo, inout vec3 extra) {
    float n = texture(t_wave, uv / 1.7 + seed).a;
    albedo = base * (0.85 + 0.3 * n);
    bool top = dot(N, up) > 0.7;
    vec2 fwm = max(fw, vec2(0.003));
    if (sub == 1u) {
        if (top) {
            vec2 c = (fract(uv / 1.6) - 0.5) * 1.6;
            float fan = bx(length(c) - 0.4, 0.4, fwm.x) * (0.6 + 0.4 * step(0.5, fract(1.27 * atan(c.y, c.x) + 3.0 * G.time.x)));
            albedo = mix(albedo, vec3(0.05), 0.8 * clamp(fan, 0.0, 1.0));
        } else {
            albedo *= 0.75 + 0.25 * step(0.5, fract(uv.y / 0.09));
        }
    } else if (sub == 2u) {
        if (top) {
            albedo = vec3(0.18, 0.16, 0.14);
        } else {
            albedo = vec3(0.3, 0.2, 0.13) * (0.8 + 0.2 * step(0.5, fract(uv.x / 0.14))) * (0.85 + 0.3 * n);
            albedo = mix(albedo, vec3(0.12, 0.1, 0.09), bx(fract(uv.y / 0.9) - 0.5, 0.03, fwm.y / 0.9));
        }
    } else if (sub == 3u || sub == 4u) {
        // Panels and glazing: dark cells in a light frame, mirroring the sky at grazing angles.
        vec2 cell = sub == 3u ? vec2(1.0, 1.65) : vec2(0.9, 1.2);
        vec2 g = fract(uv / cell);
        float frame = 1.0 - bx(g.x - 0.5, 0.46, fwm.x / cell.x) * bx(g.y - 0.5, 0.46, fwm.y / cell.y);
        albedo = mix(sub == 3u ? vec3(0.02, 0.03, 0.06) : vec3(0.015), vec3(0.5), frame);
        float F = 0.05 + 0.95 * pow(1.0 - max(-dot(V, N), 0.0), 5.0);
        extra = env_reflect(P, reflect(V, N), up, false) * F * (1.0 - frame);
        if (sub == 4u && seed >= 0.5) extra += vec3(1.0, 0.8, 0.55) * 0.02 * G.sun_dir.w * night * (1.0 - frame);
    } else if (sub == 5u) {
        if (!top && uv.y < 2.1) albedo = mix(albedo, vec3(0.25, 0.26, 0.27), bx(uv.x - 1.0, 0.45, fwm.x));
    } else if (sub == 6u) {
        albedo = (fract(uv.x / 0.5) < 0.5 ? mix(base, vec3(0.85, 0.83, 0.78), 0.8) : base) * (0.9 + 0.1 * n);
    } else if (sub == 7u) {
        albedo = vec3(0.6, 0.6, 0.58) * (0.8 + 0.2 * step(0.5, fract(uv.y / 0.05)));
    } else if (sub == 8u) {
        albedo = base * (0.8 + 0.2 * n);
    }
}


// --- Roofs. Their noise is the alpha of t_wave at a mip picked by hand from the pixel's
// footprint: the materials branch, and screen derivatives taken inside those branches would be
// undefined. Every pattern fades to its mean once its period spans only a few pixels.
float wave_a(vec2 q, float texels) {
    float lod = log2(max(texels, 1.0));
    // A tile of noise that spans only a few pixels fades to its mean before its repeats line up.
    return mix(textureLod(t_wave, q, lod).a, 0.5, smoothstep(3.0, 4.5, lod));
}
float mnoise(vec2 uv, float scale, float angle, vec2 offset, float fwm) {
    float c = cos(angle), s = sin(angle);
    vec2 q = vec2(c * uv.x - s * uv.y, s * uv.x + c * uv.y) / scale + offset;
    return wave_a(q, fwm / scale * 256.0);
}
float mnz(vec2 uv, float scale, float angle, vec2 offset, float fwm) { return (mnoise(uv, scale, angle, offset, fwm) - 0.5) * 3.0; }
float pattern_fade(float period, float fw) { return smoothstep(2.5, 7.0, period / max(fw, 1e-6)); }

struct RoofLook {
    vec3 albedo;
    float bend;  // slope of the surface across the roof, along uv.x
    float f0, rough, metal;
};

// The satellite picture's shade of a roof against its base colour; canopy over the roof and
// deep shadow in the picture are ignored.
float roof_image(vec3 img, vec3 base) {
    float s = img.r + img.g + img.b + 1e-4;
    float veg = clamp(((2.0 * img.g - img.r - img.b) / s - 0.02) / 0.08, 0.0, 1.0);
    float ratio = luma(img) / max(luma(base), 0.004);
    float keep = (1.0 - veg) * smoothstep(0.3, 0.6, ratio);
    return mix(1.0, clamp(ratio, 0.6, 1.5), keep);
}

// The sun's glint off a roof (GGX).
vec3 roof_glint(vec3 N, vec3 V, vec3 f0, float rough) {
    vec3 L = G.sun_dir.xyz;
    vec3 H = normalize(L - V);
    float a = rough * rough, a2 = a * a;
    float ndh = max(dot(N, H), 0.0), ndl = max(dot(N, L), 0.0), ndv = max(dot(N, -V), 1e-3);
    float q = ndh * ndh * (a2 - 1.0) + 1.0;
    float D = a2 / (PI * q * q);
    float k = a * 0.5;
    float vis = 0.25 / ((ndl * (1.0 - k) + k) * (ndv * (1.0 - k) + k));
    vec3 F = f0 + (1.0 - f0) * pow(1.0 - max(dot(H, -V), 0.0), 5.0);
    return F * D * vis * ndl;
}

// Pitched roofs: uv.x along the contour, uv.y down the slope (negative, from the eave line);
// `ridge` is where the ridge lies down the slope (0: none).
RoofLook pitched_roof(vec2 uv, vec3 base, uint mat, float seed, float wealth, vec2 fw, float ridge) {
    fw = max(fw, vec2(0.0015));
    float fwm = max(fw.x, fw.y);
    vec2 sd = vec2(17.3, 9.1) * seed;
    vec3 albedo = base;
    float pattern = 1.0, bend = 0.0, rough, metal = 0.0, weathering;
    bool sheet = mat == 2u || mat == 4u;
    bool tabs = !sheet && mat != 1u;
    if (mat == 1u) {
        // Clay barrel tiles: humped courses, each course's tiles a little shifted.
        float row = floor(uv.y / 0.34);
        float u = uv.x / 0.22 + 0.15 * hash1(row + 41.0 * seed);
        float sn = sin(PI * u);
        float lap = 0.72 + 0.28 * smoothstep(-fw.y / 0.34, 0.3 + fw.y / 0.34, fract(uv.y / 0.34));
        float fine = pattern_fade(0.22, fw.x) * pattern_fade(0.34, fw.y);
        pattern = mix(0.95, (0.8 + 0.25 * abs(sn)) * lap * (0.86 + 0.28 * hash2(vec2(floor(u), row))), fine);
        bend = 0.55 * cos(PI * u) * sign(sn) * fine;
        rough = 0.7;
        weathering = 0.6;
    } else if (sheet) {
        // Metal sheet: standing seams or corrugations, rusting where the owner is poor.
        float period = mat == 2u ? 0.45 : 0.076;
        float sx = fract(uv.x / period) - 0.5;
        float fine = pattern_fade(period, fw.x);
        if (mat == 4u) {
            bend = 0.5 * sin(2.0 * PI * sx) * fine;
        } else {
            float rib = bx(sx * period, 0.02, fw.x);
            bend = 0.6 * (bx(sx * period - 0.012, 0.012, fw.x) - bx(sx * period + 0.012, 0.012, fw.x)) * fine;
            // The sheets' own shades fade with their seams, so that far off they do not alias.
            pattern = mix(1.0, (1.0 - 0.08 * rib) * (0.95 + 0.1 * hash1(floor(uv.x / period) + 13.0 * seed)), fine);
        }
        float na = mnoise(uv, 6.0, 0.3, sd, fwm), nb = mnoise(uv, 0.9, 1.7, sd.yx, fwm);
        float rust = smoothstep(0.35 + 0.6 * wealth, 0.75 + 0.5 * wealth, 0.7 * na + 0.4 * nb);
        float chroma = max(base.r, max(base.g, base.b)) - min(base.r, min(base.g, base.b));
        float grey = 1.0 - smoothstep(0.03, 0.12, 0.3 * chroma / max(luma(base), 0.01));
        albedo = mix(base, vec3(0.16, 0.07, 0.035) * (0.7 + 0.6 * nb), 0.8 * rust);
        metal = 0.8 * grey * (1.0 - rust);
        rough = mix(mix(0.38, 0.5, nb), 0.9, rust);
        weathering = 0.3;
    } else {
        // Asphalt shingles, or slate: courses of tabs, each course offset by half a tab.
        bool slate = mat == 3u;
        float rh = slate ? 0.2 : 0.14, tw = slate ? 0.28 : 0.33;
        float row = floor(uv.y / rh);
        float shift = row / 2.0 + 0.3 * hash1(row);
        float tab = floor(uv.x / tw + shift);
        float fy = fract(uv.y / rh), fyw = fw.y / rh;
        float lap = 0.74 + 0.26 * smoothstep(-fyw, 0.22 + fyw, fy) - 0.12 * bx(fy - 0.96, 0.04, fyw);
        float gap = 1.0 - 0.3 * bx(fract(uv.x / tw + shift) - 0.5, 0.035, fw.x / tw);
        float fine = pattern_fade(tw, fw.x) * pattern_fade(rh, fw.y);
        pattern = mix(0.95, lap * gap * (0.86 + 0.28 * hash2(vec2(tab, row) + seed)), fine);
        rough = slate ? 0.55 : 0.92;
        weathering = slate ? 0.5 : 1.0;
    }
    // From afar: mottling, patches, blotches and streaks of algae down the slope.
    float mott = mnz(uv, 1.3, 1.9, 1.7 * sd, fwm), patchy = mnz(uv, 4.3, 2.7, 1.3 * sd.yx, fwm);
    float blot = mnoise(uv, 11.0, 0.6, sd, fwm);
    float streak = wave_a(vec2(uv.x / 1.6, uv.y / 22.0) + 0.37 * sd, max(fw.x / 1.6, fw.y / 22.0) * 256.0);
    vec3 c = albedo * pattern * (1.0 + 0.07 * mott + 0.07 * patchy + 0.5 * (blot - 0.5));
    float algae = smoothstep(0.48, 0.72, streak) * smoothstep(0.35, 0.6, blot + 0.2) * weathering * (0.3 + 0.6 * (1.0 - wealth));
    c = mix(c, c * vec3(0.55, 0.58, 0.56), 0.65 * algae);
    if (ridge < -0.2) {
        // The ridge cap along the top of the slope; its courses fade to their mean like the tabs.
        float d = uv.y - ridge;
        float cap = bx(d - 0.12, 0.16, fw.y) * clamp(1.0 - fw.y / 0.3, 0.0, 1.0);
        float ct = tabs ? mix(0.91, 0.82 + 0.18 * step(0.5, fract(uv.x / 0.3)), pattern_fade(0.3, fw.x)) : 1.0;
        c = mix(c, albedo * (sheet ? 1.08 : 0.78) * ct, cap);
        bend *= 1.0 - cap;
    }
    return RoofLook(c, bend, 0.04, rough, metal);
}

// Flat roofs by material: 0 membrane, 1 bitumen, 2 gravel, 3 and above pavers; dirt and wear by
// the owner's wealth.
RoofLook flat_roof(vec2 uv, vec3 base, uint mat, float seed, float wealth, vec2 fw) {
    fw = max(fw, vec2(0.002));
    float fwm = max(fw.x, fw.y);
    vec2 sd = vec2(13.7, 5.3) * seed;
    float big = mnoise(uv, 23.0, 0.5 + 6.0 * seed, sd, fwm), mid = mnoise(uv, 5.3, 2.1 + 6.0 * seed, sd.yx, fwm);
    float dirt = 1.5 * (big - 0.5) + 1.1 * (mid - 0.5) + 0.12 * mnz(uv, 2.1, 4.0 + seed, 0.7 * sd, fwm) +
                 0.06 * mnz(uv, 0.7, 5.2, 1.3 * sd, fwm);
    float worn = 1.0 - wealth;
    vec3 c;
    float rough;
    if (mat == 0u) {
        // Membrane sheets 1.83 m wide with welded side laps and staggered end laps; water
        // stands in the low places.
        float sheet = floor(uv.x / 1.83 + 0.5);
        float x = (fract(uv.x / 1.83 + 0.5) - 0.5) * 1.83;
        float ey = (fract(uv.y / 12.0 + hash1(sheet + 31.0 * seed)) - 0.5) * 12.0;
        float laps = bx(x - 0.04, 0.04, fw.x) + bx(ey - 0.04, 0.04, fw.y);
        float edge = bx(x - 0.085, 0.006, fw.x) * pattern_fade(0.15, fw.x);
        c = base * (1.0 + (0.08 * laps - 0.3 * edge) * pattern_fade(1.83, fwm)) * (1.0 + dirt * mix(0.24, 0.45, worn));
        float pond = smoothstep(0.6, 0.7, 0.7 * big + 0.3 * mid);
        c = mix(c, c * vec3(0.76, 0.72, 0.64), pond * (0.25 + 0.5 * worn));
        rough = 0.42;
    } else if (mat == 1u) {
        // Bitumen rolls across the roof with darker laps, newer patches and tar along cracks.
        float roll = floor(uv.y / 0.94);
        float lap = bx(fract(uv.y / 0.94) * 0.94 - 0.05, 0.05, fw.y);
        float rolls = mix(1.0, (1.0 - 0.28 * lap) * (0.92 + 0.16 * hash1(roll + 7.0 * seed)), pattern_fade(0.94, fwm));
        c = base * rolls * (1.0 + 0.3 * dirt + 0.3 * (mnoise(uv, 0.31, 0.8, sd, fwm) - 0.5));
        float patch_k = smoothstep(0.7, 0.72, mid) * step(0.5, hash1(floor(6.0 * big) + seed));
        c *= mix(1.0, 1.22, patch_k);
        float tn = mnoise(uv, 3.7, 0.9, sd + 0.5, fwm);
        float w = max(0.012, 1.5 * fwm / 3.7);
        float tar = (1.0 - smoothstep(0.0, w, abs(tn - 0.5))) * (0.012 / w) * smoothstep(0.45, 0.6, big) * (0.4 + 0.8 * worn);
        c = mix(c, vec3(0.02), 0.9 * clamp(tar, 0.0, 1.0));
        rough = mix(0.9, 0.5, tar);
    } else if (mat == 2u) {
        // Gravel over a black membrane, swept bare in places.
        c = base * (0.78 + 0.3 * mnoise(uv, 0.37, 1.3, sd, fwm) + 0.35 * (mnoise(uv, 0.09, 0.4, sd.yx, fwm) - 0.5)) *
            (1.0 + 0.3 * dirt);
        c = mix(c, vec3(0.03), 0.7 * smoothstep(0.62, 0.74, 0.6 * mid + 0.4 * big) * (0.3 + 0.7 * worn));
        rough = 1.0;
    } else {
        // Pavers: 0.6 m slabs with dark joints.
        vec2 f = fract(uv / 0.6) - 0.5;
        float joint = 1.0 - bx(f.x, 0.48, fw.x / 0.6) * bx(f.y, 0.48, fw.y / 0.6);
        c = base * mix(0.96, (0.9 + 0.2 * hash2(floor(uv / 0.6) + 7.0 * seed)) * (1.0 - 0.7 * joint), pattern_fade(0.6, fwm)) *
            (1.0 + 0.28 * dirt);
        rough = 0.8;
    }
    return RoofLook(c, 0.0, 0.04, rough, 0.0);
}

// The sun's shadow at P, and the aircraft's where the program carries it.
float building_shadow(vec3 P, vec3 N) {
#if defined(VZ_SWITCH) && VZ_SWITCH == 0
    return shadow_at(P, N);
#else
    if (PLANE_SHADOW) return shadow_at(P, N);
    return G.csm.w == 0.0 ? 1.0 : shadow_world(P, N);
#endif
}

// `whole`: the run is drawn steady (no photorealistic zone near, no level dissolving), so
// nothing is discarded and the depth test runs before shading.
void shade_building(bool whole) {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr)) discard;
    vec2 fw = fwidth(v_suv);
    vec3 P = v_p;
    // Taken here, in uniform control flow: a wall's direction follows its uv on screen.
    vec3 dpx = dFdx(P), dpy = dFdy(P);
    float dux = dFdx(v_suv.x), duy = dFdy(v_suv.x);
    // Where a photorealistic mesh stands, it carries the buildings.
    if (!whole && photo_hides(P, gl_FragCoord.xy)) discard;
    if (!whole) {
        // Dissolves between the levels: the far version takes exactly the pixels that the
        // full geometry gives up.
        float dcam = lod_dist(P);
        float fade = T.lod.z;
        float keep = 1.0 - smoothstep(FAR0, FAR1, dcam);
        float n = ign(gl_FragCoord.xy);
        uint l = u_code & 7u;
        if (l == 1u) fade = min(fade, min(T.lod.x, keep));
        else if (l == 2u) fade = min(fade, T.lod.y) * (1.0 - smoothstep(0.6 * LOD2_FAR, 0.95 * LOD2_FAR, dcam));
        else if (l == 3u) fade = min(fade, keep);
        else if (l == 4u && n < keep) discard;
        if (fade < 1.0 && n >= fade) discard;
    }
    raise_near(GROUND_NEAR, zr);
    vec3 V = normalize(P);
    vec3 up = normalize(P - G.planet.xyz);
    vec3 N = dot(v_n, v_n) > 1e-12 ? normalize(v_n) : up;
    uint kind = LOOK == 0u ? 0u : LOOK == 1u ? 1u : LOOK == 3u ? 2u : LOOK == 4u ? 4u : uint(floor(v_col.a * 255.0 / 50.0 + 0.5));
    if (kind != 1u && kind != 2u && dot(N, V) > 0.0) N = -N;
    vec3 base = pow(v_col.rgb, vec3(2.2));
    float seed = float(v_sty.x) / 255.0;
    float wealth = float(v_sty.z) / 255.0;
    float night = night_at(up);
    vec3 albedo = base;
    vec3 extra = vec3(0.0);
    float mirror = 0.0;
    vec3 colour;
    if ((LOOK == 9u || LOOK == 0u) && kind == 0u) {
        uint ftype = v_sty.y & 15u;
        Facade f = facade(v_suv, base, ftype, seed, wealth, float(v_sty.w), fw);
        Light l = light_at(P);
        float sh = building_shadow(P, N);
        float dist = length(P);
        vec3 sun = sun_v();
        albedo = f.albedo;
        float gl = f.glass;
        float near_k = 1.0 - smoothstep(350.0 * city_k(), 750.0 * city_k(), dist);
        float inner = f.aa * near_k;
        float has_open = step(0.001, f.open.x);
        vec2 tilt = f.tilt * f.aa * (1.0 - smoothstep(600.0 * city_k(), 1400.0 * city_k(), dist));
        // The wall's own frame: along it the way uv.x grows, and up it.
        vec3 Tw = cross(up, N);
        Tw = length(Tw) < 1e-3 ? G.east.xyz : normalize(Tw);
        if (dot(dpx, Tw) * dux + dot(dpy, Tw) * duy < 0.0) Tw = -Tw;
        vec3 Bw = normalize(cross(N, Tw));
        if (dot(Bw, up) < 0.0) Bw = -Bw;
        float gsun = sh;
        vec3 room = vec3(0.0);
        if (CLOSE_UP && inner > 0.0 && has_open > 0.0) {
            // Close up the glass sits back in its reveal: the reveal's sides show beside the
            // pane, the reveal shades the pane from a low sun, and the room is seen through it.
            vec3 Vt = vec3(dot(V, Tw), dot(V, Bw), -dot(V, N));
            vec3 St = vec3(dot(sun, Tw), dot(sun, Bw), dot(sun, N));
            vec4 op = f.open;
            float mid = 0.5 * (op.y + op.z), hh = 0.5 * (op.z - op.y);
            vec2 fwq = max(fw, vec2(0.004));
            float front = bx(f.cell.x, op.x, fwq.x) * bx(f.cell.y - mid, hh, fwq.y);
            vec2 q = f.cell.xy + Vt.xy * (op.w / max(Vt.z, 0.08));
            float pane = front * bx(q.x, op.x, fwq.x) * bx(q.y - mid, hh, fwq.y);
            float reveal = front - pane;
            if (St.z > 0.0) {
                vec2 qs = q + St.xy * (op.w / max(St.z, 0.05));
                gsun = sh * bx(qs.x, op.x, 0.02) * bx(qs.y - mid, hh, 0.02);
            }
            // A large pane bows in its frame, so its reflection curves toward the edges.
            tilt += vec2(q.x / op.x, (q.y - mid) / hh) * (ftype == 3u ? 0.012 : 0.006) * pane;
            albedo = mix(albedo, mix(mix(albedo, 0.75 * albedo, reveal), vec3(0.012), pane), inner);
            gl = mix(f.glass, pane, inner);
            room = interior(q, Vt, f, ftype, seed, wealth, night, l.amb, l.sun * max(St.z, 0.0) * sh, max(fwq.x, fwq.y)) * pane;
        }
        // The glass: the sky and the sun's glint off each pane as it tilts, by its coating.
        vec3 Ng = normalize(N + Tw * tilt.x + Bw * tilt.y);
        vec3 R = reflect(V, Ng);
        float F = f.coat + (1.0 - f.coat) * pow(1.0 - max(-dot(V, Ng), 0.0), 5.0);
        vec3 env = env_reflect(P, R, l.upn, false);
        float glint = pow(max(dot(Ng, normalize(sun - V)), 0.0), 1400.0) * 9.0 * gsun * F;
        vec3 tint = ftype == 3u ? mix(vec3(0.75), base / max(luma(base), 0.05) * 0.5, 0.5) * (1.0 - f.coat) : vec3(0.86, 0.9, 0.88);
        extra = (env * F + l.sun * glint) * gl + (1.0 - F) * tint * room * inner + env * (F + 0.03) * f.span;
        // The rooms' lights behind the glass (a glow where the room itself is not drawn), and
        // the street lamps washing the lowest floors. The lamps' pools are seen only near: from
        // kilometres off the wash would cover whole walls and lay a lit band along the horizon.
        extra += f.lcol * 0.025 * G.sun_dir.w * night * f.lit * (1.0 - inner * has_open);
        // The lamps light the streets whatever the city level, so their fade is not scaled by it.
        float lamp_k = 1.0 - smoothstep(350.0, 750.0, dist);
        extra += albedo * LAMP_COL * 0.012 * G.sun_dir.w * night * exp(-max(v_suv.y, 0.0) / 4.5) * (1.0 - gl) * lamp_k;
        mirror = (gl + f.span) * F * (1.0 - smoothstep(900.0, 1500.0, dist));
        // Only the glass tilts: the wall between the panes stays one flat surface.
        N = normalize(mix(N, Ng, clamp(gl + f.span, 0.0, 1.0)));
        colour = shade_lit(P, N, albedo, l, sh) + extra;
    } else if ((LOOK == 9u || LOOK == 1u || LOOK == 3u) && (kind == 1u || kind == 2u)) {
        Light l = light_at(P);
        vec3 img = texture(t_atlas, v_auv).rgb;
        uint mat = v_sty.y & 15u;
        RoofLook r;
        if (kind == 1u) {
            r = flat_roof(v_suv, base, mat, seed, wealth, fw);
            if ((v_sty.y & 16u) != 0u) {
                float rr = length(v_suv);
                float ring = bx(rr - 7.0, 0.35, fw.x);
                float H = bx(v_suv.x, 2.2, fw.x) * bx(v_suv.y, 0.35, fw.y) +
                          (bx(v_suv.x - 1.9, 0.35, fw.x) + bx(v_suv.x + 1.9, 0.35, fw.x)) * bx(v_suv.y, 2.6, fw.y);
                if (rr <= 9.0) r.albedo = mix(r.albedo, vec3(0.12, 0.13, 0.13), 0.8);
                r.albedo = mix(r.albedo, vec3(0.75), clamp(ring + H, 0.0, 1.0));
            }
        } else {
            // The ridge's place down the slope, from its height over the eave and the pitch.
            float sp = length(cross(l.upn, N));
            float ridge = sp > 0.1 && v_sty.w > 0u ? -float(v_sty.w) * 0.1 / max(sp, 1e-3) : 0.0;
            r = pitched_roof(v_suv, base, mat, seed, wealth, fw, ridge);
        }
        // The satellite picture corrects the shade, more so from afar.
        albedo = r.albedo * mix(1.0, roof_image(img, base), mix(0.25, 0.7, smoothstep(120.0, 900.0, length(P))));
        // The tiles' and sheets' bend across the roof, the way uv.x grows on screen.
        vec3 Tr = cross(l.upn, N);
        Tr = length(Tr) < 1e-3 ? G.east.xyz : normalize(Tr);
        if (dot(dpx, Tr) * dux + dot(dpy, Tr) * duy < 0.0) Tr = -Tr;
        vec3 Ns = normalize(N - Tr * r.bend);
        vec3 fspec = mix(vec3(r.f0), albedo, r.metal);
        float sh = building_shadow(P, N);
        extra = l.sun * roof_glint(Ns, V, fspec, r.rough) * sh;
        float gloss = (1.0 - r.rough) * (1.0 - r.rough);
        vec3 Fe = fspec + (1.0 - fspec) * pow(1.0 - max(dot(N, -V), 0.0), 5.0);
        extra += env_reflect(P, reflect(V, N), l.upn, false) * Fe * gloss;
        albedo *= 1.0 - 0.75 * r.metal;
        // The G-buffer keeps the roof's own normal; only the shading bends.
        colour = shade_lit(P, Ns, albedo, l, sh) + extra;
    } else if ((LOOK == 9u || LOOK == 4u) && kind == 4u) {
        // A bridge deck: the road surface in the deck's own road coordinates, on concrete.
        uint rk = v_sty.y | (v_sty.z << 8);
        float half_w = float(v_sty.x) * 0.25;
        vec4 rs = road_surface(v_suv.x, v_suv.y, half_w, rk, 1000.0, 0.0, max(fw.x, fw.y));
        albedo = mix(vec3(0.28, 0.27, 0.25), rs.rgb, rs.a);
        extra = albedo * LAMP_COL * lamp_pool(v_suv.x, v_suv.y, half_w, rk) * night * 0.09 * G.sun_dir.w;
    } else if ((LOOK == 9u || LOOK == 2u) && kind == 5u) {
        lamp_look(v_sty.y & 15u, base, seed, night, fw, albedo, extra);
    } else if (LOOK == 9u || LOOK == 2u) {
        fitting_look(v_sty.y & 15u, P, V, N, up, v_suv, fw, base, seed, night, albedo, extra);
    }
    if (kind != 0u && kind != 1u && kind != 2u) colour = shade_lit(P, N, albedo, light_at(P), building_shadow(P, N)) + extra;
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, -mirror);
    o_amb = vec4(amb_share(colour));
}
void fs() { shade_building(false); }
// Runs the frame marks steady: no zone test and no dissolve, so no discard but the near bound's.
void fs_whole() { shade_building(true); }
#endif
