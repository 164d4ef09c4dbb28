#include "basictools/xml/xml_tools.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/SharedConstants.h"
#include "basictools/stlutils/StringUtils.h"
#include "basictools/xml/XMLDocumentHolder.h"

#include <rapidxml/rapidxml.hpp>
#include <rapidxml/rapidxml_print.hpp>
#include <utf8/unchecked.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <limits>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Norvane::xml_tools {
namespace {

constexpr std::string_view kRootNodeName = "rootnode";
constexpr std::size_t kMaxErrorLocation = 100;

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string_view NameOf(const XmlAttribute* attribute) { return {attribute->name(), attribute->name_size()}; }
std::string_view ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

// First attribute at or after `from` with that name; an empty name matches any attribute.
XmlAttribute* MatchAttribute(XmlAttribute* from, std::string_view name) {
  for (XmlAttribute* attribute = from; attribute; attribute = attribute->next_attribute())
    if (name.empty() || NameOf(attribute) == name)
      return attribute;
  return nullptr;
}

XmlAttribute* FirstAttribute(const XmlNode* node, std::string_view name) {
  return node ? MatchAttribute(node->first_attribute(), name) : nullptr;
}

XmlNode* LastChildElement(const XmlNode* node) {
  if (!node->first_node())
    return nullptr; // last_node() requires a child
  for (XmlNode* child = node->last_node(); child; child = child->previous_sibling())
    if (child->type() == rapidxml::node_element)
      return child;
  return nullptr;
}

// A copy of the text in the document's pool (names and values of built nodes must outlive the caller).
const char* CopyToPool(XmlDocument& document, std::string_view text, std::size_t& size) {
  char* copy = document.allocate_string(nullptr, text.size() + 1);
  if (!text.empty())
    std::memcpy(copy, text.data(), text.size());
  copy[text.size()] = '\0';
  size = text.size();
  return copy;
}

// End of the tag that starts at `begin` (just after its ">"), skipping quoted attribute values.
std::optional<std::size_t> FindTagEnd(std::string_view text, std::size_t begin) {
  char quote = 0;
  for (std::size_t i = begin; i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote)
        quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i + 1;
    }
  }
  return std::nullopt;
}

// Position of title="value" as a whole attribute (not the tail of a longer name) from `start`.
std::optional<std::size_t> FindTitle(std::string_view text, std::string_view value, std::size_t start) {
  std::string needle = "title";
  needle.push_back('=');
  needle.push_back('"');
  needle.append(value);
  needle.push_back('"');
  for (std::size_t pos = text.find(needle, start); pos != std::string_view::npos; pos = text.find(needle, pos + 1)) {
    const char before = pos > 0 ? text[pos - 1] : '\0';
    if (before == ' ' || before == '\t' || before == '\n' || before == '\r')
      return pos;
  }
  return std::nullopt;
}

std::string RoundedText(double value) {
  if (!std::isfinite(value) || std::fabs(value) >= 9.2e18)
    return std::to_string(value);
  return std::to_string(std::llround(value));
}

std::atomic<unsigned> gTempCounter{0};

bool WriteAll(int fd, std::string_view content) {
  const char* data = content.data();
  std::size_t left = content.size();
  while (left > 0) {
    const ssize_t written = ::write(fd, data, left);
    if (written < 0) {
      if (errno == EINTR)
        continue;
      return false;
    }
    data += written;
    left -= static_cast<std::size_t>(written);
  }
  return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Attributes

std::string GetIdAttribute(int kind) {
  switch (kind) {
  case 0:
    return "item";
  case 1:
    return "path";
  case 2:
    return "id";
  case 3:
    return "name";
  default:
    NV_THROW("Attribute name not defined for id " + std::to_string(kind));
  }
}

bool StringToBool(std::string_view value, std::string_view nodeName, std::string_view attributeName) {
  if (value == "0")
    return false;
  if (value == "1")
    return true;
  if (value == "true")
    return true;
  if (value == "false")
    return false;
  NV_THROW("Invalid argument for attribute " + std::string(attributeName) + " in node " + std::string(nodeName) +
           ": required one of 0, false, 1, true instead of : " + std::string(value));
}

bool GetBoolAttribute(const XmlAttribute* attribute, std::string_view nodeName) {
  if (!attribute)
    NV_THROW("Attribute empty for node " + std::string(nodeName));
  return StringToBool(ValueOf(attribute), nodeName, NameOf(attribute));
}

bool GetBoolValue(const XmlAttribute* attribute, std::string_view nodeName, const NumericConstants& constants,
                  const StringTable& aliases, bool expandVariables) {
  if (!attribute)
    NV_THROW("Attribute empty for node " + std::string(nodeName));
  const std::string_view value = ValueOf(attribute);
  if (value == "0" || value == "1" || value == "true" || value == "false")
    return StringToBool(value, nodeName, NameOf(attribute));

  const std::string rewritten =
      expandVariables ? stlutils::ReplaceKnownVariables(value, aliases) : stlutils::ReplaceAllVariables(value, aliases);
  std::string_view name = rewritten;
  if (name.size() >= 3 && name.starts_with("${") && name.ends_with("}"))
    name = name.substr(2, name.size() - 3);
  if (auto found = constants.find(name); found != constants.end())
    return StringToBool(RoundedText(found->second), nodeName, NameOf(attribute));
  return StringToBool(rewritten, nodeName, NameOf(attribute));
}

std::string GetRequiredAttribute(const XmlNode* node, std::string_view name) {
  const XmlAttribute* attribute = FirstAttribute(node, name);
  if (!attribute)
    NV_THROW("Attribute (" + std::string(name) + ") required not defined");
  return std::string(ValueOf(attribute));
}

FoundAttribute& FoundAttribute::Next() {
  if (attribute)
    attribute = MatchAttribute(attribute->next_attribute(), name);
  return *this;
}

FoundAttribute FindAttribute(const XmlNode* node, std::string_view name) {
  return FoundAttribute{FirstAttribute(node, name), std::string(name)};
}

bool GetVersion(const XmlNode* node, int& major, int& minor, int& patch) {
  const std::string value = GetRequiredAttribute(node, "version");
  const std::size_t first = value.find('.');
  if (first == std::string::npos)
    NV_THROW("Version without . : " + value);
  const std::size_t second = value.find('.', first + 1);
  if (second == std::string::npos)
    NV_THROW("Version without 2 . : " + value);
  major = std::stoi(value.substr(0, first));
  minor = std::stoi(value.substr(first + 1, second - first - 1));
  patch = std::stoi(value.substr(second + 1));
  return true;
}

// ---------------------------------------------------------------------------------------------
// Files

namespace detail {

std::string ReadStream(std::istream& stream, std::string_view pathForLog) {
  if (!stream.seekg(0, std::ios::end))
    return {};
  const std::streamoff size = stream.tellg();
  if (size < 0 || size > std::numeric_limits<int32_t>::max() || !stream.seekg(0, std::ios::beg))
    return {};
  std::string content(static_cast<std::size_t>(size), '\0');
  stream.read(content.data(), static_cast<std::streamsize>(size));
  if (stream.gcount() != static_cast<std::streamsize>(size)) {
    // A truncated text must not pass for the file: report it and give nothing.
    if (stream.eof())
      CLog::Log("description", LogError, "Unexpected end of file while reading: ", pathForLog);
    else
      CLog::Log("description", LogError, "Error reading: ", pathForLog);
    return {};
  }
  return content;
}

} // namespace detail

bool WriteFileReplacing(const std::string& path, std::string_view content,
                        const std::function<bool(const std::string& temporaryPath)>& checkTemporary) {
  // Write through a symbolic link to the file it names, so that the link survives.
  std::string target = path;
  if (char* resolved = ::realpath(path.c_str(), nullptr)) {
    target = resolved;
    std::free(resolved);
  }
  struct stat existing {};
  const bool exists = ::stat(target.c_str(), &existing) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = EISDIR;
    return false;
  }

  std::string temp;
  int fd = -1;
  for (int attempt = 0; attempt < 16 && fd < 0; ++attempt) {
    temp = target + ".tmp" + std::to_string(::getpid()) + "_" + std::to_string(gTempCounter.fetch_add(1));
    fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    if (fd < 0 && errno != EEXIST)
      return false;
  }
  if (fd < 0)
    return false;

  int error = 0;
  auto step = [&error](bool ok) {
    if (!ok && error == 0)
      error = errno != 0 ? errno : EIO;
    return ok;
  };
  bool ok = step(WriteAll(fd, content));
  if (ok && exists)
    ok = step(::fchmod(fd, existing.st_mode & 07777) == 0);
  if (ok)
    ok = step(::fsync(fd) == 0);
  ok = step(::close(fd) == 0) && ok;
  if (ok && checkTemporary)
    ok = checkTemporary(temp);
  if (ok)
    ok = step(::rename(temp.c_str(), target.c_str()) == 0);
  if (!ok) {
    ::unlink(temp.c_str());
    errno = error;
  }
  return ok;
}

std::string ReadFile(const std::string& path) {
  std::ifstream stream(path, std::ios::in | std::ios::binary);
  if (!stream.is_open())
    return {};
  return detail::ReadStream(stream, path);
}

std::string ReadFileWide(const std::wstring& path) { return ReadFile(ToUtf8(path)); }

bool LoadDocument(const std::string& path, XmlDocument* document, std::string& text) {
  if (!document)
    return false;
  std::string content = ReadFile(path);
  if (content.empty())
    return false; // the document keeps its content and the text it points into
  CheckNestingDepth(content, path);
  document->clear();
  text = std::move(content);
  try {
    document->parse<rapidxml::parse_default>(text.data()); // skips a UTF-8 byte-order mark
  } catch (const rapidxml::parse_error& error) {
    ThrowParseError(error, text, path);
  }
  return true;
}

XmlNode* LoadRootNode(const std::string& path, XmlDocument* document, std::string& text) {
  if (!LoadDocument(path, document, text))
    return nullptr;
  for (XmlNode* node = document->first_node(); node; node = node->next_sibling())
    if (node->type() == rapidxml::node_element && NameOf(node) == kRootNodeName)
      return node;
  return nullptr;
}

std::unique_ptr<XMLDocumentHolder> ParseString(std::string text, bool fullMode) {
  return std::make_unique<XMLDocumentHolder>(std::move(text), fullMode, "<string>");
}

namespace {

// Skips past the end marker; the whole rest of the text when it is missing.
std::size_t SkipPast(std::string_view text, std::size_t from, std::string_view end) {
  const std::size_t found = text.find(end, from);
  return found == std::string_view::npos ? text.size() : found + end.size();
}

// The position after the '>' that closes a tag, quoted attribute values skipped.
std::size_t SkipTag(std::string_view text, std::size_t from, bool& selfClosing) {
  const std::optional<std::size_t> end = FindTagEnd(text, from);
  if (!end) {
    selfClosing = true;
    return text.size();
  }
  const std::size_t close = *end - 1;
  selfClosing = close > from && text[close - 1] == '/';
  return *end;
}

} // namespace

void CheckNestingDepth(std::string_view text, std::string_view name) {
  std::size_t depth = 0;
  std::size_t i = 0;
  while ((i = text.find('<', i)) != std::string_view::npos) {
    const std::string_view rest = text.substr(i);
    bool selfClosing = false;
    if (rest.starts_with("<!--")) {
      i = SkipPast(text, i + 4, "-->");
    } else if (rest.starts_with("<![CDATA[")) {
      i = SkipPast(text, i + 9, "]]>");
    } else if (rest.starts_with("<?")) {
      i = SkipPast(text, i + 2, "?>");
    } else if (rest.starts_with("<!")) {
      // A DOCTYPE's internal subset holds '>' inside brackets.
      const std::size_t subset = text.find_first_of("[>", i);
      i = subset != std::string_view::npos && text[subset] == '['
              ? SkipPast(text, SkipPast(text, subset, "]"), ">")
              : SkipPast(text, i, ">");
    } else if (rest.starts_with("</")) {
      depth -= depth > 0 ? 1 : 0;
      i = SkipPast(text, i, ">");
    } else {
      i = SkipTag(text, i + 1, selfClosing);
      if (!selfClosing && ++depth > kMaxNestingDepth)
        NV_THROW("Failed to parse file: " + std::string(name) + "\nwith message: \"elements nested deeper than " +
                 std::to_string(kMaxNestingDepth) + " levels\"");
    }
  }
}

void ThrowParseError(const rapidxml::parse_error& error, std::string_view text, std::string_view name) {
  std::string_view location;
  const char* where = error.where<char>();
  if (where && where >= text.data() && where <= text.data() + text.size()) {
    const std::string_view rest = text.substr(static_cast<std::size_t>(where - text.data()));
    std::size_t length = 0;
    while (length < rest.size() && length < kMaxErrorLocation) {
      const char c = rest[length];
      if (c == '\0' || c == '\n' || c == '\r')
        break;
      ++length;
      if (c == '>')
        break;
    }
    location = rest.substr(0, length);
  }
  std::string message = "Failed to parse file: ";
  message.append(name);
  message.append("\nwith message: \"");
  message.append(error.what());
  message.append("\"\nat location: ");
  message.append(location);
  NV_THROW(message);
}

// ---------------------------------------------------------------------------------------------
// Building and writing

XmlNode* CreateDocument(XmlDocument* document) {
  if (!document)
    return nullptr;
  XmlNode* declaration = document->allocate_node(rapidxml::node_declaration);
  document->append_node(declaration);
  AppendAttribute(*document, declaration, "version", "1.0");
  AppendAttribute(*document, declaration, "encoding", "utf-8");
  return AppendChildNode(*document, kRootNodeName, document);
}

XmlNode* AppendChildNode(XmlDocument& document, std::string_view name, XmlNode* parent) {
  std::size_t size = 0;
  const char* copy = CopyToPool(document, name, size);
  XmlNode* node = document.allocate_node(rapidxml::node_element);
  node->name(copy, size);
  if (parent)
    parent->append_node(node);
  return node;
}

void AppendAttribute(XmlDocument& document, XmlNode* node, std::string_view name, std::string_view value) {
  if (!node)
    NV_THROW("Null node when appending attribute " + std::string(name));
  std::size_t nameSize = 0;
  std::size_t valueSize = 0;
  const char* nameCopy = CopyToPool(document, name, nameSize);
  const char* valueCopy = CopyToPool(document, value, valueSize);
  XmlAttribute* attribute = document.allocate_attribute();
  attribute->name(nameCopy, nameSize);
  attribute->value(valueCopy, valueSize);
  node->append_attribute(attribute);
}

XmlNode* CopyNode(XmlDocument& document, std::string_view name, XmlNode* parent, const XmlNode* source) {
  XmlNode* copy = AppendChildNode(document, name, parent);
  if (!source)
    return copy;
  for (const XmlAttribute* attribute = source->first_attribute(); attribute; attribute = attribute->next_attribute())
    AppendAttribute(document, copy, NameOf(attribute), ValueOf(attribute));
  // Only elements are copied: a text or comment child has no name and would print as a broken tag.
  for (const XmlNode* child = source->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element)
      CopyNode(document, NameOf(child), copy, child);
  return copy;
}

std::string NodeToString(const XmlNode* node) {
  std::string result;
  if (node)
    rapidxml::print(std::back_inserter(result), *node);
  return result;
}

bool SaveDocument(const std::string& path, const XmlDocument* document) {
  if (!document)
    return false;
  return WriteFileReplacing(path, NodeToString(document));
}

// ---------------------------------------------------------------------------------------------
// Raw-text helpers of the style editor

std::string GetStyleName(const XmlNode* node) {
  if (!node)
    return {};
  const XmlAttribute* attribute =
      FirstAttribute(node, NameOf(node) == "predefined-style" ? "title" : "predefined-style");
  return attribute ? std::string(ValueOf(attribute)) : std::string();
}

std::optional<std::size_t> FindAttributeText(std::string_view text, std::string_view name) {
  std::string needle;
  for (const std::string_view spelling : AttributeAssignSpellings) {
    needle.assign(name);
    needle.append(spelling);
    if (const std::size_t pos = text.find(needle); pos != std::string_view::npos)
      return pos;
  }
  return std::nullopt;
}

std::string GetAttributeTextValue(std::string_view text, std::string_view name, bool stopAtColon) {
  if (text.empty() || name.empty())
    return {};
  const std::optional<std::size_t> match = FindAttributeText(text, name);
  if (!match)
    return {};
  const std::size_t open = text.find(AttributeQuote, *match);
  if (open == std::string_view::npos)
    return {};
  const std::size_t start = open + 1;
  std::size_t end = text.find(AttributeQuote, start);
  if (end == std::string_view::npos)
    end = text.size();
  if (stopAtColon) {
    const std::size_t colon = text.find(':', start);
    if (colon < end)
      end = colon;
  }
  return std::string(text.substr(start, end - start));
}

bool FindElementSpan(std::string_view text, const XmlNode* element, std::size_t start, std::size_t& begin,
                     std::size_t& end) {
  if (!element)
    return false;
  const XmlAttribute* title = FirstAttribute(element, "title");
  if (!title)
    return false;
  const std::optional<std::size_t> match = FindTitle(text, ValueOf(title), start);
  if (!match)
    return false;
  const std::size_t open = text.rfind('<', *match);
  if (open == std::string_view::npos)
    return false;

  const std::optional<std::size_t> tagEnd = FindTagEnd(text, open);
  if (!tagEnd)
    return false;
  const bool selfClosing = text[*tagEnd - 2] == '/';

  if (const XmlNode* lastChild = LastChildElement(element)) {
    if (selfClosing)
      return false;
    std::size_t childBegin = 0;
    std::size_t childEnd = 0;
    if (!FindElementSpan(text, lastChild, open + 1, childBegin, childEnd) || childBegin < *tagEnd)
      return false;
    // The last child must be followed by this element's own closing tag, else the span would
    // swallow text that is not ours.
    std::size_t pos = text.find_first_not_of(" \t\r\n", childEnd);
    const std::string closing = "</" + std::string(NameOf(element));
    if (pos == std::string_view::npos || text.compare(pos, closing.size(), closing) != 0)
      return false;
    pos = text.find_first_not_of(" \t\r\n", pos + closing.size());
    if (pos == std::string_view::npos || text[pos] != '>')
      return false;
    begin = open;
    end = pos + 1;
    return true;
  }
  // A leaf is written self-closing; anything else has no span we can trust.
  if (!selfClosing)
    return false;
  begin = open;
  end = *tagEnd;
  return true;
}

bool ReplaceNodeInFile(const std::string& path, const XmlNode* element) {
  if (!element)
    return false;
  const std::string text = ReadFile(path);
  if (text.empty())
    return false;
  std::size_t begin = 0;
  std::size_t end = 0;
  if (!FindElementSpan(text, element, 0, begin, end))
    return false;
  // The printed element ends with its own line break: it takes the place of the one after the span.
  const std::size_t replaceEnd = std::min(end + 1, text.size());
  std::string updated;
  updated.reserve(text.size() + 256);
  updated.append(text, 0, begin);
  updated.append(NodeToString(element));
  updated.append(text, replaceEnd, std::string::npos);
  return WriteFileReplacing(path, updated);
}

std::string ToUtf8(std::wstring_view text) {
  std::string result;
  result.reserve(text.size());
  for (const wchar_t wide : text) {
    auto cp = static_cast<uint32_t>(wide);
    if (cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
      cp = 0xFFFD; // not a Unicode scalar value: the replacement character
    utf8::unchecked::append(cp, std::back_inserter(result));
  }
  return result;
}

} // namespace Norvane::xml_tools
