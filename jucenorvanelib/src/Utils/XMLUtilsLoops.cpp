// "for" loops and "replace"/"group" duplication of the GUI and SysEx screen files.

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/stlutils/StringUtils.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"
#include "jucenorvanelib/src/Utils/DuplicationUnit.h"
#include "jucenorvanelib/src/Utils/ForLoopVariable.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <rapidxml/rapidxml.hpp>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <map>
#include <optional>
#include <sstream>
#include <system_error>
#include <utility>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr const char* kDuplicationSource = "Norvane::JuceNorvaneLib::ReplaceNodeGetListOfAliasMap";

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string_view ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

// The element's own attribute (no fallback).
const XmlAttribute* Own(const XmlNode* node, std::string_view name) {
  return XMLUtils::GetAttribute(name, node, nullptr);
}

template <class Function> void ForEachChildElement(const XmlNode* node, Function&& function) {
  for (const XmlNode* child = node->first_node(); child; child = child->next_sibling())
    if (child->type() == rapidxml::node_element)
      function(child);
}

bool IsLetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool IsUpper(char c) { return c >= 'A' && c <= 'Z'; }
char ToLower(char c) { return IsUpper(c) ? static_cast<char>(c - 'A' + 'a') : c; }
char ToUpper(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }
bool IsSingleLetter(std::string_view text) { return text.size() == 1 && IsLetter(text[0]); }


int32_t EvaluateBound(std::string_view expression, const BasicShared& shared, std::string_view context,
                      std::string_view attribute) {
  return XMLUtils::TruncateToInt32(ArithmeticExpression::Evaluate(expression, shared.mDoubleConstants), context,
                                   attribute);
}

// The whole text is a decimal number (no "inf", "nan" or trailing characters) within double range.
bool ReadWholeDecimal(std::string_view text, double& value) {
  if (text.empty() || text.find_first_not_of("0123456789+-.eE") != std::string_view::npos)
    return false;
  const auto result = std::from_chars(text.data(), text.data() + text.size(), value);
  return result.ec == std::errc() && result.ptr == text.data() + text.size();
}

std::string SubstituteAliases(std::string_view text, const AliasMap& aliases, bool dollarSyntax) {
  return dollarSyntax ? stlutils::ReplaceVariables(text, aliases) : stlutils::ReplaceAllVariables(text, aliases);
}

// ---------------------------------------------------------------------------------------------
// "for"

ForLoopVariable ReadListVariable(const XmlNode* forNode, const BasicShared& shared, const std::string& name,
                                 const std::string& srcName, const std::string& inName) {
  const std::string text = shared.ExpandValueText(shared.GetRequiredAttribute(inName, forNode, nullptr, ""));
  std::vector<std::string> items;
  stlutils::SplitInto(text, items, ",", false);
  // A loop over nothing cannot run: refuse it rather than read a first item that is not there.
  if (items.empty())
    NV_THROW("<for>: " + srcName + " has no values in '" + inName + "'.");
  return ForLoopVariable::MakeList(name, std::move(items));
}

ForLoopVariable ReadRangeVariable(const XmlNode* forNode, const BasicShared& shared, const std::string& name,
                                  const XmlAttribute* from, const XmlAttribute* to, const std::string& fromName,
                                  const std::string& toName, const std::string& incName) {
  const bool inclusive =
      XMLUtils::GetBoolAttributeWithConstants("inclusive", forNode, nullptr, true, shared.mDoubleConstants);
  const int32_t increment = XMLUtils::GetBoundedIntAttribute(incName, forNode, nullptr, 1, shared.mDoubleConstants,
                                                             std::numeric_limits<int32_t>::max());
  // A step of 0 never advances and a negative one runs away from the end: either loops forever.
  if (increment <= 0)
    NV_THROW("<for>: " + incName + " must be a positive step, not " + std::to_string(increment) + ".");

  const std::string_view fromText = ValueOf(from);
  const std::string_view toText = ValueOf(to);
  if (IsSingleLetter(fromText) && IsSingleLetter(toText)) {
    const char first = fromText[0];
    const char last = IsUpper(first) ? ToUpper(toText[0]) : ToLower(toText[0]);
    return ForLoopVariable::MakeLetterRange(name, first, last, increment, inclusive);
  }
  const int32_t first = EvaluateBound(fromText, shared, "<for>: ", fromName);
  const int32_t last = EvaluateBound(toText, shared, "<for>: ", toName);
  return ForLoopVariable::MakeNumericRange(name, first, last, increment, inclusive);
}

// ---------------------------------------------------------------------------------------------
// "replace"

// A further source ("src2", "src3", ...) moving with the main value at a fixed offset.
struct FurtherAlias {
  int64_t offset = 0;
  bool letter = false;
  bool upper = false;
};

std::string FormatValue(int64_t value, bool letter, bool upper) {
  if (letter)
    return std::string(1, static_cast<char>((upper ? 'A' : 'a') + value));
  return std::to_string(value);
}

void LogItemUnit(std::string_view src, std::string_view dest) {
  CLog::Log("gui", LogNotice, "[XML] Array - Duplicate node - Item - Add one duplicate. Src = ", src, " Dest = ", dest);
}

void AppendReplaceUnits(const XmlNode* replace, const XmlNode* unitNode, const BasicShared& shared,
                        std::vector<DuplicationUnit>& units) {
  const std::string src = XMLUtils::GetStringAttribute("src", replace, nullptr, "");
  const XmlAttribute* fromAttribute = Own(replace, "from");
  const XmlAttribute* toAttribute = Own(replace, "to");

  // Bounds: letter indexes (0 for a) or int32 numbers; everything after is 64-bit.
  int64_t from = 0;
  int64_t to = 0;
  bool letters = false;
  bool upper = false;
  if (fromAttribute && toAttribute && IsSingleLetter(ValueOf(fromAttribute)) && IsSingleLetter(ValueOf(toAttribute))) {
    letters = true;
    upper = IsUpper(ValueOf(fromAttribute)[0]);
    from = ToLower(ValueOf(fromAttribute)[0]) - 'a';
    to = ToLower(ValueOf(toAttribute)[0]) - 'a';
  } else {
    if (fromAttribute)
      from = EvaluateBound(ValueOf(fromAttribute), shared, "<replace>: ", "from");
    if (toAttribute)
      to = EvaluateBound(ValueOf(toAttribute), shared, "<replace>: ", "to");
  }
  const bool descending = to < from;
  const int64_t lowest = std::min(from, to);
  const int64_t highest = std::max(from, to);

  std::map<std::string, FurtherAlias, std::less<>> further; // applied in name order
  for (int k = 2;; ++k) {
    const std::string suffix = std::to_string(k);
    const XmlAttribute* srcK = Own(replace, "src" + suffix);
    if (!srcK)
      break;
    const XmlAttribute* fromK = Own(replace, "from" + suffix);
    FurtherAlias alias;
    int64_t start = 0;
    if (fromK && IsSingleLetter(ValueOf(fromK))) {
      alias.letter = true;
      alias.upper = IsUpper(ValueOf(fromK)[0]);
      start = ToLower(ValueOf(fromK)[0]) - 'a';
      if ('a' + start + (to - from) > 'z')
        NV_THROW("Can't use letters in array node because it would go after Z.");
      // A descending main range drives the further sources below their start.
      if (start + (lowest - from) < 0)
        NV_THROW("Can't use letters in array node because it would go before A.");
    } else if (fromK) {
      start = EvaluateBound(ValueOf(fromK), shared, "<replace>: ", "from" + suffix);
    }
    alias.offset = start - from;
    further.insert_or_assign(std::string(ValueOf(srcK)), alias);
  }

  for (int64_t i = lowest; i <= highest; ++i) {
    AliasMap aliases;
    if (!src.empty())
      aliases.insert_or_assign(src, FormatValue(descending ? from + to - i : i, letters, upper));
    for (const auto& [name, alias] : further)
      aliases.insert_or_assign(name, FormatValue(i + alias.offset, alias.letter, alias.upper));

    bool hasItem = false;
    ForEachChildElement(replace, [&](const XmlNode* item) {
      if (NameOf(item) != "item")
        return;
      hasItem = true;
      const std::string itemSrc = XMLUtils::GetRequiredStringAttribute("src", item, nullptr, "");
      const std::string itemDest = XMLUtils::GetRequiredStringAttribute("dest", item, nullptr, "");
      // The map carries over between the items of one value: later items see earlier aliases.
      aliases.insert_or_assign(itemSrc, SubstituteAliases(itemDest, aliases, shared.mModernSyntax));
      for (int k = 2;; ++k) {
        const std::string suffix = std::to_string(k);
        const XmlAttribute* srcK = Own(item, "src" + suffix);
        if (!srcK)
          break;
        const std::string destK = XMLUtils::GetRequiredStringAttribute("dest" + suffix, item, nullptr, "");
        aliases.insert_or_assign(std::string(ValueOf(srcK)), SubstituteAliases(destK, aliases, shared.mModernSyntax));
      }
      units.push_back({aliases, unitNode});
      LogItemUnit(itemSrc, itemDest);
    });
    if (!hasItem) {
      units.push_back({std::move(aliases), unitNode});
      CLog::Log("gui", LogNotice, "[XML] Array - Duplicate node - No item - Add one duplicate. Src = ", src,
                " Dest = ", i);
    }
  }
}

} // namespace

std::vector<DuplicationUnit> ReplaceNodeGetListOfAliasMap(const XmlNode* node, const BasicShared& shared) {
  if (!node)
    throw CException("Array - Duplicate node: node is null", kDuplicationSource, __LINE__);

  std::vector<const XmlNode*> unitNodes{node};
  ForEachChildElement(node, [&](const XmlNode* child) {
    if (NameOf(child) == "group")
      unitNodes.push_back(child);
    else if (unitNodes.size() > 1)
      throw CException("Group failed in " + std::string(NameOf(node)) +
                           ": as soon as there is a group, we cant have different children - move it to a group "
                           "wihtout replace",
                       kDuplicationSource, __LINE__);
  });

  std::vector<DuplicationUnit> units;
  for (const XmlNode* unitNode : unitNodes) {
    bool hasReplace = false;
    ForEachChildElement(unitNode, [&](const XmlNode* child) {
      if (NameOf(child) != "replace")
        return;
      hasReplace = true;
      AppendReplaceUnits(child, unitNode, shared, units);
    });
    if (!hasReplace)
      units.push_back({AliasMap(), unitNode});
  }
  CLog::Log("gui", LogNotice, "[XML] Array - Duplicate node ", units.size(), " times.");
  return units;
}

namespace XMLUtils {

int32_t TruncateToInt32(double value, std::string_view context, std::string_view attribute) {
  const double truncated = std::trunc(value);
  if (!(truncated >= static_cast<double>(std::numeric_limits<int32_t>::min()) &&
        truncated <= static_cast<double>(std::numeric_limits<int32_t>::max()))) {
    std::ostringstream text;
    text.precision(15);
    text << context << attribute << " value " << value << " does not fit a 32-bit integer.";
    NV_THROW(text.str());
  }
  return static_cast<int32_t>(truncated);
}


std::vector<ForLoopVariable> ParseForLoopAttributes(const XmlNode* forNode, const BasicShared& shared) {
  std::vector<ForLoopVariable> variables;
  int64_t firstCount = 0;
  for (int k = 1;; ++k) {
    const std::string suffix = k == 1 ? std::string() : std::to_string(k);
    const std::string srcName = "src" + suffix;
    const XmlAttribute* src = Own(forNode, srcName);
    if (!src)
      break;
    const std::string name(ValueOf(src));
    const std::string fromName = "from" + suffix;
    const std::string toName = "to" + suffix;
    const std::string inName = "in" + suffix;
    const XmlAttribute* in = Own(forNode, inName);
    const XmlAttribute* from = Own(forNode, fromName);
    const XmlAttribute* to = Own(forNode, toName);

    std::optional<ForLoopVariable> variable;
    if (in) {
      if (from || to)
        NV_THROW("<for>: " + srcName + " can't have both '" + inName + "' and '" + fromName + "'/'" + toName +
                 "' for the same src.");
      variable = ReadListVariable(forNode, shared, name, srcName, inName);
    } else {
      if (!from || !to)
        NV_THROW("<for>: " + srcName + " needs '" + fromName + "' and '" + toName + "', or '" + inName + "'.");
      variable = ReadRangeVariable(forNode, shared, name, from, to, fromName, toName, "inc" + suffix);
    }

    const int64_t count = variable->GetCount();
    if (variables.empty())
      firstCount = count;
    else if (count != firstCount)
      NV_THROW("<for>: All src must have the same number of values (" + std::to_string(count) + " values for " + name +
               " conflicts with " + std::to_string(firstCount) + " for previous srcs.");
    variables.push_back(std::move(*variable));
  }
  if (variables.empty())
    NV_THROW("<for>: requires at least one src.");

  if (const XmlAttribute* index = Own(forNode, "index"))
    variables.push_back(
        ForLoopVariable::MakeNumericRange(shared.SubstituteStringConstants(ValueOf(index)), 1, firstCount, 1, true));
  return variables;
}

void ApplyAliasMap(const AliasMap& aliasMap, BasicShared& shared) {
  for (const auto& [name, value] : aliasMap) {
    const auto constant = shared.mStringConstants.find(name);
    if (constant == shared.mStringConstants.end())
      NV_THROW("Constant " + name + " has not been defined in string constants");
    std::string substituted = shared.SubstituteStringConstants(value);
    constant->second = std::move(substituted);
  }
}

void ForEachAliasMap(const XmlNode* node, BasicShared& shared, std::string_view childName,
                     std::function<void(const XmlNode*)> callback, bool numericConstants) {
  for (const DuplicationUnit& unit : ReplaceNodeGetListOfAliasMap(node, shared)) {
    ApplyAliasMap(unit.mAliases, shared);
    if (numericConstants) {
      for (const auto& [name, value] : unit.mAliases) {
        double number = 0.0;
        if (ReadWholeDecimal(value, number))
          shared.mDoubleConstants.insert_or_assign(name, number);
      }
    }
    ForEachChildElement(unit.mNode, [&](const XmlNode* child) {
      const std::string_view name = NameOf(child);
      if (name != "replace" && (childName.empty() || name == childName))
        callback(child);
    });
  }
}

} // namespace XMLUtils
} // namespace Norvane::JuceNorvaneLib
