#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace sw {

// Where the XML of a listing begins: after a byte order mark and blank lines, which are passed
// over; `lineOffset` counts the lines so passed.
std::size_t XmlStart(std::string_view xml, int& lineOffset);

// The XML with every "&" that starts no reference written as "&amp;" (comments and CDATA
// sections, where "&" is allowed as it is, are left alone). `firstLine` is the line of the
// first such "&", `count` how many there were.
std::string EscapeBareAmpersands(std::string_view xml, int& firstLine, std::size_t& count);

}  // namespace sw
