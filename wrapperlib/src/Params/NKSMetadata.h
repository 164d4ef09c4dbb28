#pragma once

#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

// The parameter metadata document that NKS hosts read through nks::INKSMetadataPlugin: how each
// host-visible parameter is shown and how the parameters are laid out for browsing, validated
// and written as MessagePack.
namespace nks::metadata::v1 {

namespace parameter_descriptive_info {

// Types 0 and 1 are continuous (1 for ranges symmetric around zero), 2 is a toggle, 3 and 4 are
// discrete. Which styles (0 to 7) a type accepts is a validation rule; styles 6 and 7 need
// display values.
struct Attributes {
  uint8_t type = 0;
  uint8_t style = 0;
  uint32_t value_count = 0; // 0: not given
  std::vector<std::string> display_values;
};

} // namespace parameter_descriptive_info

// Marks a reference to no parameter.
inline constexpr uint32_t kNoParameterId = 0xFFFFFFFFu;

struct Parameter {
  uint32_t id = kNoParameterId;
  std::string name;
};

struct Section {
  std::string name;
  std::vector<Parameter> parameters;
};

struct Group {
  std::string name;
  std::vector<Section> sections;
};

struct Navigation {
  std::vector<Section> performance_mode; // must not be empty
  std::vector<Group> groups;
};

struct Metadata {
  // Validation and output follow the map's iteration order; readers treat it as a map.
  std::unordered_map<uint32_t, parameter_descriptive_info::Attributes> parameter_descriptive_info;
  Navigation parameter_navigation;
};

struct Result {
  // 0 success; 2 to 7 attribute rules; 8 serialisation; 9 to 12 navigation.
  int32_t code = 0;
  std::string message;
};

// Validates the document and, only when it is valid and serialises, replaces `out` with its bytes.
// A failure leaves `out` as it was.
Result Write(const Metadata& metadata, std::vector<uint8_t>& out);

Result ValidateDescriptiveInfo(const Metadata& metadata);
Result ValidateNavigation(const Metadata& metadata);
// Throws msgpack::type_error for a type above 4 or a style above 7, and
// msgpack::container_size_overflow for a list, map or text beyond 32-bit sizes.
std::vector<uint8_t> Serialize(const Metadata& metadata);

// printf into a string; throws std::runtime_error "Formatting error" when the text would be empty
// or cannot be formatted.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace nks::metadata::v1
