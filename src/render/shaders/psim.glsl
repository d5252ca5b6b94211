// The particle ring's step: one invocation a slot moves a live particle by the effects
// anchor's shift, ages it, pushes it by gravity, buoyancy, turbulence and wind by its kind,
// damps it and lays it on the ground plane under the anchor.
struct Particle {
    vec3 pos;
    float age;
    vec3 vel;
    float life;
    float size0, size1, temp, kind, drag, buoy, seed, alpha;
};

layout(std140, binding = 20) uniform PSimBlock {
    vec4 anchor;
    vec4 upv;
    vec4 cam_r;
    vec4 cam_u;
    vec4 wind;
    vec4 ve;
    vec4 vn;
    vec4 shift;
} PS;

layout(std430, binding = 21) buffer ParticleBlock {
    Particle parts[];
};

#ifdef VZ_CS_psim_main
layout(local_size_x = 64) in;

bool gas(int k) { return k == 0 || k == 2 || k == 5 || k == 7 || k == 8; }

void psim_main() {
    uint i = gl_GlobalInvocationID.x;
    if (i >= uint(parts.length())) return;
    Particle p = parts[i];
    if (p.age >= p.life) return;
    float dt = PS.upv.w;
    vec3 up = PS.upv.xyz;
    p.pos += PS.shift.xyz;
    p.age += dt;
    float k = p.age / p.life;
    int kind = int(round(p.kind));
    vec3 a = -up * 9.81;
    if (gas(kind)) {
        a = up * p.buoy * (0.15 + p.temp);
        vec3 n = textureLod(t_noise, p.pos * 0.011 + vec3(3.0 * p.seed, 0.04 * PS.cam_r.w, p.seed), 0.0).gba - 0.5;
        a += n * (7.0 + 13.0 * p.temp);
        // The wind takes the gas over more strongly as it ages.
        p.vel += (PS.wind.xyz - p.vel) * min(dt * 0.35 * k, 1.0);
        p.temp *= exp(-1.25 * dt);
    } else if (kind == 4) {
        a = vec3(0.0);
    } else if (kind == 6) {
        vec3 n = textureLod(t_noise, p.pos * 0.3 + vec3(9.0 * p.seed, 0.5 * PS.cam_r.w, 0.0), 0.0).gba - 0.5;
        a = -up * 4.0 + n * 14.0 + (PS.wind.xyz - p.vel) * 0.4;
    }
    p.vel += a * dt;
    p.vel *= exp(-p.drag * dt);
    p.pos += p.vel * dt;
    float h = dot(p.pos, up) - PS.anchor.w;
    if (h < 0.0 && kind != 4) {
        p.pos -= up * h;
        float vn = dot(p.vel, up);
        if (vn < 0.0) {
            if (kind == 1) {
                p.vel = (p.vel - up * 1.4 * vn) * 0.55;  // up at 40% of the fall, then 45% lost
            } else if (kind == 9) {
                p.vel = vn < -2.0 ? (p.vel - up * 1.3 * vn) * 0.3 : vec3(0.0);  // one bounce, then it lies
            } else if (kind == 3 || kind == 10) {
                p.age = p.life;  // gone where it lands
            } else if (kind == 6) {
                p.vel = vec3(0.0);
            } else {
                p.vel -= up * vn;  // slides
            }
        }
    }
    parts[i] = p;
}
#endif
