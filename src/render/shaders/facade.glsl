// Facades of buildings: storeys, bays and windows by facade type, lit windows at night. Shared
// by the building tiles and the instanced objects.
float bx(float x, float w, float fw) { return clamp((w - abs(x)) / max(fw, 1e-4) + 0.5, 0.0, 1.0); }

// Storey height and bay width of a facade type.
vec2 facade_grid(uint mat, float seed) {
    if (mat == 1u) return vec2(3.2, 2.5 + 0.9 * seed);
    if (mat == 5u) return vec2(3.6, 2.8 + seed);
    if (mat == 3u) return vec2(3.7, 1.5);
    if (mat == 4u) return vec2(6.0, 6.0);
    return vec2(3.0, 3.2 + 0.6 * seed);
}

vec3 facade(vec3 base, vec2 uv, vec2 fw, uint mat, float seed, float wealth, float height, float night, out float glass) {
    vec2 g = facade_grid(mat, seed);
    vec2 cell = uv / g;
    vec2 f = fract(cell) - 0.5;
    vec2 id = floor(cell);
    vec2 fwc = fw / g;
    glass = 0.0;
    // Windows: none on the ground course of halls, narrow slits on houses, bands on glass.
    float ww = mat == 3u ? 0.46 : mat == 4u ? 0.3 : mat == 0u ? 0.22 : 0.3;
    float wh = mat == 3u ? 0.44 : mat == 4u ? 0.12 : 0.24;
    float wy = mat == 4u ? 0.3 : 0.05;
    float win = bx(f.x, ww, fwc.x) * bx(f.y - wy, wh, fwc.y);
    if (uv.y < 0.6 || uv.y > height - 0.5) win = 0.0;
    // Far off a window is only an average darkening.
    float far_k = smoothstep(0.25, 0.6, max(fwc.x, fwc.y));
    win = mix(win, ww * wh * 4.0 * step(0.6, uv.y), far_k);
    vec3 wall = base * (0.9 + 0.1 * hash2(id + seed * 91.0) * (1.0 - far_k));
    vec3 pane = mix(vec3(0.05, 0.06, 0.07), vec3(0.12, 0.15, 0.18), wealth);
    if (mat == 3u) wall = mix(base * 0.6, base, 0.3);
    glass = win;
    vec3 c = mix(wall, pane, win);
    float lit = step(0.55 + 0.3 * wealth, hash2(id * vec2(1.7, 3.1) + seed * 13.0));
    c += vec3(1.0, 0.72, 0.42) * lit * win * night * 0.06 * G.sun_dir.w;
    return c;
}
