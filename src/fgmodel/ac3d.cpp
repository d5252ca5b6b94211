/*
 * Reads an AC3D text model into objects, materials and surfaces and adds them to a load as one
 * file with one node per object. The text is cut into lines once, and a single cursor then walks
 * them, with each block consuming its own lines. A stack of open objects turns the counts of
 * children into parents and accumulated matrices. Bad words mostly read as zero, while excessive
 * sizes and numbers beyond a float refuse the whole file. The load's files and nodes change only
 * at the very end, so a refused file leaves nothing there but a warning.
 */
#include "fgmodel/ac3d.h"

#include <fmt/format.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <fstream>
#include <iterator>

#include "core/utf8.h"
#include "fgmodel/text.h"

namespace vz::fgmodel {

// Takes what lies between the first and the last quote, so quotes inside a name survive. Without
// any quote the line comes back whole, and after a lone quote the rest of the line is taken.
std::string unquote(std::string_view line) {
    std::size_t a = line.find('"');
    if (a == std::string_view::npos) return std::string(line);
    std::size_t b = line.rfind('"');
    if (b == a) return std::string(line.substr(a + 1));
    return std::string(line.substr(a + 1, b - a - 1));
}

namespace {

// An unsigned whole number, an optional "+" first; nothing else is skipped.
std::optional<std::uint64_t> whole(std::string_view s) {
    // from_chars accepts no plus sign, so one is removed here. The whole word must then be digits
    // that fit 64 bits: "+12" gives 12, while "12x", "-1" and an empty word give nothing.
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    if (s.empty()) return std::nullopt;
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
    return v;
}

// A missing word and a malformed one look the same to the caller.
std::optional<std::uint64_t> whole_at(const std::vector<std::string_view>& t, std::size_t i) {
    return i < t.size() ? whole(t[i]) : std::nullopt;
}

// Reads the flags as hexadecimal, with or without a prefix, which from_chars would not skip by
// itself. "0x20" and "20" both give 32; a missing or malformed word gives 0.
std::uint32_t surf_flags(const std::vector<std::string_view>& t) {
    std::string_view s = t.size() > 1 ? t[1] : std::string_view("0");
    while (s.starts_with("0x")) s.remove_prefix(2);
    if (!s.empty() && s[0] == '+') s.remove_prefix(1);
    std::uint32_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v, 16);
    if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return 0;
    return v;
}

// The result is stored by columns with the offset in elements 12 to 14, so r[1], from the first
// row and second column, lands in m[4]. The parent stands on the left, which makes loc and rot
// relative to the parent's frame.
Mat4 object_matrix(const Mat4& parent, std::array<float, 3> loc, const std::array<float, 9>& r) {
    Mat4 m{};
    // Columns of R are (r11, r21, r31) ...; the row-by-row line fills r[row * 3 + col].
    for (int c = 0; c < 3; ++c)
        for (int row = 0; row < 3; ++row) m[c * 4 + row] = r[row * 3 + c];
    m[12] = loc[0];
    m[13] = loc[1];
    m[14] = loc[2];
    m[15] = 1;
    return airframe::mat_mul(parent, m);
}

struct Lines {
    std::vector<std::string_view> all;
    // Starts past the header line. Since lines are numbered from 1 in messages, next is the number
    // of the line just taken, and next + 1 that of the line about to be taken.
    std::size_t next = 1;
    bool done() const { return next >= all.size(); }
    std::size_t left() const { return done() ? 0 : all.size() - next; }
    // Past the end this yields empty lines without moving, so a loop over a promised count
    // finishes with zeros for the lines that are not there.
    std::string_view take() { return done() ? std::string_view() : all[next++]; }
};

// A count far past the lines left is cut to what the file could hold, with a message.
std::uint64_t bounded(FgModelLoad& load, const std::filesystem::path& path, const Lines& l, std::size_t line_no,
                      std::string_view what, std::uint64_t n) {
    // Runs before memory is reserved, so a count of billions in a tiny file cannot ask for that
    // much. A small shortfall, up to missing_lines, passes without a message.
    const std::uint64_t most = l.left() + ac_limits::missing_lines;
    if (n <= most) return n;
    load.warnings.push_back(fmt::format("{}:{}: {} {} is more than the file holds; read as {}", path.generic_string(),
                                        line_no, what, n, most));
    return most;
}

}  // namespace

std::optional<AcRead> read_ac3d(FgModelLoad& load, const std::filesystem::path& path, const Mat4& placement) {
    const std::string shown = path.generic_string();
    std::string bytes;
    {
        std::error_code ec;
        auto size = std::filesystem::file_size(path, ec);
        std::ifstream in(path, std::ios::binary);
        if (ec || !in) {
            load.warnings.push_back(fmt::format("{}: missing", shown));
            return std::nullopt;
        }
        // Checked before the contents are read, so an oversized file never reaches memory.
        if (size > ac_limits::file_bytes) {
            load.warnings.push_back(fmt::format("{}: {} bytes is more than the {} an AC3D file may have", shown, size,
                                                ac_limits::file_bytes));
            return std::nullopt;
        }
        bytes.assign(std::istreambuf_iterator<char>(in), {});
    }
    // Every line, and every word split from it, is a view into this string, so it has to stay
    // alive and unchanged until parsing is done.
    const std::string text = utf8::lossy(bytes);
    Lines l;
    for (std::size_t at = 0; at <= text.size();) {
        std::size_t nl = text.find('\n', at);
        std::size_t end = nl == std::string::npos ? text.size() : nl;
        std::string_view line(text.data() + at, end - at);
        // A carriage return is dropped only in front of a newline; one at the very end of the text
        // stays.
        if (nl != std::string::npos && line.ends_with('\r')) line.remove_suffix(1);
        // The empty remainder after a final newline is not a line. An empty file still yields one
        // empty line, which the header test below turns away.
        if (nl == std::string::npos && line.empty() && !l.all.empty()) break;
        l.all.push_back(line);
        if (nl == std::string::npos) break;
        at = nl + 1;
    }
    if (l.all.empty() || l.all[0].size() < 4 || !l.all[0].starts_with("AC3D")) {
        load.warnings.push_back(fmt::format("{}: {}", shown, "not an AC3D file"));
        return std::nullopt;
    }

    // The file's y-up frame turned into our z-up one: (x, y, z) becomes (x, -z, y).
    const Mat4 turn{1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1};
    AcFile file;
    std::filesystem::path dir = path.parent_path();
    file.directory = dir.empty() ? std::filesystem::path(".") : dir;
    // An object whose children may still follow: kids counts those yet to come, and m carries its
    // frame to the file's root.
    struct Open {
        std::uint64_t index;
        std::uint64_t kids;
        Mat4 m;
    };
    std::vector<Open> stack;
    std::size_t vertex_total = 0, ref_total = 0;
    auto refuse = [&](std::size_t line_no, std::string_view why) {
        load.warnings.push_back(fmt::format("{}:{}: {}", shown, line_no, why));
        return std::nullopt;
    };
    // A number beyond a float's range refuses the file: it would be an infinity in the mesh
    // that is drawn.
    std::optional<std::string> beyond;
    std::size_t beyond_line = 0;
    // A missing or unreadable number is 0. The first number beyond a float is only noted here with
    // its line, and the loops test for it once a material or object is complete.
    auto num = [&](const std::vector<std::string_view>& t, std::size_t i, std::size_t line_no) {
        if (i >= t.size()) return 0.0f;
        auto v = parse_number(t[i]);
        if (!v) return 0.0f;
        if (!beyond && (beyond = float_fault("the number", *v))) beyond_line = line_no;
        return static_cast<float>(*v);
    };

    while (!l.done()) {
        const std::size_t object_line = l.next + 1;
        auto t = split_ws(l.take());
        if (t.empty()) continue;
        if (t[0] == "MATERIAL") {
            std::string_view line = l.all[l.next - 1];
            // Keys are searched after the last quote, so a material named "rgb" is not mistaken
            // for one. Of a repeated key the first counts.
            std::size_t q = line.rfind('"');
            auto k = q == std::string_view::npos ? t : split_ws(line.substr(q + 1));
            AcMaterial m;
            bool rgb = false, emis = false, shi = false, trans = false;
            for (std::size_t i = 0; i < k.size(); ++i) {
                if (k[i] == "rgb" && !rgb) {
                    rgb = true;
                    m.rgb = {num(k, i + 1, object_line), num(k, i + 2, object_line), num(k, i + 3, object_line)};
                } else if (k[i] == "emis" && !emis) {
                    emis = true;
                    m.emis = {num(k, i + 1, object_line), num(k, i + 2, object_line), num(k, i + 3, object_line)};
                } else if (k[i] == "shi" && !shi) {
                    shi = true;
                    m.shi = num(k, i + 1, object_line);
                } else if (k[i] == "trans" && !trans) {
                    trans = true;
                    m.trans = num(k, i + 1, object_line);
                }
            }
            if (beyond) return refuse(beyond_line, *beyond);
            file.materials.push_back(m);
            continue;
        }
        if (t[0] != "OBJECT") continue;
        if (file.objects.size() >= ac_limits::objects) return refuse(object_line, "too many objects");

        AcObject obj;
        Mat4 parent_m = airframe::mat_identity();
        while (!stack.empty() && stack.back().kids == 0) stack.pop_back();
        // Objects with no children left have just been popped, so the top is the parent. If A has
        // 2 kids and B has 1, the order A, B, C, D puts C under B and D under A. With an empty
        // stack the object is a root.
        if (!stack.empty()) {
            --stack.back().kids;
            obj.parent = stack.back().index;
            obj.depth = stack.size();
            parent_m = stack.back().m;
        }
        std::array<float, 3> loc{};
        std::array<float, 9> rot{1, 0, 0, 0, 1, 0, 0, 0, 1};
        std::uint64_t kids = 0;
        // Reads up to the kids line, which closes an object, or to the end of the file. Unknown
        // words are passed over.
        while (!l.done()) {
            const std::size_t line_no = l.next + 1;
            std::string_view line = l.take();
            auto k = split_ws(line);
            if (k.empty()) continue;
            const std::string_view w = k[0];
            if (w == "loc") {
                loc = {num(k, 1, line_no), num(k, 2, line_no), num(k, 3, line_no)};
            } else if (w == "rot") {
                for (std::size_t i = 0; i < 9; ++i) rot[i] = num(k, i + 1, line_no);
            } else if (w == "name") {
                obj.name = unquote(line);
            } else if (w == "texture") {
                obj.texture = unquote(line);
            } else if (w == "texrep") {
                obj.texrep = {num(k, 1, line_no), num(k, 2, line_no)};
            } else if (w == "texoff") {
                obj.texoff = {num(k, 1, line_no), num(k, 2, line_no)};
            } else if (w == "crease") {
                obj.crease = num(k, 1, line_no);
            } else if (w == "data") {
                auto n = whole_at(k, 1);
                if (!n) continue;
                std::uint64_t count = 0;
                while (count < *n && !l.done()) count += l.take().size() + 1;
            } else if (w == "numvert") {
                auto n = whole_at(k, 1);
                if (!n) continue;
                std::uint64_t want = bounded(load, path, l, line_no, "numvert", *n);
                // The total covers all objects in the file and is tested before reserving. The sum
                // cannot wrap, because want is already bounded by the lines of the file.
                if (vertex_total + want > ac_limits::vertices)
                    return refuse(line_no, fmt::format("more than {} vertices", ac_limits::vertices));
                vertex_total += want;
                obj.vertices.reserve(obj.vertices.size() + want);
                for (std::uint64_t i = 0; i < want; ++i) {
                    auto v = split_ws(l.take());
                    obj.vertices.push_back({num(v, 0, l.next), num(v, 1, l.next), num(v, 2, l.next)});
                }
            } else if (w == "numsurf") {
                auto n = whole_at(k, 1);
                if (!n) continue;
                std::uint64_t want = bounded(load, path, l, line_no, "numsurf", *n);
                for (std::uint64_t s = 0; s < want; ++s) {
                    AcSurface surf;
                    // The refs line ends a surface, so flags and material have to come before it;
                    // whichever is absent keeps its default.
                    while (!l.done()) {
                        const std::size_t refs_line = l.next + 1;
                        auto sk = split_ws(l.take());
                        if (sk.empty()) continue;
                        if (sk[0] == "SURF") {
                            surf.flags = surf_flags(sk);
                        } else if (sk[0] == "mat") {
                            surf.mat = whole_at(sk, 1).value_or(0);
                        } else if (sk[0] == "refs") {
                            std::uint64_t m = bounded(load, path, l, refs_line, "refs", whole_at(sk, 1).value_or(0));
                            if (ref_total + m > ac_limits::refs)
                                return refuse(refs_line, fmt::format("more than {} surface refs", ac_limits::refs));
                            // Counted across the whole file, like the vertices, so many small
                            // surfaces cannot slip past the limit.
                            ref_total += m;
                            surf.refs.reserve(m);
                            for (std::uint64_t r = 0; r < m; ++r) {
                                auto rk = split_ws(l.take());
                                surf.refs.push_back({whole_at(rk, 0).value_or(0), num(rk, 1, l.next), num(rk, 2, l.next)});
                            }
                            break;
                        }
                    }
                    obj.surfaces.push_back(std::move(surf));
                }
            } else if (w == "kids") {
                // Must end the block, since the next OBJECT line may be the first child. An
                // unreadable count means no children.
                kids = whole_at(k, 1).value_or(0);
                break;
            }
        }
        if (beyond) return refuse(beyond_line, *beyond);
        // loc and rot may stand anywhere in the block, even after the vertices, so the matrix is
        // built only once the block is complete.
        Mat4 m = object_matrix(parent_m, loc, rot);
        // Rotations nested in rotations multiply, and the file's placement comes on top: their
        // product may still overflow.
        const Mat4 drawn = airframe::mat_mul(airframe::mat_mul(placement, turn), m);
        for (auto& v : obj.vertices) {
            airframe::Vec3 p = airframe::mat_apply(m, {v[0], v[1], v[2]});
            const airframe::Vec3 q = airframe::mat_apply(drawn, {v[0], v[1], v[2]});
            // An infinity or NaN in one coordinate carries into the sum, so one test covers all
            // three. Both the stored position and the drawn one are checked.
            if (!std::isfinite(p.x + p.y + p.z) || !std::isfinite(q.x + q.y + q.z))
                return refuse(object_line, fmt::format("object {} places a vertex at infinity", fgmodel::quoted(obj.name)));
            // Vertices are stored in the file's root frame with all parents applied. The turn and
            // the placement are not included; they go into the file's transform.
            v = {p.x, p.y, p.z};
        }
        std::uint64_t index = file.objects.size();
        file.objects.push_back(std::move(obj));
        // Pushed even when it has no children; the next object pops it again.
        stack.push_back({index, kids, m});
    }

    file.transform = airframe::mat_mul(placement, turn);

    AcRead out;
    // Both numbers are taken before anything is appended, so they are the positions the new file
    // and its first node will get.
    const std::uint64_t file_index = load.files.size();
    const std::uint64_t first_node = load.nodes.size();
    for (std::uint64_t i = 0; i < file.objects.size(); ++i) {
        load.nodes.push_back({{}, file_index, i});
        const std::uint64_t id = first_node + i;
        out.ids.push_back(id);
        // A group's name denotes the group and everything below it.
        for (std::optional<std::uint64_t> o = i; o; o = file.objects[*o].parent)
            if (!file.objects[*o].name.empty()) out.names[file.objects[*o].name].push_back(id);
    }
    // Moved last, because the loop above still reads the names and parents from it.
    load.files.push_back(std::move(file));
    return out;
}

}  // namespace vz::fgmodel
