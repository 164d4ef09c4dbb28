#pragma once

// Small readers shared by the controller description readers.

#include "basictools/xml/XmlTypes.h"

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::WrapperLib::MidiDescription {

const XmlAttribute* FirstAttribute(const XmlNode* node, std::string_view name);
const XmlNode* FirstChild(const XmlNode* node, std::string_view name);
std::string ValueOf(const XmlAttribute* attribute);
// "0", "false", "1", "true"; the error names `nodeName` as the node.
bool ReadBool(const XmlAttribute* attribute, std::string_view nodeName);
// Signed 32-bit in C notation (decimal, 0x hexadecimal, leading-0 octal).
int32_t ReadInt(const std::string& text);
// Unsigned 32-bit decimal.
uint32_t ReadUnsigned(const std::string& text);

// Visits every child element of that name, in document order.
template <typename Visit> void ForEachChild(const XmlNode* node, std::string_view name, Visit&& visit);

} // namespace Norvane::WrapperLib::MidiDescription

#include <rapidxml/rapidxml.hpp>

template <typename Visit>
void Norvane::WrapperLib::MidiDescription::ForEachChild(const XmlNode* node, std::string_view name, Visit&& visit) {
  for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling())
    if (child->type() == rapidxml::node_element && std::string_view(child->name(), child->name_size()) == name)
      visit(child);
}
