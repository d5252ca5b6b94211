// Photorealistic 3D tiles: photogrammetry meshes with one photograph each. So far only their
// coverage mask, drawn from above, which tells every other pass where a mesh stands.
layout(std140, binding = 20) uniform PhotoTileBlock {
    vec4 offset;  // tile origin minus the camera; w geometric error (m)
    vec4 lod;     // x how far faded in, y 1 while leaving
} PT;
layout(std140, binding = 40) uniform CascadeBlock {
    mat4 vp;
} CS;

#ifdef VZ_VERTEX
layout(location = 0) in vec3 a_pos;
layout(location = 1) in vec2 a_uv;

void vs_mask() { gl_Position = CS.vp * vec4(a_pos + PT.offset.xyz, 1.0); }
#endif

#ifdef VZ_FRAGMENT
layout(location = 0) out vec4 o_c;

void fs_mask() { o_c = vec4(1.0); }
#endif
