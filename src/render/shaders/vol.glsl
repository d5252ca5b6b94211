// The coarse smoke volume round the effects anchor, rebuilt while there is smoke: the gas
// particles splatted into fixed-point accumulators (the fire grid adds its own smoke to them),
// smoothed by a separable [1 4 6 4 1] filter, then each cell lit by marching toward the sun,
// straight up and round it through the smoke. Every lit surface reads the result as t_vlight.
layout(std430, binding = 22) buffer SmokeAccBlock { uint acc[]; };  // density, emitter per cell
layout(std430, binding = 23) buffer SmokeBlurA { vec2 blur_a[]; };
layout(std430, binding = 24) buffer SmokeBlurB { vec2 blur_b[]; };
#ifdef VZ_CS_light
layout(binding = 26) uniform sampler3D t_density;
layout(rgba16f, binding = 27) writeonly uniform image3D i_light;
#else
layout(rgba16f, binding = 25) writeonly uniform image3D i_density;
#endif

const int NX = 40, NY = 40, NZ = 48;
const float FIX = 4096.0;

int cell_index(ivec3 c) { return (c.z * NY + c.y) * NX + c.x; }
bool in_grid(ivec3 c) { return all(greaterThanEqual(c, ivec3(0))) && all(lessThan(c, ivec3(NX, NY, NZ))); }

#ifdef VZ_CS_splat
layout(local_size_x = 64) in;

void add_cell(ivec3 c, float w, float mass, float heat) {
    if (w <= 0.0 || !in_grid(c)) return;
    uint i = uint(cell_index(c)) * 2u;
    atomicAdd(acc[i], uint(mass * w * FIX + 0.5));
    if (heat > 0.0) atomicAdd(acc[i + 1u], uint(heat * w * FIX + 0.5));
}

void splat() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(parts.length())) return;
    Particle p = parts[i];
    if (!(p.age < p.life)) return;
    int kind = int(round(p.kind));
    if (!(kind == 0 || kind == 2 || kind == 5 || kind == 7 || kind == 8)) return;
    // Size and fade exactly as the drawing has them.
    float k = p.age / p.life;
    float size = mix(p.size0, p.size1, 1.0 - (1.0 - k) * (1.0 - k));
    float fade = smoothstep(0.0, 0.06, k) * (1.0 - smoothstep(0.55, 1.0, k));
    float tau_kind = (kind == 0 || kind == 8) ? 3.2 : kind == 5 ? 1.4 : 2.2;
    float tau = p.alpha * fade * tau_kind;
    if (tau <= 0.001) return;
    float cs = PS.ve.w;
    // The ball's whole extinction (tau over its diameter times its volume) per cell volume.
    float mass = tau * 2.0944 * size * size / (cs * cs * cs);
    float heat = kind == 0 ? mass * smoothstep(0.35, 2.2, p.temp) * 2.5 : 0.0;
    vec3 q = vec3(dot(p.pos, PS.ve.xyz), dot(p.pos, PS.vn.xyz), dot(p.pos, PS.upv.xyz) - PS.vn.w);
    vec3 g = q / cs + vec3(20.0, 20.0, 0.0) - 0.5;  // cell centres at whole numbers
    float R = size / cs;
    if (R < 1.5) {
        vec3 c0 = floor(g), f = g - c0;
        ivec3 b = ivec3(c0);
        for (int o = 0; o < 8; ++o) {
            ivec3 d = ivec3(o & 1, (o >> 1) & 1, (o >> 2) & 1);
            vec3 w3 = mix(1.0 - f, f, vec3(d));
            add_cell(b + d, w3.x * w3.y * w3.z, mass, heat);
        }
        return;
    }
    // A big ball: a parabolic profile over its cells, the radius capped so that a huge one
    // stays affordable; the profile's integral keeps its mass.
    float Rc = min(R, 3.5);
    float norm = 1.0 / (1.6755 * Rc * Rc * Rc);
    ivec3 lo = max(ivec3(ceil(g - Rc)), ivec3(0));
    ivec3 hi = min(ivec3(floor(g + Rc)), ivec3(NX - 1, NY - 1, NZ - 1));
    for (int z = lo.z; z <= hi.z; ++z)
        for (int y = lo.y; y <= hi.y; ++y)
            for (int x = lo.x; x <= hi.x; ++x) {
                vec3 d = vec3(x, y, z) - g;
                add_cell(ivec3(x, y, z), (1.0 - dot(d, d) / (Rc * Rc)) * norm, mass, heat);
            }
}
#endif

#if defined(VZ_CS_blur_x) || defined(VZ_CS_blur_y) || defined(VZ_CS_blur_z)
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;
const float BW[5] = float[5](1.0 / 16.0, 4.0 / 16.0, 6.0 / 16.0, 4.0 / 16.0, 1.0 / 16.0);
#endif

#ifdef VZ_CS_blur_x
void blur_x() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!in_grid(c)) return;
    vec2 s = vec2(0.0);
    for (int k = -2; k <= 2; ++k) {
        ivec3 n = c + ivec3(k, 0, 0);
        if (!in_grid(n)) continue;  // outside counts as nothing
        uint i = uint(cell_index(n)) * 2u;
        s += BW[k + 2] * vec2(float(acc[i]), float(acc[i + 1u])) / FIX;
    }
    blur_a[cell_index(c)] = s;
}
#endif

#ifdef VZ_CS_blur_y
void blur_y() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!in_grid(c)) return;
    vec2 s = vec2(0.0);
    for (int k = -2; k <= 2; ++k) {
        ivec3 n = c + ivec3(0, k, 0);
        if (in_grid(n)) s += BW[k + 2] * blur_a[cell_index(n)];
    }
    blur_b[cell_index(c)] = s;
}
#endif

#ifdef VZ_CS_blur_z
void blur_z() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!in_grid(c)) return;
    vec2 s = vec2(0.0);
    for (int k = -2; k <= 2; ++k) {
        ivec3 n = c + ivec3(0, 0, k);
        if (in_grid(n)) s += BW[k + 2] * blur_b[cell_index(n)];
    }
    imageStore(i_density, c, vec4(s, 0.0, 0.0));
}
#endif

#ifdef VZ_CS_light
layout(local_size_x = 4, local_size_y = 4, local_size_z = 4) in;

const vec3 VDIM = vec3(NX, NY, NZ);

vec2 density_at(vec3 p) {
    vec3 t = p / VDIM;
    if (any(lessThan(t, vec3(0.0))) || any(greaterThan(t, vec3(1.0)))) return vec2(0.0);
    return textureLod(t_density, t, 0.0).xy;
}

void light() {
    ivec3 c = ivec3(gl_GlobalInvocationID);
    if (!in_grid(c)) return;
    vec3 g = vec3(c) + 0.5;
    float cs = PS.ve.w;
    vec3 sw = sun_v();
    vec3 s = vec3(dot(sw, PS.ve.xyz), dot(sw, PS.vn.xyz), dot(sw, PS.upv.xyz));
    // Toward the sun, in cell-sized steps that lengthen as the ray leaves the core.
    float od = 0.0, t = 0.5, dt = 1.0;
    for (int i = 0; i < 28; ++i) {
        vec3 p = g + s * t;
        if (any(lessThan(p, vec3(-1.0))) || any(greaterThan(p, VDIM + 1.0))) break;
        od += density_at(p).x * dt * cs;
        t += dt;
        dt = min(1.12 * dt, 3.0);
    }
    // Straight up, for the sky it sees.
    float odu = 0.0;
    t = 0.5;
    for (int i = 0; i < 14; ++i) {
        vec3 p = g + vec3(0.0, 0.0, t);
        if (p.z > float(NZ + 1)) break;
        odu += density_at(p).x * 1.5 * cs;
        t += 1.5;
    }
    // The burning gas round it: emission over 14 directions, each ray dimmed by the smoke on it.
    const float R[4] = float[4](0.0, 1.0, 2.5, 4.5);
    const float L[4] = float[4](0.6, 1.2, 1.7, 2.4);
    float glow = 0.0;
    for (int d = 0; d < 14; ++d) {
        vec3 dir;
        if (d < 6) dir = vec3(d == 0 ? 1.0 : d == 1 ? -1.0 : 0.0, d == 2 ? 1.0 : d == 3 ? -1.0 : 0.0, d == 4 ? 1.0 : d == 5 ? -1.0 : 0.0);
        else dir = 0.577 * vec3((d & 1) != 0 ? 1.0 : -1.0, (d & 2) != 0 ? 1.0 : -1.0, (d & 4) != 0 ? 1.0 : -1.0);
        float tr = 1.0;
        for (int k = 0; k < 4; ++k) {
            vec2 e = density_at(g + dir * R[k]);
            float l = L[k] * cs;
            glow += e.y * l * tr;
            tr *= exp(-0.8 * e.x * l);
        }
    }
    imageStore(i_light, c, vec4(od, glow / 14.0, odu, density_at(g).x));
}
#endif
