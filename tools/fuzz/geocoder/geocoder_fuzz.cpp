// libFuzzer target for the geocoder's answers: whatever the bytes, a place that comes out lies
// on the Earth (latitude within 90, longitude within 180 degrees).
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "main/screens/places.h"
#include "../fuzz_entry.h"

extern "C" int VZ_FUZZ_ENTRY(const std::uint8_t* data, std::size_t size) {
    std::string_view body(reinterpret_cast<const char*>(data), size);
    if (auto p = vz::main::read_search_reply(body, "query")) {
        if (!(std::abs(p->lat) <= 90) || !(std::abs(p->lon) <= 180)) std::abort();
    }
    (void)vz::main::read_reverse_reply(body);
    (void)vz::main::encode_query(body);
    return 0;
}
