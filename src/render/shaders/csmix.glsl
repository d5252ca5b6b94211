// Cloud shadow cross-fade: the map the lookups read, faded from the previous complete map to
// the newest one texel for texel (the two lie a whole number of texels apart). Self-contained:
// it declares everything it uses; its vertex stage is the library's full-screen triangle.
#ifdef VZ_FRAGMENT
layout(location = 0) in vec2 v_uv;
layout(binding = 0) uniform sampler2DArray t_maps;
layout(std140, binding = 1) uniform MixBlock {
    ivec4 lay;  // x previous map's first layer, y front map's, z previous usable
    ivec4 sh;   // texel shift front -> previous: xy inner cascade, zw outer
    vec4 a;     // x how far faded onto the front map
} M;

vec4 faded(int k, ivec2 shift) {
    ivec2 px = ivec2(gl_FragCoord.xy);
    vec4 f = texelFetch(t_maps, ivec3(px, M.lay.y + k), 0);
    ivec2 q = px + shift;
    int n = textureSize(t_maps, 0).x;
    if (M.lay.z == 0 || any(lessThan(q, ivec2(0))) || any(greaterThanEqual(q, ivec2(n)))) return f;
    return mix(texelFetch(t_maps, ivec3(q, M.lay.x + k), 0), f, M.a.x);
}
vec4 fs_in(vec2 uv) { return faded(0, M.sh.xy); }
vec4 fs_out(vec2 uv) { return faded(1, M.sh.zw); }
#endif
