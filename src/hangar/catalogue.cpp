/*
 * Gets the aircraft catalogue as XML, from a cached copy or over the network, and turns it into
 * entries sorted by name. The fetch only chooses the bytes; whichever source they came from, they
 * go through the same parser. An outdated copy is kept as the fallback for a failed download. The
 * command-line wrapper also stores the list in the shared hangar records, under their lock.
 */
#include "hangar/catalogue.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdio>
#include <mutex>

#include <pugixml.hpp>

#include "fgmodel/text.h"
#include "hangar/folders.h"
#include "hangar/set_xml.h"

namespace vz::hangar {

namespace {

// The error text in fetch_catalogue spells this limit out as 16 MiB, so the two must change
// together.
constexpr std::size_t catalogue_limit = 16u << 20;
constexpr auto fresh_for = std::chrono::hours(24 * 7);

// Looks only at the element's first child node. A missing element, an empty one, or one that
// starts with a nested element gives an empty string.
std::string child_text(pugi::xml_node e, std::string_view name) {
    pugi::xml_node c = fgmodel::child_local(e, name);
    pugi::xml_node first = c.first_child();
    if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) return {};
    return first.value();
}

// Zero also stands for an unreadable size: "+12" gives 12, while "-1", "++12", "12 kB" and a
// number too large for 64 bits give 0.
std::uint64_t read_size(std::string_view s) {
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    std::uint64_t v = 0;
    if (s.empty() || s.front() == '-' || s.front() == '+') return 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc() && p == s.data() + s.size() ? v : 0;
}

// True when the name can only be a single path component. An empty string passes, so the caller
// tests for that itself.
bool plain_name(std::string_view s) { return s != "." && s != ".." && s.find_first_of("/\\:") == std::string_view::npos; }

std::string host_of(std::string_view scheme_host) {
    std::size_t p = scheme_host.find("://");
    return std::string(p == std::string_view::npos ? scheme_host : scheme_host.substr(p + 3));
}

// Continues after the inserted text, so a replacement is not searched again. `from` must not be
// empty, or the loop would never end.
void replace_all(std::string& s, std::string_view from, std::string_view to) {
    for (std::size_t p = 0; (p = s.find(from, p)) != std::string::npos; p += to.size()) s.replace(p, from.size(), to);
}

}  // namespace

std::expected<std::vector<HangarEntry>, std::string> parse_catalogue(std::string_view text, const Services& svc) {
    pugi::xml_document doc;
    if (auto r = fgmodel::parse_xml(doc, text); !r) return std::unexpected("the catalogue doesn't read: " + r.error());
    // The mirror's host with plain http in front, whatever scheme the service setting carries;
    // used below to recognise links that can be moved to https.
    const std::string mirror_prefix = "http://" + host_of(svc.fgaddon_mirror_host);
    std::vector<HangarEntry> out;
    fgmodel::for_each_descendant(doc.document_element(), [&](pugi::xml_node p) {
        if (fgmodel::local_name(p) != "package") return;
        HangarEntry e;
        e.id = child_text(p, "id");
        e.dir = child_text(p, "dir");
        e.revision = child_text(p, "revision");
        // Returning from the lambda skips this package only. An id and a directory are required; a
        // revision may be empty but must not contain a path separator or colon.
        if (e.id.empty() || e.dir.empty() || !plain_name(e.dir) ||
            e.revision.find_first_of("/\\:") != std::string::npos)
            return;
        // Directories are unique in the result: the first package in file order wins.
        if (std::any_of(out.begin(), out.end(), [&](const HangarEntry& o) { return o.dir == e.dir; })) return;
        for (pugi::xml_node c : p.children()) {
            if (c.type() != pugi::node_element || fgmodel::local_name(c) != "url") continue;
            pugi::xml_node first = c.first_child();
            if (!first || (first.type() != pugi::node_pcdata && first.type() != pugi::node_cdata)) continue;
            std::string url = first.value();
            if (url.starts_with(mirror_prefix)) replace_all(url, "http://", "https://");
            e.urls.push_back(std::move(url));
        }
        // False sorts before true, so links on the mirror's domain come first and https leads
        // within each group. A mirror link over http, {false, true}, still precedes an https link
        // elsewhere, {true, false}. Equal keys keep the file's order.
        std::stable_sort(e.urls.begin(), e.urls.end(), [&](const std::string& a, const std::string& b) {
            auto key = [&](const std::string& u) {
                return std::pair{u.find(svc.fgaddon_mirror_domain) == std::string::npos, !u.starts_with("https")};
            };
            return key(a) < key(b);
        });
        e.name = child_text(p, "name");
        e.author = child_text(p, "author");
        e.file_size = read_size(child_text(p, "file-size-bytes"));
        out.push_back(std::move(e));
    });
    if (out.empty()) return std::unexpected(std::string("the catalogue lists no aircraft"));
    std::vector<std::string> keys;
    std::vector<std::size_t> order(out.size());
    // Sorts indices instead of entries, with each lower-case name computed once. The keys stay in
    // the original order, so keys[i] keeps belonging to out[i] during the sort.
    for (std::size_t i = 0; i < out.size(); ++i) order[i] = i, keys.push_back(lower_text(out[i].name));
    std::stable_sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) { return keys[a] < keys[b]; });
    std::vector<HangarEntry> sorted;
    for (std::size_t i : order) sorted.push_back(std::move(out[i]));
    return sorted;
}

std::expected<std::vector<HangarEntry>, std::string> fetch_catalogue(const net::Agent& agent) {
    const std::filesystem::path copy = cache_dir() / "catalog.xml";
    std::error_code ec;
    bool fresh = false;
    auto when = std::filesystem::last_write_time(copy, ec);
    if (!ec) {
        auto age = std::filesystem::file_time_type::clock::now() - when;
        // A copy dated in the future has a negative age and counts as stale; otherwise a clock
        // that was once set ahead could keep it in use far beyond a week.
        fresh = age >= std::filesystem::file_time_type::duration::zero() && age < fresh_for;
    }
    auto local = fgmodel::read_file_text(copy);
    std::string bytes;
    if (local && !local->empty() && fresh) {
        bytes = std::move(*local);
    } else {
        net::Request req;
        req.url = catalogue_url();
        req.body_limit = catalogue_limit;
        auto r = net::send(agent, req);
        std::string err;
        if (r && r->body_ok) {
            // A failed write is ignored because the downloaded bytes are already in hand; the next
            // call then simply finds no fresh copy.
            bytes = std::move(r->body);
            // Whole or not at all: a copy cut short would be read as the catalogue for a week.
            (void)net::write_cache_file(copy, bytes);
        } else {
            err = r ? std::string("the catalogue is larger than 16 MiB") : r.error().message;
            // The download error is reported only when there is no copy to fall back on. The old
            // copy's time is left alone, so the next call tries the network again.
            if (!local || local->empty()) return std::unexpected("could not get FlightGear's aircraft catalogue: " + err);
            bytes = std::move(*local);
        }
    }
    return parse_catalogue(decode_xml_text(bytes), services());
}

std::optional<std::vector<HangarEntry>> catalogue_for_cli(const net::Agent& agent) {
    auto list = fetch_catalogue(agent);
    if (!list) {
        std::fprintf(stderr, "%s\n", list.error().c_str());
        return std::nullopt;
    }
    HangarRecords& h = hangar_records();
    // Taken only after the fetch, so the lock is not held during a download. The records get a
    // copy of the list and the caller gets the original.
    std::lock_guard g(h.lock);
    h.entries = *list;
    return std::move(*list);
}

}  // namespace vz::hangar
