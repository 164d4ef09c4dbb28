#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include "basictools/CException.h"
#include "basictools/xml/XMLDocumentHolder.h"
#include "basictools/xml/xml_tools.h"
#include "tests/support/AllocationCounter.h"

#include "tests/support/ErrorText.h"

#include <gtest/gtest.h>
#include <rapidxml/rapidxml.hpp>

#include <cstdint>
#include <string>

namespace Norvane::JuceNorvaneLib {
namespace {

using ::Norvane::Test::ErrorOf;
using ::Norvane::Test::StartsWith;
std::string ValueOf(const XmlAttribute* attribute) { return std::string(attribute->value(), attribute->value_size()); }

// A node and its predefined style, as the builders pass them.
class XMLUtilsTest : public ::testing::Test {
protected:
  void Parse(const std::string& nodeAttributes, const std::string& styleAttributes = "") {
    mHolder = xml_tools::ParseString("<r><node " + nodeAttributes + "/><style " + styleAttributes + "/></r>", false);
    mNode = mHolder->GetRoot()->first_node();
    mStyle = mNode->next_sibling();
  }
  std::unique_ptr<XMLDocumentHolder> mHolder;
  const XmlNode* mNode = nullptr;
  const XmlNode* mStyle = nullptr;
  NumericConstants mConstants;
};

TEST_F(XMLUtilsTest, LookupPrefersTheNodeThenTheFallback) {
  Parse(R"(a="own" only="node")", R"(a="fallback" fb="style")");
  EXPECT_EQ(ValueOf(XMLUtils::GetAttribute("a", mNode, mStyle)), "own");
  EXPECT_EQ(ValueOf(XMLUtils::GetAttribute("fb", mNode, mStyle)), "style");
  EXPECT_EQ(ValueOf(XMLUtils::GetAttribute("only", mNode, mStyle)), "node");
  EXPECT_EQ(XMLUtils::GetAttribute("fb", mNode, nullptr), nullptr);
  EXPECT_EQ(XMLUtils::GetAttribute("none", mNode, mStyle), nullptr);
  EXPECT_EQ(XMLUtils::GetAttribute("A", mNode, mStyle), nullptr); // case-sensitive
  EXPECT_EQ(ValueOf(XMLUtils::GetAttribute("", mNode, mStyle)), "own");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetAttribute("fb", nullptr, mStyle); }),
                         "Node null when accessing to attribute fb("));
}

TEST_F(XMLUtilsTest, PrefixedLookupComparesInPlace) {
  Parse(R"(text_color="red" text_="bare")", R"(text_size="12")");
  EXPECT_EQ(ValueOf(XMLUtils::GetPrefixedAttribute("color", "text_", mNode, mStyle)), "red");
  EXPECT_EQ(ValueOf(XMLUtils::GetPrefixedAttribute("size", "text_", mNode, mStyle)), "12");
  EXPECT_EQ(ValueOf(XMLUtils::GetPrefixedAttribute("", "text_", mNode, mStyle)), "bare");
  EXPECT_EQ(XMLUtils::GetPrefixedAttribute("col", "text_", mNode, mStyle), nullptr);
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetPrefixedAttribute("color", "text_", nullptr, mStyle); }),
                         "Node null when accessing to attribute text_color("));
}

TEST_F(XMLUtilsTest, HasAttributeWithPrefix) {
  struct Case {
    const char* attributes;
    bool expected;
  };
  for (const Case& c : {Case{R"(text_color="1")", true}, Case{R"(text_="1")", true}, Case{R"(text="1")", false},
                        Case{R"(color_text_="1")", false}}) {
    Parse(c.attributes);
    EXPECT_EQ(XMLUtils::HasAttributeWithPrefix("text_", mNode, nullptr), c.expected) << c.attributes;
  }
  Parse("", R"(text_size="1")");
  EXPECT_TRUE(XMLUtils::HasAttributeWithPrefix("text_", mNode, mStyle));
  EXPECT_TRUE(XMLUtils::HasAttributeWithPrefix("text_", nullptr, mStyle));
  EXPECT_FALSE(XMLUtils::HasAttributeWithPrefix("text_", mNode, nullptr));
  EXPECT_FALSE(XMLUtils::HasAttributeWithPrefix("text_", nullptr, nullptr));
}

TEST_F(XMLUtilsTest, StringAndBoolReads) {
  Parse(R"(s="raw ${X}" b="true" bad="yes")", R"(fb="0")");
  EXPECT_EQ(XMLUtils::GetRequiredStringAttribute("s", mNode, mStyle, "ctx"), "raw ${X}");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetRequiredStringAttribute("x", mNode, mStyle, "ctx"); }),
                         "ctx: Attribute (x) required not defined("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetRequiredStringAttribute("x", mNode, mStyle, ""); }),
                         "Attribute (x) required not defined("));
  EXPECT_EQ(XMLUtils::GetStringAttribute("x", mNode, mStyle, "dflt"), "dflt");
  EXPECT_EQ(XMLUtils::GetStringAttribute("s", mNode, mStyle, "dflt"), "raw ${X}");

  EXPECT_TRUE(XMLUtils::GetBoolAttribute("b", mNode, mStyle, false));
  EXPECT_FALSE(XMLUtils::GetBoolAttribute("fb", mNode, mStyle, true));
  EXPECT_TRUE(XMLUtils::GetBoolAttribute("x", mNode, mStyle, true));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetBoolAttribute("bad", mNode, mStyle, true); }),
                         "Invalid argument for attribute bad in node node: required one of 0, false, 1, true "
                         "instead of : yes("));
}

TEST_F(XMLUtilsTest, BoolWithConstantsRoundsTheConstant) {
  Parse(R"(dollar="${ON}" bare="ON" literal="false" other="OFF")");
  struct Case {
    double on;
    bool expected;
  };
  for (const Case& c : {Case{1, true}, Case{0.6, true}, Case{0.4, false}, Case{0, false}}) {
    mConstants["ON"] = c.on;
    EXPECT_EQ(XMLUtils::GetBoolAttributeWithConstants("dollar", mNode, nullptr, false, mConstants), c.expected) << c.on;
    EXPECT_EQ(XMLUtils::GetBoolAttributeWithConstants("bare", mNode, nullptr, false, mConstants), c.expected) << c.on;
  }
  mConstants["ON"] = 2;
  EXPECT_TRUE(StartsWith(
      ErrorOf([&] { XMLUtils::GetBoolAttributeWithConstants("dollar", mNode, nullptr, false, mConstants); }),
      "Invalid argument for attribute dollar in node node: required one of 0, false, 1, true instead of : 2("));
  EXPECT_FALSE(XMLUtils::GetBoolAttributeWithConstants("literal", mNode, nullptr, true, mConstants));
  EXPECT_TRUE(XMLUtils::GetBoolAttributeWithConstants("absent", mNode, nullptr, true, mConstants));
  EXPECT_THROW(XMLUtils::GetBoolAttributeWithConstants("other", mNode, nullptr, true, mConstants), CException);
}

TEST_F(XMLUtilsTest, ExpressionWithoutConstants) {
  Parse(R"x(v="2*(3+1)" named="X")x");
  EXPECT_EQ(XMLUtils::EvaluateAttributeExpression("v", mNode, nullptr), 8.0);
  EXPECT_FALSE(XMLUtils::EvaluateAttributeExpression("absent", mNode, nullptr).has_value());
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::EvaluateAttributeExpression("named", mNode, nullptr); }),
                         "Unknown constant: X in expression:\n"));
  EXPECT_EQ(XMLUtils::GetBoundedIntAttribute("v", mNode, nullptr, 1, 2147483647), 8);
  EXPECT_EQ(XMLUtils::GetBoundedIntAttribute("syntax_version", mNode, nullptr, 1, 2147483647), 1);
  EXPECT_FLOAT_EQ(XMLUtils::GetBoundedFloatAttribute("v", mNode, nullptr, 0.f, 10.f), 8.f);
}

// ---------------------------------------------------------------------------------------------
// Bounded reads

TEST_F(XMLUtilsTest, RequiredIntTruncatesTowardZeroAndChecksTheMaximum) {
  for (const auto& [text, expected] : {std::pair{"3.9", 3}, {"-3.9", -3}, {"W/2", 5}, {"4", 4}}) {
    Parse(std::string("N=\"") + text + "\"");
    mConstants["W"] = 10;
    EXPECT_EQ(XMLUtils::GetRequiredBoundedIntAttribute("N", mNode, nullptr, mConstants, "C", 10), expected) << text;
  }
  Parse(R"(N="5")");
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { XMLUtils::GetRequiredBoundedIntAttribute("N", mNode, nullptr, mConstants, "C", 4); }),
                 "C: attribute N too big: 5 (max 4)("));
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { XMLUtils::GetRequiredBoundedIntAttribute("M", mNode, nullptr, mConstants, "C", 4); }),
                 "C: Attribute (M) required not defined("));
  EXPECT_TRUE(StartsWith(ErrorOf([&] { XMLUtils::GetBoundedIntAttribute("N", mNode, nullptr, 0, mConstants, 4); }),
                         "attribute N too big: 5 (max 4)("));
}

TEST_F(XMLUtilsTest, FloatingMessagesUseSixDecimals) {
  Parse(R"(N="2.5")");
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { XMLUtils::GetRequiredBoundedDoubleAttribute("N", mNode, nullptr, mConstants, "C", 2); }),
                 "C: attribute N too big: 2.500000 (max 2.000000)("));
  EXPECT_TRUE(
      StartsWith(ErrorOf([&] { XMLUtils::GetBoundedFloatAttribute("N", mNode, nullptr, 0.f, mConstants, 2.f); }),
                 "attribute N too big: 2.500000 (max 2.000000)("));
  EXPECT_EQ(XMLUtils::GetRequiredBoundedDoubleAttribute("N", mNode, nullptr, mConstants, "C", 2.5), 2.5);
  EXPECT_EQ(XMLUtils::GetRequiredBoundedFloatAttribute("N", mNode, nullptr, mConstants, "C", 3.f), 2.5f);
}

TEST_F(XMLUtilsTest, UnknownConstantIsReportedBeforeAnyBound) {
  Parse(R"(N="HUGE*1000")");
  const std::string error =
      ErrorOf([&] { XMLUtils::GetRequiredBoundedIntAttribute("N", mNode, nullptr, mConstants, "C", 4); });
  EXPECT_TRUE(StartsWith(error, "Unknown constant: HUGE in expression:\n")) << error;
  EXPECT_EQ(error.find("too big"), std::string::npos);
  EXPECT_THROW(XMLUtils::GetBoundedSizeAttribute("N", mNode, nullptr, 0, mConstants, 4), CException);
}

TEST_F(XMLUtilsTest, DefaultsAreReturnedUnchecked) {
  Parse("");
  EXPECT_EQ(XMLUtils::GetBoundedIntAttribute("N", mNode, nullptr, 99, mConstants, 4), 99);
  EXPECT_EQ(XMLUtils::GetBoundedUIntAttribute("N", mNode, nullptr, 99u, mConstants, 4u), 99u);
  EXPECT_EQ(XMLUtils::GetBoundedSizeAttribute("N", mNode, nullptr, 99, mConstants, 4), 99u);
  EXPECT_EQ(XMLUtils::GetBoundedDoubleAttribute("N", mNode, nullptr, 9.5, mConstants, 4), 9.5);
  EXPECT_EQ(XMLUtils::GetBoundedFloatAttribute("N", mNode, nullptr, 9.5f, mConstants, 4.f), 9.5f);
}

TEST_F(XMLUtilsTest, ValuesTheTypeCannotHoldRaiseInsteadOfWrapping) {
  struct Case {
    const char* value;
    const char* type;
  };
  const auto read = [&](const std::string& type) {
    if (type == "uint")
      return static_cast<double>(XMLUtils::GetBoundedUIntAttribute("N", mNode, nullptr, 0u, mConstants, 4000000000u));
    if (type == "size")
      return static_cast<double>(XMLUtils::GetBoundedSizeAttribute("N", mNode, nullptr, 0, mConstants, SIZE_MAX));
    if (type == "float")
      return static_cast<double>(XMLUtils::GetBoundedFloatAttribute("N", mNode, nullptr, 0.f, mConstants, 1e38f));
    return static_cast<double>(
        XMLUtils::GetRequiredBoundedIntAttribute("N", mNode, nullptr, mConstants, "C", 2147483647));
  };
  for (const Case& c : {Case{"-1", "uint"}, Case{"-1", "size"}, Case{"3000000000", "int"}, Case{"-3000000000", "int"},
                        Case{"0/0", "int"}, Case{"1/0", "int"}, Case{"2^64", "size"}, Case{"2^32", "uint"},
                        Case{"10^39", "float"}, Case{"-(10^39)", "float"}}) {
    Parse(std::string("N=\"") + c.value + "\"");
    const std::string error = ErrorOf([&] { read(c.type); });
    EXPECT_NE(error.find("attribute N out of range: "), std::string::npos)
        << c.value << " as " << c.type << ": " << error;
  }
  // The exact text, with the context of a required read.
  Parse(R"(N="3000000000")");
  EXPECT_TRUE(StartsWith(ErrorOf([&] { read("int"); }),
                         "C: attribute N out of range: 3000000000.000000 (the type holds -2147483648 to 2147483647)("));
  // The edges that fit are accepted; fractions toward zero are still truncated.
  for (const auto& [value, type, expected] : {std::tuple{"-0.9", "uint", 0.0},
                                              {"2^32-1", "uint", 4294967295.0},
                                              {"-2^31", "int", -2147483648.0},
                                              {"2^31-0.5", "int", 2147483647.0},
                                              {"2^63", "size", 9223372036854775808.0}}) {
    Parse(std::string("N=\"") + value + "\"");
    if (std::string(type) == "uint") {
      EXPECT_EQ(XMLUtils::GetBoundedUIntAttribute("N", mNode, nullptr, 0u, mConstants, UINT32_MAX), expected) << value;
    } else {
      EXPECT_EQ(read(type), expected) << value;
    }
  }
}

TEST_F(XMLUtilsTest, SuccessfulBoundedReadsAllocateNothing) {
  Parse(R"x(a="X*2" b="${X}+0.5" c="count(a,b)")x", R"(d="X m 3")");
  mConstants["X"] = 4;
  double sum = 0;
  Norvane::Test::AllocationScope scope;
  sum += XMLUtils::GetRequiredBoundedIntAttribute("a", mNode, mStyle, mConstants, "ctx", 100);
  sum += XMLUtils::GetRequiredBoundedDoubleAttribute("b", mNode, mStyle, mConstants, "ctx", 100);
  sum += static_cast<double>(XMLUtils::GetBoundedSizeAttribute("c", mNode, mStyle, 0, mConstants, 100));
  sum += XMLUtils::GetBoundedFloatAttribute("d", mNode, mStyle, 0.f, mConstants, 100.f);
  sum += XMLUtils::GetBoundedUIntAttribute("absent", mNode, mStyle, 7u, mConstants, 100u);
  EXPECT_EQ(scope.Count(), 0);
  EXPECT_EQ(sum, 8 + 4.5 + 2 + 3 + 7);
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
