/*
 * Reads single files out of a remote zip with byte-range requests. read_remote_zip_file looks in
 * the disk cache, then for a missing marker, then in the package's zip directory, and at last
 * fetches the member's own bytes, unpacks them and stores a copy. build_index fetches that
 * directory, which stays in a shared list until forget_zip_indexes clears it. The records' lock
 * and indexes_lock are taken one after the other, not nested, and neither is held during a
 * request.
 */
#include "hangar/remote.h"

#include <fstream>
#include <map>
#include <memory>
#include <mutex>

#include "core/num.h"
#include "core/utf8.h"
#include "fgmodel/text.h"
#include "hangar/folders.h"
#include "hangar/state.h"
#include "hangar/zip.h"

namespace vz::hangar {

namespace {

// How much of the zip's end is fetched to look for its directory; a smaller zip is fetched whole.
constexpr std::uint64_t tail_bytes = 65'558;
// Asked for beyond a member's compressed size, because a local header of unknown length stands
// before the data.
constexpr std::uint64_t header_room = 542;
// The largest answer body accepted for one range, 64 MiB.
constexpr std::size_t range_limit = 64u << 20;

struct ZipIndex {
    // The address whose directory was read. Members are fetched from the same one, since their
    // offsets hold for that zip.
    std::string url;
    std::map<std::string, ZipMember, std::less<>> members;
};

// Guards the list below. The indexes are const and shared, so a reader may go on using one after
// unlocking, even once the list is cleared.
std::mutex indexes_lock;
std::vector<std::pair<std::string, std::shared_ptr<const ZipIndex>>>& zip_indexes() {
    static std::vector<std::pair<std::string, std::shared_ptr<const ZipIndex>>> list;
    return list;
}

// A view into s, which must outlive it.
std::span<const std::uint8_t> bytes_of(const std::string& s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

// Makes the key members are looked up by: for dir "c172p", "C172P\Models\a.xml" becomes
// "Models/a.xml". A name under another top folder is kept whole.
std::string member_key(std::string name, std::string_view dir) {
    for (char& c : name)
        if (c == '\\') c = '/';
    if (std::size_t slash = name.find('/'); slash != std::string::npos &&
                                            num::lower_ascii(std::string_view(name).substr(0, slash)) == num::lower_ascii(dir))
        name.erase(0, slash + 1);
    return name;
}

// Tries the entry's addresses in order and keeps the first that yields a usable directory. Gives
// null when none does or the entry is no longer listed.
std::shared_ptr<const ZipIndex> build_index(const net::Agent& agent, std::string_view dir) {
    std::vector<std::string> urls;
    std::uint64_t size = 0;
    {
        HangarRecords& h = hangar_records();
        std::lock_guard g(h.lock);
        for (const HangarEntry& e : h.entries)
            if (e.dir == dir) {
                urls = e.urls, size = e.file_size;
                break;
            }
    }
    // A zip's end record takes at least 22 bytes, so a smaller size can't be a zip.
    if (urls.empty() || size <= 21) return nullptr;
    for (const std::string& url : urls) {
        const std::uint64_t start = size >= tail_bytes ? size - tail_bytes : 0;
        auto tail = http_range_get(agent, url, start, size);
        if (!tail) continue;
        auto place = find_zip_directory(bytes_of(*tail), start, size);
        if (!place) continue;
        std::string dir_bytes;
        // A long directory can begin before the fetched tail. With size 1,000,000 the tail starts
        // at 934,442; a directory at 900,000 needs a request of its own, one at 950,000 is cut
        // from the tail.
        if (place->offset < start) {
            auto d = http_range_get(agent, url, place->offset, place->offset + place->size);
            if (!d) continue;
            dir_bytes = std::move(*d);
        } else {
            dir_bytes = tail->substr(std::size_t(place->offset - start));
        }
        auto members = read_zip_directory(bytes_of(dir_bytes), place->entries);
        if (!members || members->empty()) continue;
        auto index = std::make_shared<ZipIndex>();
        index->url = url;
        for (ZipMember& m : *members) {
            std::string key = member_key(utf8::lossy(m.name), dir);
            // Leaves out the top folder itself, whose key is empty, as well as directories and
            // links.
            if (key.empty() || key.back() == '/' || m.link) continue;
            index->members[key] = std::move(m);
        }
        if (index->members.empty()) continue;
        std::lock_guard g(indexes_lock);
        zip_indexes().emplace_back(std::string(dir), index);
        return index;
    }
    return nullptr;
}

// The marker is an empty file; its existence is what counts.
void write_marker(const std::filesystem::path& marker) {
    std::error_code ec;
    std::filesystem::create_directories(marker.parent_path(), ec);
    std::ofstream(marker, std::ios::binary | std::ios::trunc);
}

}  // namespace

void forget_zip_indexes() {
    std::lock_guard g(indexes_lock);
    zip_indexes().clear();
}

std::optional<std::string> http_range_get(const net::Agent& agent, const std::string& url, std::uint64_t start,
                                          std::uint64_t end) {
    net::Request req;
    req.url = url;
    // The range header's last byte is inclusive while end is not: [0, 100) is sent as bytes=0-99.
    req.headers.emplace_back("Range", fmt::format("bytes={}-{}", start, end == 0 ? 0 : end - 1));
    req.body_limit = range_limit;
    auto r = net::send(agent, req);
    // A 200 would carry the file from its beginning, and those bytes would be mistaken for the
    // range.
    if (!r || r->status != 206 || !r->body_ok) return std::nullopt;
    return std::move(r->body);
}

std::optional<std::vector<std::uint8_t>> read_remote_zip_file(const net::Agent& agent, std::string_view dir,
                                                              std::string_view revision, std::string_view path) {
    // The path becomes part of a file name in the cache, so absolute paths, drive letters and ".."
    // pieces are refused. Pieces are compared whole: "a/../b" fails, "a..b" passes.
    if (path.empty() || path.front() == '/' || path.front() == '\\' || path.find(':') != std::string_view::npos)
        return std::nullopt;
    for (std::size_t s = 0; s <= path.size();) {
        std::size_t e = path.find_first_of("/\\", s);
        if (e == std::string_view::npos) e = path.size();
        if (path.substr(s, e - s) == "..") return std::nullopt;
        s = e + 1;
    }
    const std::filesystem::path copy = cache_file_path(dir, revision) / std::filesystem::path(path);
    std::filesystem::path marker = copy, part = copy;
    marker.replace_extension("404");
    part.replace_extension("part");
    if (auto cached = fgmodel::read_file_text(copy)) return std::vector<std::uint8_t>(cached->begin(), cached->end());
    std::error_code ec;
    if (std::filesystem::exists(marker, ec)) return std::nullopt;

    // The lock covers just the lookup. build_index takes the same mutex to add its result, so
    // calling it inside this scope would deadlock.
    std::shared_ptr<const ZipIndex> index;
    {
        std::lock_guard g(indexes_lock);
        for (const auto& [d, i] : zip_indexes())
            if (d == dir) {
                index = i;
                break;
            }
    }
    if (!index) index = build_index(agent, dir);
    if (!index) return std::nullopt;
    // The exact spelling goes first; the slower scan ignoring case runs when it fails.
    auto it = index->members.find(path);
    if (it == index->members.end())
        for (auto i = index->members.begin(); i != index->members.end(); ++i)
            if (num::lower_ascii(i->first) == num::lower_ascii(path)) {
                it = i;
                break;
            }
    // A file over the size limit is marked like a missing one, so the next request for it ends at
    // the marker without a download.
    if (it == index->members.end() || it->second.size > fgmodel::limits::file_bytes) {
        write_marker(marker);
        return std::nullopt;
    }
    const ZipMember& m = it->second;
    auto body = http_range_get(agent, index->url, m.local_offset, m.local_offset + m.compressed + header_room);
    auto start = body ? member_data_offset(bytes_of(*body), m) : std::unexpected(std::string());
    if (!body || !start) {
        write_marker(marker);
        return std::nullopt;
    }
    // The length of the local header. A member at 1000 whose data starts at 1046 gives 46.
    const std::uint64_t d = *start - m.local_offset;
    std::string data;
    // With 5000 compressed bytes 5542 were asked for; a header of 600 would need 5600, so the data
    // is then fetched again by its exact range.
    if (body->size() >= d + m.compressed) {
        data = body->substr(std::size_t(d), std::size_t(m.compressed));
    } else if (auto again = http_range_get(agent, index->url, m.local_offset + d, m.local_offset + d + m.compressed)) {
        data = std::move(*again);
    } else {
        write_marker(marker);
        return std::nullopt;
    }
    auto out = unpack_member(bytes_of(data), m);
    if (!out) {
        write_marker(marker);
        return std::nullopt;
    }
    std::filesystem::create_directories(copy.parent_path(), ec);
    {
        // The inner scope closes the file before the rename gives it its final name, so a
        // half-written file is not found under that name meanwhile. The caller's bytes come from
        // memory, whatever becomes of the copy.
        std::ofstream f(part, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(out->data()), std::streamsize(out->size()));
    }
    std::filesystem::rename(part, copy, ec);
    return std::move(*out);
}

}  // namespace vz::hangar
