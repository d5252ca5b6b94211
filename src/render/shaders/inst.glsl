//@insert
// Instanced solid objects: traffic aircraft, airport furniture, ground vehicles, and the rubble
// and rocks of the debris models. One shared model set; each instance carries a 3 x 4 transform
// whose last column is its position relative to the camera, a tint and four spare values.
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec3 a_nrm;
layout(location = 2) in vec4 a_col;
layout(location = 3) in vec4 i_m0;
layout(location = 4) in vec4 i_m1;
layout(location = 5) in vec4 i_m2;
layout(location = 6) in vec4 i_tint;
layout(location = 7) in vec4 i_ext;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec3 v_n;
layout(location = 3) out vec4 v_col;
layout(location = 4) out vec3 v_l;
layout(location = 5) flat out vec4 v_tint;
layout(location = 6) flat out float v_street;

vec3 world_of(vec3 p) { return vec3(dot(i_m0, vec4(p, 1.0)), dot(i_m1, vec4(p, 1.0)), dot(i_m2, vec4(p, 1.0))); }

void vs() {
    mat3 M = transpose(mat3(i_m0.xyz, i_m1.xyz, i_m2.xyz));  // columns: the model's axes
    vec3 sx = vec3(length(M[0]), length(M[1]), length(M[2]));
    vec3 P = world_of(a_pos);
    gl_Position = G.view_proj * vec4(P, 1.0);
    v_p = P;
    // Uneven scale: the normal goes through the inverse transpose, M / scale^2 per axis.
    v_n = M * (a_nrm / max(sx * sx, vec3(1e-6)));
    v_col = a_col;
    v_l = a_pos * sx;
    v_tint = i_tint;
    v_street = i_tint.a < 0.5 && i_ext.w > 0.5 ? 1.0 : 0.0;
}

void vs_shadow() {
    vec3 P = world_of(a_pos);
    gl_Position = CS.vp * vec4(P, 1.0);
    // A street car under the photo mesh casts nothing (the mesh casts its own cars); decided
    // per car, at its position, so no car is cut in two.
    if (i_tint.a < 0.5 && i_ext.w > 0.5 && photo_shadow_gone(vec3(i_m0.w, i_m1.w, i_m2.w)))
        gl_Position = vec4(0.0, 0.0, -2.0, 1.0);
    // The position alone: the shadow program has no fragment stage, and a last vertex stage
    // keeps every output it writes.
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec3 v_n;
layout(location = 3) in vec4 v_col;
layout(location = 4) in vec3 v_l;
layout(location = 5) flat in vec4 v_tint;
layout(location = 6) flat in float v_street;
layout(location = 0) out vec4 o_c;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

vec4 t_noise_at(vec3 p) { return textureLod(t_noise, p, 0.0); }

void fs() {
    vec2 zr = pixel_depths();
    if (behind_near(GROUND_NEAR, zr)) discard;
    vec3 P = v_p;
    // Street traffic gives way to the photo mesh, which shows its own cars.
    if (v_street > 0.5 && photo_hides(P, gl_FragCoord.xy)) discard;
    raise_near(GROUND_NEAR, zr);
    float dist = max(length(P), 1e-3);
    vec3 V = P / dist;  // from the camera toward the point
    vec3 N = dot(v_n, v_n) < 1e-10 ? -V : normalize(v_n);
    if (dot(N, V) > 0.0) N = -N;  // two-sided: the face seen is lit
    vec3 up = normalize(P - G.planet.xyz);
    vec3 sun = G.sun_dir.xyz;
    float m = v_col.a;
    vec3 colour;
    // Looked up once for both looks: a software rasteriser runs both under a mask.
    Light l = light_at(P);
    float sh = shadow_at(P, N);
    if (v_tint.a > 0.5) {
        // Rubble and rocks: noise-broken albedo, fresh breaks and bars by material.
        vec4 na = t_noise_at(v_l * 0.23 + 3.0 * v_tint.rgb), nb = t_noise_at(v_l * 1.1);
        vec3 albedo = v_col.rgb * v_tint.rgb * (0.55 + 0.9 * na.g) * (0.8 + 0.4 * nb.b);
        albedo = mix(albedo, 0.6 * albedo, smoothstep(0.5, 0.85, na.b));
        if (m > 0.5 && m < 1.5) {
            vec4 nc = t_noise_at(v_l * 0.6 + 0.37);
            vec3 concrete = vec3(0.36, 0.35, 0.33) * mix(vec3(1.0), v_tint.rgb / max(max(v_tint.r, max(v_tint.g, v_tint.b)), 0.05), 0.25);
            albedo = mix(albedo, v_col.rgb * concrete * (0.6 + 0.8 * nc.r) * (0.75 + 0.5 * nb.g), 0.7);
            albedo *= 1.0 - 0.45 * smoothstep(0.62, 0.8, nc.g);
        } else if (m > 1.5) {
            vec4 nd = t_noise_at(P * 0.9);
            albedo = mix(vec3(0.085, 0.052, 0.036), vec3(0.16, 0.15, 0.14), 0.25 * nd.r) * (0.75 + 0.5 * nd.g);
        }
        colour = shade_lit(P, N, albedo, l, sh);
    } else {
        // Vehicles and aircraft: paint takes the tint; glass and paint reflect the sky.
        float paint = m <= 0.1 ? 1.0 : 0.0;
        float glass = (m >= 0.4 && m <= 0.6) ? 1.0 : 0.0;
        float head = (m >= 0.15 && m <= 0.35) ? 1.0 : 0.0;
        float tail = (m >= 0.65 && m <= 0.85) ? 1.0 : 0.0;
        vec3 albedo = paint > 0.5 ? v_tint.rgb : v_col.rgb;
        float ndv = max(dot(-V, N), 0.0);
        float f0 = 0.05 * paint + 0.08 * glass + 0.08 * head;
        float fres = f0 + (1.0 - f0) * pow(1.0 - ndv, 5.0) * (0.6 * paint + glass + 0.5 * head);
        float spec = pow(max(dot(N, normalize(sun - V)), 0.0), 220.0) * (paint + glass) * 2.5 * sh;
        colour = shade_lit(P, N, albedo * (1.0 - 0.5 * glass), l, sh) + sky_lut(normalize(reflect(V, N) + 0.12 * up)) * fres +
                 l.sun * spec * 0.3;
        float night = 1.0 - smoothstep(-0.05, 0.12, dot(up, sun));
        colour += (head * vec3(1.0, 0.95, 0.8) * 3.0 + tail * vec3(1.0, 0.04, 0.02) * 0.9) * G.sun_dir.w * 0.06 * (0.15 + night);
    }
    colour = clamp(colour, 0.0, 60000.0);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
#endif
