#pragma once

// What the readers of XML files (listings, software lists) share of libxml2's SAX2 parser: the
// parser set up once, with nothing external ever loaded, and the attributes as the file means
// them.

#include <libxml/parser.h>
#include <libxml/xmlerror.h>

#include <cstring>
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

// The element, text and error events of SAX2, each handed to the builder that the parser
// context's `_private` points to: Start(name, attribute count, attributes), End(),
// Text(text, length) and Error(problem). Without handlers for entity and DTD declarations,
// external subsets and entity resolution, libxml2 loads no DTD, stores no entity (so none can
// be expanded) and opens nothing but the input.
template <typename Builder>
xmlSAXHandler SaxEventsOf() {
    const auto of = [](void* context) -> Builder& {
        return *static_cast<Builder*>(static_cast<xmlParserCtxtPtr>(context)->_private);
    };
    xmlSAXHandler events;
    std::memset(&events, 0, sizeof events);
    events.initialized = XML_SAX2_MAGIC;
    events.startElementNs = [](void* context, const xmlChar* name, const xmlChar*, const xmlChar*,
                               int, const xmlChar**, int count, int, const xmlChar** atts) {
        decltype(of)()(context).Start(name, count, atts);
    };
    events.endElementNs = [](void* context, const xmlChar*, const xmlChar*, const xmlChar*) {
        decltype(of)()(context).End();
    };
    events.characters = [](void* context, const xmlChar* text, int length) {
        decltype(of)()(context).Text(text, length);
    };
    events.cdataBlock = events.characters;
    events.serror = [](void* context, xmlErrorPtr problem) {
        if (problem != nullptr) {
            decltype(of)()(context).Error(*problem);
        }
    };
    return events;
}

// Frees a parser context, and the document an entity declaration makes libxml2 start to hold
// it, which a parse that fails after it leaves to the caller.
struct XmlContextFree {
    void operator()(xmlParserCtxtPtr context) const {
        if (context->myDoc != nullptr) {
            xmlFreeDoc(context->myDoc);
            context->myDoc = nullptr;
        }
        xmlFreeParserCtxt(context);
    }
};

}  // namespace sw
