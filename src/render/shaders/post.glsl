// Post-processing: bloom chain, exposure, vignette, AgX tone map, dither, the title and the
// copy to the window.

layout(binding = 20) uniform sampler2D t_post0;
layout(binding = 21) uniform sampler2D t_post1;
layout(binding = 22) uniform sampler2D t_post_depth;

const float AGX_EXPOSURE = 1.6;
const float AGX_CONTRAST = 0.45;
const float AGX_SAT = 1.2;
const float TAA_SHARPEN = 0.8;

vec3 samp0(vec2 uv) { return textureLod(t_post0, uv, 0.0).rgb; }

vec4 fs_down(vec2 uv) {
    vec2 tx = 1.0 / vec2(textureSize(t_post0, 0));
    vec3 x = 4.0 * samp0(uv) + samp0(uv + tx * vec2(-1, -1)) + samp0(uv + tx * vec2(1, -1)) +
             samp0(uv + tx * vec2(-1, 1)) + samp0(uv + tx * vec2(1, 1));
    x = clamp(x / 8.0, 0.0, 3000.0);
    return vec4(x / (1.0 + 0.002 * luma(x)), 1.0);
}

vec4 fs_up(vec2 uv) {
    vec2 tx = 1.0 / vec2(textureSize(t_post0, 0));
    vec3 c = 4.0 * samp0(uv);
    c += 2.0 * (samp0(uv + vec2(tx.x, 0)) + samp0(uv - vec2(tx.x, 0)) + samp0(uv + vec2(0, tx.y)) + samp0(uv - vec2(0, tx.y)));
    c += samp0(uv + tx) + samp0(uv - tx) + samp0(uv + vec2(tx.x, -tx.y)) + samp0(uv + vec2(-tx.x, tx.y));
    return vec4(c / 16.0, 1.0);
}

vec3 agx(vec3 x) {
    const mat3 inset = mat3(vec3(0.842479062253094, 0.0423282422610123, 0.0423756549057051),
                            vec3(0.0784335999999992, 0.878468636469772, 0.0784336),
                            vec3(0.0792237451477643, 0.0791661274605434, 0.879142973793104));
    const mat3 outset = mat3(vec3(1.19687900512017, -0.0528968517574562, -0.0529716355144438),
                             vec3(-0.0980208811401368, 1.15190312990417, -0.0980434501171241),
                             vec3(-0.0990297440797205, -0.0989611768448433, 1.15107367264116));
    vec3 v = inset * max(x, vec3(1e-10));
    v = (clamp(log2(v), -12.47393, 4.026069) + 12.47393) / (4.026069 + 12.47393);
    vec3 v2 = v * v, v3 = v2 * v, v4 = v2 * v2, v5 = v4 * v, v6 = v4 * v2;
    v = 15.5 * v6 - 40.14 * v5 + 31.96 * v4 - 6.868 * v3 + 0.4298 * v2 + 0.1191 * v - 0.00232;
    v = clamp(v, 0.0, 1.0);
    v = mix(v, v * v * (3.0 - 2.0 * v), AGX_CONTRAST);
    float l = luma(v);
    v = l + (v - l) * AGX_SAT;
    return clamp(outset * v, 0.0, 1.0);
}

// How the scene's size stands to the window's, fixed in each final program so that it runs the
// taps of its own case alone (a software rasteriser runs both sides of a branch): 1 the same,
// 2 larger (four taps a pixel), 3 smaller; 0 where the frame's globals say.
#ifndef VZ_POST_SCALE
#define VZ_POST_SCALE 0
#endif
bool native_scale() { return VZ_POST_SCALE == 0 ? abs(G.quality.y - 1.0) < 0.001 || G.quality.y <= 0.0 : VZ_POST_SCALE == 1; }

vec4 scaled(vec2 uv) {
    if (VZ_POST_SCALE == 0 ? G.quality.y > 1.001 : VZ_POST_SCALE == 2) {
        vec2 o = 0.25 * G.quality.zw;
        return 0.25 * (textureLod(t_post0, uv + vec2(-o.x, -o.y), 0.0) + textureLod(t_post0, uv + vec2(o.x, -o.y), 0.0) +
                       textureLod(t_post0, uv + vec2(-o.x, o.y), 0.0) + textureLod(t_post0, uv + vec2(o.x, o.y), 0.0));
    }
    return textureLod(t_post0, uv, 0.0);
}

vec4 finish(vec3 scene, vec2 uv) {
    vec3 bloom = textureLod(t_post1, uv, 0.0).rgb;
    float exposure = G.time.z;
    vec3 c = mix(scene, bloom, mix(0.035, 0.06, smoothstep(1.0, 9.0, exposure)));
    c *= exposure;
    vec2 q = uv - 0.5;
    c *= 1.0 - 0.35 * dot(q, q);
    c = agx(AGX_EXPOSURE * c);
    vec2 wpx = floor(uv / G.quality.zw);
    c += (ign(wpx + 17.0) - 0.5) / 255.0;
    return vec4(c, 1.0);
}

vec4 fs_final(vec2 uv) { return finish(scaled(uv).rgb, uv); }

vec3 sharpen(vec3 c, vec3 n, vec3 s, vec3 w, vec3 e, float k) {
    vec3 lo = min(min(min(c, n), min(s, w)), e);
    vec3 hi = max(max(max(c, n), max(s, w)), e);
    return clamp(c + (c - (n + s + w + e) / 4.0) * k, lo, hi);
}

vec4 fs_final_taa(vec2 uv) {
    if (native_scale()) {
        ivec2 size = textureSize(t_post0, 0);
        ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
        vec4 c = texelFetch(t_post0, px, 0);
        vec3 n = texelFetch(t_post0, clamp(px + ivec2(0, -1), ivec2(0), size - 1), 0).rgb;
        vec3 s = texelFetch(t_post0, clamp(px + ivec2(0, 1), ivec2(0), size - 1), 0).rgb;
        vec3 w = texelFetch(t_post0, clamp(px + ivec2(-1, 0), ivec2(0), size - 1), 0).rgb;
        vec3 e = texelFetch(t_post0, clamp(px + ivec2(1, 0), ivec2(0), size - 1), 0).rgb;
        return finish(sharpen(c.rgb, n, s, w, e, TAA_SHARPEN * c.a), uv);
    }
    vec2 d = max(1.0 / vec2(textureSize(t_post0, 0)), G.quality.zw);
    vec4 c = scaled(uv);
    vec3 n = scaled(uv - vec2(0.0, d.y)).rgb, s = scaled(uv + vec2(0.0, d.y)).rgb;
    vec3 w = scaled(uv - vec2(d.x, 0.0)).rgb, e = scaled(uv + vec2(d.x, 0.0)).rgb;
    float k = TAA_SHARPEN * max(c.a, G.quality.y < 1.0 ? 0.35 : 0.0);
    return finish(sharpen(c.rgb, n, s, w, e, k), uv);
}

vec4 fs_logo(vec2 uv) {
    float m = textureLod(t_post0, uv, 0.0).r;
    return vec4(m, m, m, 0.0);
}

// The final image is stored the window's way up, so the copy is texel for texel.
vec4 fs_blit(vec2 uv) { return vec4(texelFetch(t_post0, ivec2(gl_FragCoord.xy), 0).rgb, 1.0); }
vec4 fs_blit_srgb(vec2 uv) { return vec4(pow(texelFetch(t_post0, ivec2(gl_FragCoord.xy), 0).rgb, vec3(2.2)), 1.0); }
