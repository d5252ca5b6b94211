// Light sprites: airfield lights (PAPI units among them) and the flown aircraft's lamps, each a
// hot core, a faint halo and four faint spikes added over the lit scene. A light stays a point
// of about a pixel at any distance while its brightness follows the inverse square, fades in
// the haze, goes out by day unless it is meant to show in daylight, and flashes on its rhythm.
layout(std140, binding = 20) uniform LightTileBlock {
    vec4 offset;  // the camera-relative origin the positions are relative to
    vec4 ax;
    vec4 ay;
} B;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in float a_inten;
layout(location = 2) in vec3 a_dir;
layout(location = 3) in float a_spread;
layout(location = 4) in vec4 a_colk;
layout(location = 5) in uvec4 a_fx;
layout(location = 1) out vec2 v_corner;
layout(location = 2) flat out vec3 v_col;

const vec2 CORNERS[6] = vec2[6](vec2(-1, -1), vec2(1, -1), vec2(1, 1), vec2(-1, -1), vec2(1, 1), vec2(-1, 1));

void drop_sprite() {
    gl_Position = vec4(2.0, 2.0, 2.0, 1.0);
    v_corner = vec2(0.0);
    v_col = vec3(0.0);
}

void vs() {
    vec2 c = CORNERS[gl_VertexID % 6];
    vec3 P = a_pos + B.offset.xyz;
    float d = max(length(P), 0.1);
    vec3 V = -P / d;
    vec3 upn = normalize(P - G.planet.xyz);
    uint kind = uint(round(255.0 * a_colk.a));
    vec3 col = pow(a_colk.rgb, vec3(2.2));
    float I = a_inten;
    if (kind == 1u) {
        // PAPI: white above its angle, red below, seen only from the approach side.
        float elev = asin(clamp(dot(V, upn), -1.0, 1.0));
        float w = smoothstep(a_spread - 0.0012, a_spread + 0.0012, elev);
        col = mix(vec3(1.0, 0.02, 0.01), vec3(1.0, 0.92, 0.82), w);
        vec3 hv = V - upn * dot(V, upn), hd = a_dir - upn * dot(a_dir, upn);
        float side = dot(hv, hv) > 1e-12 && dot(hd, hd) > 1e-12 ? dot(normalize(hv), normalize(hd)) : 0.0;
        I *= smoothstep(0.93, 0.985, side) * (elev >= -0.01 ? 1.0 : 0.0);
    } else if (dot(a_dir, a_dir) > 0.5) {
        I *= smoothstep(a_spread, min(a_spread + 0.3, 0.999), dot(a_dir, V));
    }
    if (a_fx.x > 0u) {
        float phase = fract(G.time.x / (0.1 * float(a_fx.x)) + float(a_fx.y) / 255.0);
        if (!(phase < float(a_fx.z) / 255.0)) I = 0.0;
    }
    I *= mix(a_fx.w > 0u ? 0.3 : 0.0, 1.0, night_at(upn));
    I *= exp(-2.5e-5 * d * max(G.weather.w, 0.2));
    bool own = kind == 3u;
    float theta = max((own ? 0.035 : 0.2) / d, 1.3 * G.misc.w);
    float d2 = own ? max(d * d, 1600.0) : d * d;
    float E = I * 0.07 / d2 * pow(max(d / 300.0, 1.0), 0.9);
    float Lr = E / (PI * theta * theta);
    if (I <= 1e-4 || Lr < 1e-4) {
        drop_sprite();
        return;
    }
    // Overhead the local up is the view direction itself: east is the reference there.
    vec3 ref = abs(dot(V, upn)) > 0.99 ? G.east.xyz : upn;
    vec3 side = normalize(cross(V, ref));
    vec3 up = cross(side, V);
    float R = 2.5 * theta * d;
    vec3 W = P + (side * c.x + up * c.y) * R;
    vec4 clip = G.view_proj * vec4(W, 1.0);
    // Tested a little in front of the light, so that the ground it stands on does not hide it.
    vec3 Pd = P + V * min(R + (own ? 0.03 : 0.4), d / 2.0);
    vec4 cd = G.view_proj * vec4(Pd, 1.0);
    clip.z = cd.z / max(cd.w, 1e-6) * clip.w;
    gl_Position = clip;
    v_corner = 2.5 * c;
    v_col = col * Lr;
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec2 v_corner;
layout(location = 2) flat in vec3 v_col;
layout(location = 0) out vec4 o_c;

void fs() {
    float r2 = dot(v_corner, v_corner);
    vec2 a = abs(v_corner);
    float spikes = exp(-18.0 * a.x) * exp(-1.6 * a.y) + exp(-18.0 * a.y) * exp(-1.6 * a.x);
    float profile = exp(-2.0 * r2) + 0.012 * exp(-0.4 * r2) + 0.03 * spikes * exp(-0.3 * r2);
    o_c = vec4(v_col * profile, 0.0);
}
#endif
