#pragma once

#include "basictools/stlutils/StringMaps.h"
#include "basictools/xml/XmlTypes.h"

#include <cstddef>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace Norvane {

class XMLDocumentHolder;

// Reading, querying, building and writing the XML files of the plug-in (RapidXML underneath:
// documents are parsed in place, so the text buffer must outlive the document). Errors are
// thrown as CException.
namespace xml_tools {

// Identifier attribute names by kind: 0 "item", 1 "path", 2 "id", 3 "name".
std::string GetIdAttribute(int kind);

// Only "0", "false", "1" and "true" (whole, case-sensitive) are booleans.
bool StringToBool(std::string_view value, std::string_view nodeName, std::string_view attributeName);
bool GetBoolAttribute(const XmlAttribute* attribute, std::string_view nodeName);
// A boolean that may be written through an alias or as a numeric constant (rounded, then 0 or 1).
bool GetBoolValue(const XmlAttribute* attribute, std::string_view nodeName, const NumericConstants& constants,
                  const StringTable& aliases, bool expandVariables);

// Value of the first attribute so named (an empty name takes the first attribute); throws when missing.
std::string GetRequiredAttribute(const XmlNode* node, std::string_view name);

// An attribute found by name, keeping the name so that the caller can step on to the next
// attribute of the same name (an empty name visits every attribute).
struct FoundAttribute {
  XmlAttribute* attribute = nullptr;
  std::string name;

  explicit operator bool() const { return attribute != nullptr; }
  FoundAttribute& Next();
};
FoundAttribute FindAttribute(const XmlNode* node, std::string_view name);

// Reads the "version" attribute "major.minor.patch".
bool GetVersion(const XmlNode* node, int& major, int& minor, int& patch);

// The whole file, or the empty string when it cannot be read completely.
std::string ReadFile(const std::string& path);
std::string ReadFileWide(const std::wstring& path);

// Parses the file in place into the document (default mode). False for an unreadable or empty
// file; a malformed file throws through ThrowParseError.
bool LoadDocument(const std::string& path, XmlDocument* document, std::string& text);
// LoadDocument, then the top-level element "rootnode" (null when missing or not loaded).
XmlNode* LoadRootNode(const std::string& path, XmlDocument* document, std::string& text);

// A self-contained document parsed from the text (full mode keeps declaration, comments,
// DOCTYPE and processing instructions).
std::unique_ptr<XMLDocumentHolder> ParseString(std::string text, bool fullMode);
// Elements may nest this deep: the parser recurses once per level, so a deeper document is
// refused before parsing rather than running out of stack.
inline constexpr std::size_t kMaxNestingDepth = 256;
// Throws "Failed to parse file: " with the name when elements of the text nest deeper than
// kMaxNestingDepth. A cheap scan; the parser itself still reports malformed text.
void CheckNestingDepth(std::string_view text, std::string_view name);
// Throws "Failed to parse file: " with the name, RapidXML's description and the text at the error.
[[noreturn]] void ThrowParseError(const rapidxml::parse_error& error, std::string_view text, std::string_view name);

// Adds the declaration (1.0, utf-8) and the "rootnode" element; null for a null document.
XmlNode* CreateDocument(XmlDocument* document);
XmlNode* AppendChildNode(XmlDocument& document, std::string_view name, XmlNode* parent);
void AppendAttribute(XmlDocument& document, XmlNode* node, std::string_view name, std::string_view value);
// Deep copy of the source's attributes and child elements under a new element of that name.
XmlNode* CopyNode(XmlDocument& document, std::string_view name, XmlNode* parent, const XmlNode* source);
// Printed with tab indentation and entities; "" for null.
std::string NodeToString(const XmlNode* node);
// Writes the printed document through a temporary file renamed over the path; the old file
// stays intact when anything fails.
bool SaveDocument(const std::string& path, const XmlDocument* document);

// Title of a "predefined-style" element, else the element's "predefined-style" attribute.
std::string GetStyleName(const XmlNode* node);

// Raw-text search of name="..." in its four spellings; the first spelling found anywhere wins.
std::optional<std::size_t> FindAttributeText(std::string_view text, std::string_view name);
std::string GetAttributeTextValue(std::string_view text, std::string_view name, bool stopAtColon);
// Text span [begin, end) of the titled element (its last child found first); false when the
// element, or its span, cannot be located unambiguously.
bool FindElementSpan(std::string_view text, const XmlNode* element, std::size_t start, std::size_t& begin,
                     std::size_t& end);
// Replaces the titled element's text in the file by the printed element, leaving every other
// byte as it was.
bool ReplaceNodeInFile(const std::string& path, const XmlNode* element);

std::string ToUtf8(std::wstring_view text);

// Replaces the file's content through a uniquely named temporary file in the same folder, synced
// to disk before it is renamed over the file: a failure at any step leaves the old file as it was
// and removes the temporary file. `checkTemporary`, when given, is called with the temporary
// file's path after it is written and closed; false from it abandons the replacement. On failure
// errno holds the cause of the failed step (0 after a refused check).
bool WriteFileReplacing(const std::string& path, std::string_view content,
                        const std::function<bool(const std::string& temporaryPath)>& checkTemporary = {});

namespace detail {
// Reads the rest of the stream after measuring it; `pathForLog` names it in the log lines.
std::string ReadStream(std::istream& stream, std::string_view pathForLog);
} // namespace detail

} // namespace xml_tools
} // namespace Norvane
