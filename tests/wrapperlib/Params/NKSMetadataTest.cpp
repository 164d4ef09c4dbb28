#include "wrapperlib/src/Params/NKSMetadata.h"

#include <msgpack.hpp>

#include <gtest/gtest.h>

#include <algorithm>
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <vector>

namespace nks::metadata::v1 {
namespace {

using Bytes = std::vector<uint8_t>;
using parameter_descriptive_info::Attributes;

// The bytes of a list of pieces: numbers are single bytes, texts their characters.
struct Piece {
  Piece(int byte) : mBytes{static_cast<uint8_t>(byte)} {}
  Piece(const char* text) : mBytes(text, text + std::char_traits<char>::length(text)) {}
  Piece(const std::string& text) : mBytes(text.begin(), text.end()) {}
  Bytes mBytes;
};

Bytes Join(std::initializer_list<Piece> pieces) {
  Bytes bytes;
  for (const Piece& piece : pieces)
    bytes.insert(bytes.end(), piece.mBytes.begin(), piece.mBytes.end());
  return bytes;
}

// The document of the example: one performance section "Main" holding {5, "Cutoff"}.
Metadata Example() {
  Metadata metadata;
  metadata.parameter_navigation.performance_mode.push_back(Section{"Main", {Parameter{5, "Cutoff"}}});
  return metadata;
}

// Position right after the first occurrence of `needle` in `bytes`.
std::size_t After(const Bytes& bytes, const Bytes& needle) {
  const auto at = std::search(bytes.begin(), bytes.end(), needle.begin(), needle.end());
  EXPECT_NE(at, bytes.end());
  return static_cast<std::size_t>(at - bytes.begin()) + needle.size();
}

Bytes Slice(const Bytes& bytes, std::size_t from, std::size_t count) {
  if (from + count > bytes.size())
    return {};
  return Bytes(bytes.begin() + static_cast<std::ptrdiff_t>(from),
               bytes.begin() + static_cast<std::ptrdiff_t>(from + count));
}

TEST(NKSMetadata, ExampleDocumentIsItsExactBytes) {
  const Bytes expected = Join({0x83,     0xA7,         "version",
                               0x01,     0xBA,         "parameter_descriptive_info",
                               0x80,     0xB4,         "parameter_navigation",
                               0x82,     0xB0,         "performance_mode",
                               0x91,     0x82,         0xA4,
                               "name",   0xA4,         "Main",
                               0xAA,     "parameters", 0x91,
                               0x82,     0xA2,         "id",
                               0x05,     0xA4,         "name",
                               0xA6,     "Cutoff",     0xA6,
                               "groups", 0x90});
  ASSERT_EQ(expected.size(), 126u);
  Bytes out{9, 9, 9};
  const Result result = Write(Example(), out);
  EXPECT_EQ(result.code, 0);
  EXPECT_EQ(result.message, "");
  EXPECT_EQ(out, expected);
}

TEST(NKSMetadata, AttributesAndGroupsInTheirOrder) {
  Metadata metadata = Example();
  metadata.parameter_descriptive_info[70000] = Attributes{3, 6, 3, {"Sine", "Saw", "Square"}};
  metadata.parameter_navigation.groups.push_back(Group{"Filter", {Section{"Env", {Parameter{7, "A"}}}}});
  Bytes out;
  ASSERT_EQ(Write(metadata, out).code, 0);
  const Bytes info = Join({0xBA,          "parameter_descriptive_info",
                           0x81,          0xCE,
                           0x00,          0x01,
                           0x11,          0x70,
                           0x84,          0xA4,
                           "type",        0x03,
                           0xA5,          "style",
                           0x06,          0xAB,
                           "value_count", 0x03,
                           0xAE,          "display_values",
                           0x93,          0xA4,
                           "Sine",        0xA3,
                           "Saw",         0xA6,
                           "Square"});
  EXPECT_NE(std::search(out.begin(), out.end(), info.begin(), info.end()), out.end());
  const Bytes groups = Join({0xA6,       "groups", 0x91, 0x82, 0xA4,   "name", 0xA6,   "Filter", 0xA8,
                             "sections", 0x91,     0x82, 0xA4, "name", 0xA3,   "Env",  0xAA,     "parameters",
                             0x91,       0x82,     0xA2, "id", 0x07,   0xA4,   "name", 0xA1,     "A"});
  ASSERT_GE(out.size(), groups.size());
  EXPECT_EQ(Bytes(out.end() - static_cast<std::ptrdiff_t>(groups.size()), out.end()), groups);
}

TEST(NKSMetadata, HeadersTakeTheirSmallestForm) {
  struct Case {
    const char* what;
    uint32_t id;
    std::size_t nameLength;
    Bytes idBytes;
    Bytes nameHeader;
  };
  const Case cases[] = {
      {"fixint and fixstr", 127, 31, {0x7F}, {0xBF}},
      {"uint 8 and str 8", 200, 40, {0xCC, 0xC8}, {0xD9, 0x28}},
      {"uint 8 and str 8 limits", 255, 255, {0xCC, 0xFF}, {0xD9, 0xFF}},
      {"uint 16 and str 16", 256, 256, {0xCD, 0x01, 0x00}, {0xDA, 0x01, 0x00}},
      {"uint 16 limit", 65535, 32, {0xCD, 0xFF, 0xFF}, {0xD9, 0x20}},
      {"uint 32", 70000, 65536, {0xCE, 0x00, 0x01, 0x11, 0x70}, {0xDB, 0x00, 0x01, 0x00, 0x00}},
      {"no parameter", kNoParameterId, 0, {0xCE, 0xFF, 0xFF, 0xFF, 0xFF}, {0xA0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Metadata metadata = Example();
    const std::string name(c.nameLength, 'n');
    metadata.parameter_navigation.performance_mode[0].parameters.insert(
        metadata.parameter_navigation.performance_mode[0].parameters.begin(), Parameter{c.id, name});
    Bytes out;
    ASSERT_EQ(Write(metadata, out).code, 0);
    const std::size_t id = After(out, Join({0x92, 0x82, 0xA2, "id"}));
    EXPECT_EQ(Slice(out, id, c.idBytes.size()), c.idBytes);
    const std::size_t header = id + c.idBytes.size() + 5; // 0xA4 "name"
    EXPECT_EQ(Slice(out, header, c.nameHeader.size()), c.nameHeader);
    EXPECT_EQ(Slice(out, header + c.nameHeader.size(), name.size()), Bytes(name.begin(), name.end()));
  }
}

TEST(NKSMetadata, ListAndMapHeaders) {
  Metadata metadata = Example();
  for (uint32_t id = 0; id < 16; ++id)
    metadata.parameter_descriptive_info[id] = Attributes{2, 3, 0, {}};
  auto& parameters = metadata.parameter_navigation.performance_mode[0].parameters;
  parameters.assign(16, Parameter{1, "p"});
  Bytes out;
  ASSERT_EQ(Write(metadata, out).code, 0);
  EXPECT_EQ(Slice(out, After(out, Join({0xBA, "parameter_descriptive_info"})), 3), (Bytes{0xDE, 0x00, 0x10}));
  EXPECT_EQ(Slice(out, After(out, Join({0xAA, "parameters"})), 3), (Bytes{0xDC, 0x00, 0x10}));

  metadata.parameter_descriptive_info.erase(0);
  parameters.pop_back();
  ASSERT_EQ(Write(metadata, out).code, 0);
  EXPECT_EQ(Slice(out, After(out, Join({0xBA, "parameter_descriptive_info"})), 1), Bytes{0x8F});
  EXPECT_EQ(Slice(out, After(out, Join({0xAA, "parameters"})), 1), Bytes{0x9F});
}

TEST(NKSMetadata, ValidationCases) {
  const auto descriptive = [](uint8_t type, uint8_t style, uint32_t count, std::size_t values) {
    Metadata metadata = Example();
    std::vector<std::string> texts;
    for (std::size_t i = 0; i < values; ++i)
      texts.push_back("v" + std::to_string(i));
    metadata.parameter_descriptive_info[42] = Attributes{type, style, count, texts};
    return metadata;
  };
  const auto navigation = [](std::vector<Section> performance, std::vector<Group> groups) {
    Metadata metadata;
    metadata.parameter_navigation = Navigation{std::move(performance), std::move(groups)};
    return metadata;
  };
  const Section valid{"S", {Parameter{1, "p"}}};
  const Section unnamed{"", {Parameter{1, "p"}}};
  const Section noIds{"Empty", {Parameter{kNoParameterId, "a"}, Parameter{kNoParameterId, "b"}}};
  const Section noParameters{"Bare", {}};
  const std::string prefix = "Parameter Descriptive Information: Attributes for parameter id '42' ";
  struct Case {
    const char* what;
    Metadata metadata;
    int32_t code;
    std::string message;
  };
  const Case cases[] = {
      {"toggle, style 3", descriptive(2, 3, 0, 0), 0, ""},
      {"toggle, style 4", descriptive(2, 4, 0, 0), 0, ""},
      {"continuous, style 1", descriptive(0, 1, 0, 0), 0, ""},
      {"bipolar, style 1", descriptive(1, 1, 0, 0), 0, ""},
      {"discrete, style 5 to 7", descriptive(3, 7, 5, 5), 0, ""},
      {"discrete, count 0 and five values", descriptive(3, 5, 0, 5), 0, ""},
      {"discrete, count 128 without values", descriptive(4, 0, 128, 0), 0, ""},
      {"style 2 with type 4", descriptive(4, 2, 3, 0), 0, ""},
      {"style 0 with type 3", descriptive(3, 0, 3, 0), 0, ""},
      {"toggle, style 5", descriptive(2, 5, 0, 0), 2,
       prefix + "define an incompatible style '5' for the given parameter type '2'"},
      {"type 4, style 1", descriptive(4, 1, 3, 0), 2,
       prefix + "define an incompatible style '1' for the given parameter type '4'"},
      {"continuous, style 3", descriptive(0, 3, 0, 0), 2,
       prefix + "define an incompatible style '3' for the given parameter type '0'"},
      {"discrete, style 4", descriptive(3, 4, 3, 0), 2,
       prefix + "define an incompatible style '4' for the given parameter type '3'"},
      {"style 8", descriptive(0, 8, 0, 0), 2,
       prefix + "define an incompatible style '8' for the given parameter type '0'"},
      {"discrete without count or values", descriptive(3, 5, 0, 0), 3,
       prefix + "define it as a discrete parameter type, but 'display values' is empty and 'value count' is set "
                "to `0`"},
      {"count differs from values", descriptive(3, 5, 4, 5), 4,
       prefix + "define a 'value count' '4' that does not match the defined 'display values' size '5'"},
      {"two values", descriptive(3, 5, 2, 2), 5,
       prefix + "define a 'value count' of '2' and 'display values' of size '2' of which at least one is less than "
                "'3'. Please consider either using a toggle parameter type instead or increasing the defined "
                "'value count'/'display values'"},
      {"one value, count 0", descriptive(4, 0, 0, 1), 5,
       prefix + "define a 'value count' of '0' and 'display values' of size '1' of which at least one is less than "
                "'3'. Please consider either using a toggle parameter type instead or increasing the defined "
                "'value count'/'display values'"},
      {"count 129", descriptive(3, 5, 129, 0), 6,
       prefix + "define a 'value count' of '129' and 'display values' of size '0' of which at least one is greater "
                "than '128'. Please consider either using a toggle parameter type instead or increasing the defined "
                "'valuecount'/'display values'"},
      {"129 values", descriptive(3, 5, 0, 129), 6,
       prefix + "define a 'value count' of '0' and 'display values' of size '129' of which at least one is greater "
                "than '128'. Please consider either using a toggle parameter type instead or increasing the defined "
                "'valuecount'/'display values'"},
      {"style 6 without values", descriptive(3, 6, 5, 0), 7,
       "Parameter Descriptive Information: Attribute for parameter id '42' defines style '6' but no display values"},
      {"empty performance mode with valid groups", navigation({}, {Group{"G", {valid}}}), 9,
       "Parameter navigation: The Performance Mode is undefined"},
      {"group names before sections", navigation({unnamed}, {Group{"A", {valid}}, Group{"B", {}}, Group{"", {}}}), 10,
       "Parameter navigation: Undefined name for group at index '2' (0-based)"},
      {"unnamed performance section", navigation({valid, unnamed}, {}), 11,
       "Parameter navigation: Undefined name for section at index '1' (0-based) in Performance Mode"},
      {"name before ids", navigation({Section{"", {}}}, {}), 11,
       "Parameter navigation: Undefined name for section at index '0' (0-based) in Performance Mode"},
      {"performance section without valid ids", navigation({valid, noIds}, {}), 12,
       "Parameter navigation: Section 'Empty' in Performance Mode does not define any parameter with a valid id"},
      {"performance section without parameters", navigation({noParameters}, {}), 12,
       "Parameter navigation: Section 'Bare' in Performance Mode does not define any parameter with a valid id"},
      {"performance sections before groups", navigation({noIds}, {Group{"G", {unnamed}}}), 12,
       "Parameter navigation: Section 'Empty' in Performance Mode does not define any parameter with a valid id"},
      {"unnamed group section", navigation({valid}, {Group{"G", {valid}}, Group{"H", {valid, unnamed}}}), 11,
       "Parameter navigation: Undefined name for section at index '1' (0-based) of group 'H'"},
      {"group section without valid ids", navigation({valid}, {Group{"G", {noIds}}}), 12,
       "Parameter navigation: Section 'Empty' in group 'G' does not define any parameter with a valid id"},
      {"empty group and duplicate names", navigation({valid, valid}, {Group{"G", {}}, Group{"G", {valid}}}), 0, ""},
      {"descriptive info before navigation",
       [&] {
         Metadata metadata = descriptive(3, 6, 5, 0);
         metadata.parameter_navigation.performance_mode.clear();
         return metadata;
       }(),
       7, "Parameter Descriptive Information: Attribute for parameter id '42' defines style '6' but no display values"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Bytes out{1, 2, 3};
    const Result result = Write(c.metadata, out);
    EXPECT_EQ(result.code, c.code);
    EXPECT_EQ(result.message, c.message);
    if (c.code != 0)
      EXPECT_EQ(out, (Bytes{1, 2, 3}));
    else
      EXPECT_EQ(out, Serialize(c.metadata));
  }
}

TEST(NKSMetadata, TheFirstViolatedRuleThenTheFirstEntryWins) {
  Metadata metadata = Example();
  metadata.parameter_descriptive_info[1] = Attributes{3, 6, 5, {}}; // rule 6
  metadata.parameter_descriptive_info[2] = Attributes{2, 5, 0, {}}; // rule 1
  metadata.parameter_descriptive_info[3] = Attributes{0, 4, 0, {}}; // rule 1
  metadata.parameter_descriptive_info[4] = Attributes{3, 5, 0, {}}; // rule 2
  uint32_t firstRuleOne = 0;
  for (const auto& [id, attributes] : metadata.parameter_descriptive_info)
    if (id == 2 || id == 3) {
      firstRuleOne = id;
      break;
    }
  Bytes out;
  const Result result = Write(metadata, out);
  EXPECT_EQ(result.code, 2);
  EXPECT_NE(result.message.find("parameter id '" + std::to_string(firstRuleOne) + "'"), std::string::npos)
      << result.message;
  EXPECT_TRUE(out.empty());

  const Result large = ValidateDescriptiveInfo([] {
    Metadata m;
    m.parameter_descriptive_info[0x80000000u] = Attributes{2, 5, 0, {}};
    return m;
  }());
  EXPECT_NE(large.message.find("parameter id '-2147483648'"), std::string::npos) << large.message; // printed as %d
}

TEST(NKSMetadata, ValuesThePackerRefusesEndAsCode8) {
  const std::string badCast = msgpack::type_error().what();
  const std::pair<uint8_t, uint8_t> typeAndStyle[] = {{5, 0}, {255, 2}};
  for (const auto& [type, style] : typeAndStyle) {
    SCOPED_TRACE(int(type));
    Metadata metadata = Example();
    metadata.parameter_descriptive_info[9] = Attributes{type, style, 0, {}};
    EXPECT_EQ(ValidateDescriptiveInfo(metadata).code, 0);
    EXPECT_THROW(Serialize(metadata), msgpack::type_error);
    Bytes out{4, 5};
    const Result result = Write(metadata, out);
    EXPECT_EQ(result.code, 8);
    EXPECT_EQ(result.message, "Error on writing metadata: " + badCast);
    EXPECT_EQ(out, (Bytes{4, 5}));
  }
  EXPECT_EQ(badCast, "std::bad_cast");
}

TEST(NKSMetadata, FormatPrintsOrRefusesAnEmptyText) {
  EXPECT_EQ(Format("%s '%d' %u", "id", -3, 7u), "id '-3' 7");
  const std::string longText(5000, 'x');
  EXPECT_EQ(Format("%s!", longText.c_str()), longText + "!");
  try {
    (void)Format("%s", "");
    ADD_FAILURE() << "no error";
  } catch (const std::runtime_error& error) {
    EXPECT_STREQ(error.what(), "Formatting error");
  }
}

} // namespace
} // namespace nks::metadata::v1
