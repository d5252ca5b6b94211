// The fire grid's kernels: clearing, advection with buoyancy, vorticity, disturbance, trees,
// wind and sources; the MacCormack correction with cooling, burning and the sources' matter;
// the pressure projection by red-black SOR; vorticity; lighting with the totals for the CPU;
// and the grid's smoke added to the renderer's coarse smoke volume.

struct Src {
    vec4 p;
    vec4 v;
    vec4 k;
    vec4 m;
    vec4 n;
};

layout(std430, binding = 1) readonly buffer SrcBlock { Src srcs[]; };
layout(binding = 2) uniform sampler3D vel_in;
layout(binding = 3) uniform sampler3D scal_in;
layout(binding = 4) uniform sampler3D curl_in;
layout(binding = 5, rgba16f) writeonly uniform image3D vel_out;
layout(binding = 6, rgba16f) writeonly uniform image3D scal_out;
layout(binding = 7, rgba16f) writeonly uniform image3D curl_out;
// The pressure, its right-hand side and each cell's open faces in red-black order (see rb),
// and the gas's expansion by cell: images, which a software GPU reads and writes a vector of
// cells at a time where it takes storage buffers a cell at a time.
layout(binding = 8, r32f) uniform image3D pres;
layout(binding = 9, r32f) uniform image3D rhs;
layout(binding = 10, r32f) uniform image3D expand;
layout(binding = 12, r32ui) uniform uimage3D flags;
layout(binding = 11) uniform sampler2D obst;
layout(binding = 13, rgba16f) writeonly uniform image3D light_out;
layout(std430, binding = 14) buffer StatsBlock { vec4 stats[]; };
layout(binding = 15) uniform sampler2D trees;
layout(binding = 16) uniform sampler3D scal_hat;
layout(std430, binding = 18) readonly buffer BinsBlock { uvec4 bins[]; };
layout(std430, binding = 19) buffer CoarseBlock { uint coarse_acc[]; };

#if defined(VZ_CS_pressure)
layout(local_size_x = 16, local_size_y = 4, local_size_z = 1) in;
#elif defined(VZ_COMPUTE)
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
#endif

#ifndef FL_PARITY
#define FL_PARITY 0u
#endif

const ivec3 FNI = ivec3(FN);
const ivec3 DIRS[6] = ivec3[6](ivec3(1, 0, 0), ivec3(-1, 0, 0), ivec3(0, 1, 0), ivec3(0, -1, 0), ivec3(0, 0, 1), ivec3(0, 0, -1));

bool inside(ivec3 c) { return all(greaterThanEqual(c, ivec3(0))) && all(lessThan(c, FNI)); }
// A cell of the red-black fields: the red cells (x + y + z even) in the lower half of the
// depth, the black in the upper, each half-row of one colour packed along x.
ivec3 rb(ivec3 c) { return ivec3(c.x >> 1, c.y, c.z + ((c.x + c.y + c.z) & 1) * FNI.z); }
ivec3 clampc(ivec3 c) { return clamp(c, ivec3(0), FNI - 1); }

bool solid(ivec3 c) {
    if (c.z < 0) return true;
    vec4 o = texelFetch(obst, clamp(c.xy, ivec2(0), FNI.xy - 1), 0);
    float z = (float(c.z) + 0.5) * U.a.y;
    return z < o.x || (o.y < z && z < o.z);
}

vec4 load(sampler3D t, ivec3 c) { return texelFetch(t, clampc(c), 0); }
vec4 samp(sampler3D t, vec3 g) { return textureLod(t, g / vec3(FN), 0.0); }

// The 10 m wind along a log profile from the site's ground.
vec3 wind_at(float z) {
    float hz = max(z - U.ax_e.w, 0.3);
    return U.wind.xyz * clamp(log(hz / 0.3) / log(10.0 / 0.3), 0.0, 1.35);
}

float lattice(ivec3 p) {
    uint n = (uint(p.x) * 73856093u) ^ (uint(p.y) * 19349663u) ^ (uint(p.z) * 83492791u);
    n = (n ^ (n >> 13u)) * 1274126177u;
    n = n ^ (n >> 16u);
    return float(n & 0xffffffu) / 16777215.0;
}
float vnoise(vec3 p) {
    vec3 i = floor(p);
    vec3 f = p - i;
    vec3 w = f * f * (3.0 - 2.0 * f);
    ivec3 b = ivec3(i);
    float x00 = mix(lattice(b), lattice(b + ivec3(1, 0, 0)), w.x);
    float x10 = mix(lattice(b + ivec3(0, 1, 0)), lattice(b + ivec3(1, 1, 0)), w.x);
    float x01 = mix(lattice(b + ivec3(0, 0, 1)), lattice(b + ivec3(1, 0, 1)), w.x);
    float x11 = mix(lattice(b + ivec3(0, 1, 1)), lattice(b + ivec3(1, 1, 1)), w.x);
    return mix(mix(x00, x10, w.y), mix(x01, x11, w.y), w.z);
}
vec3 vnoise3(vec3 p) {
    return vec3(vnoise(p), vnoise(p + vec3(31.4, 17.7, 9.2)), vnoise(p + vec3(-12.3, 45.1, 27.9))) - 0.5;
}

uint block_of(ivec3 c) {
    ivec3 b = c / 8;
    return uint((b.z * int(FNY / 8u) + b.y) * int(FNX / 8u) + b.x);
}

#ifdef VZ_CS_clear
void clear() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    imageStore(vel_out, c, vec4(0.0));
    imageStore(scal_out, c, vec4(0.0));
    imageStore(curl_out, c, vec4(0.0));
    imageStore(pres, rb(c), vec4(0.0));
    imageStore(expand, c, vec4(0.0));
}
#endif

#ifdef VZ_CS_advect
void advect() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    if (solid(c)) {
        imageStore(vel_out, c, vec4(0.0));
        imageStore(scal_out, c, vec4(0.0));
        return;
    }
    float dt = U.a.x, h = U.a.y, t = U.a.z;
    vec3 g = vec3(c) + 0.5;
    vec3 P = g * h;
    vec3 u0 = texelFetch(vel_in, c, 0).xyz;
    vec3 um = samp(vel_in, g - 0.5 * u0 * dt / h).xyz;
    vec3 gb = g - um * dt / h;
    vec3 u = samp(vel_in, gb).xyz;
    vec4 s = max(samp(scal_in, gb), vec4(0.0));
    imageStore(scal_out, c, s);
    float T = s.y;
    float hot = smoothstep(0.0, 0.8, T);
    u.z += dt * (U.k1.x * T / (0.29 + T) - U.k3.y * s.w);

    vec4 w = texelFetch(curl_in, c, 0);
    vec3 gw = vec3(load(curl_in, c + DIRS[0]).w - load(curl_in, c + DIRS[1]).w,
                   load(curl_in, c + DIRS[2]).w - load(curl_in, c + DIRS[3]).w,
                   load(curl_in, c + DIRS[4]).w - load(curl_in, c + DIRS[5]).w);
    float lg = length(gw);
    if (lg > 1e-5) {
        float eps = U.wind.w * (0.35 + 0.65 * hot + 0.5 * smoothstep(0.0, 0.3, s.x + s.w));
        u += dt * eps * h * cross(gw / lg, w.xyz);
    }

    if (T + s.x > 0.01) {
        vec3 n = vnoise3(P * U.k4.y + vec3(0.0, 0.0, -1.3 * t)) + 0.5 * vnoise3(P * U.k4.y * 2.3 + vec3(0.7 * t, 0.0, -2.1 * t));
        u += dt * U.k4.x * n * (hot + 0.25 * smoothstep(0.0, 0.4, s.x));
    }

    vec4 tr = texelFetch(trees, c.xy, 0);
    if (tr.z > 0.0 && tr.x < P.z && P.z < tr.y) u *= exp(-dt * U.k3.z * tr.z);

    float edge = min(min(min(g.x, float(FNX) - g.x), min(g.y, float(FNY) - g.y)), float(FNZ) - g.z);
    float pull = U.k3.w + 3.0 * (1.0 - smoothstep(1.0, 5.0, edge));
    u += (wind_at(P.z) - u) * (1.0 - exp(-dt * pull));

    uvec4 bin = bins[block_of(c)];
    for (uint word = 0u; word < 4u; ++word) {
        uint m = bin[word];
        while (m != 0u) {
            uint bit = uint(findLSB(m));
            m &= m - 1u;
            Src q = srcs[32u * word + bit];
            vec3 d = P - q.p.xyz;
            float r2 = dot(d, d) / (q.p.w * q.p.w);
            if (r2 >= 1.0 || q.m.x <= 0.0) continue;
            float wt = (1.0 - r2) * (1.0 - r2);
            vec3 tv = q.v.xyz + d * (q.v.w / q.p.w);
            if (q.n.x > 0.0)
                tv += (vnoise3(P * 0.3 + 17.0 * q.n.y) + 0.5 * vnoise3(P * 0.75 - 11.0 * q.n.y)) * (2.0 * q.v.w * q.n.x);
            u = mix(u, tv, 1.0 - exp(-dt * q.m.x * wt));
        }
    }

    float vmax = 2.5 * h / max(dt, 1e-4);
    float sp = length(u);
    if (sp > vmax) u *= vmax / sp;
    imageStore(vel_out, c, vec4(u, 0.0));
}
#endif

#ifdef VZ_CS_react
void react() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    if (solid(c)) {
        imageStore(scal_out, c, vec4(0.0));
        imageStore(expand, c, vec4(0.0));
        return;
    }
    vec4 hat = texelFetch(scal_hat, c, 0);
    vec4 old = texelFetch(scal_in, c, 0);
    uvec4 bin = bins[block_of(c)];
    if (all(equal(bin, uvec4(0u))) && all(lessThan(hat, vec4(1e-5))) && all(lessThan(old, vec4(1e-5)))) {
        imageStore(scal_out, c, vec4(0.0));
        imageStore(expand, c, vec4(0.0));
        return;
    }
    float dt = U.a.x, h = U.a.y, t = U.a.z;
    vec3 g = vec3(c) + 0.5;
    vec3 P = g * h;
    vec3 u0 = texelFetch(vel_in, c, 0).xyz;
    vec3 um = samp(vel_in, g - 0.5 * u0 * dt / h).xyz;
    vec3 gb = g - um * dt / h;
    vec4 sback = samp(scal_hat, g + um * dt / h);
    vec4 s = hat + 0.5 * (old - sback);
    ivec3 b0 = ivec3(floor(gb - 0.5));
    vec4 lo = vec4(1e30), hi = vec4(-1e30);
    for (int k = 0; k < 8; ++k) {
        vec4 v = load(scal_in, b0 + ivec3(k & 1, (k >> 1) & 1, (k >> 2) & 1));
        lo = min(lo, v);
        hi = max(hi, v);
    }
    s = clamp(s, lo, hi);

    float f = exp(-imageLoad(expand, c).x * dt);
    float soot = max(s.x, 0.0) * f, fuel = max(s.z, 0.0) * f, dust = max(s.w, 0.0) * f;
    float T = max(s.y, 0.0);
    T = max(T - dt * (U.k1.y * T + 0.25 * T * T * T * T), 0.0);
    soot *= exp(-dt * U.k2.w);
    dust *= exp(-dt * U.k3.x);

    float expansion = 0.0;
    if (fuel > 1e-4 && T > U.k2.z) {
        vec3 gf = vec3(load(scal_in, c + DIRS[0]).z - load(scal_in, c + DIRS[1]).z,
                       load(scal_in, c + DIRS[2]).z - load(scal_in, c + DIRS[3]).z,
                       load(scal_in, c + DIRS[4]).z - load(scal_in, c + DIRS[5]).z) / (2.0 * h);
        float lit = smoothstep(U.k2.z, U.k2.z + 0.3, T);
        float rate = lit * (U.k1.z + U.k4.z * length(gf) / max(fuel, 0.05));
        float burnt = fuel * (1.0 - exp(-rate * dt));
        float b = burnt / max(dt, 1e-5);
        fuel -= burnt;
        soot += burnt * U.k2.x;
        expansion = b * U.k1.w;
        T = max(T, U.k2.y * sqrt(b / (b + 0.5)));
    }

    bool flickered = false;
    float flicker = 0.0;
    for (uint word = 0u; word < 4u; ++word) {
        uint m = bin[word];
        while (m != 0u) {
            uint bit = uint(findLSB(m));
            m &= m - 1u;
            Src q = srcs[32u * word + bit];
            vec3 d = P - q.p.xyz;
            float r2 = dot(d, d) / (q.p.w * q.p.w);
            if (r2 >= 1.0) continue;
            float wt = (1.0 - r2) * (1.0 - r2);
            float fk = 1.0;
            if (q.m.z > 0.0) {
                if (!flickered) {
                    flicker = 0.65 * vnoise(P * 0.45 + vec3(0.0, 0.0, -3.5 * t)) + 0.35 * vnoise(P * 1.1 + vec3(t, 0.0, -6.0 * t));
                    flickered = true;
                }
                fk = mix(1.0, 2.0 * smoothstep(0.25, 0.75, max(flicker, 0.0)), U.k4.w * q.m.z);
            }
            fuel += q.k.x * wt * dt * fk;
            expansion += q.m.w * wt;
            soot += q.k.y * wt * dt;
            dust += q.k.z * wt * dt;
            if (q.k.w > T) T = mix(T, q.k.w, 1.0 - exp(-dt * q.m.y * wt * fk));
        }
    }
    T = min(T, 2.6);
    imageStore(scal_out, c, vec4(soot, T, fuel, dust));
    imageStore(expand, c, vec4(expansion));
}
#endif

#ifdef VZ_CS_divergence
void divergence() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    ivec3 i = rb(c);
    if (solid(c)) {
        imageStore(rhs, i, vec4(0.0));
        imageStore(pres, i, vec4(0.0));
        imageStore(flags, i, uvec4(1u << 12u));
        return;
    }
    uint fl = 0u;
    vec3 vn[6];
    for (int k = 0; k < 6; ++k) {
        ivec3 n = c + DIRS[k];
        if (!inside(n)) {
            if (n.z < 0) {
                vn[k] = vec3(0.0);  // the floor is a wall
            } else {
                fl |= 1u << uint(k + 6);
                vn[k] = load(vel_in, n).xyz;  // open: the flow leaves unchanged
            }
        } else if (solid(n)) {
            vn[k] = vec3(0.0);
        } else {
            fl |= 1u << uint(k);
            vn[k] = texelFetch(vel_in, n, 0).xyz;
        }
    }
    float h = U.a.y;
    float div = (vn[0].x - vn[1].x + vn[2].y - vn[3].y + vn[4].z - vn[5].z) / (2.0 * h);
    imageStore(rhs, i, vec4((div - imageLoad(expand, c).x) * h * h));
    imageStore(flags, i, uvec4(fl));
}
#endif

#ifdef VZ_CS_pressure
void pressure() {
    uvec3 id = gl_GlobalInvocationID;
    ivec3 c = ivec3(2u * id.x + ((id.y + id.z + FL_PARITY) & 1u), id.y, id.z);
    if (!inside(c)) return;
    ivec3 i = rb(c);
    uint fl = imageLoad(flags, i).x;
    if ((fl & (1u << 12u)) != 0u) return;
    uint n = uint(bitCount(fl & 0xfffu));
    if (n == 0u) return;
    float sum = 0.0;
    for (int k = 0; k < 6; ++k)
        if ((fl & (1u << uint(k))) != 0u) sum += imageLoad(pres, rb(c + DIRS[k])).x;
    float nw = (sum - imageLoad(rhs, i).x) / float(n);
    imageStore(pres, i, vec4(mix(imageLoad(pres, i).x, nw, U.sun.w)));
}
#endif

#ifdef VZ_CS_project
void project() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    ivec3 i = rb(c);
    uint fl = imageLoad(flags, i).x;
    if ((fl & (1u << 12u)) != 0u) {
        imageStore(vel_out, c, vec4(0.0));
        return;
    }
    float p0 = imageLoad(pres, i).x;
    float p[6];
    for (int k = 0; k < 6; ++k) {
        if ((fl & (1u << uint(k))) != 0u) p[k] = imageLoad(pres, rb(c + DIRS[k])).x;
        else if ((fl & (1u << uint(k + 6))) != 0u) p[k] = 0.0;
        else p[k] = p0;
    }
    vec3 grad = vec3(p[0] - p[1], p[2] - p[3], p[4] - p[5]) / (2.0 * U.a.y);
    imageStore(vel_out, c, vec4(texelFetch(vel_in, c, 0).xyz - grad, 0.0));
}
#endif

#ifdef VZ_CS_curl
void curl() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!inside(c)) return;
    float k = 1.0 / (2.0 * U.a.y);
    vec3 dx = (load(vel_in, c + DIRS[0]).xyz - load(vel_in, c + DIRS[1]).xyz) * k;
    vec3 dy = (load(vel_in, c + DIRS[2]).xyz - load(vel_in, c + DIRS[3]).xyz) * k;
    vec3 dz = (load(vel_in, c + DIRS[4]).xyz - load(vel_in, c + DIRS[5]).xyz) * k;
    vec3 w = vec3(dy.z - dz.y, dz.x - dx.z, dx.y - dy.x);
    imageStore(curl_out, c, vec4(w, length(w)));
}
#endif

#ifdef VZ_CS_light
shared vec4 sh_e[64];
shared vec4 sh_f[64];
shared float sh_s[64];

const vec3 LDIRS[14] = vec3[14](vec3(1, 0, 0), vec3(-1, 0, 0), vec3(0, 1, 0), vec3(0, -1, 0), vec3(0, 0, 1), vec3(0, 0, -1),
                                vec3(0.577, 0.577, 0.577), vec3(0.577, 0.577, -0.577), vec3(0.577, -0.577, 0.577),
                                vec3(0.577, -0.577, -0.577), vec3(-0.577, 0.577, 0.577), vec3(-0.577, 0.577, -0.577),
                                vec3(-0.577, -0.577, 0.577), vec3(-0.577, -0.577, -0.577));
const float LDIST[4] = float[4](1.5, 4.5, 9.5, 17.0);
const float LLEN[4] = float[4](3.0, 4.0, 6.0, 9.0);

void light() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    uint li = gl_LocalInvocationIndex;
    float h = U.a.y;
    vec3 g = 2.0 * (vec3(c) + 0.5);
    vec4 s0 = samp(scal_in, g);
    float occ = fl_sigma(s0) + s0.y;
    for (int k = 0; k < 8; ++k) {
        vec3 o = vec3((k & 1) != 0 ? 2.0 : -2.0, (k & 2) != 0 ? 2.0 : -2.0, (k & 4) != 0 ? 2.0 : -2.0);
        vec4 s = samp(scal_in, g + o);
        occ = max(occ, fl_sigma(s) + s.y);
    }
    bool busy = occ > 0.002;
    vec4 e4 = vec4(0.0), f4 = vec4(0.0);
    float total = 0.0;
    if (busy) {
        float sun_depth = 0.0, t = 1.0, stp = 1.0;
        vec3 lim = vec3(FN) + 1.0;
        for (int i = 0; i < 26; ++i) {
            vec3 p = g + U.sun.xyz * t;
            if (any(lessThan(p, vec3(-1.0))) || any(greaterThan(p, lim))) break;
            sun_depth += fl_sigma(samp(scal_in, p)) * stp * h;
            t += stp;
            stp = min(stp * 1.18, 5.0);
        }
        float up_depth = 0.0;
        t = 1.0;
        for (int i = 0; i < 14; ++i) {
            vec3 p = g + vec3(0.0, 0.0, t);
            if (p.z > float(FNZ)) break;
            up_depth += fl_sigma(samp(scal_in, p)) * 3.5 * h;
            t += 3.5;
        }
        float glow = 0.0;
        for (int d = 0; d < 14; ++d) {
            float tr = 1.0;
            for (int j = 0; j < 4; ++j) {
                vec4 s = samp(scal_in, g + LDIRS[d] * LDIST[j]);
                float l = LLEN[j] * h;
                glow += fl_emitter(s, U.k2.z) * fl_radiance(fl_kelvin(s.y)) * l * tr;
                tr *= exp(-fl_sigma(s) * l * 0.8);
            }
        }
        imageStore(light_out, c, vec4(sun_depth, glow / 14.0, up_depth, 1.0));

        float vol = 8.0 * h * h * h;
        vec3 q = (vec3(c) + 0.5) / vec3(LN);
        float e = fl_emitter(s0, U.k2.z) * fl_radiance(fl_kelvin(s0.y)) * vol;
        total = max(s0.x, 0.0) * vol;
        vec3 v = samp(vel_in, g).xyz;
        ivec3 top = ivec3(LN) - 1;
        float out_v = (c.x == 0 ? max(-v.x, 0.0) : 0.0) + (c.x == top.x ? max(v.x, 0.0) : 0.0) +
                      (c.y == 0 ? max(-v.y, 0.0) : 0.0) + (c.y == top.y ? max(v.y, 0.0) : 0.0) +
                      (c.z == top.z ? max(v.z, 0.0) : 0.0);
        float flux = max(s0.x, 0.0) * out_v * 4.0 * h * h;
        e4 = vec4(e, e * q);
        f4 = vec4(flux, flux * q);
    } else {
        imageStore(light_out, c, vec4(0.0));
    }
    sh_e[li] = e4;
    sh_f[li] = f4;
    sh_s[li] = total;
    for (uint n = 32u; n > 0u; n >>= 1u) {
        barrier();
        if (li < n) {
            sh_e[li] += sh_e[li + n];
            sh_f[li] += sh_f[li + n];
            sh_s[li] += sh_s[li + n];
        }
    }
    barrier();
    if (li == 0u) {
        uvec3 wg = gl_WorkGroupID;
        uint rec = (wg.z * (LN.y / 4u) + wg.y) * (LN.x / 4u) + wg.x;
        stats[3u * rec] = sh_e[0];
        stats[3u * rec + 1u] = sh_f[0];
        stats[3u * rec + 2u] = vec4(sh_s[0], 0.0, 0.0, 0.0);
    }
}
#endif

#ifdef VZ_CS_coarse
void coarse() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (any(greaterThanEqual(c, ivec3(VOLNX, VOLNY, VOLNZ)))) return;
    float cs = U.coarse.w, h = U.a.y;
    vec3 box = vec3(FN) * h;
    vec3 lo = U.coarse.xyz + vec3(c) * cs;
    if (any(lessThanEqual(lo + cs, vec3(0.0))) || any(greaterThanEqual(lo, box))) return;
    float sum = 0.0;
    for (int k = 0; k < 8; ++k) {
        vec3 o = vec3(k & 1, (k >> 1) & 1, (k >> 2) & 1);
        vec3 p = lo + (o * 0.5 + 0.25) * cs;
        if (all(greaterThan(p, vec3(0.0))) && all(lessThan(p, box))) sum += fl_sigma(samp(scal_in, p / h));
    }
    float value = sum / 8.0;
    if (value > 1e-5) atomicAdd(coarse_acc[((uint(c.z) * VOLNY + uint(c.y)) * VOLNX + uint(c.x)) * 2u], uint(min(value, 50.0) * 4096.0 + 0.5));
}
#endif
