#include "fgmodel/text.h"

#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>

#include <fmt/format.h>

#include "core/num.h"

namespace vz::fgmodel {
namespace {

// Length of the White_Space character that starts at s[i], or 0.
std::size_t ws_at(std::string_view s, std::size_t i) {
    auto b = [&](std::size_t k) { return static_cast<unsigned char>(s[i + k]); };
    unsigned char c = b(0);
    if (c == ' ' || (c >= 0x09 && c <= 0x0D)) return 1;
    std::size_t left = s.size() - i;
    if (c == 0xC2 && left >= 2 && (b(1) == 0x85 || b(1) == 0xA0)) return 2;
    if (c == 0xE1 && left >= 3 && b(1) == 0x9A && b(2) == 0x80) return 3;
    if (c == 0xE2 && left >= 3) {
        if (b(1) == 0x80 && ((b(2) >= 0x80 && b(2) <= 0x8A) || b(2) == 0xA8 || b(2) == 0xA9 ||
                             b(2) == 0xAF))
            return 3;
        if (b(1) == 0x81 && b(2) == 0x9F) return 3;
    }
    if (c == 0xE3 && left >= 3 && b(1) == 0x80 && b(2) == 0x80) return 3;
    return 0;
}

// Length of the White_Space character that ends just before s[end], or 0.
std::size_t ws_before(std::string_view s, std::size_t end) {
    for (std::size_t len = 1; len <= 3 && len <= end; ++len)
        if (ws_at(s, end - len) == len) return len;
    return 0;
}

}  // namespace

std::string_view trim_ws(std::string_view s) {
    std::size_t a = 0;
    while (a < s.size()) {
        std::size_t n = ws_at(s, a);
        if (n == 0) break;
        a += n;
    }
    std::size_t e = s.size();
    while (e > a) {
        std::size_t n = ws_before(s, e);
        if (n == 0) break;
        e -= n;
    }
    return s.substr(a, e - a);
}

std::vector<std::string_view> split_ws(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0, start = 0;
    bool in_word = false;
    while (i < s.size()) {
        std::size_t n = ws_at(s, i);
        if (n > 0) {
            if (in_word) out.push_back(s.substr(start, i - start));
            in_word = false;
            i += n;
        } else {
            if (!in_word) start = i;
            in_word = true;
            ++i;
        }
    }
    if (in_word) out.push_back(s.substr(start));
    return out;
}

std::string collapse_whitespace(std::string_view s) {
    std::string out;
    for (std::string_view w : split_ws(s)) {
        if (!out.empty()) out += ' ';
        out += w;
    }
    return out;
}

std::string upper_ascii(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return out;
}

std::optional<double> parse_number(std::string_view s) {
    // The float parser would take "nan(...)"; the file format has no such form.
    if (s.find('(') != std::string_view::npos) return std::nullopt;
    auto v = num::parse_f64(s);
    if (!v || !std::isfinite(*v)) return std::nullopt;
    return v;
}

std::optional<std::string> figure_fault(std::string_view where, double v) {
    if (std::fabs(v) <= limits::figure) return std::nullopt;
    return fmt::format("{} {:g} is beyond any aircraft (its figures are read from {:g} to {:g})", where, v,
                       -limits::figure, limits::figure);
}

std::optional<std::string> float_fault(std::string_view where, double v) {
    constexpr double most = std::numeric_limits<float>::max();
    if (std::fabs(v) <= most) return std::nullopt;
    return fmt::format("{} {:g} is beyond what a float holds (from {:g} to {:g})", where, v, -most, most);
}

std::string quoted(std::string_view s) {
    std::string out = "\"";
    for (char ch : s) {
        auto c = static_cast<unsigned char>(ch);
        switch (ch) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\0': out += "\\0"; break;
            default:
                if (c < 0x20 || c == 0x7F) out += fmt::format("\\u{{{:x}}}", c);
                else out += ch;
        }
    }
    out += '"';
    return out;
}

std::string_view local_name(pugi::xml_node n) {
    std::string_view name = n.name();
    auto colon = name.rfind(':');
    return colon == std::string_view::npos ? name : name.substr(colon + 1);
}

std::string_view element_text(pugi::xml_node n) {
    pugi::xml_node c = n.first_child();
    if (c && (c.type() == pugi::node_pcdata || c.type() == pugi::node_cdata)) return c.value();
    return {};
}

pugi::xml_node child_named(pugi::xml_node n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && name == c.name()) return c;
    return {};
}

pugi::xml_node child_local(pugi::xml_node n, std::string_view name) {
    for (pugi::xml_node c = n.first_child(); c; c = c.next_sibling())
        if (c.type() == pugi::node_element && local_name(c) == name) return c;
    return {};
}

std::expected<void, std::string> parse_xml(pugi::xml_document& doc, std::string_view text) {
    unsigned opts = pugi::parse_default | pugi::parse_comments | pugi::parse_ws_pcdata |
                    pugi::parse_pi | pugi::parse_declaration;
    pugi::xml_parse_result r = doc.load_buffer(text.data(), text.size(), opts, pugi::encoding_utf8);
    if (!r) {
        // Line and column (in bytes, from 1) of the fault, as an editor shows them.
        const std::size_t at = std::min<std::size_t>(static_cast<std::size_t>(std::max<std::ptrdiff_t>(r.offset, 0)),
                                                     text.size());
        std::size_t line = 1, line_start = 0;
        for (std::size_t i = 0; i < at; ++i)
            if (text[i] == '\n') ++line, line_start = i + 1;
        return std::unexpected(fmt::format("{} at line {}, column {}", r.description(), line, at - line_start + 1));
    }
    if (!doc.document_element()) return std::unexpected(std::string("no root element"));
    std::size_t count = 0;
    for_each_descendant(doc, [&](pugi::xml_node) { ++count; });
    if (count > limits::elements)
        return std::unexpected(
            fmt::format("the document has more than {} elements", limits::elements));
    return {};
}

std::expected<std::string, std::string> read_file_text(const std::filesystem::path& path) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(errno)));
    std::string data;
    char buf[65536];
    int err = 0;
    for (;;) {
        std::size_t n = std::fread(buf, 1, sizeof buf, f);
        data.append(buf, n);
        if (data.size() > limits::file_bytes) {
            std::fclose(f);
            return std::unexpected(fmt::format("{}: the file is larger than {} MiB", path.string(),
                                               limits::file_bytes >> 20));
        }
        if (n < sizeof buf) {
            if (std::ferror(f)) err = errno ? errno : EIO;
            break;
        }
    }
    std::fclose(f);
    if (err != 0) return std::unexpected(fmt::format("{}: {}", path.string(), std::strerror(err)));
    return data;
}

std::expected<std::filesystem::path, std::string> path_inside(const std::filesystem::path& base,
                                                              std::string_view name) {
    namespace fs = std::filesystem;
    auto refuse = [&](std::string_view why) {
        return std::unexpected(fmt::format("included file {} refused: {}", quoted(name), why));
    };
    if (name.empty()) return refuse("no file name");
    if (name.find('\0') != std::string_view::npos) return refuse("a file name with a zero byte");
    if (name.front() == '/' || name.front() == '\\' || (name.size() >= 2 && name[1] == ':'))
        return refuse("an absolute path");
    std::size_t start = 0;
    while (start <= name.size()) {
        std::size_t end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return refuse("it leads out of the aircraft's folder");
        start = end + 1;
    }
    fs::path p = base / fs::path(std::string(name));
    std::error_code ec;
    if (fs::exists(fs::symlink_status(p, ec)) || fs::exists(p, ec)) {
        fs::path real = fs::weakly_canonical(p, ec);
        if (ec) return p;  // unreadable: the read reports it
        fs::path root = fs::weakly_canonical(base.empty() ? fs::path(".") : base, ec);
        if (ec) return p;
        auto r = root.begin(), q = real.begin();
        for (; r != root.end() && !r->empty(); ++r, ++q)
            if (q == real.end() || *q != *r) return refuse("a link leads out of the aircraft's folder");
    }
    return p;
}

}  // namespace vz::fgmodel
