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
    v_p = P;
    v_n = a_nrm;
    v_suv = a_uv;
    v_col = a_col;
    v_sty = a_sty;
    v_auv = vec2(dot(a_pos, T.ax.xyz) + T.ax.w, dot(a_pos, T.ay.xyz) + T.ay.w);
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

void fs() {
    vec2 fw = fwidth(v_suv);
    vec3 P = v_p;
    vec3 V = normalize(P);
    vec3 up = normalize(P - G.planet.xyz);
    vec3 N = dot(v_n, v_n) > 1e-12 ? normalize(v_n) : up;
    uint kind = uint(floor(v_col.a * 255.0 / 50.0 + 0.5));
    if (kind != 1u && kind != 2u && dot(N, V) > 0.0) N = -N;
    vec3 base = pow(v_col.rgb, vec3(2.2));
    float seed = float(v_sty.x) / 255.0;
    float wealth = float(v_sty.z) / 255.0;
    float night = night_at(up);
    vec3 albedo = base;
    vec3 extra = vec3(0.0);
    float mirror = 0.0;
    if (kind == 0u) {
        Facade f = facade(v_suv, base, v_sty.y & 15u, seed, wealth, float(v_sty.w), fw);
        albedo = f.albedo;
        mirror = 0.35 * f.glass * (1.0 - smoothstep(0.3, 0.9, abs(dot(N, V))));
        extra = f.glass * 0.04 * sky_lut(reflect(V, N)) * (1.0 - night);
        // The rooms' lights behind the glass, and the street lamps washing the lowest floors.
        // The lamps' pools are seen only as near as the rooms are: from kilometres off the wash
        // would cover whole walls and lay a lit band along the horizon, over the lights in front.
        extra += f.lcol * 0.025 * G.sun_dir.w * night * f.lit;
        float near_k = 1.0 - smoothstep(350.0 * city_k(), 750.0 * city_k(), length(P));
        extra += albedo * LAMP_COL * 0.012 * G.sun_dir.w * night * exp(-max(v_suv.y, 0.0) / 4.5) * (1.0 - f.glass) * near_k;
    } else if (kind == 1u || kind == 2u) {
        vec3 img = texture(t_atlas, v_auv).rgb;
        float k = mix(0.25, 0.7, smoothstep(120.0, 900.0, length(P)));
        albedo = mix(base, img * (luma(base) / max(luma(img), 1e-3)) * 0.5 + img * 0.5, k);
        if (kind == 2u) {
            // Courses of tiles down the slope, a little light on their lower edges.
            float c = fract(v_suv.y / 0.33);
            albedo *= 0.85 + 0.15 * smoothstep(0.0, 0.2, c) * (1.0 - smoothstep(0.2, 0.3, max(fw.y / 0.33, 0.0)));
        } else if ((v_sty.y & 16u) != 0u) {
            float r = length(v_suv);
            float ring = bx(r - 7.0, 0.35, fw.x);
            float H = bx(v_suv.x, 2.2, fw.x) * bx(v_suv.y, 0.35, fw.y) +
                      (bx(v_suv.x - 1.9, 0.35, fw.x) + bx(v_suv.x + 1.9, 0.35, fw.x)) * bx(v_suv.y, 2.6, fw.y);
            if (r <= 9.0) albedo = mix(albedo, vec3(0.12, 0.13, 0.13), 0.8);
            albedo = mix(albedo, vec3(0.75), clamp(ring + H, 0.0, 1.0));
        }
    } else {
        albedo = base * (0.85 + 0.3 * hash2(floor(v_suv * 3.0) + seed));
    }
    vec3 colour = shade(P, N, albedo) + extra;
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, -mirror);
    o_amb = vec4(amb_share(colour));
}
#endif
