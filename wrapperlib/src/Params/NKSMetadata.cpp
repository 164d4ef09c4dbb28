#include "wrapperlib/src/Params/NKSMetadata.h"

#include <msgpack.hpp>

#include <cstdarg>
#include <cstdio>
#include <exception>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <string_view>

namespace nks::metadata::v1 {
namespace {

using parameter_descriptive_info::Attributes;
using Packer = msgpack::packer<std::stringstream>;

constexpr uint8_t kMaxType = 4;
constexpr uint8_t kMaxStyle = 7;
constexpr uint32_t kMaxDiscreteValues = 128;

bool IsDiscrete(const Attributes& a) { return a.type == 3 || a.type == 4; }
int Size(const Attributes& a) { return static_cast<int>(a.display_values.size()); }
int Id(uint32_t id) { return static_cast<int>(id); }
int Count(const Attributes& a) { return static_cast<int>(a.value_count); }

struct AttributeRule {
  int32_t code;
  std::function<bool(const Attributes&)> violates;
  std::function<std::string(uint32_t, const Attributes&)> message;
};

const std::vector<AttributeRule>& AttributeRules() {
  static const std::vector<AttributeRule> rules = {
      {2,
       [](const Attributes& a) {
         if (a.style == 0 || a.style == 2)
           return false;
         switch (a.type) {
         case 0:
         case 1:
           return a.style != 1;
         case 2:
           return a.style != 3 && a.style != 4;
         case 3:
           return a.style < 5 || a.style > 7;
         default:
           return true;
         }
       },
       [](uint32_t id, const Attributes& a) {
         return Format("Parameter Descriptive Information: Attributes for parameter id '%d' define an incompatible "
                       "style '%d' for the given parameter type '%d'",
                       Id(id), a.style, a.type);
       }},
      {3, [](const Attributes& a) { return IsDiscrete(a) && a.value_count == 0 && a.display_values.empty(); },
       [](uint32_t id, const Attributes&) {
         return Format("Parameter Descriptive Information: Attributes for parameter id '%d' define it as a discrete "
                       "parameter type, but 'display values' is empty and 'value count' is set to `0`",
                       Id(id));
       }},
      {4,
       [](const Attributes& a) {
         return IsDiscrete(a) && a.value_count != 0 && !a.display_values.empty() &&
                a.value_count != a.display_values.size();
       },
       [](uint32_t id, const Attributes& a) {
         return Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                       "'%d' that does not match the defined 'display values' size '%d'",
                       Id(id), Count(a), Size(a));
       }},
      {5,
       [](const Attributes& a) {
         const std::size_t size = a.display_values.size();
         return IsDiscrete(a) && (a.value_count == 1 || a.value_count == 2 || size == 1 || size == 2);
       },
       [](uint32_t id, const Attributes& a) {
         return Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                       "of '%d' and 'display values' of size '%d' of which at least one is less than '3'. Please "
                       "consider either using a toggle parameter type instead or increasing the defined 'value "
                       "count'/'display values'",
                       Id(id), Count(a), Size(a));
       }},
      {6,
       [](const Attributes& a) {
         return IsDiscrete(a) && (a.value_count > kMaxDiscreteValues || a.display_values.size() > kMaxDiscreteValues);
       },
       [](uint32_t id, const Attributes& a) {
         return Format("Parameter Descriptive Information: Attributes for parameter id '%d' define a 'value count' "
                       "of '%d' and 'display values' of size '%d' of which at least one is greater than '128'. "
                       "Please consider either using a toggle parameter type instead or increasing the defined "
                       "'valuecount'/'display values'",
                       Id(id), Count(a), Size(a));
       }},
      {7, [](const Attributes& a) { return (a.style == 6 || a.style == 7) && a.display_values.empty(); },
       [](uint32_t id, const Attributes& a) {
         return Format("Parameter Descriptive Information: Attribute for parameter id '%d' defines style '%d' but "
                       "no display values",
                       Id(id), a.style);
       }},
  };
  return rules;
}

bool HasValidParameter(const Section& section) {
  for (const Parameter& parameter : section.parameters)
    if (parameter.id != kNoParameterId)
      return true;
  return false;
}

void PackKey(Packer& packer, std::string_view key) {
  packer.pack_str(static_cast<uint32_t>(key.size()));
  packer.pack_str_body(key.data(), static_cast<uint32_t>(key.size()));
}

void PackArrayHeader(Packer& packer, std::size_t size) { packer.pack_array(msgpack::checked_get_container_size(size)); }

// A byte of a closed range, packed as a positive fixint.
void PackEnumByte(Packer& packer, uint8_t value, uint8_t max) {
  if (value > max)
    throw msgpack::type_error();
  packer.pack_uint8(value);
}

void PackAttributes(Packer& packer, const Attributes& attributes) {
  packer.pack_map(4);
  PackKey(packer, "type");
  PackEnumByte(packer, attributes.type, kMaxType);
  PackKey(packer, "style");
  PackEnumByte(packer, attributes.style, kMaxStyle);
  PackKey(packer, "value_count");
  packer.pack(attributes.value_count);
  PackKey(packer, "display_values");
  packer.pack(attributes.display_values);
}

void PackSections(Packer& packer, const std::vector<Section>& sections) {
  PackArrayHeader(packer, sections.size());
  for (const Section& section : sections) {
    packer.pack_map(2);
    PackKey(packer, "name");
    packer.pack(section.name);
    PackKey(packer, "parameters");
    PackArrayHeader(packer, section.parameters.size());
    for (const Parameter& parameter : section.parameters) {
      packer.pack_map(2);
      PackKey(packer, "id");
      packer.pack(parameter.id);
      PackKey(packer, "name");
      packer.pack(parameter.name);
    }
  }
}

} // namespace

std::string Format(const char* format, ...) {
  va_list arguments;
  va_start(arguments, format);
  va_list measure;
  va_copy(measure, arguments);
  const int length = std::vsnprintf(nullptr, 0, format, measure);
  va_end(measure);
  if (length < 1) {
    va_end(arguments);
    throw std::runtime_error("Formatting error");
  }
  std::string text(static_cast<std::size_t>(length) + 1, '\0');
  std::vsnprintf(text.data(), text.size(), format, arguments);
  va_end(arguments);
  text.resize(static_cast<std::size_t>(length));
  return text;
}

Result ValidateDescriptiveInfo(const Metadata& metadata) {
  for (const AttributeRule& rule : AttributeRules())
    for (const auto& [id, attributes] : metadata.parameter_descriptive_info)
      if (rule.violates(attributes))
        return Result{rule.code, rule.message(id, attributes)};
  return {};
}

Result ValidateNavigation(const Metadata& metadata) {
  const Navigation& navigation = metadata.parameter_navigation;
  if (navigation.performance_mode.empty())
    return Result{9, "Parameter navigation: The Performance Mode is undefined"};

  for (std::size_t g = 0; g < navigation.groups.size(); ++g)
    if (navigation.groups[g].name.empty())
      return Result{
          10, Format("Parameter navigation: Undefined name for group at index '%d' (0-based)", static_cast<int>(g))};

  for (std::size_t i = 0; i < navigation.performance_mode.size(); ++i) {
    const Section& section = navigation.performance_mode[i];
    if (section.name.empty())
      return Result{11, Format("Parameter navigation: Undefined name for section at index '%d' (0-based) in "
                               "Performance Mode",
                               static_cast<int>(i))};
    if (!HasValidParameter(section))
      return Result{12, Format("Parameter navigation: Section '%s' in Performance Mode does not define any "
                               "parameter with a valid id",
                               section.name.c_str())};
  }

  for (const Group& group : navigation.groups)
    for (std::size_t j = 0; j < group.sections.size(); ++j) {
      const Section& section = group.sections[j];
      if (section.name.empty())
        return Result{11, Format("Parameter navigation: Undefined name for section at index '%d' (0-based) of "
                                 "group '%s'",
                                 static_cast<int>(j), group.name.c_str())};
      if (!HasValidParameter(section))
        return Result{12, Format("Parameter navigation: Section '%s' in group '%s' does not define any parameter "
                                 "with a valid id",
                                 section.name.c_str(), group.name.c_str())};
    }
  return {};
}

std::vector<uint8_t> Serialize(const Metadata& metadata) {
  std::stringstream stream;
  Packer packer(stream);

  packer.pack_map(3);
  PackKey(packer, "version");
  packer.pack(1);

  PackKey(packer, "parameter_descriptive_info");
  packer.pack_map(msgpack::checked_get_container_size(metadata.parameter_descriptive_info.size()));
  for (const auto& [id, attributes] : metadata.parameter_descriptive_info) {
    packer.pack(id);
    PackAttributes(packer, attributes);
  }

  const Navigation& navigation = metadata.parameter_navigation;
  PackKey(packer, "parameter_navigation");
  packer.pack_map(2);
  PackKey(packer, "performance_mode");
  PackSections(packer, navigation.performance_mode);
  PackKey(packer, "groups");
  PackArrayHeader(packer, navigation.groups.size());
  for (const Group& group : navigation.groups) {
    packer.pack_map(2);
    PackKey(packer, "name");
    packer.pack(group.name);
    PackKey(packer, "sections");
    PackSections(packer, group.sections);
  }

  const std::string bytes = stream.str();
  return std::vector<uint8_t>(bytes.begin(), bytes.end());
}

Result Write(const Metadata& metadata, std::vector<uint8_t>& out) {
  if (Result result = ValidateDescriptiveInfo(metadata); result.code != 0)
    return result;
  if (Result result = ValidateNavigation(metadata); result.code != 0)
    return result;
  try {
    out = Serialize(metadata);
  } catch (const std::exception& error) {
    return Result{8, Format("Error on writing metadata: %s", error.what())};
  }
  return {};
}

} // namespace nks::metadata::v1
