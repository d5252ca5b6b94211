// Multisampled depth resolve: the nearest sample (largest reverse-Z depth) per pixel.
// Self-contained: it declares everything it uses.
#ifdef VZ_VERTEX
void vs() {
    int i = gl_VertexID;
    vec2 p = vec2(float((i << 1) & 2), float(i & 2));
    gl_Position = vec4(2.0 * p - 1.0, 0.0, 1.0);
}
#endif
#ifdef VZ_FRAGMENT
layout(binding = 0) uniform sampler2DMS t_depth_ms;
float fs() {
    ivec2 px = ivec2(gl_FragCoord.xy);
    float z = 0.0;
    for (int i = 0; i < textureSamples(t_depth_ms); ++i) z = max(z, texelFetch(t_depth_ms, px, i).r);
    return z;
}
#endif
