// The paint pictures of the types painted from pictures (made by tools/paint_art), with the
// box each covers on its airframe.
#include <span>
#include <string_view>

#include "aircraft/types.h"

#define VZ_PAINT_PICTURE(name)                              \
    extern "C" const unsigned char vz_paint_##name##_jpg[]; \
    extern "C" const unsigned long long vz_paint_##name##_jpg_size;
VZ_PAINT_PICTURE(fa18)
VZ_PAINT_PICTURE(f4)
VZ_PAINT_PICTURE(f22)
VZ_PAINT_PICTURE(concorde)
VZ_PAINT_PICTURE(sr71)
#undef VZ_PAINT_PICTURE

namespace vz::aircraft {

namespace {

struct PaintRow {
    std::string_view alias;
    const unsigned char* bytes;
    const unsigned long long* size;
    std::uint32_t count;
    double across, fore_aft, ahead, below;
    float relief, sheen;
};

#define VZ_PICTURE(name) vz_paint_##name##_jpg, &vz_paint_##name##_jpg_size
const PaintRow paint_rows[] = {
    {"fa18", VZ_PICTURE(fa18), 3, 13.2, 19.8, 0.4, 1.0, 1.0f, 0.0f},
    {"f4", VZ_PICTURE(f4), 4, 13.2, 19.8, 0.4, 1.0, 1.0f, 0.0f},
    {"f22", VZ_PICTURE(f22), 4, 14.4, 21.6, 0.4, 1.0, 1.0f, 0.0f},
    {"concorde", VZ_PICTURE(concorde), 4, 44.0, 66.0, 2.17, 1.0, 1.0f, 0.0f},
    {"sr71", VZ_PICTURE(sr71), 4, 24.0, 36.0, 4.93, 1.0, 12.0f, 0.3f},
};
#undef VZ_PICTURE

}  // namespace

void attach_paint(Spec& s) {
    if (s.aliases.empty()) return;
    for (const PaintRow& r : paint_rows) {
        if (s.aliases.front() != r.alias) continue;
        Paint p;
        p.picture.assign(r.bytes, r.bytes + *r.size);
        p.across = r.across;
        p.fore_aft = r.fore_aft;
        p.ahead = r.ahead;
        p.below = r.below;
        p.count = r.count;
        p.relief = r.relief;
        p.sheen = r.sheen;
        s.paint = std::move(p);
    }
}

}  // namespace vz::aircraft
