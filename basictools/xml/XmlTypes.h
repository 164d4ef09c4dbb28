#pragma once

// Light forward declarations of the RapidXML types, so that headers of the XML tools need not
// pull in the parser. Include <rapidxml/rapidxml.hpp> where nodes are walked.
namespace rapidxml {
template <class Ch> class xml_node;
template <class Ch> class xml_attribute;
template <class Ch> class xml_document;
class parse_error;
} // namespace rapidxml

namespace Norvane {

using XmlNode = rapidxml::xml_node<char>;
using XmlAttribute = rapidxml::xml_attribute<char>;
using XmlDocument = rapidxml::xml_document<char>;

} // namespace Norvane
