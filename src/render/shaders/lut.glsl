// Atmosphere tables: transmittance, multiple scattering, and the sky seen from the camera.

vec4 fs_trans(vec2 uv) {
    float u = (uv.x - 0.5 / 256.0) / (255.0 / 256.0);
    float v = (uv.y - 0.5 / 64.0) / (63.0 / 64.0);
    float R = G.planet.w;
    float H = sqrt(ATM_H * (2.0 * R + ATM_H));
    float rho = H * clamp(v, 0.0, 1.0);
    float r = sqrt(rho * rho + R * R);
    float h = rho * rho / (r + R);
    float dmin = ATM_H - h;
    float dmax = rho + H;
    float d = dmin + clamp(u, 0.0, 1.0) * (dmax - dmin);
    float mu = d == 0.0 ? 1.0 : clamp((H * H - rho * rho - d * d) / (2.0 * r * d), -1.0, 1.0);
    vec3 dir = vec3(sqrt(max(1.0 - mu * mu, 0.0)), mu, 0.0);
    vec3 od = vec3(0.0);
    float dt = d / 48.0;
    for (int i = 0; i < 48; ++i) {
        vec3 p = vec3(0.0, r, 0.0) + dir * (float(i) + 0.5) * dt;
        od += atm_ext(atm_density(length(p) - R)) * dt;
    }
    return vec4(exp(-od), 1.0);
}

vec4 fs_ms(vec2 uv) {
    float u = (uv.x - 0.5 / 32.0) / (31.0 / 32.0);
    float v = (uv.y - 0.5 / 32.0) / (31.0 / 32.0);
    float mu_s = 2.0 * clamp(u, 0.0, 1.0) - 1.0;
    float h = clamp(v, 0.0, 1.0) * ATM_H;
    float R = G.planet.w;
    vec3 o = vec3(0.0, R + max(h, 1.0), 0.0);
    vec3 sun = vec3(sqrt(max(1.0 - mu_s * mu_s, 0.0)), mu_s, 0.0);
    vec3 Ls = vec3(0.0), Fs = vec3(0.0);
    for (int k = 0; k < 64; ++k) {
        float z = 1.0 - (2.0 * float(k) + 1.0) / 64.0;
        float rr = sqrt(max(1.0 - z * z, 0.0));
        float az = float(k) * 2.399963;
        vec3 rd = vec3(rr * cos(az), z, rr * sin(az));
        vec2 top = ray_sphere(o, rd, R + ATM_H);
        vec2 gnd = ray_sphere(o, rd, R);
        bool hit = gnd.x > 0.0;
        float len = hit ? gnd.x : max(top.y, 0.0);
        float dt = len / 20.0;
        vec3 T = vec3(1.0), L = vec3(0.0), F = vec3(0.0);
        for (int i = 0; i < 20; ++i) {
            vec3 p = o + rd * (float(i) + 0.5) * dt;
            float r = length(p);
            float hh = r - R;
            vec3 d = atm_density(hh);
            vec3 ext = atm_ext(d);
            vec3 sc = RAYLEIGH * d.x + vec3(MIE_S * d.y);
            vec3 st = exp(-ext * dt);
            vec3 w = T * (1.0 - st) / max(ext, vec3(1e-12));
            L += w * sc * sun_trans(hh, dot(p / r, sun)) / (4.0 * PI);
            F += w * sc;
            T *= st;
        }
        if (hit) {
            vec3 n = normalize(o + rd * len);
            float ns = dot(n, sun);
            L += T * sun_trans(0.0, ns) * max(ns, 0.0) * 0.3 / PI;
        }
        Ls += L;
        Fs += F;
    }
    Ls /= 64.0;
    Fs /= 64.0;
    return vec4(Ls / max(vec3(1.0) - Fs, vec3(1e-4)), 1.0);
}

vec4 fs_sky(vec2 uv) {
    float v = 1.0 - uv.y;
    float s = 2.0 * v - 1.0;
    float el = sign(s) * s * s * PI / 2.0;
    float az = (uv.x - 0.5) * 2.0 * PI;
    vec3 rd = cos(el) * (cos(az) * G.east.xyz + sin(az) * G.north.xyz) + sin(el) * G.up.xyz;
    Scatter sc = sky_march(rd, 32, 0.5);
    vec3 c = sc.L;
    vec3 oc = -G.planet.xyz;
    vec2 g = ray_sphere(oc, rd, G.planet.w);
    if (g.x > 0.0) {
        vec3 n = normalize(oc + rd * g.x);
        float mu = dot(n, sun_v());
        c += sc.T * vec3(0.03, 0.06, 0.09) * sun_trans(0.0, mu) * max(mu, 0.0) * G.sun_dir.w / PI;
    }
    return vec4(c, 1.0);
}
