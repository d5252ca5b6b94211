// The airliner's flight-deck displays: the primary flight and navigation displays, the two
// engine displays, the control display units' screens and the small readouts of the
// glareshield and pedestal, drawn from the jet readings in the Obj params. Put after the
// lettering, whose helpers it prints with.
//
// Display coordinates run -1..1 across a screen, y up. Each display keeps the one glyph that
// lies under the point and inks it once at the end, so the font's strokes are tested once per
// fragment however many texts a page carries.
//
// Only the airliner's own instrument program carries it; every other program keeps an empty
// surface.
#if VZ_SCREENS == 1

const vec3 RED747 = vec3(1.0, 0.1, 0.05);

// The one text of a display under the point: kind 0 none, 1 a number (v, dec, pad), 2 a table
// string (v its id), 3 made-up text (n glyphs, v the seed); p is the point in the text's own
// frame. The pages only choose it; its glyph is laid and inked once, at the end. Where the
// margins of two lines meet, the line whose glyphs the point lies nearer wins (fit: how far
// outside them, in glyph units).
struct Say747 {
    int kind;
    vec2 p, c;
    float v;
    int dec, n;
    float h, align, aa;
    vec3 col;
    float fit;
};
// How far p lies outside the glyphs of a line of n glyphs of height h at c; 99 off its margin.
float over747(vec2 p, vec2 c, int n, float h, float align) {
    vec2 q = line_at(p, c, n, h, align);
    if (q.x < -0.6 || q.x > 1.45 * float(n) || q.y < -0.6 || q.y > 2.6) return 99.0;
    return max(max(-q.y, q.y - 2.0), 0.0) + max(max(-q.x, q.x - 1.45 * float(n) + 0.45), 0.0);
}
// The glyphs num_cell lays for v (sign, digits and point), counted in floats: the displays'
// numbers have six digits at most.
int num_len747(float v, int dec, int pad) {
    float x = round(abs(v) * (dec == 0 ? 1.0 : dec == 1 ? 10.0 : 100.0));
    int nd = 1 + int(x >= 10.0) + int(x >= 100.0) + int(x >= 1000.0) + int(x >= 10000.0) + int(x >= 100000.0);
    return int(v < 0.0) + max(nd, max(dec + 1, pad)) + int(dec > 0);
}
void say_num(inout Say747 t, vec2 p, vec2 c, float v, int dec, int pad, float h, float align, vec3 col) {
    float f = over747(p, c, num_len747(v, dec, pad), h, align);
    if (f <= t.fit) t = Say747(1, p, c, v, dec, pad, h, align, t.aa, col, f);
}
void say_str(inout Say747 t, vec2 p, vec2 c, uint id, float h, float align, vec3 col) {
    float f = over747(p, c, str_len(id), h, align);
    if (f <= t.fit) t = Say747(2, p, c, float(id), 0, 0, h, align, t.aa, col, f);
}
void say_rtext(inout Say747 t, vec2 p, vec2 c, int n, float seed, float h, float align, vec3 col) {
    float f = over747(p, c, n, h, align);
    if (f <= t.fit) t = Say747(3, p, c, seed, 0, n, h, align, t.aa, col, f);
}
// The ink of the chosen text.
float said747(Say747 t) {
    Cell c = NO_CELL;
    if (t.kind == 1) c = num_cell(t.p, t.c, t.v, t.dec, t.n, t.h, t.aa, t.align);
    else if (t.kind == 2) c = str_cell(t.p, t.c, uint(t.v), t.h, t.aa, t.align);
    else if (t.kind == 3) c = rtext_cell(t.p, t.c, t.n, t.v, t.h, t.aa, t.align);
    return cell_ink(c);
}

// An upright isosceles triangle, its base at y_base and its tip at y_tip (either way up).
float tri747(vec2 q, float y_base, float y_tip, float hw) {
    float h = y_tip - y_base, t = (q.y - y_base) / h;
    return max(max(-t, t - 1.0) * abs(h), abs(q.x) - hw * (1.0 - t));
}

// Clockwise from straight up, in degrees, as the displays' compass cards count.
vec2 dir747(float deg) { float a = rad_(deg); return vec2(sin(a), cos(a)); }

vec3 pfd747(vec2 p, float pu, inout Say747 t) {
    vec4 r0 = O.params[0], r1 = O.params[1], r3 = O.params[3];
    float ias = r0.x, alt = r0.y, vs = r0.z, hdg = r0.w, pitch = r1.x, bank = r1.y, slip = r1.w;
    vec3 c = vec3(0.0);
    const vec2 C = vec2(0.0, 0.06);

    // The attitude window: sky and ground round the horizon, turned by the bank.
    float win = sd_box(p, C, vec2(0.34, 0.38)) - 0.06;
    vec2 q = rot_(p - C, -rad_(bank));
    float yh = -0.021 * pitch;
    if (win < 0.004 + pu) {
        c = q.y > yh ? C_SKY : C_GND;
        float ink = aa_line(q.y - yh, 0.006, pu);
        float rel = (q.y - yh) / 0.021;
        int k = int(round(rel / 2.5));
        if (k != 0 && abs(q.y) < 0.30) {
            float deg = 2.5 * float(k), ry = yh + 0.021 * deg;
            int ka = abs(k);
            float hl = ka % 4 == 0 ? 0.14 : ka % 2 == 0 ? 0.07 : 0.035;
            ink = max(ink, aa_fill(sd_box(q, vec2(0.0, ry), vec2(hl, 0.0045)), pu));
            if (ka % 4 == 0) say_num(t, q, vec2(sign(q.x) * (hl + 0.06), ry), abs(deg), 0, 0, 0.05, 0.0, C_WHITE);
        }
        c = put(c, C_WHITE, ink);
        c *= aa_fill(win, pu);
        c = put(c, vec3(0.0), aa_line(win, 0.004, pu));
    }

    // The bank scale, fixed, and its pointer and slip brick, turning with the sky.
    vec2 b = p - C;
    float ba = degrees(atan(b.x, b.y)), bank_ink = 0.0;
    for (int i = 0; i < 5; ++i) {
        float m = i == 0 ? 10.0 : i == 1 ? 20.0 : i == 2 ? 30.0 : i == 3 ? 45.0 : 60.0;
        vec2 d = dir747(ba < 0.0 ? -m : m);
        float len = (i == 2 || i == 4) ? 0.06 : 0.035;
        bank_ink = max(bank_ink, seg_line(b, 0.40 * d, (0.40 + len) * d, 0.005, pu));
    }
    bank_ink = max(bank_ink, aa_fill(tri747(b, 0.45, 0.40, 0.03), pu));
    bank_ink = max(bank_ink, aa_fill(tri747(q, 0.35, 0.40, 0.03), pu));
    bank_ink = max(bank_ink, box_line(q, vec2(0.05 * clamp(slip, -1.0, 1.0), 0.325), vec2(0.032, 0.012), 0.004, pu));
    c = put(c, C_WHITE, bank_ink);

    // The aeroplane symbol over the flight director's bars.
    float fd = max(seg_line(p, vec2(0.01, -0.14), vec2(0.01, 0.26), 0.006, pu),
                   seg_line(p, vec2(-0.2, 0.048), vec2(0.2, 0.048), 0.006, pu));
    vec2 s = vec2(abs(p.x), p.y);
    float sym = min(sd_box(s, vec2(0.20, C.y), vec2(0.075, 0.012)), sd_box(s, vec2(0.135, C.y - 0.03), vec2(0.012, 0.035)));
    sym = min(sym, sd_box(p, C, vec2(0.014)));
    c = put(c, vec3(0.0), aa_fill(sym - 0.006, pu));
    c = put(c, vec3(0.95), aa_fill(sym, pu));
    c = put(c, C_MAG, fd);

    // The speed tape, its barber pole above the maximum operating speed, readout and targets.
    bool in_speed_box = sd_box(p, vec2(-0.75, 0.04), vec2(0.12, 0.055)) < 0.0;
    if (p.x > -0.86 && p.x < -0.58 && abs(p.y - 0.04) < 0.56) {
        c = C_TAPE;
        float v = ias + (p.y - 0.04) / 0.0072;
        float tick = 10.0 * round(v / 10.0);
        c = put(c, C_WHITE, aa_fill(sd_box(p, vec2(-0.5975, 0.04 + (tick - ias) * 0.0072), vec2(0.0175, 0.004)), pu));
        float n = 20.0 * round(v / 20.0);
        if (n >= 0.0 && !in_speed_box) say_num(t, p, vec2(-0.63, 0.04 + (n - ias) * 0.0072), n, 0, 0, 0.058, 1.0, C_WHITE);
        if (p.x > -0.60 && v > 365.0) {
            float y365 = 0.04 + (365.0 - ias) * 0.0072;
            c = fract((p.y - y365) / 0.06) < 0.5 ? vec3(0.9, 0.05, 0.03) : vec3(0.0);
        }
    }
    float sb = sd_box(p, vec2(-0.75, 0.04), vec2(0.12, 0.055));
    c = put(c, vec3(0.0), aa_fill(sb, pu));
    c = put(c, C_WHITE, aa_line(sb, 0.005, pu));
    if (in_speed_box) say_num(t, p, vec2(-0.65, 0.04), floor(max(ias, 0.0)), 0, 0, 0.075, 1.0, C_WHITE);
    say_num(t, p, vec2(-0.72, 0.68), 10.0 * round(max(ias, 140.0) / 10.0), 0, 0, 0.07, 0.0, C_MAG);
    if (r3.x > 0.4) {
        if (p.x > -0.83) say_num(t, p, vec2(-0.72, -0.62), round(r3.x * 1000.0), 0, 3, 0.065, 0.0, C_WHITE);
        c = put(c, C_WHITE, aa_fill(length(p - vec2(-0.81, -0.652)) - 0.007, pu));
    }

    // The altitude tape, readout, selected altitude and the pressure setting.
    float ab = sd_box(p, vec2(0.72, 0.04), vec2(0.15, 0.055));
    if (p.x > 0.56 && p.x < 0.84 && abs(p.y - 0.04) < 0.56) {
        c = C_TAPE;
        float v = alt + (p.y - 0.04) / 0.0011;
        float tick = 100.0 * round(v / 100.0);
        c = put(c, C_WHITE, aa_fill(sd_box(p, vec2(0.5775, 0.04 + (tick - alt) * 0.0011), vec2(0.0175, 0.004)), pu));
        float n = 200.0 * round(v / 200.0);
        if (ab >= 0.0) say_num(t, p, vec2(0.61, 0.04 + (n - alt) * 0.0011), n, 0, 0, 0.05, -1.0, C_WHITE);
    }
    c = put(c, vec3(0.0), aa_fill(ab, pu));
    c = put(c, C_WHITE, aa_line(ab, 0.005, pu));
    if (ab < 0.0) say_num(t, p, vec2(0.85, 0.04), 20.0 * round(alt / 20.0), 0, 0, 0.07, 1.0, C_WHITE);
    say_num(t, p, vec2(0.70, 0.68), (floor(alt / 1000.0) + 1.0) * 1000.0, 0, 0, 0.07, 0.0, C_MAG);
    say_str(t, p, vec2(0.70, -0.62), S_STD, 0.06, 0.0, C_GREEN);

    // The vertical speed scale and its needle.
    if (p.x > 0.88 && abs(p.y - 0.04) < 0.42) {
        c = 0.9 * C_TAPE;
        float y = p.y - 0.04, mk = min(abs(y), abs(abs(y) - 0.12));
        mk = min(mk, min(abs(abs(y) - 0.24), abs(abs(y) - 0.36)));
        float ink = p.x <= 0.92 ? aa_line(mk, 0.004, pu) : 0.0;
        float v = clamp(vs / 1000.0, -6.0, 6.0), av = abs(v);
        float yv = 0.04 + sign(v) * (av <= 2.0 ? 0.12 * av : 0.24 + 0.03 * (av - 2.0));
        ink = max(ink, seg_line(p, vec2(0.89, yv), vec2(1.05, 0.04), 0.005, pu));
        c = put(c, C_WHITE, ink);
    }
    if (abs(vs) > 400.0)
        say_num(t, p, vec2(0.94, vs > 0.0 ? 0.55 : -0.47), 50.0 * round(abs(vs) / 50.0), 0, 0, 0.045, 0.0, C_WHITE);

    // The top of the compass rose, turning under a fixed index.
    vec2 h = p - vec2(0.0, -1.38);
    float hr = length(h);
    if (p.y > -0.98 && hr < 0.66) {
        c = 0.95 * C_TAPE;
        float card = hdg + degrees(atan(h.x, h.y));
        float k = 5.0 * round(card / 5.0);
        bool ten = mod(k, 10.0) < 0.5;
        vec2 d = dir747(k - hdg);
        float ink = seg_line(h, 0.66 * d, (ten ? 0.61 : 0.63) * d, 0.004, pu);
        c = put(c, C_WHITE, ink);
        float m = 30.0 * round(card / 30.0);
        say_num(t, h, 0.56 * dir747(m - hdg), mod(m / 10.0 + 36.0, 36.0), 0, 0, 0.06, 0.0, C_WHITE);
    }
    c = put(c, C_WHITE, aa_fill(tri747(p, -0.68, -0.72, 0.025), pu));

    // The modes, fixed.
    float sep = max(seg_line(p, vec2(-0.27, 0.80), vec2(-0.27, 0.97), 0.004, pu), seg_line(p, vec2(0.27, 0.80), vec2(0.27, 0.97), 0.004, pu));
    c = put(c, C_WHITE, sep);
    if (p.y > 0.78) {
        say_str(t, p, vec2(-0.55, 0.88), S_SPD, 0.075, 0.0, C_GREEN);
        say_str(t, p, vec2(0.0, 0.88), S_LNAV, 0.075, 0.0, C_GREEN);
        say_str(t, p, vec2(0.55, 0.88), S_VNAV_PTH, 0.075, 0.0, C_GREEN);
    }
    say_str(t, p, vec2(0.0, 0.62), S_CMD, 0.09, 0.0, C_GREEN);

    // The radio altitude near the ground.
    if (r3.z < 2500.0) say_num(t, p, vec2(0.0, -0.36), 10.0 * round(r3.z / 10.0), 0, 0, 0.08, 0.0, C_WHITE);
    return c;
}

// The navigation display's map mode: compass arc, range ring, the route and its waypoints.
vec3 nd747(vec2 p, float pu, inout Say747 t) {
    vec4 r0 = O.params[0], r3 = O.params[3];
    float ias = r0.x, alt = r0.y, hdg = r0.w;
    const vec2 A = vec2(0.0, -0.66);
    const float R = 1.30;
    vec3 c = vec3(0.0);
    vec2 q = p - A;
    float r = length(q), a = atan(q.x, q.y);

    float ink = 0.0;
    if (abs(a) <= 0.95) {
        ink = aa_line(r - R, 0.005, pu);
        float card = hdg + degrees(a), k = 5.0 * round(card / 5.0);
        vec2 d = dir747(k - hdg);
        ink = max(ink, seg_line(q, R * d, (R - (mod(k, 10.0) < 0.5 ? 0.06 : 0.03)) * d, 0.004, pu));
        if (abs(a) < 0.85) {
            float m = 30.0 * round(card / 30.0);
            say_num(t, q, (R - 0.12) * dir747(m - hdg), mod(m / 10.0 + 36.0, 36.0), 0, 0, 0.08, 0.0, C_WHITE);
        }
    }
    c = put(c, C_WHITE, ink);
    if (abs(a) <= 1.3 && fract(9.0 * a) >= 0.5) c = put(c, 0.8 * C_WHITE, aa_line(r - 0.5 * R, 0.004, pu));

    // The route on its fixed course, passing just right of the aircraft.
    vec2 d = dir747(292.0 - hdg), n = vec2(d.y, -d.x), o = q - 0.05 * n;
    float along = dot(o, d), across = dot(o, n);
    if (along >= -0.25 && r < R) c = put(c, C_MAG, aa_line(across, 0.005, pu));
    for (int i = 0; i < 3; ++i) {
        float at = i == 0 ? 0.35 : i == 1 ? 0.90 : 1.45;
        vec2 wc = 0.05 * n + at * d;
        if (length(wc) >= R) continue;
        vec2 w = abs(q - wc);
        float star = (min(w.x + 4.0 * w.y, 4.0 * w.x + w.y) - 0.06) / 4.12;
        vec3 col = i == 0 ? C_MAG : C_WHITE;
        c = put(c, col, aa_line(star, 0.004, pu));
        say_str(t, q, wc + vec2(0.08, -0.02), i == 1 ? S_DERBY : S_CARPE, 0.06, -1.0, col);
    }

    // An airport beside the route and the aeroplane.
    vec2 ap = vec2(-0.55, 0.62);
    c = put(c, C_CYAN, aa_line(length(q - ap) - 0.035, 0.005, pu));
    say_str(t, q, ap + vec2(0.06, -0.05), S_SFO, 0.055, -1.0, C_CYAN);
    c = put(c, C_WHITE, aa_line(tri747(q, 0.0, 0.11, 0.045), 0.004, pu));

    // The heading box and the data round the edges.
    float hb = sd_box(p, vec2(0.0, 0.83), vec2(0.12, 0.065));
    c = put(c, vec3(0.0), aa_fill(hb, pu));
    c = put(c, C_WHITE, aa_line(hb, 0.005, pu));
    if (p.y > 0.6) {
        say_num(t, p, vec2(0.0, 0.83), mod(floor(hdg + 0.5), 360.0), 0, 3, 0.09, 0.0, C_WHITE);
        say_str(t, p, vec2(-0.15, 0.82), S_HDG, 0.06, 1.0, C_GREEN);
        say_str(t, p, vec2(0.15, 0.82), S_MAG, 0.06, -1.0, C_GREEN);
        say_str(t, p, vec2(-0.93, 0.86), S_GS, 0.05, -1.0, C_WHITE);
        say_num(t, p, vec2(-0.85, 0.86), round(r3.y), 0, 0, 0.07, -1.0, C_WHITE);
        say_str(t, p, vec2(-0.6, 0.86), S_TAS, 0.05, -1.0, C_WHITE);
        say_num(t, p, vec2(-0.49, 0.86), round(ias * (1.0 + 0.000017 * alt)), 0, 0, 0.07, -1.0, C_WHITE);
        say_str(t, p, vec2(0.93, 0.88), S_CARPE, 0.065, 1.0, C_MAG);
        say_str(t, p, vec2(0.93, 0.78), S_2219_0Z, 0.058, 1.0, C_WHITE);
        say_str(t, p, vec2(0.93, 0.68), S_35_0NM, 0.058, 1.0, C_WHITE);
    }
    if (p.y < -0.6) {
        say_str(t, p, vec2(-0.92, -0.90), S_VOR_L, 0.06, -1.0, C_GREEN);
        say_str(t, p, vec2(-0.93, -0.70), S_TFC, 0.05, -1.0, C_CYAN);
        say_str(t, p, vec2(-0.93, -0.78), S_ARPT, 0.05, -1.0, C_CYAN);
    }
    return c;
}

// An engine tape at x from y0 to y1: value v of full scale, red line at r.
vec3 eng_tape(vec3 c, vec2 p, float x, float y0, float y1, float v, float r, float pu) {
    float hy = (y1 - y0) / 2.0;
    c = put(c, C_WHITE, box_line(p, vec2(x, y0 + hy), vec2(0.028, hy), 0.004, pu));
    float top = y0 + (y1 - y0) * sat(v);
    c = put(c, vec3(0.92), aa_fill(max(sd_box(p, vec2(x, y0 + hy), vec2(0.019, hy - 0.009)), p.y - top), pu));
    c = put(c, RED747, seg_line(p, vec2(x - 0.048, y0 + (y1 - y0) * r), vec2(x + 0.048, y0 + (y1 - y0) * r), 0.006, pu));
    return c;
}

// An engine's fan speed, with its own small spread about the common reading.
float n1_747(int i) { return max(O.params[2].x + (hash1(3.3 * float(i)) - 0.5) * 0.006, 0.0); }

// The upper engine display: pressure ratio, fan speed and gas temperature of four engines,
// the gear, the flaps and the fuel.
vec3 eicas747(vec2 p, float pu, inout Say747 t) {
    vec4 r2 = O.params[2], r3 = O.params[3], r4 = O.params[4];
    vec3 c = vec3(0.0);
    int i = clamp(int(round((p.x + 0.80) / 0.24)), 0, 3);
    float x = -0.80 + 0.24 * float(i);
    if (abs(p.x - x) < 0.12) {
        float n1 = n1_747(i);
        float epr = 1.0 + 0.62 * pow(sat((n1 - 0.2) / 0.85), 1.6);
        float egt = r2.y + (hash1(float(i) + 7.0) - 0.5) * 18.0;
        c = eng_tape(c, p, x, 0.30, 0.66, (epr - 0.9) / 0.8, 0.95, pu);
        c = eng_tape(c, p, x, -0.24, 0.12, n1 / 1.15, 1.115 / 1.15, pu);
        c = eng_tape(c, p, x, -0.78, -0.42, egt / 700.0, 650.0 / 700.0, pu);
        float yr = 0.30 + 0.36 * (1.58 - 0.9) / 0.8;
        c = put(c, C_GREEN, seg_line(p, vec2(x - 0.045, yr), vec2(x + 0.045, yr), 0.005, pu));
        c = put(c, C_WHITE, box_line(p, vec2(x, 0.75), vec2(0.085, 0.045), 0.004, pu));
        c = put(c, C_WHITE, box_line(p, vec2(x, 0.20), vec2(0.085, 0.045), 0.004, pu));
        c = put(c, C_WHITE, box_line(p, vec2(x, -0.34), vec2(0.085, 0.045), 0.004, pu));
        if (p.y > 0.7) {
            say_num(t, p, vec2(x, 0.75), epr, 2, 0, 0.06, 0.0, C_WHITE);
            say_num(t, p, vec2(x, 0.86), 1.58, 2, 0, 0.05, 0.0, C_GREEN);
        }
        say_num(t, p, vec2(x, 0.20), 100.0 * n1, 1, 0, 0.06, 0.0, C_WHITE);
        say_num(t, p, vec2(x, -0.34), round(egt), 0, 0, 0.06, 0.0, C_WHITE);
    }
    if (p.x < -0.3) {
        say_str(t, p, vec2(-0.44, 0.48), S_EPR, 0.05, 0.0, C_CYAN);
        say_str(t, p, vec2(-0.44, -0.06), S_N1, 0.05, 0.0, C_CYAN);
        say_str(t, p, vec2(-0.44, -0.60), S_EGT, 0.05, 0.0, C_CYAN);
        say_str(t, p, vec2(-0.92, 0.92), S_TAT, 0.045, -1.0, C_CYAN);
        say_num(t, p, vec2(-0.78, 0.92), round(r3.w), 0, 0, 0.05, -1.0, C_WHITE);
    }

    // The gear: down and locked, in transit (hatched) or up.
    float gear = r4.z, gb = sd_box(p, vec2(0.62, -0.18), vec2(0.11, 0.045));
    if (gear >= 0.999) {
        c = put(c, C_GREEN, aa_line(gb, 0.004, pu));
        say_str(t, p, vec2(0.62, -0.18), S_DOWN, 0.055, 0.0, C_GREEN);
    } else if (gear > 0.001) {
        float hatch = fract((p.x + p.y) * 18.0) < 0.5 ? 1.0 : 0.0;
        c = put(c, C_WHITE, max(aa_line(gb, 0.004, pu), hatch * aa_fill(gb, pu)));
    } else {
        say_str(t, p, vec2(0.62, -0.18), S_UP, 0.055, 0.0, C_WHITE);
    }
    say_str(t, p, vec2(0.62, -0.27), S_GEAR, 0.045, 0.0, C_CYAN);

    // The flaps, only while they are out.
    float flaps = r4.w;
    if (flaps > 0.5) {
        float yf = 0.40 - 0.42 * sat(flaps / 30.0);
        float fb = sd_box(p, vec2(0.88, 0.19), vec2(0.022, 0.21));
        c = put(c, C_GREEN, aa_fill(max(fb, max(p.y - 0.40, yf - p.y)), pu));
        c = put(c, C_WHITE, aa_line(fb, 0.004, pu));
        c = put(c, C_MAG, seg_line(p, vec2(0.85, yf), vec2(0.91, yf), 0.006, pu));
        say_num(t, p, vec2(0.80, yf), round(flaps), 0, 0, 0.05, 1.0, C_GREEN);
        say_str(t, p, vec2(0.88, 0.46), S_FLAPS, 0.045, 0.0, C_CYAN);
    }

    if (p.y < -0.8) {
        say_str(t, p, vec2(-0.15, -0.88), S_TOTAL_FUEL, 0.045, -1.0, C_CYAN);
        say_num(t, p, vec2(0.42, -0.88), r2.w / 1000.0, 1, 0, 0.065, 0.0, C_WHITE);
        say_str(t, p, vec2(0.55, -0.88), S_KGS_X_1000, 0.04, -1.0, C_CYAN);
    }
    return c;
}

// The lower engine display: six rows of secondary readings, four engines.
void eicas2_747(vec2 p, float pu, inout Say747 t, inout vec3 c) {
    const float rows[6] = float[6](0.62, 0.30, 0.0, -0.30, -0.55, -0.80);
    int row = 0;
    for (int k = 1; k < 6; ++k)
        if (abs(p.y - rows[k]) < abs(p.y - rows[row])) row = k;
    float y = rows[row];
    uint label = row == 0 ? S_N2 : row == 1 ? S_FF : row == 2 ? S_OIL_P : row == 3 ? S_OIL_T : row == 4 ? S_OIL_Q : S_VIB;
    say_str(t, p, vec2(0.0, y), label, 0.05, 0.0, C_CYAN);
    int i = p.x < -0.56 ? 0 : p.x < 0.0 ? 1 : p.x < 0.56 ? 2 : 3;
    float x = i == 0 ? -0.72 : i == 1 ? -0.40 : i == 2 ? 0.40 : 0.72;
    float n1 = n1_747(i), j = hash1(5.1 * float(i));
    float v = row == 0 ? 100.0 * (0.6 + 0.4 * sat(1.05 * n1) + 0.01 * (j - 0.5))
            : row == 1 ? O.params[2].z * (0.98 + 0.04 * j) / 1000.0
            : row == 2 ? round(40.0 + 30.0 * n1 + 3.0 * j)
            : row == 3 ? round(80.0 + 50.0 * n1 + 6.0 * j)
            : row == 4 ? round(17.0 + 2.0 * j)
                       : 0.3 + 0.6 * n1 * j;
    int dec = row == 0 || row == 1 || row == 5 ? 1 : 0;
    say_num(t, p, vec2(x, y), v, dec, 0, 0.06, 0.0, C_WHITE);
    if (row < 2) c = put(c, C_WHITE, box_line(p, vec2(x, y), vec2(0.085, 0.045), 0.004, pu));
}

// A control display unit's page: a title and thirteen lines of made-up text.
void cdu747(int id, vec2 p, float pu, inout Say747 t) {
    int line = clamp(int(floor((1.0 - p.y) * 7.0)), 0, 13);
    float y = 1.0 - (float(line) + 0.5) * (2.0 / 14.0);
    if (line == 0) {
        say_str(t, p, vec2(0.0, y), id == 24 ? S_ACT_RTE_1_LEGS : S_MENU, 0.09, 0.0, C_WHITE);
        return;
    }
    float seed = 13.1 * float(line) + (id == 25 ? 50.0 : 0.0);
    bool odd = line % 2 == 1;
    float h = odd ? 0.095 : 0.075;
    vec3 left = line == 1 ? C_MAG : odd ? C_GREEN : C_WHITE;
    if (p.x < 0.0) {
        say_rtext(t, p, vec2(-0.93, y), 5 + int(floor(hash1(seed) * 4.0)), seed, h, -1.0, left);
    } else if (hash1(seed + 4.0) >= 0.3) {
        say_rtext(t, p, vec2(0.93, y), 3 + int(floor(hash1(seed + 2.0) * 6.0)), seed + 9.0, h, 1.0, odd ? C_WHITE : C_GREEN);
    }
}

// The emitted colour of display id at uv (-1..1, y up), footprint px.
vec3 display747(int id, vec2 uv, float px) {
    float pu = max(px, 0.003);
    Say747 t = Say747(0, vec2(0.0), vec2(0.0), 0.0, 0, 0, 1.0, 0.0, pu, vec3(0.0), 98.0);
    vec3 c = vec3(0.0);
    vec4 r0 = O.params[0];
    if (id == 20) c = pfd747(uv, pu, t);
    else if (id == 21) c = nd747(uv, pu, t);
    else if (id == 22) c = eicas747(uv, pu, t);
    else if (id == 23) eicas2_747(uv, pu, t, c);
    else if (id == 24 || id == 25) cdu747(id, uv, pu, t);
    bool tube = id <= 25;
    if (id >= 26 && id <= 33 && id != 29) {
        // The readouts: one number, centred, on a window stretched across.
        float k = id == 28 ? 2.35 : id == 30 ? 3.06 : id == 31 ? 3.1 : 2.6;
        float h = id == 26 ? 0.95 : id <= 30 ? 1.25 : 1.2;
        float v = 0.0;
        int dec = 0, pad = 3;
        vec3 col = 0.8 * C_WHITE;
        if (id == 26) {
            v = 118.3 + 0.025 * floor(hash1(floor(uv.x + 3.0)) * 400.0);
            dec = 2;
            col = 0.9 * C_GREEN;
        } else if (id == 27) {
            v = 10.0 * round(max(r0.x, 140.0) / 10.0);
        } else if (id == 28) {
            v = mod(round(r0.w) + 360.0, 360.0);
        } else if (id == 30) {
            v = (floor(r0.y / 1000.0) + 1.0) * 1000.0;
            pad = 4;
        } else if (id == 31) {
            v = 2000.0;
            pad = 4;
            col = 0.8 * C_GREEN;
        } else if (id == 32) {
            float s = O.params[4].y;
            v = mod(floor(s / 3600.0), 24.0) * 100.0 + floor(mod(s, 3600.0) / 60.0);
            pad = 4;
            col = 0.7 * vec3(0.85, 0.9, 0.8);
        } else {
            v = 200.0;
            col = 0.7 * C_GREEN;
        }
        t.aa = pu * k;
        say_num(t, vec2(uv.x * k, uv.y), vec2(0.0), v, dec, pad, h, 0.0, col);
    }
    c = put(c, t.col, said747(t));
    // The tube's rounded mask.
    return tube ? c * (1.0 - smoothstep(-0.01, 0.01, sd_box(uv, vec2(0.0), vec2(0.88)) - 0.12)) : c;
}

// The display surface of the flight deck's screens.
void deck747_surface(inout Surf s, int id, vec2 uv, vec2 uvx, vec2 uvy) {
    s.albedo = vec3(0.012, 0.014, 0.016);
    s.rough = 0.12;
    s.refl = 0.3;
    float night = night_at(normalize(v_p - G.planet.xyz));
    s.emit = display747(id, uv, max(length(uvx), length(uvy))) * G.sun_dir.w * mix(0.07, 0.01, night);
}
#else
void deck747_surface(inout Surf s, int id, vec2 uv, vec2 uvx, vec2 uvy) {}
#endif
