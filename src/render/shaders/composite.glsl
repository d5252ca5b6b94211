//@insert
// Deferred resolve: the sky behind empty pixels, ambient occlusion on the sky and bounce
// share, reflections in glass and the haze between the camera and every surface.

layout(binding = 20) uniform sampler2D t_color;
layout(binding = 21) uniform sampler2D t_aux;
layout(binding = 22) uniform sampler2D t_depth;
layout(binding = 23) uniform sampler2D t_ao;
layout(binding = 24) uniform sampler2D t_amb;
layout(binding = 25) uniform sampler2DMS t_color_ms;
layout(binding = 26) uniform sampler2DMS t_aux_ms;
layout(binding = 27) uniform sampler2DMS t_depth_ms;
layout(binding = 28) uniform sampler2DMS t_amb_ms;

const float SUN_SLOPE2 = 2.5e-6;

vec2 px_uv(ivec2 px) { return (vec2(px) + 0.5) * G.screen.zw; }

vec4 ssr(vec3 P, vec3 R, float jit) {
    float stp = max(0.012 * length(P), 0.4);
    float t = stp * (0.5 + jit);
    float tprev = 0.0;
    ivec2 size = textureSize(t_depth, 0);
    for (int i = 0; i < 30; ++i) {
        vec4 c = G.view_proj * vec4(P + R * t, 1.0);
        if (c.w <= 0.0) break;
        vec3 n = c.xyz / c.w;
        vec2 uv = n.xy * vec2(0.5, -0.5) + 0.5;
        if (any(lessThan(uv, vec2(0.0))) || any(greaterThan(uv, vec2(1.0)))) break;
        ivec2 q = clamp(ivec2(uv * vec2(size)), ivec2(0), size - 1);
        float zs = texelFetch(t_depth, q, 0).r;
        if (zs > n.z && zs > 0.0) {
            float ds = G.misc.x / zs, dr = G.misc.x / max(n.z, 1e-9);
            if (dr - ds <= max(2.5 * stp, 8.0)) {
                float a = tprev, b = t;
                for (int k = 0; k < 5; ++k) {
                    float m = 0.5 * (a + b);
                    vec4 cm = G.view_proj * vec4(P + R * m, 1.0);
                    vec3 nm = cm.xyz / cm.w;
                    vec2 um = nm.xy * vec2(0.5, -0.5) + 0.5;
                    float zm = texelFetch(t_depth, clamp(ivec2(um * vec2(size)), ivec2(0), size - 1), 0).r;
                    if (zm > nm.z) b = m; else a = m;
                }
                vec4 cb = G.view_proj * vec4(P + R * b, 1.0);
                vec2 ub = (cb.xy / cb.w) * vec2(0.5, -0.5) + 0.5;
                ivec2 hp = clamp(ivec2(ub * vec2(size)), ivec2(0), size - 1);
                vec4 col = texelFetch(t_color, hp, 0);
                vec4 aux = texelFetch(t_aux, hp, 0);
                float zh = texelFetch(t_depth, hp, 0).r;
                if (aux.w > 0.004 || col.a < 0.99 || zh == 0.0) return vec4(0.0);
                float e = min(min(ub.x, 1.0 - ub.x), min(ub.y, 1.0 - ub.y));
                return vec4(col.rgb, smoothstep(0.0, 0.08, e));
            }
            break;
        }
        tprev = t;
        stp *= 1.22;
        t += stp;
    }
    return vec4(0.0);
}

vec3 composite_sample(ivec2 px, vec2 uv, float depth, vec4 color, vec4 aux, float amb, float ao) {
    vec3 vr = view_ray(uv);
    vec3 rd = normalize(vr);
    float jit = ign(vec2(px));
    float cov = color.a;
    if (depth == 0.0 || cov < 0.004) return clamp(sky_color(rd, jit), 0.0, 3000.0);
    vec3 P = vr / depth;
    float dist = length(P);
    vec3 col = color.rgb / cov;
    aux /= cov;
    if (aux.w <= 0.004) {
        float share = clamp(amb / cov, 0.0, 1.0);
        col *= 1.0 - share * (1.0 - ao);
    }
    // Water surfaces are shaded here once the sea has its wave cascades; until then the
    // tint passes through lit like the ground around it.
    if (aux.w < -0.01 && G.misc.z > 0.5) {
        vec3 Ng = normalize(aux.xyz);
        vec3 R = reflect(rd, Ng);
        vec4 hit = ssr(P + 0.25 * Ng, R, jit);
        if (hit.a > 0.0) {
            vec3 upn = normalize(P - G.planet.xyz);
            vec3 env = env_reflect(P, R, upn, dist < 2500.0);
            col = max(col + (hit.rgb - env) * min(-aux.w, 1.0) * hit.a, vec3(0.0));
        }
    }
    if (dist > 150.0) {
        vec3 oc = -G.planet.xyz;
        vec2 sh = ray_sphere(oc, rd, G.planet.w + ATM_H);
        float t0 = max(sh.x, 0.0), t1 = min(dist, sh.y);
        if (t1 > t0) {
            float q = max(G.quality.x, 1.0);
            Scatter sc = atm_march(oc, rd, t0, t1, max(6, int(12.0 / q)), fract(jit + G.time.w * 0.618034));
            col = col * sc.T + sc.L + glow_march(rd, t1, max(4, int(8.0 / q)), fract(jit + G.time.w * 0.381966));
        }
    }
    if (cov < 0.996) col = mix(sky_color(rd, jit), col, cov);
    return clamp(col, 0.0, 3000.0);
}

vec4 fs(vec2 uv) {
    ivec2 size = textureSize(t_depth, 0);
    ivec2 px = clamp(px_of(uv, vec2(size)), ivec2(0), size - 1);
    float depth = texelFetch(t_depth, px, 0).r;
    float ao = texelFetch(t_ao, px, 0).r;
    if (depth > 0.0) {
        int n = textureSamples(t_aux_ms);
        int water = 0;
        for (int i = 0; i < n; ++i)
            if (texelFetch(t_aux_ms, px, i).w > 0.996) ++water;
        if (water > 0 && water < n) {
            vec3 acc = vec3(0.0);
            for (int i = 0; i < n; ++i)
                acc += composite_sample(px, uv, texelFetch(t_depth_ms, px, i).r, texelFetch(t_color_ms, px, i),
                                        texelFetch(t_aux_ms, px, i), texelFetch(t_amb_ms, px, i).r, ao);
            return vec4(acc / float(n), 1.0);
        }
    }
    return vec4(composite_sample(px, uv, depth, texelFetch(t_color, px, 0), texelFetch(t_aux, px, 0),
                                 texelFetch(t_amb, px, 0).r, ao), 1.0);
}
