#include "wrapperlib/src/Midi/MidiDescriptionReading.h"

#include "basictools/xml/xml_tools.h"

#include <limits>
#include <stdexcept>

namespace Norvane::WrapperLib::MidiDescription {

const XmlAttribute* FirstAttribute(const XmlNode* node, std::string_view name) {
  for (const XmlAttribute* attribute = node->first_attribute(); attribute != nullptr;
       attribute = attribute->next_attribute())
    if (std::string_view(attribute->name(), attribute->name_size()) == name)
      return attribute;
  return nullptr;
}

const XmlNode* FirstChild(const XmlNode* node, std::string_view name) {
  for (const XmlNode* child = node->first_node(); child != nullptr; child = child->next_sibling())
    if (child->type() == rapidxml::node_element && std::string_view(child->name(), child->name_size()) == name)
      return child;
  return nullptr;
}

std::string ValueOf(const XmlAttribute* attribute) { return std::string(attribute->value(), attribute->value_size()); }

bool ReadBool(const XmlAttribute* attribute, std::string_view nodeName) {
  return xml_tools::StringToBool(ValueOf(attribute), nodeName,
                                 std::string_view(attribute->name(), attribute->name_size()));
}

int32_t ReadInt(const std::string& text) { return std::stoi(text, nullptr, 0); }

uint32_t ReadUnsigned(const std::string& text) {
  const unsigned long value = std::stoul(text, nullptr, 10);
  // unsigned long is 64-bit here: keep the 32-bit range of the file format.
  if (value > std::numeric_limits<uint32_t>::max())
    throw std::out_of_range("stoul");
  return static_cast<uint32_t>(value);
}

} // namespace Norvane::WrapperLib::MidiDescription
