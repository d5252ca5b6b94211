// The pictures of the built-in types that the aircraft choice shows (made by tools/thumbnails
// from each type's own model).
#include <string_view>

#include "aircraft/types.h"

// Pairs each listed type's alias with a PNG linked into the program and copies the matching bytes
// into a Spec's thumbnail; a new type needs both a VZ_THUMBNAIL declaration and a row in the
// table.
#define VZ_THUMBNAIL(name)                                     \
    extern "C" const unsigned char vz_thumbnail_##name##_png[]; \
    extern "C" const unsigned long long vz_thumbnail_##name##_png_size;
VZ_THUMBNAIL(c172)
VZ_THUMBNAIL(dr400)
VZ_THUMBNAIL(747)
VZ_THUMBNAIL(fa18)
VZ_THUMBNAIL(f4)
VZ_THUMBNAIL(f22)
VZ_THUMBNAIL(starship)
VZ_THUMBNAIL(concorde)
VZ_THUMBNAIL(sr71)
#undef VZ_THUMBNAIL

namespace vz::aircraft {

namespace {

struct ThumbnailRow {
    std::string_view alias;
    const unsigned char* bytes;
    // Held as a pointer because the length is defined in another object, so its value is unknown
    // while this table is compiled.
    const unsigned long long* size;
};

#define VZ_PICTURE(name) vz_thumbnail_##name##_png, &vz_thumbnail_##name##_png_size
const ThumbnailRow thumbnail_rows[] = {
    {"c172", VZ_PICTURE(c172)},         {"dr400", VZ_PICTURE(dr400)}, {"747", VZ_PICTURE(747)},
    {"fa18", VZ_PICTURE(fa18)},         {"f4", VZ_PICTURE(f4)},       {"f22", VZ_PICTURE(f22)},
    {"starship", VZ_PICTURE(starship)}, {"concorde", VZ_PICTURE(concorde)}, {"sr71", VZ_PICTURE(sr71)},
};
#undef VZ_PICTURE

}  // namespace

void attach_thumbnail(Spec& s) {
    // A record with no alias, or whose first alias has no row, keeps the thumbnail it came with.
    if (s.aliases.empty()) return;
    for (const ThumbnailRow& r : thumbnail_rows)
        if (s.aliases.front() == r.alias) s.thumbnail.assign(r.bytes, r.bytes + *r.size);
}

}  // namespace vz::aircraft
