// The carrier fighter's cockpit screens and its head-up display, drawn from the instrument
// readings in O.params. Put after the lettering; reads O, G and nz from the module around it.
// Only the instrument programs of the types whose cockpits lay these screens carry it, and
// the head-up display only the carrier fighter's.
#ifdef VZ_SCREENS18

const vec3 G18 = vec3(0.30, 1.0, 0.42);    // the monochrome displays' and the head-up display's green
const vec3 LCD18 = vec3(0.28, 1.0, 0.36);  // the up-front controller's windows
const vec3 IFEI18 = vec3(0.86, 0.92, 0.84);  // the engine and fuel display


// p turned counter-clockwise by deg degrees.
vec2 turn18(vec2 p, float deg) {
    float a = radians(deg), c = cos(a), s = sin(a);
    return vec2(c * p.x - s * p.y, s * p.x + c * p.y);
}
// The direction at deg degrees from straight up, clockwise.
vec2 dir18(float deg) { return vec2(sin(radians(deg)), cos(radians(deg))); }
// The distance to the aircraft's W: flat wings out to 2s, dipping by dip between them.
float wing_w18(vec2 p, float s, float dip) {
    vec2 a = vec2(abs(p.x), p.y);
    return min(min(seg_d(a, vec2(0.0), vec2(0.5 * s, -dip)), seg_d(a, vec2(0.5 * s, -dip), vec2(s, 0.0))),
               seg_d(a, vec2(s, 0.0), vec2(2.0 * s, 0.0)));
}
// A V pointing along dir with its tip at t: sides back by `back` and out by `side`.
float chevron18(vec2 p, vec2 t, vec2 dir, float back, float side) {
    vec2 b = t - back * dir, n = vec2(-dir.y, dir.x);
    return min(seg_d(p, t, b + side * n), seg_d(p, t, b - side * n));
}
float line18(vec2 p, vec2 a, vec2 b, float w, float aa) { return stroke_ink(seg_d(p, a, b), w, aa); }

// The one line of text a point of a screen can lie on: a table string (s > 0) or a number,
// at point p of its own frame; none when h is 0. Each screen picks it by region and it is
// drawn once, which keeps the stroke font's code to one copy in the shader.
struct Txt18 {
    vec2 p, c;
    float h, aa, align;
    uint s;
    float v;
    int dec, pad;
};
const Txt18 NO_TXT18 = Txt18(vec2(0.0), vec2(0.0), 0.0, 1.0, 0.0, 0u, 0.0, 0, 0);
Txt18 str18(vec2 p, uint s, vec2 c, float h, float aa, float align) { return Txt18(p, c, h, aa, align, s, 0.0, 0, 0); }
Txt18 num18(vec2 p, float v, int dec, int pad, vec2 c, float h, float aa, float align) {
    return Txt18(p, c, h, aa, align, 0u, v, dec, pad);
}
float txt_ink18(Txt18 t) {
    if (t.h <= 0.0) return 0.0;
    Cell c = t.s > 0u ? str_cell(t.p, t.c, t.s, t.h, t.aa, t.align) : num_cell(t.p, t.c, t.v, t.dec, t.pad, t.h, t.aa, t.align);
    return cell_ink(c);
}

// A screen's colour without its text, the text and the text's colour.
struct Screen18 {
    vec3 c;
    Txt18 t;
    vec3 tc;
};

// The legends beside the three displays' twenty buttons, five a side, 0 for none: for each
// display top and bottom left to right, then the left and the right side top to bottom.
const uint DDI_LEGENDS[60] = uint[60](
    S_ADI, 0u, S_STBY, 0u, S_SCL, S_STORES, S_HSI, S_MENU, S_SA, S_DATA,
    0u, S_AUTO, 0u, 0u, 0u, S_UFC, 0u, 0u, S_DCLTR, 0u,
    S_RWS, 0u, 0u, S_STT, S_RSET, 0u, S_SIL, S_MENU, 0u, S_TWS,
    0u, S_AZ, S_EL, 0u, 0u, S_OPR, 0u, 0u, S_SCL, 0u,
    S_HSI, S_MAP, 0u, S_TCN, S_WYPT, S_DATA, S_SCL, S_MENU, S_SEQ1, S_TAC,
    0u, S_AUTO, 0u, 0u, S_DCLTR, 0u, S_GS, S_RNG, 0u, 0u);

// The legend beside display (0 to 2 for ids 40 to 42) that p may lie on: top and bottom
// centred at x = 0.375 (k - 2), y = +-0.87; the left side left-aligned at x = -0.93, the right
// side right-aligned at 0.93, at y = -0.375 (k - 2).
Txt18 ddi_labels(vec2 p, float aa, int display) {
    const float h = 0.075;
    int base = 20 * display;
    if (abs(p.y) > 0.81) {
        int k = clamp(int(round(p.x / 0.375 + 2.0)), 0, 4);
        uint s = DDI_LEGENDS[base + (p.y > 0.0 ? 0 : 5) + k];
        return s == 0u ? NO_TXT18 : str18(p, s, vec2(0.375 * float(k - 2), sign(p.y) * 0.87), h, aa, 0.0);
    }
    if (abs(p.x) < 0.45) return NO_TXT18;
    int k = clamp(int(round(2.0 - p.y / 0.375)), 0, 4);
    uint s = DDI_LEGENDS[base + (p.x < 0.0 ? 10 : 15) + k];
    return s == 0u ? NO_TXT18 : str18(p, s, vec2(sign(p.x) * 0.93, -0.375 * float(k - 2)), h, aa, sign(p.x));
}

const vec3 DDI_BG = vec3(0.0, 0.010, 0.004);

bool in_box18(vec2 p, vec2 c, vec2 h) { return all(lessThan(abs(p - c), h)); }

// The left display's attitude page.
Screen18 ddi_adi(vec2 p, float aa) {
    const float k = 0.030;  // per degree of pitch
    float pitch = O.params[1].x, bank = O.params[1].y;
    float ink = 0.0;
    Txt18 t = NO_TXT18;
    if (abs(p.x) < 0.66 && abs(p.y) < 0.66) {
        vec2 q = turn18(p, -bank);  // level with the horizon
        vec2 a = vec2(abs(q.x), q.y);
        float yh = -pitch * k;
        ink = line18(a, vec2(0.10, yh), vec2(0.62, yh), 0.007, aa);
        float step_ = 5.0 * round((q.y / k + pitch) / 5.0);
        float yr = (step_ - pitch) * k;
        if (step_ != 0.0) {
            float rung = line18(a, vec2(0.12, yr), vec2(0.30, yr), 0.0045, aa);
            if (step_ < 0.0 && fract(9.0 * q.x) < 0.45) rung = 0.0;
            ink = max(ink, rung);
            if (abs(a.x - 0.38) < 0.07) t = num18(q, abs(step_), 0, 0, vec2(sign(q.x) * 0.38, yr), 0.055, aa, 0.0);
        }
    }
    ink = max(ink, stroke_ink(wing_w18(p, 0.08, 0.05), 0.006, aa));
    float r = length(p);
    if (p.y > 0.0 && r > 0.45 && r < 0.62) {
        float ang = degrees(atan(p.x, p.y)), m = abs(ang);
        m = sign(ang) * (m < 5.0 ? 0.0 : m < 15.0 ? 10.0 : m < 32.5 ? 20.0 : 45.0);
        float r0 = (m == 0.0 || abs(m) == 45.0) ? 0.50 : 0.53;
        ink = max(ink, line18(p, r0 * dir18(m), 0.58 * dir18(m), 0.005, aa));
    }
    if (r > 0.40 && r < 0.52) {
        vec2 d = dir18(-bank);
        ink = max(ink, stroke_ink(chevron18(p, 0.49 * d, d, 0.08 * 0.49, 0.025), 0.005, aa));
    }
    ink = max(ink, box_line(p, vec2(-0.56, 0.0), vec2(0.13, 0.05), 0.004, aa));
    ink = max(ink, box_line(p, vec2(0.56, 0.0), vec2(0.15, 0.05), 0.004, aa));
    ink = max(ink, box_line(p, vec2(0.0, -0.70), vec2(0.09, 0.045), 0.004, aa));
    if (in_box18(p, vec2(-0.56, 0.0), vec2(0.13, 0.05))) t = num18(p, round(O.params[0].x), 0, 0, vec2(-0.56, 0.0), 0.065, aa, 0.0);
    if (in_box18(p, vec2(0.56, 0.0), vec2(0.15, 0.05)))
        t = num18(p, 10.0 * round(O.params[0].y / 10.0), 0, 0, vec2(0.56, 0.0), 0.065, aa, 0.0);
    if (in_box18(p, vec2(0.0, -0.70), vec2(0.09, 0.045)))
        t = num18(p, mod(round(O.params[0].w), 360.0), 0, 3, vec2(0.0, -0.70), 0.06, aa, 0.0);
    if (in_box18(p, vec2(0.56, -0.12), vec2(0.16, 0.035)))
        t = num18(p, 10.0 * round(O.params[0].z / 10.0), 0, 0, vec2(0.56, -0.12), 0.045, aa, 0.0);
    return Screen18(mix(DDI_BG, G18, sat(ink)), t, G18);
}

// The right display's radar page: the scope, the antenna's sweep and four drifting contacts.
Screen18 ddi_radar(vec2 p, float aa) {
    float t = G.time.x;
    vec2 b = p - vec2(0.0, -0.03);
    float ink = box_line(b, vec2(0.0), vec2(0.66), 0.004, aa);
    float i = clamp(round(b.x / 0.33), -2.0, 2.0), len = i == 0.0 ? 0.05 : 0.03;
    float sy = b.y < 0.0 ? -1.0 : 1.0;
    ink = max(ink, line18(b, vec2(0.33 * i, 0.66 * sy), vec2(0.33 * i, (0.66 - len) * sy), 0.004, aa));
    float j = clamp(round(b.y / 0.33), -2.0, 2.0);
    ink = max(ink, line18(b, vec2(-0.66, 0.33 * j), vec2(-0.62, 0.33 * j), 0.004, aa));
    float sx = 0.6 * sin(1.1 * t);
    ink = max(ink, stroke_ink(chevron18(b, vec2(sx, -0.67), vec2(0.0, 1.0), 0.05, 0.03), 0.004, aa));
    if (abs(b.x) < 0.66 && abs(b.y) < 0.66) ink = max(ink, 0.25 * aa_line(b.x - sx, 0.004, aa));
    ink = max(ink, stroke_ink(chevron18(b, vec2(-0.68, 0.04), vec2(1.0, 0.0), 0.04, 0.02), 0.004, aa));
    for (int n = 0; n < 4; ++n) {
        float s = 7.31 * float(n) + 1.7;
        float x = 1.1 * (hash1(s) - 0.5);
        float y = 1.2 * fract(hash1(s + 3.3) - 0.004 * t * (0.5 + hash1(s + 1.1))) - 0.6;
        float age = fract(1.1 * t / 6.2831853 - (x / 1.2 + 0.25) * 0.5);
        ink = max(ink, aa_fill(sd_box(b, vec2(x, y), vec2(0.022, 0.012)), aa) * (0.35 + 0.65 * (1.0 - age)));
    }
    Txt18 txt = NO_TXT18;
    if (in_box18(p, vec2(-0.72, 0.75), vec2(0.1, 0.06))) txt = str18(p, S_40, vec2(-0.80, 0.75), 0.07, aa, -1.0);
    return Screen18(mix(DDI_BG, G18, sat(ink)), txt, G18);
}

// The colour moving map, heading up, with its compass rose and the course to the next waypoint.
Screen18 ampcd(vec2 p, float aa) {
    if (abs(p.x) > 1.0 || abs(p.y) > 1.0) return Screen18(vec3(0.0), NO_TXT18, vec3(0.0));
    float t = G.time.x, hdg = O.params[0].w;
    vec2 q = p - vec2(0.0, -0.22);
    vec2 m = 0.5 * turn18(q, -hdg) + vec2(0.37, 0.61) + 0.05 * vec2(sin(0.01 * t), cos(0.013 * t));
    float land = nz(vec3(0.6 * m, 0.37)).g + 0.15 * nz(vec3(2.4 * m, 0.11)).r;
    vec3 c = mix(vec3(0.05, 0.12, 0.35), vec3(0.25, 0.33, 0.16), smoothstep(0.47, 0.5, land));
    c = mix(c, vec3(0.42, 0.33, 0.20), smoothstep(0.62, 0.75, land));
    c = mix(c, vec3(0.85, 0.75, 0.55), smoothstep(0.80, 0.86, land));
    float road = aa_line(nz(vec3(1.3 * m, 0.73)).b - 0.5, 0.006, 2.0 * aa) * smoothstep(0.47, 0.5, land);
    c = 0.75 * mix(c, vec3(0.85, 0.55, 0.25), road);

    const vec3 WHITE = vec3(0.95), MAGENTA = vec3(1.0, 0.3, 1.0);
    Txt18 txt = NO_TXT18;
    float r = length(q), rose = aa_line(r - 0.60, 0.005, aa);
    float brg = degrees(atan(q.x, q.y)) + hdg;  // the bearing under the point
    if (r > 0.52 && r < 0.62) {
        float b5 = 5.0 * round(brg / 5.0);
        float len = mod(b5, 10.0) == 0.0 ? 0.055 : 0.03;
        vec2 d = dir18(b5 - hdg);
        rose = max(rose, line18(q, 0.60 * d, (0.60 - len) * d, 0.004, aa));
    }
    if (r > 0.38 && r < 0.58) {
        float b30 = 30.0 * round(brg / 30.0), label = mod(b30, 360.0);
        vec2 at = 0.48 * dir18(b30 - hdg);
        uint word = label == 0.0 ? S_N : label == 90.0 ? S_E : label == 180.0 ? S_S : label == 270.0 ? S_W : 0u;
        txt = word != 0u ? str18(q, word, at, 0.075, aa, 0.0) : num18(q, label / 10.0, 0, 0, at, 0.06, aa, 0.0);
    }
    c = put(c, WHITE, rose);
    vec2 wp = 0.42 * dir18(40.0 - hdg);
    float course = max(line18(q, vec2(0.0), wp, 0.005, aa), aa_line(length(q - wp) - 0.025, 0.004, aa));
    c = put(c, MAGENTA, course);
    float ship = max(line18(q, vec2(0.0, -0.06), vec2(0.0, 0.06), 0.006, aa), line18(q, vec2(-0.05, 0.0), vec2(0.05, 0.0), 0.006, aa));
    ship = max(ship, line18(q, vec2(-0.025, -0.05), vec2(0.025, -0.05), 0.006, aa));
    c = put(c, WHITE, ship);
    c = mix(c, vec3(0.0), aa_fill(sd_box(p, vec2(0.0, 0.62), vec2(0.09, 0.05)), aa));
    c = put(c, WHITE, box_line(p, vec2(0.0, 0.62), vec2(0.09, 0.05), 0.004, aa));
    if (in_box18(p, vec2(0.0, 0.62), vec2(0.09, 0.05))) {
        txt = num18(p, mod(round(hdg), 360.0), 0, 3, vec2(0.0, 0.62), 0.06, aa, 0.0);
    }
    return Screen18(c, txt, WHITE);
}

// The up-front controller's windows: the scratchpad, the five option windows and the two
// single-character windows.
Screen18 ufc18(int id, vec2 uv, float aa) {
    const vec3 BG = vec3(0.0, 0.02, 0.006);
    if (id == 43) {
        vec2 q = uv * vec2(4.0, 1.0);
        Txt18 t = q.x > 0.0 ? str18(q, S_71X, vec2(3.3, 0.0), 1.1, 4.0 * aa, 1.0) : str18(q, S_TCN, vec2(-3.3, 0.0), 1.1, 4.0 * aa, -1.0);
        return Screen18(BG, t, LCD18);
    }
    if (id <= 48) {
        vec2 q = uv * vec2(2.7, 1.0);
        uint word = id == 44 ? S_T_R : id == 45 ? S_RCV : id == 46 ? S_A_A : id == 47 ? S_X : S_Y;
        float cue = id == 44 ? aa_fill(length(vec2(q.x + 1.6, abs(q.y) - 0.3)) - 0.13, 3.0 * aa) : 0.0;
        return Screen18(mix(BG, LCD18, cue), str18(q, word, vec2(0.4, 0.0), 1.0, 3.0 * aa, 0.0), LCD18);
    }
    return Screen18(BG, str18(uv, id == 49 ? S_2 : S_M, vec2(0.0), 1.3, 2.0 * aa, 0.0), LCD18);
}

// The engine page: five rows, the same values for both engines.
Screen18 ifei_engine(vec2 uv, float aa) {
    vec2 q = uv * vec2(0.84, 1.0);
    float i = clamp(round((0.76 - q.y) / 0.38), 0.0, 4.0), y = 0.76 - 0.38 * i;
    Txt18 t;
    if (abs(q.x) < 0.16) {
        uint name = i == 0.0 ? S_RPM : i == 1.0 ? S_TEMP : i == 2.0 ? S_FF : i == 3.0 ? S_NOZ : S_OIL;
        t = str18(q, name, vec2(0.0, y), 0.10, aa, 0.0);
    } else {
        float x = sat((O.params[2].x - 0.62) / 0.38), ab = burner();
        float v = i == 0.0 ? 70.0 + 30.0 * x + 2.0 * ab
                : i == 1.0 ? O.params[2].y + 60.0 * ab
                : i == 2.0 ? O.params[2].z * 2.2046 / 100.0 * (1.0 + 2.5 * ab)
                : i == 3.0 ? mix(78.0, 4.0, x) + 70.0 * ab
                           : 42.0 + 48.0 * x;
        // The right engine's column is the left one's, 0.8 further right.
        t = num18(vec2(q.x > 0.22 ? q.x - 0.8 : q.x, q.y), round(v), 0, 0, vec2(-0.18, y), 0.17, aa, 1.0);
    }
    return Screen18(vec3(0.006), t, IFEI18);
}

// The fuel page: total and internal fuel in pounds, the bingo setting and the time of day.
Screen18 ifei_fuel(vec2 uv, float aa) {
    vec2 q = uv * vec2(0.84, 1.0);
    float lb = 10.0 * round(O.params[2].w * 2.2046 / 10.0), dots = 0.0;
    Txt18 t;
    if (q.y > 0.2) {
        float y = q.y > 0.53 ? 0.70 : 0.36;
        t = q.x > 0.56 ? str18(q, y > 0.5 ? S_T : S_I, vec2(0.68, y), 0.13, aa, 0.0) : num18(q, lb, 0, 0, vec2(0.50, y), 0.20, aa, 1.0);
    } else if (q.y > -0.45) {
        t = q.y > -0.07 ? str18(q, S_BINGO, vec2(0.0, 0.06), 0.10, aa, 0.0) : num18(q, 3000.0, 0, 0, vec2(0.50, -0.20), 0.17, aa, 1.0);
    } else {
        float s = O.params[4].y;
        float k = clamp(round((q.x + 0.48) / 0.40), 0.0, 2.0);
        float v = k == 0.0 ? mod(floor(s / 3600.0), 24.0) : k == 1.0 ? mod(floor(s / 60.0), 60.0) : mod(floor(s), 60.0);
        t = num18(q, v, 0, 2, vec2(-0.48 + 0.40 * k, -0.70), 0.15, aa, 0.0);
        float cx = q.x < -0.08 ? -0.28 : 0.12;
        dots = aa_fill(length(vec2(q.x - cx, abs(q.y + 0.70) - 0.04)) - 0.014, aa);
    }
    return Screen18(mix(vec3(0.006), IFEI18, dots), t, IFEI18);
}

// The threat-warning scope: range rings, the own-ship cross and three threats by bearing.
Screen18 rwr18(vec2 p, float aa) {
    float r = length(p), hdg = O.params[0].w;
    float ink = max(max(aa_line(r - 0.33, 0.006, aa), aa_line(r - 0.66, 0.006, aa)), aa_line(r - 0.96, 0.008, aa));
    if (r < 0.12) ink = max(ink, max(aa_line(p.x, 0.005, aa), aa_line(p.y, 0.005, aa)));
    Txt18 t = NO_TXT18;
    const vec3 threats[3] = vec3[3](vec3(35.0, 0.55, 2.0), vec3(210.0, 0.78, 6.0), vec3(300.0, 0.42, 4.0));
    for (int i = 0; i < 3; ++i) {
        vec2 at = threats[i].y * dir18(threats[i].x - hdg);
        if (length(p - at) > 0.16) continue;
        t = num18(p, threats[i].z, 0, 0, at, 0.16, aa, 0.0);
        if (i == 0) ink = max(ink, aa_line(sd_box(turn18(p - at, 45.0), vec2(0.0), vec2(0.1)), 0.008, aa));
    }
    return Screen18(mix(vec3(0.0, 0.012, 0.004), G18, sat(ink)), t, G18);
}

// The emitted colour of display id (40 to 53) at uv (-1..1, y up) with footprint px.
vec3 display18(int id, vec2 uv, float px) {
    float aa = max(1.1 * px, 0.004);
    Screen18 s;
    if (id == 40) s = ddi_adi(uv, aa);
    else if (id == 41) s = ddi_radar(uv, aa);
    else if (id == 42) s = ampcd(uv, aa);
    else if (id >= 43 && id <= 50) s = ufc18(id, uv, aa);
    else if (id == 51) s = ifei_engine(uv, aa);
    else if (id == 52) s = ifei_fuel(uv, aa);
    else if (id == 53) s = rwr18(uv, aa);
    else return DDI_BG;
    // The three displays' button legends, in green, where the page itself prints nothing.
    if (id <= 42 && s.t.h <= 0.0) {
        s.t = ddi_labels(uv, aa, id - 40);
        s.tc = G18;
    }
    return put(s.c, s.tc, txt_ink18(s.t));
}

#if VZ_SCREENS == 2
// The flight path's angle below the boresight (degrees): the angle of attack from the
// climb, the ground speed and the attitude, held to what the symbol can show.
float hud_alpha(float pitch, float bank, float vs_fpm, float gs_kt) {
    float gamma = degrees(atan(vs_fpm / 196.85, max(gs_kt, 30.0) * 0.5144));
    return clamp((pitch - gamma) / max(cos(radians(bank)), 0.4), -6.0, 20.0);
}

// The head-up symbology at q (degrees from the boresight, x right, y up) with filter aa.
float hud_ink(vec2 q, float aa) {
    const float w = 0.028;
    float ias = O.params[0].x, alt = O.params[0].y, vs = O.params[0].z, hdg = O.params[0].w;
    float pitch = O.params[1].x, bank = O.params[1].y;
    float alpha = hud_alpha(pitch, bank, vs, O.params[3].y);
    // The velocity vector.
    vec2 v = q - vec2(0.0, -alpha);
    float ink = aa_line(length(v) - 0.45, w, aa);
    Txt18 t = NO_TXT18;
    ink = max(ink, line18(vec2(abs(v.x), v.y), vec2(0.45, 0.0), vec2(1.25, 0.0), w, aa));
    ink = max(ink, line18(v, vec2(0.0, 0.45), vec2(0.0, 0.95), w, aa));
    // The pitch ladder about the velocity vector, level with the horizon.
    vec2 r = turn18(v, -bank);
    float ar = abs(r.x);
    float step_ = 5.0 * round((r.y - alpha + pitch) / 5.0), yr = step_ - pitch + alpha;
    if (step_ == 0.0) {
        ink = max(ink, line18(vec2(ar, r.y), vec2(1.8, yr), vec2(9.0, yr), w, aa));
    } else if (ar < 6.0) {
        float rung = line18(vec2(ar, r.y), vec2(1.8, yr), vec2(4.0, yr), w, aa);
        if (step_ < 0.0 && fract(1.6 * ar) < 0.4) rung = 0.0;
        rung = max(rung, line18(vec2(ar, r.y), vec2(4.0, yr), vec2(4.0, yr - 0.5 * sign(step_)), w, aa));
        ink = max(ink, rung);
        if (abs(ar - 4.7) < 0.6) t = num18(r, abs(step_), 0, 0, vec2(sign(r.x) * 4.7, yr), 0.42, aa, 0.0);
    }
    // The waterline at the boresight.
    ink = max(ink, stroke_ink(wing_w18(q, 0.7, 0.45), w, aa));
    // The heading scale along the top, its caret under the middle.
    if (abs(q.x) < 4.5 && q.y > 1.1) {
        float h = hdg + q.x / 0.45, m5 = 5.0 * round(h / 5.0), x5 = (m5 - hdg) * 0.45;
        float tall = mod(m5, 10.0) == 0.0 ? 0.4 : 0.22;
        ink = max(ink, line18(q, vec2(x5, 1.25), vec2(x5, 1.25 + tall), w, aa));
        float m10 = 10.0 * round(h / 10.0);
        if (q.y > 1.8) t = num18(q, mod(m10 / 10.0, 36.0), 0, 2, vec2((m10 - hdg) * 0.45, 2.1), 0.42, aa, 0.0);
    }
    ink = max(ink, line18(vec2(abs(q.x), q.y), vec2(0.0, 1.20), vec2(0.2, 0.90), w, aa));
    // The boxes and readouts either side.
    if (abs(q.x) > 3.3 && q.y < -0.5 && q.y > -3.3) {
        ink = max(ink, box_line(q, vec2(-4.8, -1.0), vec2(0.8, 0.34), w, aa));
        ink = max(ink, box_line(q, vec2(4.8, -1.0), vec2(1.0, 0.34), w, aa));
        bool left = q.x < 0.0, name = q.x < -5.1;
        if (q.y > -1.5) {
            t = left ? num18(q, round(ias), 0, 0, vec2(-4.8, -1.0), 0.45, aa, 0.0)
                     : num18(q, 10.0 * round(alt / 10.0), 0, 0, vec2(4.8, -1.0), 0.45, aa, 0.0);
        } else if (q.y > -2.4) {
            t = !left ? num18(q, 10.0 * round(vs / 10.0), 0, 0, vec2(4.8, -2.0), 0.38, aa, 0.0)
              : name  ? str18(q, S_M, vec2(-5.4, -2.0), 0.38, aa, 0.0)
                      : num18(q, O.params[3].x, 2, 1, vec2(-4.6, -2.0), 0.38, aa, -1.0);
        } else if (left) {
            t = name ? str18(q, S_G, vec2(-5.4, -2.8), 0.38, aa, 0.0)
                     : num18(q, 1.0 / max(cos(radians(bank)), 0.15), 1, 1, vec2(-4.6, -2.8), 0.38, aa, -1.0);
        }
    }
    // The bank scale under it all: angles from straight down, its pointer held at the ends.
    vec2 b = q - vec2(0.0, 2.0);
    float rb = length(b), ang = degrees(atan(b.x, -b.y));
    if (abs(ang) < 55.0 && rb > 9.0 && rb < 10.5) {
        float m = abs(ang);
        m = m < 2.5 ? 0.0 : m < 7.5 ? 5.0 : m < 12.5 ? 10.0 : m < 17.5 ? 15.0 : m < 25.0 ? 20.0 : m < 37.5 ? 30.0 : 45.0;
        float len = (m == 5.0 || m == 15.0 || m == 20.0) ? 0.35 : 0.6;
        float sm = radians(sign(ang) * m);
        vec2 d = vec2(sin(sm), -cos(sm));
        if (abs(ang) < 50.0) ink = max(ink, line18(b, 9.6 * d, (9.6 + len) * d, w, aa));
        float a = radians(clamp(-bank, -50.0, 50.0));
        vec2 dp = vec2(sin(a), -cos(a));
        ink = max(ink, stroke_ink(chevron18(b, 9.5 * dp, dp, 0.05 * 9.5, 0.25), w, aa));
    }
    return sat(max(ink, txt_ink18(t)));
}

// Whether a body-frame point lies on the head-up display's combiner glass.
bool on_combiner(vec3 L) { return L.y > 0.86 && L.y < 1.06 && abs(L.x) < 0.1 && L.z > -5.3 && L.z < -5.15; }

// The head-up display on the combiner: d the view direction in the body frame, px the
// fragment's footprint (m) at distance dist, amb the ambient light and night its share.
vec4 hud18(vec3 d, float px, float dist, vec3 amb, float night) {
    vec2 q = vec2(degrees(atan(d.x, -d.z)), degrees(atan(d.y, length(d.xz))));
    float aa = 1.3 * max(degrees(px / max(dist, 0.05)), 0.002);
    float k = G.sun_dir.w * mix(0.16, 0.010, night);
    return vec4(G18 * hud_ink(q, aa) * k + vec3(0.04, 0.05, 0.03) * amb, 0.06);
}
#endif
#endif
