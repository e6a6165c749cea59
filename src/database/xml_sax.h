#pragma once

// What the readers of XML files (listings, software lists) share of libxml2's SAX2 parser: the
// parser set up once, with nothing external ever loaded, and the attributes as the file means
// them.

#include <libxml/parser.h>

#include <string>
#include <string_view>

namespace sw {

// Sets libxml2 up once for the process: its parser initialised, and any request for an external
// entity or DTD refused instead of being read from the disk or the network.
void SetUpLibxml();

// libxml2 hands element names out as NUL-terminated UTF-8.
bool IsXmlName(const xmlChar* a, const char* b);

// SAX2 passes attributes as (local name, prefix, URI, value begin, value end) quintuples. The
// value of the attribute `key`, or "" when the element has none.
std::string_view XmlAttribute(int count, const xmlChar** atts, const char* key);

// An attribute's value as the file means it. Without entity substitution (which the readers
// leave off) libxml2 hands out each "&" of a value as the reference "&#38;", so that an entity
// reference it kept stays apart from a literal "&"; "&#38;" is that "&" again.
std::string DecodedXmlAttribute(int count, const xmlChar** atts, const char* key);

}  // namespace sw
