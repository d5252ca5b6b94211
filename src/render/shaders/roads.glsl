// Street ribbons blended over the terrain's G-buffer colour. The mesh carries only the ribbon
// coordinates; asphalt, lanes, markings, kerbs and sidewalks are drawn here so they stay sharp
// close up and quiet far off.
layout(std140, binding = 20) uniform BTileBlock {
    vec4 offset;  // the tile's origin minus the camera
    vec4 ax;
    vec4 ay;
} B;

layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec4 a_q;
layout(location = 2) in float a_kind;
layout(location = 1) out vec3 v_p;
layout(location = 2) out vec4 v_q;
layout(location = 3) flat out uint v_kind;

void vs() {
    vec3 P = a_pos + B.offset.xyz;
    vec4 clip = G.view_proj * vec4(P, 1.0);
    // Pulled toward the eye (reverse depth) so the ribbon wins over the terrain it lies on.
    clip.z *= 1.0 + 0.0018 + 0.35 / max(clip.w, 0.5);
    gl_Position = clip;
    v_p = P;
    v_q = a_q;
    v_kind = uint(a_kind + 0.5);
}

// Seen from above into the photo mask (group 2 holds its view).
void vs_top() {
    vec3 P = a_pos + B.offset.xyz;
    gl_Position = CS.vp * vec4(P, 1.0);
    v_p = P;
    v_q = a_q;
    v_kind = uint(a_kind + 0.5);
}
#endif

#ifdef VZ_FRAGMENT
layout(location = 1) in vec3 v_p;
layout(location = 2) in vec4 v_q;
layout(location = 3) flat in uint v_kind;
layout(location = 0) out vec4 o_c;

// The lamp pool and the road's height into the photo mask's blue and alpha: the photo mesh,
// which hides our roads, takes their lamps' light from there.
void fs_lamp_top() {
    o_c = vec4(0.0, 0.0, lamp_pool(v_q.x, v_q.y, v_q.z, v_kind), height_of(v_p));
}

void fs() {
    vec3 P = v_p;
    float across = v_q.x, along = v_q.y, half_w = v_q.z, endd = v_q.w;
    float fw = max(fwidth(across), fwidth(along));
    // +1 where the road runs away from its nearest junction, -1 toward it: which side arrives.
    float app = sign(dFdx(endd) * dFdx(along) + dFdy(endd) * dFdy(along));
    if (photo_hides(P, gl_FragCoord.xy)) discard;  // the photo mesh shows its own streets
    vec4 s = road_surface(across, along, half_w, v_kind, endd, app, fw);
    float a = s.a * (1.0 - smoothstep(2600.0, 4200.0, length(P)));
    if (a < 0.004) discard;
    vec3 N = normalize(P - G.planet.xyz);
    // Burnt where a crash scorched the ground.
    int marks = scorches_in_use();
    for (int i = 0; i < marks; ++i) {
        vec4 sc = G.scorch[i];
        if (sc.w > 0.0) s.rgb = mix(s.rgb, vec3(0.012), (1.0 - smoothstep(0.3, 1.0, length(P - sc.xyz) / sc.w)) * 0.9);
    }
    vec3 V = normalize(P);
    vec3 H = normalize(sun_v() - V);
    Light l = light_at(P);
    float sh = shadow_at(P, N);
    float spec = pow(max(dot(N, H), 0.0), 40.0) * 0.04 * sh;
    vec3 lamps = s.rgb * LAMP_COL * lamp_pool(across, along, half_w, v_kind) * night_at(N) * 0.09 * G.sun_dir.w;
    vec3 colour = shade_lit(P, N, s.rgb, l, sh) + l.sun * spec + lamps;
    o_c = vec4(clamp(colour, 0.0, 60000.0), a);
}
#endif
