/*
 * Reads an aircraft's -set.xml and the files it includes into one flat map from property path to
 * text, then picks the needed values out of it. read_set_xml starts resolve_includes, which calls
 * walk_includes for a file's own values and then itself for the includes found. The first value
 * stored under a path stays, so an including file overrides what it includes. Files come through
 * the caller's reader, so a folder on disk and a remote zip are read alike. Nesting, include depth
 * and the number of walks are bounded.
 */
#include "hangar/set_xml.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <map>

#include <pugixml.hpp>

#include "core/num.h"
#include "core/utf8.h"
#include "fgmodel/text.h"

namespace vz::hangar {

namespace {

using PropertyTexts = std::map<std::string, std::string, std::less<>>;

// An include as written in the file, and the property path its contents are placed under.
struct PendingInclude {
    std::string include;
    std::string prefix;
};

// The -set.xml is depth 0, so a chain may hold seven files, the last at depth 6.
constexpr int max_include_depth = 7;

// Maps one code point to one: Latin, Greek and Cyrillic capitals in the ranges below. Anything
// else comes back unchanged.
char32_t lower_cp(char32_t c) {
    if (c < 0x80) return (c >= 'A' && c <= 'Z') ? c + 32 : c;
    // 0xD7 is the multiplication sign; adding 32 would turn it into the division sign.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7)) return c + 32;
    // Y with diaeresis sits among the pairs of Latin Extended-A but its small letter is in
    // Latin-1: it goes before the pairing rule, which would take it for a capital of U+0179.
    if (c == 0x178) return 0xFF;
    // 0x130 and 0x138 are even but have no small letter right after them, so the pairing rule
    // would give a wrong one.
    if (c >= 0x100 && c <= 0x17F && c != 0x130 && c != 0x138 && c != 0x149) {
        // Latin Extended-A pairs capitals with the next code point, except in 0x139..0x148
        // and 0x179..0x17E where the capital is the odd one.
        bool odd_capitals = (c >= 0x139 && c <= 0x148) || (c >= 0x179 && c <= 0x17E);
        if (odd_capitals ? (c % 2 == 1) : (c % 2 == 0)) return c + 1;
        return c;
    }
    if (c == 0x130) return 'i';
    if (c >= 0x391 && c <= 0x3AB && c != 0x3A2) return c + 32;
    if (c >= 0x410 && c <= 0x42F) return c + 32;
    if (c >= 0x400 && c <= 0x40F) return c + 80;
    return c;
}

// Accepts digits with surrounding blanks and one leading plus: "+2" gives 2, while "", "-1", "2x"
// and a number too large for 64 bits fail. Use out just when the result is true.
bool valid_index(std::string_view s, std::uint64_t& out) {
    s = fgmodel::trim_ws(s);
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), out);
    return ec == std::errc() && p == s.data() + s.size();
}

// Real property lists nest a dozen levels; deeper input is outside input gone wrong.
constexpr int max_walk_depth = 256;

// Adds the element's descendants to the map under prefix. Siblings of one name are numbered from 0
// and index 0 is not written: three engine elements become "engine", "engine[1]" and "engine[2]".
// Include attributes are collected, not followed.
void walk_includes(pugi::xml_node element, const std::string& prefix, PropertyTexts& map,
                   std::vector<PendingInclude>& pending, int depth = 0) {
    if (depth > max_walk_depth) return;
    std::map<std::string, std::uint64_t, std::less<>> counts;
    for (pugi::xml_node child : element.children()) {
        if (child.type() != pugi::node_element) continue;
        std::string name = child.name();
        std::uint64_t& count = counts[name];
        std::uint64_t index = count;
        std::uint64_t given = 0;
        // A given n replaces the index but the position is still counted: a tank with n="5"
        // followed by a plain tank gives "tank[5]" and "tank[1]".
        if (pugi::xml_attribute n = child.attribute("n"); n && valid_index(n.value(), given)) index = given;
        ++count;
        std::string segment = index == 0 ? name : fmt::format("{}[{}]", name, index);
        std::string path = prefix.empty() ? segment : fmt::format("{}/{}", prefix, segment);
        // Left for the caller to follow after the whole file is walked, so that this file's own
        // values enter the map first. Children written inside the element are still walked.
        if (pugi::xml_attribute inc = child.attribute("include")) pending.push_back({inc.value(), path});
        bool has_elements = false;
        for (pugi::xml_node g : child.children())
            if (g.type() == pugi::node_element) has_elements = true;
        // An element with child elements is a branch and stores no text of its own. A leaf is
        // stored when its first child is text or CDATA, and try_emplace keeps a value that is
        // already there.
        if (has_elements) {
            walk_includes(child, path, map, pending, depth + 1);
        } else if (pugi::xml_node first = child.first_child();
                   first && (first.type() == pugi::node_pcdata || first.type() == pugi::node_cdata)) {
            map.try_emplace(path, std::string(fgmodel::trim_ws(first.value())));
        }
    }
}

// One aircraft's reading: each file is asked of the reader once, and a file walked again under
// the same prefix at the same or a greater depth is skipped (the map keeps first values, so it
// would add nothing). Every walk counts against the aircraft's budget.
struct IncludeWalk {
    const AircraftFileReader& reader;
    std::string_view folder_name;
    PropertyTexts map;
    std::map<std::string, std::optional<std::vector<std::uint8_t>>, std::less<>> files;
    std::map<std::pair<std::string, std::string>, int> walked;  // (file, prefix): the least depth
    std::size_t walks = 0;
    bool over = false;
    std::optional<std::string> damaged;  // the -set.xml itself does not parse: the reader's words

    // A failed read is remembered too, so a missing file is asked for once. The reference stays
    // valid while further files are added, since a std::map doesn't move its elements.
    const std::optional<std::vector<std::uint8_t>>& read(const std::string& file) {
        auto it = files.find(file);
        if (it == files.end()) it = files.emplace(file, reader(file)).first;
        return it->second;
    }
};

// Walks one file and then its includes, depth first in document order. A file that is missing, or
// an include that doesn't parse, adds nothing and is no error.
void resolve_includes(IncludeWalk& w, const std::string& file, const std::string& prefix, int depth) {
    if (depth >= max_include_depth || w.over) return;
    auto [seen, first] = w.walked.try_emplace({file, prefix}, depth);
    if (!first) {
        // Also ends a file that includes itself under the same prefix, as it comes back deeper. A
        // file first met at depth 5 and again at depth 2 is walked again, because the depth limit
        // may have cut off its includes the first time.
        if (seen->second <= depth) return;
        seen->second = depth;
    }
    if (++w.walks > max_property_walks) {
        w.over = true;
        return;
    }
    const auto& bytes = w.read(file);
    if (!bytes) return;
    std::string text = decode_xml_text(*bytes);
    pugi::xml_document doc;
    if (auto parsed = fgmodel::parse_xml(doc, text); !parsed) {
        // A cut or broken -set.xml gives no flight model; saying which file broke where tells
        // the user more than "an unknown flight model". Broken includes stay silent.
        if (depth == 0) w.damaged = std::move(parsed.error());
        return;
    }
    pugi::xml_node root = doc.document_element();
    std::vector<PendingInclude> pending;
    walk_includes(root, prefix, w.map, pending);
    // The root's own include is queued last, so it fills in what neither the file nor its inner
    // includes gave.
    if (pugi::xml_attribute inc = root.attribute("include")) pending.push_back({inc.value(), prefix});
    for (const PendingInclude& p : pending)
        if (auto path = resolve_aircraft_path(file, p.include, w.folder_name)) resolve_includes(w, *path, p.prefix, depth + 1);
}

// A value that is missing, unreadable, infinite, zero or negative counts as not given.
std::optional<double> positive_number(const PropertyTexts& map, const std::string& key) {
    auto it = map.find(key);
    if (it == map.end()) return std::nullopt;
    auto v = fgmodel::parse_number(fgmodel::trim_ws(it->second));
    if (!v || !std::isfinite(*v) || !(*v > 0)) return std::nullopt;
    return *v;
}

// Real envelopes have a handful of corners; the count is bounded all the same.
constexpr std::uint64_t max_envelope_entries = 64;

// Reads the never-exceed speed and the centre of gravity range, the latter converted to feet.
// Corners at 47.3 and 35 inches give about 2.92 to 3.94 ft; their order doesn't matter.
TypeLimits type_limits(const PropertyTexts& map) {
    TypeLimits l;
    if (auto v = positive_number(map, "limits/vne"); v && *v < 5000) l.vne_kt = *v;
    const std::string cg = "limits/mass-and-balance/cg";
    auto unit = map.find(cg + "/dimension");
    const std::string dimension = unit == map.end() ? "in" : num::lower_ascii(fgmodel::trim_ws(unit->second));
    // Inches are assumed when no unit is given. 0 marks an unknown unit: the range is then left
    // unset, while the speed found above is kept.
    const double to_ft = dimension == "in" ? 1.0 / 12 : dimension == "m" ? 1 / 0.3048 : dimension == "ft" ? 1.0 : 0.0;
    if (to_ft == 0) return l;
    std::optional<std::array<double, 2>> range;
    for (std::uint64_t i = 0; i < max_envelope_entries; ++i) {
        const std::string entry = i == 0 ? cg + "/limit/entry" : fmt::format("{}/limit/entry[{}]", cg, i);
        auto it = map.find(entry + "/position");
        // The entries must be numbered without a gap, as the first missing position ends the list.
        // One that is there but unreadable or out of range is just skipped.
        if (it == map.end()) break;
        auto x = fgmodel::parse_number(fgmodel::trim_ws(it->second));
        if (!x || !std::isfinite(*x) || std::abs(*x) > 1e5) continue;
        const double ft = *x * to_ft;
        if (!range) range = std::array<double, 2>{ft, ft};
        else range = std::array<double, 2>{std::min((*range)[0], ft), std::max((*range)[1], ft)};
    }
    // One corner, or several at the same place, makes no range.
    if (range && (*range)[1] > (*range)[0]) l.cg_x_ft = range;
    return l;
}

// Zero and negative offsets are valid here, unlike in positive_number. The value is returned as
// parsed; read_set_xml puts it through figure_fault before use.
std::optional<double> view_offset(const PropertyTexts& map, std::string_view name) {
    auto it = map.find(fmt::format("sim/view/config/{}", name));
    if (it == map.end()) return std::nullopt;
    auto v = fgmodel::parse_number(fgmodel::trim_ws(it->second));
    if (!v) return std::nullopt;
    return *v;
}

}  // namespace

std::string lower_text(std::string_view s) {
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        utf8::Decoded d = utf8::decode(s, i);
        // The decoder's replacement character can mean a bad byte or a real U+FFFD in the text;
        // the three bytes of its encoding tell them apart.
        if (d.cp == 0xFFFD && s.substr(i, 3) != "\xEF\xBF\xBD") {
            out.append(s.substr(i, d.len));  // keep invalid bytes as they are
        } else {
            utf8::append(out, lower_cp(d.cp));
        }
        i += d.len;
    }
    return out;
}

// Gives UTF-8 text without byte order mark or XML declaration. Bytes that are not valid UTF-8 are
// taken as Latin-1, one code point a byte: 0xE9 becomes C3 A9.
std::string decode_xml_text(std::span<const std::uint8_t> bytes) {
    std::string_view raw(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    std::string text;
    if (utf8::valid(raw)) {
        text = raw;
    } else {
        // A code point below 256 takes at most two bytes in UTF-8.
        text.reserve(raw.size() * 2);
        for (unsigned char c : raw) utf8::append(text, c);
    }
    std::string_view v = text;
    while (v.starts_with("\xEF\xBB\xBF")) v.remove_prefix(3);
    // The declaration may name an encoding the text no longer has. It is looked for after the byte
    // order marks are gone, as they would hide it; one without an end is left in place.
    if (v.starts_with("<?xml"))
        if (std::size_t end = v.find("?>"); end != std::string_view::npos) v.remove_prefix(end + 2);
    return std::string(v);
}

// Turns a path written in the file current into one relative to the aircraft's folder. For folder
// "c172p", "Aircraft/c172p/Models/x.xml" gives "Models/x.xml", and "../Models/m.xml" written in
// "Systems/a.xml" gives "Models/m.xml". Nothing is returned for another aircraft's folder or a
// path climbing out.
std::optional<std::string> resolve_aircraft_path(std::string_view current, std::string_view value,
                                                 std::string_view folder_name) {
    value = fgmodel::trim_ws(value);
    std::string candidate;
    if (value.size() >= 9 && value.starts_with("Aircraft/")) {
        std::string_view rest = value.substr(9);
        std::size_t slash = rest.find('/');
        if (slash == std::string_view::npos) return std::nullopt;
        if (num::lower_ascii(rest.substr(0, slash)) != num::lower_ascii(folder_name) || slash != folder_name.size())
            return std::nullopt;
        candidate = rest.substr(slash + 1);
    } else if (std::size_t last = current.rfind('/'); last != std::string_view::npos) {
        candidate = fmt::format("{}/{}", current.substr(0, last), value);
    } else {
        candidate = value;
    }
    std::vector<std::string_view> pieces;
    std::string_view c = candidate;
    while (true) {
        std::size_t slash = c.find('/');
        std::string_view piece = c.substr(0, slash);
        // With no piece left to remove, the path would leave the folder. Empty pieces are dropped
        // below, so a leading slash doesn't make the path absolute.
        if (piece == "..") {
            if (pieces.empty()) return std::nullopt;
            pieces.pop_back();
        } else if (!piece.empty() && piece != ".") {
            pieces.push_back(piece);
        }
        if (slash == std::string_view::npos) break;
        c.remove_prefix(slash + 1);
    }
    std::string out;
    for (std::string_view p : pieces) {
        if (!out.empty()) out += '/';
        out += p;
    }
    return out;
}

// The id names the file to open; folder_name is what "Aircraft/..." paths inside the files are
// compared with. Values that are absent leave their fields empty or at their defaults.
std::expected<SetXmlInfo, std::string> read_set_xml(const AircraftFileReader& reader, std::string_view id,
                                                    std::string_view folder_name) {
    std::string file = fmt::format("{}-set.xml", id);
    IncludeWalk walk{reader, folder_name, {}, {}, {}, 0, false, std::nullopt};
    // Checked here because resolve_includes passes over unreadable files in silence. The bytes
    // stay in the walk, so the file isn't requested a second time.
    if (!walk.read(file)) return std::unexpected(fmt::format("its {} can't be read", file));
    resolve_includes(walk, file, "", 0);
    if (walk.damaged) return std::unexpected(fmt::format("its {} is damaged: {}", file, *walk.damaged));
    // Past the budget the map is incomplete, so it is refused rather than read as if the absent
    // values were not given.
    if (walk.over) return std::unexpected(fmt::format("its {} includes more than {} property files", file, max_property_walks));
    const PropertyTexts& map = walk.map;
    auto get = [&](std::string_view key) -> std::string {
        auto it = map.find(key);
        return it == map.end() ? std::string() : it->second;
    };
    SetXmlInfo info;
    info.flight_model = lower_text(get("sim/flight-model"));
    info.aero = get("sim/aero");
    // A path leading out of the folder becomes empty, the same as no model at all.
    info.model_path = resolve_aircraft_path(file, get("sim/model/path"), folder_name).value_or("");
    info.description = get("sim/description");
    info.author = get("sim/author");
    info.license = get("sim/license");
    // The eye the pilot's view is drawn from: one beyond any aircraft would put it at infinity.
    for (const char* name : {"x-offset-m", "y-offset-m", "z-offset-m"})
        if (auto v = view_offset(map, name))
            if (auto f = fgmodel::figure_fault(fmt::format("sim/view/config/{}", name), *v))
                return std::unexpected(fmt::format("its {}: {}", file, *f));
    auto x = view_offset(map, "x-offset-m");
    auto y = view_offset(map, "y-offset-m");
    auto z = view_offset(map, "z-offset-m");
    // The eye point needs all three offsets; with one missing it stays unset instead of being
    // filled with zeros.
    if (x && y && z) info.eye_point = std::array<float, 3>{static_cast<float>(*x), static_cast<float>(*y), static_cast<float>(*z)};
    if (std::uint64_t n = 0; valid_index(get("controls/engines/active-engine"), n)) info.active_engine = n;
    info.limits = type_limits(map);
    return info;
}

// Searches free text in any case, so "Cessna (JSB)" counts as JSBSim through its "jsb)". JSBSim is
// tested first and wins when both names occur.
FlightModelKind flight_model_kind(std::string_view text) {
    std::string t = lower_text(text);
    if (t.find("jsbsim") != std::string::npos || t.find("jsb)") != std::string::npos) return FlightModelKind::Jsbsim;
    if (t.find("yasim") != std::string::npos) return FlightModelKind::Yasim;
    return FlightModelKind::Other;
}

}  // namespace vz::hangar
