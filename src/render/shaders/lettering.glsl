// Cockpit lettering: a stroke font drawn without textures, the string helpers the panels and
// displays print with, and the printed legends of the cockpit panels. Put after the cockpit
// string table (STRS and its S_ names), which the legends read.

// The glyphs' strokes as polylines in a cell 1 wide and 2 tall; vec2(-9) ends a polyline.
// Glyph g's points are FONT[FONT_AT[g]] up to FONT[FONT_AT[g + 1]].
const vec2 FONT[328] = vec2[328](
    vec2(0.25, 0.0), vec2(0.75, 0.0), vec2(1.0, 0.4), vec2(1.0, 1.6), vec2(0.75, 2.0), vec2(0.25, 2.0),
    vec2(0.0, 1.6), vec2(0.0, 0.4), vec2(0.25, 0.0), vec2(0.5, 0.0), vec2(0.5, 2.0), vec2(0.2, 1.65),
    vec2(0.0, 1.6), vec2(0.25, 2.0), vec2(0.75, 2.0), vec2(1.0, 1.6), vec2(1.0, 1.25), vec2(0.0, 0.0),
    vec2(1.0, 0.0), vec2(0.0, 1.7), vec2(0.25, 2.0), vec2(0.75, 2.0), vec2(1.0, 1.65), vec2(1.0, 1.35),
    vec2(0.7, 1.05), vec2(0.35, 1.05), vec2(-9.0), vec2(0.7, 1.05), vec2(1.0, 0.75), vec2(1.0, 0.35),
    vec2(0.75, 0.0), vec2(0.25, 0.0), vec2(0.0, 0.3), vec2(0.75, 0.0), vec2(0.75, 2.0), vec2(0.0, 0.6),
    vec2(1.0, 0.6), vec2(1.0, 2.0), vec2(0.05, 2.0), vec2(0.0, 1.1), vec2(0.65, 1.2), vec2(1.0, 0.85),
    vec2(1.0, 0.35), vec2(0.7, 0.0), vec2(0.25, 0.0), vec2(0.0, 0.3), vec2(0.9, 1.9), vec2(0.6, 2.0),
    vec2(0.3, 2.0), vec2(0.0, 1.5), vec2(0.0, 0.4), vec2(0.3, 0.0), vec2(0.7, 0.0), vec2(1.0, 0.35),
    vec2(1.0, 0.8), vec2(0.7, 1.15), vec2(0.3, 1.15), vec2(0.0, 0.85), vec2(0.0, 2.0), vec2(1.0, 2.0),
    vec2(0.35, 0.0), vec2(0.5, 1.1), vec2(0.15, 1.3), vec2(0.1, 1.75), vec2(0.35, 2.0), vec2(0.65, 2.0),
    vec2(0.9, 1.75), vec2(0.85, 1.3), vec2(0.5, 1.1), vec2(0.05, 0.85), vec2(0.0, 0.35), vec2(0.3, 0.0),
    vec2(0.7, 0.0), vec2(1.0, 0.35), vec2(0.95, 0.85), vec2(0.5, 1.1), vec2(0.1, 0.1), vec2(0.4, 0.0),
    vec2(0.7, 0.0), vec2(1.0, 0.5), vec2(1.0, 1.6), vec2(0.7, 2.0), vec2(0.3, 2.0), vec2(0.0, 1.65),
    vec2(0.0, 1.2), vec2(0.3, 0.85), vec2(0.7, 0.85), vec2(1.0, 1.15), vec2(0.0, 0.0), vec2(0.0, 2.0),
    vec2(1.0, 0.0), vec2(1.0, 2.0), vec2(1.0, 0.0), vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(1.0, 2.0), vec2(-9.0),
    vec2(0.0, 1.0), vec2(0.75, 1.0), vec2(1.0, 1.7), vec2(0.75, 2.0), vec2(0.25, 2.0), vec2(0.0, 1.7),
    vec2(0.0, 1.35), vec2(0.25, 1.05), vec2(0.75, 0.95), vec2(1.0, 0.65), vec2(1.0, 0.3), vec2(0.75, 0.0),
    vec2(0.25, 0.0), vec2(0.0, 0.3), vec2(0.0, 2.0), vec2(0.25, 0.0), vec2(0.5, 1.2), vec2(0.75, 0.0),
    vec2(1.0, 2.0), vec2(0.45, 0.08), vec2(0.55, 0.08), vec2(0.0, 0.0), vec2(0.5, 2.0), vec2(1.0, 0.0),
    vec2(-9.0), vec2(0.2, 0.8), vec2(0.8, 0.8), vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(0.7, 2.0),
    vec2(0.95, 1.75), vec2(0.95, 1.3), vec2(0.7, 1.05), vec2(0.0, 1.05), vec2(-9.0), vec2(0.7, 1.05),
    vec2(1.0, 0.75), vec2(1.0, 0.3), vec2(0.7, 0.0), vec2(0.0, 0.0), vec2(1.0, 1.7), vec2(0.7, 2.0),
    vec2(0.3, 2.0), vec2(0.0, 1.6), vec2(0.0, 0.4), vec2(0.3, 0.0), vec2(0.7, 0.0), vec2(1.0, 0.3),
    vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(0.6, 2.0), vec2(1.0, 1.5), vec2(1.0, 0.5), vec2(0.6, 0.0),
    vec2(0.0, 0.0), vec2(1.0, 2.0), vec2(0.0, 2.0), vec2(0.0, 0.0), vec2(-9.0), vec2(0.0, 1.05),
    vec2(0.75, 1.05), vec2(1.0, 1.7), vec2(0.7, 2.0), vec2(0.3, 2.0), vec2(0.0, 1.6), vec2(0.0, 0.4),
    vec2(0.3, 0.0), vec2(0.7, 0.0), vec2(1.0, 0.3), vec2(1.0, 0.9), vec2(0.55, 0.9), vec2(0.0, 0.0),
    vec2(0.0, 2.0), vec2(-9.0), vec2(1.0, 0.0), vec2(1.0, 2.0), vec2(-9.0), vec2(0.0, 1.05), vec2(1.0, 1.05),
    vec2(0.5, 0.0), vec2(0.5, 2.0), vec2(-9.0), vec2(0.2, 0.0), vec2(0.8, 0.0), vec2(-9.0), vec2(0.2, 2.0),
    vec2(0.8, 2.0), vec2(1.0, 2.0), vec2(1.0, 0.4), vec2(0.7, 0.0), vec2(0.3, 0.0), vec2(0.0, 0.4),
    vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(-9.0), vec2(1.0, 2.0), vec2(0.0, 0.8), vec2(-9.0), vec2(0.35, 1.15),
    vec2(1.0, 0.0), vec2(0.0, 2.0), vec2(0.0, 0.0), vec2(1.0, 0.0), vec2(0.0, 0.0), vec2(0.0, 2.0),
    vec2(0.5, 0.9), vec2(1.0, 2.0), vec2(1.0, 0.0), vec2(0.3, 0.0), vec2(0.7, 0.0), vec2(1.0, 0.4),
    vec2(1.0, 1.6), vec2(0.7, 2.0), vec2(0.3, 2.0), vec2(0.0, 1.6), vec2(0.0, 0.4), vec2(0.3, 0.0),
    vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(0.7, 2.0), vec2(1.0, 1.7), vec2(1.0, 1.2), vec2(0.7, 0.9),
    vec2(0.0, 0.9), vec2(0.3, 0.0), vec2(0.7, 0.0), vec2(1.0, 0.4), vec2(1.0, 1.6), vec2(0.7, 2.0),
    vec2(0.3, 2.0), vec2(0.0, 1.6), vec2(0.0, 0.4), vec2(0.3, 0.0), vec2(-9.0), vec2(0.6, 0.4),
    vec2(1.05, -0.1), vec2(0.0, 0.0), vec2(0.0, 2.0), vec2(0.7, 2.0), vec2(1.0, 1.7), vec2(1.0, 1.2),
    vec2(0.7, 0.9), vec2(0.0, 0.9), vec2(-9.0), vec2(0.5, 0.9), vec2(1.0, 0.0), vec2(0.0, 2.0), vec2(1.0, 2.0),
    vec2(-9.0), vec2(0.5, 2.0), vec2(0.5, 0.0), vec2(0.0, 2.0), vec2(0.0, 0.4), vec2(0.3, 0.0), vec2(0.7, 0.0),
    vec2(1.0, 0.4), vec2(1.0, 2.0), vec2(0.0, 2.0), vec2(0.5, 0.0), vec2(1.0, 2.0), vec2(0.0, 0.0),
    vec2(1.0, 2.0), vec2(-9.0), vec2(0.0, 2.0), vec2(1.0, 0.0), vec2(0.0, 2.0), vec2(0.5, 1.0), vec2(1.0, 2.0),
    vec2(-9.0), vec2(0.5, 1.0), vec2(0.5, 0.0), vec2(0.0, 2.0), vec2(1.0, 2.0), vec2(0.0, 0.0), vec2(1.0, 0.0),
    vec2(0.05, 0.0), vec2(0.95, 2.0), vec2(0.15, 1.0), vec2(0.85, 1.0), vec2(0.1, 1.0), vec2(0.9, 1.0),
    vec2(-9.0), vec2(0.5, 0.6), vec2(0.5, 1.4), vec2(0.5, 0.45), vec2(0.5, 0.5), vec2(-9.0), vec2(0.5, 1.5),
    vec2(0.5, 1.55), vec2(0.25, 1.55), vec2(0.6, 1.55), vec2(0.6, 1.95), vec2(0.25, 1.95), vec2(0.25, 1.55),
    vec2(1.0, 1.8), vec2(0.0, 1.0), vec2(1.0, 0.2), vec2(0.0, 1.8), vec2(1.0, 1.0), vec2(0.0, 0.2),
    vec2(0.75, 2.1), vec2(0.35, 1.6), vec2(0.35, 0.4), vec2(0.75, -0.1), vec2(0.25, 2.1), vec2(0.65, 1.6),
    vec2(0.65, 0.4), vec2(0.25, -0.1), vec2(0.75, 2.1), vec2(0.3, 2.1), vec2(0.3, -0.1), vec2(0.75, -0.1),
    vec2(0.25, 2.1), vec2(0.7, 2.1), vec2(0.7, -0.1), vec2(0.25, -0.1), vec2(0.5, 0.5), vec2(0.5, 1.5),
    vec2(-9.0), vec2(0.1, 0.75), vec2(0.9, 1.25), vec2(-9.0), vec2(0.1, 1.25), vec2(0.9, 0.75), vec2(0.5, 2.0),
    vec2(0.45, 1.5), vec2(0.05, 0.05), vec2(0.95, 0.05), vec2(0.95, 1.95), vec2(0.05, 1.95), vec2(0.05, 0.05));
const int FONT_AT[53] = int[53](
    0, 9, 12, 19, 33, 37, 46, 58, 61, 76, 88, 92, 99, 111, 116, 118, 118, 124, 137, 145, 152, 158, 168, 176, 184, 189, 197,
    200, 205, 214, 221, 233, 243, 248, 254, 257, 262, 268, 272, 274, 276, 281, 286, 291, 294, 297, 301, 305, 309, 313, 321, 323, 328);

const vec3 C_WHITE = vec3(0.92, 0.94, 0.96), C_GREEN = vec3(0.15, 1.0, 0.28), C_MAG = vec3(1.0, 0.28, 1.0);
const vec3 C_CYAN = vec3(0.25, 0.9, 1.0), C_AMBER = vec3(1.0, 0.62, 0.08), C_SKY = vec3(0.06, 0.32, 0.95);
const vec3 C_GND = vec3(0.50, 0.26, 0.07), C_TAPE = vec3(0.16, 0.16, 0.20);

float seg_d(vec2 p, vec2 a, vec2 b) {
    vec2 pa = p - a, ba = b - a;
    return length(pa - ba * clamp(dot(pa, ba) / max(dot(ba, ba), 1e-8), 0.0, 1.0));
}

// Distance from p (glyph units) to glyph g's nearest stroke; 1000 for a glyph without strokes.
float glyph_d(int g, vec2 p) {
    if (g < 0 || g > 51) return 1000.0;
    float d = 1000.0;
    for (int i = FONT_AT[g]; i + 1 < FONT_AT[g + 1]; ++i) {
        vec2 a = FONT[i], b = FONT[i + 1];
        if (a.x > -5.0 && b.x > -5.0) d = min(d, seg_d(p, a, b));
    }
    return d;
}

float stroke_ink(float d, float w, float aa) { return 1.0 - smoothstep(w - aa, w + aa, d); }

// A packed string of n glyphs, 4 bits each, the first in the lowest bits; its first cell at the
// origin. Only the glyph under the point is tested.
float text(vec2 p, uint code, int n, float stroke, float aa) {
    if (p.y < -0.6 || p.y > 2.6 || p.x < -0.6) return 0.0;
    int k = int(floor((p.x + 0.225) / 1.45));
    if (k < 0 || k >= n) return 0.0;
    int g = int((code >> (4u * uint(k))) & 15u);
    return stroke_ink(glyph_d(g, vec2(p.x - 1.45 * float(k), p.y)), stroke, aa);
}

// The decimal digits of v, most significant first, and their count: the last six of a longer
// number.
uvec2 num_code(uint v) {
    uint n = 1u;
    for (uint t = v / 10u; t > 0u && n < 6u; t /= 10u) ++n;
    uint c = 0u, x = v;
    for (uint k = 0u; k < n; ++k) {
        c |= (x % 10u) << (4u * (n - 1u - k));
        x /= 10u;
    }
    return uvec2(c, n);
}

uint pack(uint a, uint b, uint c, uint d, uint e, uint f) {
    return a | b << 4 | c << 8 | d << 12 | e << 16 | f << 20;
}

// A packed string of glyph height h centred on c.
float label_code(vec2 p, vec2 c, uint code, int n, float h, float aa) {
    float s = h / 2.0, w = (1.45 * float(n) - 0.45) * s;
    return text((p - c + vec2(w / 2.0, h / 2.0)) / s, code, n, 0.17, aa / s + 0.02);
}

int str_len(uint id) { return int(STRS[id].w >> 24); }
int str_glyph(uint id, int k) { return int((STRS[id][k / 4] >> (8u * uint(k % 4))) & 255u); }

float glyph_ink(int g, vec2 q, float w, float aa) {
    if (g == 15 || q.y < -0.6 || q.y > 2.6) return 0.0;
    return stroke_ink(glyph_d(g, q), w, aa);
}

// Where a line of n glyphs of height h lies: the point in glyph units with the line's first
// cell at the origin; align -1 puts the left edge at c, 0 the middle, 1 the right edge.
vec2 line_at(vec2 p, vec2 c, int n, float h, float align) {
    float s = h / 2.0, w = (1.45 * float(n) - 0.45) * s;
    return (p - c + vec2(w * (1.0 + align) / 2.0, h / 2.0)) / s;
}
// The cell under q of a line of n glyphs, or -1 outside the line.
int cell_of(vec2 q, int n) {
    if (q.x < -0.6 || q.x > 1.45 * float(n)) return -1;
    int k = int(floor((q.x + 0.225) / 1.45));
    return k < n ? k : -1;
}

// The glyph under a point of a line and where in it the point lies: the text helpers pick it
// first and draw it last, so that a legend tests its strokes once per line.
struct Cell {
    int g;  // 15 (nothing) off the line
    vec2 q;
    float aa;
};
const Cell NO_CELL = Cell(15, vec2(0.0), 1.0);
Cell cell(int g, vec2 q, int k, float h, float aa) { return Cell(g, vec2(q.x - 1.45 * float(k), q.y), aa / (h / 2.0) + 0.03); }
float cell_ink(Cell c) { return glyph_ink(c.g, c.q, 0.19, c.aa); }

Cell str_cell(vec2 p, vec2 c, uint id, float h, float aa, float align) {
    int n = str_len(id);
    vec2 q = line_at(p, c, n, h, align);
    int k = cell_of(q, n);
    return k < 0 ? NO_CELL : cell(str_glyph(id, k), q, k, h, aa);
}
// Made-up text of n glyphs: letters, now and then a digit, and gaps between words.
Cell rtext_cell(vec2 p, vec2 c, int n, float seed, float h, float aa, float align) {
    vec2 q = line_at(p, c, n, h, align);
    int k = cell_of(q, n);
    if (k < 0) return NO_CELL;
    float fk = float(k), r = hash1(7.13 * seed + 1.618 * fk);
    int g = 16 + int(floor(hash1(3.7 * seed + 9.1 * fk) * 22.0));
    if (r < 0.14 && k > 0 && k < n - 1) g = 15;
    if (r > 0.93) g = int(floor(hash1(seed + fk) * 10.0));
    return cell(g, q, k, h, aa);
}

// Table string id laid out with glyph height h.
float str_at(vec2 p, vec2 c, uint id, float h, float aa, float align) { return cell_ink(str_cell(p, c, id, h, aa, align)); }
float rtext(vec2 p, vec2 c, int n, float seed, float h, float aa, float align) {
    return cell_ink(rtext_cell(p, c, n, seed, h, aa, align));
}

// A number with dec decimals and at least pad digits (leading zeros), nine digits at most: the
// glyph under p.
Cell num_cell(vec2 p, vec2 c, float v, int dec, int pad, float h, float aa, float align) {
    uint x = uint(min(round(abs(v) * pow(10.0, float(dec))), 4294967040.0)) % 1000000000u;
    int nd = 1;
    for (uint t = x / 10u; t > 0u; t /= 10u) ++nd;
    nd = min(max(nd, max(dec + 1, pad)), 9);
    bool neg = v < 0.0;
    int n = int(neg) + nd + int(dec > 0);
    vec2 q = line_at(p, c, n, h, align);
    int k = cell_of(q, n);
    if (k < 0) return NO_CELL;
    int j = k - int(neg), g;
    if (j < 0) g = 39;
    else if (dec > 0 && j == nd - dec) g = 14;
    else {
        if (dec > 0 && j > nd - dec) --j;
        uint div = 1u;
        for (int i = j + 1; i < nd; ++i) div *= 10u;
        g = int((x / div) % 10u);
    }
    return cell(g, q, k, h, aa);
}
float num_at(vec2 p, vec2 c, float v, int dec, int pad, float h, float aa, float align) {
    return cell_ink(num_cell(p, c, v, dec, pad, h, aa, align));
}

float sat(float v) { return clamp(v, 0.0, 1.0); }
float aa_fill(float d, float px) { return 1.0 - smoothstep(-px, px, d); }
float aa_line(float d, float w, float px) { return 1.0 - smoothstep(w - px, w + px, abs(d)); }
float sd_box(vec2 p, vec2 c, vec2 h) {
    vec2 d = abs(p - c) - h;
    return length(max(d, 0.0)) + min(max(d.x, d.y), 0.0);
}
float box_line(vec2 p, vec2 c, vec2 h, float w, float px) { return aa_line(sd_box(p, c, h), w, px); }
float seg_line(vec2 p, vec2 a, vec2 b, float w, float px) { return 1.0 - smoothstep(w - px, w + px, seg_d(p, a, b)); }
vec3 put(vec3 c, vec3 col, float a) { return mix(c, col, sat(a)); }

// A printed legend: its colour, coverage, the part backlit at night and the part lit by day too.
struct Legend {
    vec3 col;
    float a;
    vec3 glow;
    vec3 lit;
};

// The height that fits a table string in a width of 2 w0 / (its width per unit height).
float fit_h(uint s, float cap, float w0, float floor_w) {
    return min(cap, w0 / max((1.45 * float(str_len(s)) - 0.45) * 0.5, floor_w));
}

// The legend of a quad: style, table string s (0 for made-up text, the variant of a knob's
// scale), uv in half heights (u spans -asp..asp), the footprint px and the quad's seed.
// Each style picks at most two lines' glyphs under the point, drawn once at the end.
Legend legend(int style, uint s, vec2 uv, float asp, float px, float seed) {
    const vec3 INK = vec3(0.80, 0.80, 0.77);
    Legend l = Legend(INK, 0.0, vec3(0.0), vec3(0.0));
    float aa = max(px, 0.002);
    int fits = max(int(floor(asp * 2.0 / 0.58 * 0.9)), 1);
    bool button = style == 2 || style == 3 || style == 4 || style == 10;
    float h0 = min(0.62, 2.0 * asp / 3.4);
    // The first line: the string where there is one, else made-up text.
    Cell a = NO_CELL, b = NO_CELL;
    if (style == 0 || style == 9 || style == 1 || button || style == 8) {
        vec2 c = style == 1 ? vec2(0.0, 0.45) : button ? vec2(0.0, 0.4) : vec2(0.0);
        float h = style == 1 ? 0.75 : style == 8 ? fit_h(s, 0.9, 1.7 * asp, 0.5)
                : button ? fit_h(s, 0.62, 1.8 * asp, 0.5) : fit_h(s, 1.4, 2.0 * asp * 0.92, 0.0);
        int n = style == 1 ? min(int(1.6 * float(fits)), 12) : style == 8 ? 1
              : button ? 3 + int(floor(hash1(seed) * 2.0)) : min(fits, 14);
        float hr = style == 1 ? 0.7 : style == 8 ? 0.9 : button ? h0 : 1.3;
        a = s > 0u ? str_cell(uv, c, s, h, aa, 0.0) : rtext_cell(uv, c, n, seed, hr, aa, 0.0);
    } else if (style == 7 && uv.y <= 0.78 && abs(uv.y) <= 0.9) {
        float line = round((uv.y + 1.0) / 0.09);
        int n = int(floor((0.4 + 0.5 * hash1(3.7 * line)) * 18.0));
        a = rtext_cell(uv, vec2(-0.85 * asp, -1.0 + 0.09 * line), n, line + seed, 0.055, aa, -1.0);
    }
    // The second: the made-up line under a two-line legend, a button's word, a scale's word.
    float tick = 0.0;
    if (style == 1) {
        b = rtext_cell(uv, vec2(0.0, -0.5), min(int(1.4 * float(fits)), 10), seed + 5.0, 0.7, aa, 0.0);
    } else if (button && style != 10) {
        int w = style == 4 ? 3 : int(floor(hash1(1.3 * seed) * 3.99));
        uint word = w == 0 ? S_OFF : w == 1 ? S_VALVE : w == 2 ? S_FAULT : S_ON;
        b = str_cell(uv, vec2(0.0, -0.45), word, 0.9 * h0, aa, 0.0);
    } else if (style == 5) {
        // A knob's scale: ticks over 2.4 radians about straight up, a short word beyond each.
        int n = 3 + int(s % 5u);
        float step_ = 2.4 / float(n - 1);
        int k = clamp(int(round((atan(uv.x, uv.y) + 1.2) / step_)), 0, n - 1);
        float t = -1.2 + step_ * float(k);
        vec2 dir = vec2(sin(t), cos(t));
        tick = seg_line(uv, 0.44 * dir, 0.58 * dir, 0.035 + aa, aa);
        int glyphs = 2 + int(floor(hash1(float(k) + float(s)) * 2.0));
        b = rtext_cell(uv, 0.78 * dir, glyphs, 3.0 * float(s) + float(k), 0.13, aa, 0.0);
    }
    float ia = cell_ink(a), ib = cell_ink(b);

    if (style == 0 || style == 9) {
        l.a = ia;
        if (style == 9) l.col = vec3(0.55, 0.04, 0.03);
        l.glow = l.col * l.a;
    } else if (style == 1) {
        l.a = max(ia, ib);
        l.glow = INK * l.a;
    } else if (button) {
        // A push button: its legend above, below a word or a bar that lights.
        l.col = vec3(0.62, 0.62, 0.60);
        l.a = 0.9 * ia;
        l.glow = 0.6 * l.col * ia;
        float low = style == 10 ? aa_fill(sd_box(uv, vec2(0.0, -0.45), vec2(0.62 * asp, 0.17)), aa) : ib;
        if (style == 2) {
            l.col = mix(l.col, vec3(0.10), low);
            l.a = max(l.a, 0.5 * low);
        } else {
            vec3 lit = style == 3 ? C_AMBER : style == 4 ? vec3(0.85, 0.95, 1.0) : vec3(1.0, 0.42, 0.12);
            l.col = mix(l.col, lit, low);
            l.a = max(l.a, low);
            l.lit = lit * low;
        }
    } else if (style == 5) {
        l.a = max(tick, ib);
        l.glow = INK * l.a;
    } else if (style == 6) {
        // A schematic of flow lines, a hashed choice of lines per cell.
        if (abs(uv.x) <= asp - 0.05 && abs(uv.y) <= 0.95) {
            vec2 g = uv * vec2(4.2, 2.6), gc = floor(g), f = (fract(g) - 0.5) / vec2(4.2, 2.6);
            float lines = 0.0;
            if (hash2(gc + 3.1) > 0.35) lines = max(lines, aa_line(f.y, 0.035, 4.0 * aa));
            if (hash2(gc + 7.7) > 0.6) lines = max(lines, aa_line(f.x, 0.035, 4.0 * aa));
            l.a = 0.8 * lines;
            l.glow = INK * lines;
        }
    } else if (style == 7) {
        // A printed card: a title bar, then lines of small print; nothing of it glows.
        l.col = vec3(0.03);
        l.a = uv.y > 0.78 ? 0.6 * aa_fill(sd_box(uv, vec2(0.0, 0.86), vec2(0.9 * asp, 0.06)), aa) : ia;
    } else if (style == 8) {
        // A key of a control display unit.
        l.col = vec3(0.85);
        l.a = ia;
        l.glow = l.col * l.a;
    }
    return l;
}
