// Photorealistic 3D tiles: photogrammetry meshes with one photograph each, drawn into the
// G-buffer inside the zone (dissolving into our own scenery at its edge, dithered into each
// other while they change level of detail), and their coverage mask drawn from above, which
// tells every other pass where a mesh stands.
layout(std140, binding = 20) uniform PhotoTileBlock {
    vec4 offset;  // tile origin minus the camera; w geometric error (m)
    vec4 lod;     // x how far faded in, y 1 while leaving
} PT;
layout(binding = 21) uniform sampler2D t_ph;  // the photograph, alpha how lit it was
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;
layout(location = 2) in vec4 a_nrm;  // xyz the normal, w the building tag / 127
layout(location = 1) out vec3 v_ph_p;
layout(location = 2) out vec2 v_ph_uv;
layout(location = 3) out vec3 v_ph_n;
layout(location = 4) flat out float v_ph_tag;

void vs() {
    vec3 P = a_pos + PT.offset.xyz;
    gl_Position = G.view_proj * vec4(P, 1.0);
    v_ph_p = P;
    v_ph_uv = a_uv;
    v_ph_n = a_nrm.xyz;
    v_ph_tag = floor(a_nrm.w * 127.0 + 0.5);
}

void vs_mask() { gl_Position = CS.vp * vec4(a_pos + PT.offset.xyz, 1.0); }
#endif

#ifdef VZ_FRAGMENT
layout(location = 0) out vec4 o_c;

layout(location = 1) in vec3 v_ph_p;
layout(location = 2) in vec2 v_ph_uv;
layout(location = 3) in vec3 v_ph_n;
layout(location = 4) flat in float v_ph_tag;
layout(location = 1) out vec4 o_n;
layout(location = 2) out vec4 o_amb;

void fs_mask() { o_c = vec4(1.0); }

// The tile coming in shows where the noise is below its fade, the one leaving where it is above.
bool lod_keep(vec2 pixel) {
    if (PT.lod.x >= 1.0) return true;
    float n = ign(pixel + vec2(17.0, 41.0) + 5.588238 * mod(G.time.w, 64.0));
    return (PT.lod.y > 0.5 ? 1.0 - n : n) < PT.lod.x;
}

void fs() {
    vec3 P = v_ph_p;
    vec2 pixel = gl_FragCoord.xy;
    if (!photo_keep(P, pixel) || !lod_keep(pixel)) discard;
    // Near our own water the mesh gives way (coarse tiles, whose water is only roughly level,
    // further above it).
    if (height_of(P) < photo_mask(P).y + 2.0 + 0.12 * PT.offset.w) discard;
    if (photo_cut(P)) discard;
    vec4 tex = texture(t_ph, v_ph_uv);
    vec3 up = normalize(P - G.planet.xyz);
    vec3 N = dot(v_ph_n, v_ph_n) > 1e-6 ? normalize(v_ph_n) : up;
    if (dot(N, P) > 0.0) N = -N;
    // The photograph holds the shading of its walls and streets: the light comes mostly from
    // above, the mesh's lumpy normal only tilts it.
    vec3 Nl = normalize(0.7 * up + 0.3 * N);
    vec3 colour = shade(P, Nl, tex.rgb);
    o_c = vec4(colour, 1.0);
    o_n = vec4(N, 0.0);
    o_amb = vec4(amb_share(colour));
}
#endif
