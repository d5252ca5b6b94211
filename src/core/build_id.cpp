/*
 * Finds the running program's build ID by walking the note segments of its loaded image, and
 * caches it for the life of the process. Outside Linux the ID is empty.
 */
#include "core/build_id.h"

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <fmt/format.h>

#if defined(__linux__)
#include <elf.h>
#include <link.h>
#endif

namespace vz::build_id {
namespace {

#if defined(__linux__)
// The build-ID note among the notes of one segment.
std::optional<std::string> from_notes(const std::uint8_t* at, std::size_t size) {
    // Names and descriptors are padded to four bytes: a length of 5 takes up 8.
    auto align4 = [](std::size_t n) { return (n + 3) & ~std::size_t{3}; };
    std::size_t off = 0;
    while (off + sizeof(ElfW(Nhdr)) <= size) {
        ElfW(Nhdr) h;
        // Copied out, so the header needs no particular alignment in the segment.
        std::memcpy(&h, at + off, sizeof h);
        const std::size_t name_at = off + sizeof h;
        const std::size_t desc_at = name_at + align4(h.n_namesz);
        const std::size_t end = desc_at + align4(h.n_descsz);
        // A note that runs past the segment ends the search, as the offset of the next one can't
        // be relied on.
        if (end > size || desc_at + h.n_descsz > size) return std::nullopt;
        // The name length of 4 counts the terminating zero of "GNU".
        if (h.n_type == NT_GNU_BUILD_ID && h.n_namesz == 4 && std::memcmp(at + name_at, "GNU", 4) == 0 &&
            h.n_descsz > 0) {
            std::string hex;
            for (std::size_t i = 0; i < h.n_descsz; ++i) hex += fmt::format("{:02x}", at[desc_at + i]);
            return hex;
        }
        off = end;
    }
    return std::nullopt;
}

int first_object(struct dl_phdr_info* info, std::size_t, void* data) {
    // The first object listed is the program itself.
    auto& out = *static_cast<std::optional<std::string>*>(data);
    for (ElfW(Half) k = 0; k < info->dlpi_phnum && !out; ++k) {
        const ElfW(Phdr)& ph = info->dlpi_phdr[k];
        if (ph.p_type != PT_NOTE) continue;
        // Segment addresses are relative to where the object was loaded, hence the added base.
        out = from_notes(reinterpret_cast<const std::uint8_t*>(info->dlpi_addr + ph.p_vaddr), ph.p_memsz);
    }
    // A non-zero return stops dl_iterate_phdr, so shared libraries are not examined.
    return 1;
}
#endif

std::optional<std::string> read() {
    std::optional<std::string> id;
#if defined(__linux__)
    dl_iterate_phdr(first_object, &id);
#endif
    return id;
}

}  // namespace

std::string_view program_name() {
#if defined(__GLIBC__)
    if (program_invocation_short_name != nullptr && *program_invocation_short_name != '\0')
        return program_invocation_short_name;
#endif
    return "program";
}

const std::optional<std::string>& program() {
    static const std::optional<std::string> id = read();
    return id;
}

}  // namespace vz::build_id
