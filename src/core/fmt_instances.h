#pragma once
// The formatting library's engine for char buffers is compiled into its shared library; declared
// here as instantiated there, it is not compiled again into every file that formats a line
// (about five seconds of compiling each, and most files log).
#include <fmt/format.h>

FMT_BEGIN_NAMESPACE
namespace detail {
extern template FMT_API void vformat_to<char>(buffer<char>&, string_view, basic_format_args<FMT_BUFFER_CONTEXT(char)>,
                                              locale_ref);
}  // namespace detail
FMT_END_NAMESPACE
