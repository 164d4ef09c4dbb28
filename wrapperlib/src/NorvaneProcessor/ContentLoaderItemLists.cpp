#include "wrapperlib/src/NorvaneProcessor/ContentLoader.h"

#include "basictools/CException.h"
#include "basictools/CLocaleNumbers.h"
#include "basictools/Log.h"
#include "basictools/math/ArithmeticExpression.h"
#include "basictools/xml/xml_tools.h"
#include "wrapperlib/src/NorvaneProcessor/ContentLoaderNodeTemplates.h"
#include "wrapperlib/src/Params/InstrumentParamDesc.h"
#include "wrapperlib/src/Params/ItemList.h"

#include <rapidxml/rapidxml.hpp>

#include <cmath>
#include <cstdlib>
#include <limits>

namespace Norvane::WrapperLib {
namespace {

constexpr double kInt32Min = std::numeric_limits<int32_t>::min();
constexpr double kInt32Max = std::numeric_limits<int32_t>::max();

std::string_view NameOf(const XmlNode* node) { return {node->name(), node->name_size()}; }
std::string_view NameOf(const XmlAttribute* attribute) { return {attribute->name(), attribute->name_size()}; }

const XmlAttribute* AttributeOf(const XmlNode* node, std::string_view name) {
  return xml_tools::FindAttribute(node, name).attribute;
}

std::string ValueOf(const XmlAttribute* attribute) { return {attribute->value(), attribute->value_size()}; }

InstrumentParamDesc& DescriptorSetOf(const ParsingContext& context) {
  if (!context.mDescriptorSet)
    NV_THROW("Item lists read without an instrument descriptor set.");
  return *context.mDescriptorSet;
}

ItemList& FindRegisteredList(const ParsingContext& context, const std::string& name) {
  const auto found = context.mItemLists.find(name);
  if (found == context.mItemLists.end())
    NV_THROW("Item List " + name + " not existing");
  return *found->second;
}

// The running counter after a list: behind its last processor value, 0 when it has none.
int64_t CounterAfter(const ItemList& list) {
  return list.mProcessorValues.empty() ? 0 : int64_t{list.mProcessorValues.back()} + 1;
}

std::string ListAttributeError(std::string_view listName, std::string_view attribute, const std::string& what,
                               std::string_view text) {
  return std::string(listName) + ": attribute '" + std::string(attribute) + "' " + what + ": " + std::string(text);
}

// An expression attribute truncated toward zero to a 32-bit integer; refused when the value
// has no such integer.
int32_t EvaluateInt32(const XmlAttribute* attribute, const ParsingContext& context, std::string_view listName) {
  const std::string text = ValueOf(attribute);
  const double value = std::trunc(ArithmeticExpression::Evaluate(text, context.mNumericConstants));
  if (!(value >= kInt32Min && value <= kInt32Max))
    NV_THROW(ListAttributeError(listName, NameOf(attribute), "must evaluate to a 32-bit integer", text));
  return static_cast<int32_t>(value);
}

double EvaluateFinite(const XmlAttribute* attribute, const ParsingContext& context, std::string_view listName) {
  const std::string text = ValueOf(attribute);
  const double value = ArithmeticExpression::Evaluate(text, context.mNumericConstants);
  if (!std::isfinite(value))
    NV_THROW(ListAttributeError(listName, NameOf(attribute), "must evaluate to a finite number", text));
  return value;
}

bool IsWhole(double value) { return std::trunc(value) == value; }

void CheckRangeLength(uint64_t count, std::string_view listName) {
  if (count > ContentLoader::kMaxRangeItems)
    NV_THROW(std::string(listName) + ": a range of " + std::to_string(count) + " items exceeds the limit of " +
             std::to_string(ContentLoader::kMaxRangeItems) + " items.");
}

int32_t CheckedProcessorValue(int64_t value, std::string_view listName) {
  if (value < kInt32Min || value > kInt32Max)
    NV_THROW(std::string(listName) + ": processor value " + std::to_string(value) + " exceeds the 32-bit range.");
  return static_cast<int32_t>(value);
}

void ReadListContent(const XmlNode* parent, ItemList& list, int64_t& counter, std::string_view listName,
                     ParsingContext& context, bool strict);

void ReadItem(const XmlNode* item, ItemList& list, int64_t& counter, std::string_view listName, bool strict) {
  const std::string text = xml_tools::GetRequiredAttribute(item, "text");
  if (text.size() > ContentLoader::kMaxItemTextLength)
    NV_THROW("Item too long " + text);
  list.mTexts.push_back(text);

  int32_t value = 0;
  const XmlAttribute* processorValue = AttributeOf(item, "processorvalue");
  if (processorValue) {
    list.mAutomatic = false;
    const std::string valueText = ValueOf(processorValue);
    const double number = CLocaleNumbers::Atof(valueText);
    if (!(number > kInt32Min - 1.0 && number < kInt32Max + 1.0))
      NV_THROW(ListAttributeError(listName, "processorvalue", "is not a 32-bit integer", valueText));
    value = static_cast<int32_t>(number);
    if (number != static_cast<double>(static_cast<float>(value))) {
      CLog::Log("description", LogError, "Node item in ", listName,
                " uses a non int discrete value, the items should be mapped to int values for the processor");
      NV_THROW(std::string(listName) +
               " uses a non int discrete value, the items should be mapped to int values for the processor");
    }
  } else {
    value = CheckedProcessorValue(counter, listName);
    if (!list.mAutomatic)
      CLog::Log("description", LogError, "Node item in ", listName,
                " uses item without specifying the value for the processor\n"
                "If you prefer to have automatic values use just never set the processor value for any of the "
                "items and values will be starting at zero like an enumeration ");
  }
  list.mProcessorValues.push_back(value);
  if (strict && !list.mAutomatic && !processorValue)
    NV_THROW("Attribute (processorvalue) required not defined");
  ++counter;
}

void ReadListContent(const XmlNode* parent, ItemList& list, int64_t& counter, std::string_view listName,
                     ParsingContext& context, bool strict) {
  for (const XmlNode* child = parent->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    const std::string_view tag = NameOf(child);
    if (tag == "if") {
      ReadIfNode(child, context,
                 [&](const XmlNode* node) { ReadListContent(node, list, counter, listName, context, strict); });
    } else if (tag == "item_list") {
      if (AttributeOf(child, "version"))
        NV_THROW(std::string(listName) + ": can't have versionned item_list inside another item_list.");
      list.Append(FindRegisteredList(context, xml_tools::GetRequiredAttribute(child, "name")));
      counter = CounterAfter(list);
    } else if (tag == "item") {
      if (AttributeOf(child, "from"))
        ContentLoader::GetPrecomputedFromToList(&list, child, listName, context, counter);
      else
        ReadItem(child, list, counter, listName, strict);
    }
  }
}

} // namespace

void ContentLoader::ReadItemLists(const XmlNode* root, ParsingContext& context, bool emptyFirst) {
  if (emptyFirst)
    context.mItemLists.clear();
  for (const XmlNode* node = root->first_node("item_list"); node; node = node->next_sibling("item_list")) {
    const std::string name = xml_tools::GetRequiredAttribute(node, "name");
    if (context.mItemLists.contains(name))
      NV_THROW("Duplicated Item List name " + name);
    // Registered after reading: a list can only refer to lists declared before it.
    ItemList& list = ReadUnversionnedItemList(node, context, name, false);
    context.mItemLists.emplace(name, &list);
  }
}

ItemList& ContentLoader::ReadUnversionnedItemList(const XmlNode* element, ParsingContext& context,
                                                  std::string_view listName, bool strict) {
  std::size_t childCount = 0;
  const XmlNode* onlyChild = nullptr;
  bool hasListReference = false;
  bool hasRange = false;
  for (const XmlNode* child = element->first_node(); child; child = child->next_sibling()) {
    if (child->type() != rapidxml::node_element)
      continue;
    ++childCount;
    onlyChild = child;
    if (NameOf(child) == "item_list")
      hasListReference = true;
    else if (AttributeOf(child, "from"))
      hasRange = true;
  }

  if (childCount == 1 && hasListReference)
    return FindRegisteredList(context, xml_tools::GetRequiredAttribute(onlyChild, "name"));
  if (childCount == 1 && hasRange) {
    int64_t counter = 0;
    return GetPrecomputedFromToList(nullptr, onlyChild, listName, context, counter);
  }

  ItemList& list = DescriptorSetOf(context).CreateItemList();
  list.mTexts.reserve(childCount);
  list.mProcessorValues.reserve(childCount);
  int64_t counter = 0;
  ReadListContent(element, list, counter, listName, context, strict);
  return list;
}

ItemList& ContentLoader::GetPrecomputedFromToList(ItemList* target, const XmlNode* item, std::string_view listName,
                                                  ParsingContext& context, int64_t& counter) {
  const XmlAttribute* from = AttributeOf(item, "from");
  if (!from)
    NV_THROW("Internal error in GetPrecomputedFromToList.");
  const XmlAttribute* to = AttributeOf(item, "to");
  const XmlAttribute* nb = AttributeOf(item, "nb");
  const XmlAttribute* step = AttributeOf(item, "step");
  const XmlAttribute* textAttribute = AttributeOf(item, "text");
  const std::string text = textAttribute ? ValueOf(textAttribute) : std::string();

  // Everything is checked before a list is looked up or made.
  std::string key;
  int32_t fromInt = 0;
  int32_t toInt = 0;
  double fromValue = 0.0;
  double stepValue = 1.0;
  bool integral = false;
  uint64_t count = 0;
  if (to) {
    if (nb)
      NV_THROW(std::string(listName) + ": 'to' and 'nb' are mutually exclusive.");
    if (step)
      NV_THROW(std::string(listName) + ": 'to' and 'step' can't be used together. Use 'step' and 'nb' instead.");
    fromInt = EvaluateInt32(from, context, listName);
    toInt = EvaluateInt32(to, context, listName);
    count = static_cast<uint64_t>(std::llabs(int64_t{toInt} - int64_t{fromInt})) + 1;
    key = "__From" + std::to_string(fromInt) + "_To" + std::to_string(toInt);
  } else if (nb) {
    const double fromNumber = EvaluateFinite(from, context, listName);
    if (std::fabs(fromNumber) > std::numeric_limits<float>::max())
      NV_THROW(ListAttributeError(listName, "from", "is out of the 32-bit float range", ValueOf(from)));
    fromValue = static_cast<float>(fromNumber);
    if (step)
      stepValue = EvaluateFinite(step, context, listName);
    const double nbValue = EvaluateFinite(nb, context, listName);
    if (nbValue < 0.0)
      NV_THROW(ListAttributeError(listName, "nb", "must not be negative", ValueOf(nb)));
    if (nbValue >= static_cast<double>(kMaxRangeItems + 1))
      NV_THROW(ListAttributeError(listName, "nb", "exceeds the limit of " + std::to_string(kMaxRangeItems) + " items",
                                  ValueOf(nb)));
    count = static_cast<uint64_t>(nbValue);
    integral = IsWhole(fromValue) && IsWhole(stepValue);
    key = integral ? "__From" + CLocaleNumbers::FormatWhole(fromValue) + "_Step" +
                         CLocaleNumbers::FormatWhole(stepValue) + "_Nb" + std::to_string(count)
                   : "__From" + CLocaleNumbers::FormatFixed6(fromValue) + "_Step" +
                         CLocaleNumbers::FormatFixed6(stepValue) + "_Nb" + std::to_string(count);
  } else {
    NV_THROW(std::string(listName) + ": 'from' requires 'to' or 'nb'.");
  }
  CheckRangeLength(count, listName);
  if (!text.empty())
    key += "_" + text;

  if (const auto found = context.mItemLists.find(key); found != context.mItemLists.end()) {
    if (!target) {
      counter = CounterAfter(*found->second);
      return *found->second;
    }
    target->Append(*found->second);
    counter = CounterAfter(*target);
    return *target;
  }
  if (!target) {
    // Ranges generated into a longer list are not shared.
    target = &DescriptorSetOf(context).CreateItemList();
    context.mItemLists.emplace(key, target);
  }

  int64_t value = counter;
  if (const XmlAttribute* first = AttributeOf(item, "first-processor-value")) {
    const std::optional<int32_t> firstValue = CLocaleNumbers::Atoi(ValueOf(first));
    if (!firstValue)
      NV_THROW(ListAttributeError(listName, "first-processor-value", "is not a 32-bit integer", ValueOf(first)));
    value = *firstValue;
  }
  if (count > 0)
    CheckedProcessorValue(value + static_cast<int64_t>(count) - 1, listName);
  CheckedProcessorValue(value, listName);

  target->mTexts.reserve(target->mTexts.size() + count);
  target->mProcessorValues.reserve(target->mProcessorValues.size() + count);
  if (to) {
    const int64_t direction = toInt >= fromInt ? 1 : -1;
    for (int64_t i = fromInt;; i += direction) {
      target->mTexts.push_back(text + std::to_string(i));
      target->mProcessorValues.push_back(static_cast<int32_t>(value++));
      if (i == toInt)
        break;
    }
  } else {
    double x = fromValue;
    for (uint64_t i = 0; i < count; ++i, x += stepValue) {
      const double shown = integral ? std::trunc(x) : x;
      if (!(std::fabs(shown) <= std::numeric_limits<float>::max()))
        NV_THROW(std::string(listName) + ": range item " + std::to_string(i) + " is out of the 32-bit float range.");
      target->mTexts.push_back(text + CLocaleNumbers::FormatFloat(static_cast<float>(shown)));
      target->mProcessorValues.push_back(static_cast<int32_t>(value++));
    }
  }
  counter = value;
  return *target;
}

} // namespace Norvane::WrapperLib
