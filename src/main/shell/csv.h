#pragma once
// The ";"-separated lines of the score files that teachers open in a spreadsheet.
#include <span>
#include <string>
#include <string_view>

namespace vz::main {

// One line: a field holding a line feed, carriage return, double quote or ";" has its quotes
// doubled, its line breaks turned into blanks and is wrapped in quotes. A text field that a
// spreadsheet would take for a formula (leading "=", "+", "-" or "@") gets a leading apostrophe
// so that it shows as text; plain numbers pass as they are. Ends with "\r\n".
std::string csv_line(std::span<const std::string> fields);

// A field as read back from such a line, with the apostrophe that csv_line added taken off.
std::string csv_text(std::string_view field);

}  // namespace vz::main
