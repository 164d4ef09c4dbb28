#include "basictools/CException.h"
#include "basictools/ParamValue.h"
#include "basictools/Version.h"
#include "basictools/stlutils/StringUtils.h"

#include "tests/support/AllocationCounter.h"
#include "tests/support/LogCapture.h"
#include "tests/support/TempDir.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace Norvane {
namespace {

using namespace stlutils;

TEST(CException, TextCarriesTheSourcePlace) {
  EXPECT_STREQ(CException("Oops", "a.cpp", 12).what(), "Oops(a.cpp:12)");
  try {
    NV_THROW("thrown");
  } catch (const CException& e) {
    EXPECT_NE(std::string(e.what()).find("thrown("), std::string::npos);
    EXPECT_NE(std::string(e.what()).find("StringUtilsTest.cpp:"), std::string::npos);
  }
}

TEST(VariableExpansion, Table) {
  const StringTable table{{"A", "1"}, {"B", "x"}, {"Ax", "nested"}, {"R", "${A}"}, {"", "empty"}};
  struct Case {
    const char* text;
    const char* expected;
  };
  const Case cases[] = {
      {"plain", "plain"}, {"v${A}w${B}", "v1wx"}, {"${A${B}}", "nested"}, {"${R}", "${A}"}, {"${}", "empty"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReplaceVariables(c.text, table), c.expected) << c.text;
    EXPECT_EQ(ReplaceKnownVariables(c.text, table), c.expected) << c.text;
  }

  auto message = [&](const char* text) {
    try {
      ReplaceVariables(text, table);
    } catch (const CException& e) {
      return std::string(e.what());
    }
    return std::string("no exception");
  };
  EXPECT_EQ(message("${A").rfind("Brackets mismatch in string: ${A(", 0), 0u);
  EXPECT_EQ(message("a${C}b").rfind("In string \"a${C}b\", constant not found: C(", 0), 0u);
  EXPECT_EQ(ReplaceKnownVariables("a${C}b${A}", table), "a${C}b1");
  EXPECT_EQ(ReplaceKnownVariables("${Q${Z}}", table), "${Q${Z}}");
  EXPECT_THROW(ReplaceKnownVariables("${A", table), CException);

  // Deep nesting is handled without recursion.
  std::string deep;
  for (int i = 0; i < 100000; ++i)
    deep += "${";
  EXPECT_THROW(ReplaceKnownVariables(deep, table), CException);
}

TEST(ReplaceAll, Table) {
  const StringTable keys{{"ab", "X"}, {"a", "Y"}};
  EXPECT_EQ(ReplaceAllVariables("ab", keys), "X");
  EXPECT_EQ(ReplaceAllVariables("cab", keys), "cYb");
  EXPECT_EQ(ReplaceAllVariables("zz", StringTable{{"z", "a"}, {"aa", "done"}}), "done");

  EXPECT_EQ(ReplaceAll("aaaa", "aa", "a"), "aa");
  EXPECT_EQ(ReplaceAll("abc", "", "x"), "abc");
  EXPECT_EQ(ReplaceAll("a.b.c", ".", ".."), "a..b..c");
  std::string s = "abc";
  EXPECT_FALSE(ReplaceAllInPlace(s, "", "x"));
  EXPECT_FALSE(ReplaceAllInPlace(s, "q", "x"));
  EXPECT_TRUE(ReplaceAllInPlace(s, "b", ""));
  EXPECT_EQ(s, "ac");

  NumericConstants numbers{{"WIDTH", 12.5}, {"THIRD", 1.0 / 3.0}};
  EXPECT_EQ(ReplaceKeysWithValues("WIDTH*2", numbers, {}), "12.5*2");
  EXPECT_EQ(ReplaceKeysWithValues("THIRD+WIDTH", numbers, {"WIDTH"}), "0.333333+WIDTH");
}

TEST(Split, Table) {
  struct Case {
    const char* text;
    const char* delimiters;
    bool keepEmpty;
    std::vector<std::string> expected;
  };
  const Case cases[] = {
      {",a,,b", ",", true, {"a", "", "b"}},
      {",a,,b", ",", false, {"a", "b"}},
      {"a,b,", ",", true, {"a", "b", ""}},
      {"", ",", true, {""}},
      {"", ",", false, {}},
      {"a::b", "::", true, {"a", "b"}},
      {"a b\tc", " \t", false, {"a", "b", "c"}},
      {"abc", "", true, {"abc"}},
      {"abc", "", false, {"abc"}},
  };
  for (const auto& c : cases) {
    std::vector<std::string> out{"kept"};
    SplitInto(c.text, out, c.delimiters, c.keepEmpty);
    std::vector<std::string> expected{"kept"};
    expected.insert(expected.end(), c.expected.begin(), c.expected.end());
    EXPECT_EQ(out, expected) << c.text << " / " << c.delimiters;
  }
  std::vector<std::string_view> views;
  SplitToViews("1..2.3", views, ".");
  EXPECT_EQ(views, (std::vector<std::string_view>{"1", "2", "3"}));
}

TEST(Join, Table) {
  EXPECT_EQ(join({}, "|"), "");
  EXPECT_EQ(join({"Pop"}, "|"), "Pop");
  EXPECT_EQ(join({"Pop", "", "Rock"}, "|"), "Pop||Rock");
  EXPECT_EQ(join({"a", "b"}, ", "), "a, b");
  EXPECT_EQ(join({"a", "b"}, ""), "ab");
}

TEST(StringHelpers, NumbersHexAndDriveLetters) {
  for (const char* yes : {"1.5", "1e3", "-2", "0"})
    EXPECT_TRUE(IsNumber(yes)) << yes;
  for (const char* no : {" 1.5", "1.5 ", "1.5x", "", "x"})
    EXPECT_FALSE(IsNumber(no)) << no;

  EXPECT_EQ(HexToBytes("0aFF"), std::string("\x0a\xff", 2));
  EXPECT_EQ(HexToBytes("abc"), "");
  EXPECT_EQ(HexToBytes("zz0g"), std::string("\x00\x00", 2));

  std::string path = "c:/x";
  UpperCaseDriveLetter(path);
  EXPECT_EQ(path, "C:/x");
  path = "c:";
  UpperCaseDriveLetter(path);
  EXPECT_EQ(path, "c:");
}

TEST(StringHelpers, NaturalOrder) {
  struct Case {
    const char* a;
    const char* b;
    bool less;
  };
  const Case cases[] = {
      {"", "a", true},       {"a", "", false},       {"", "", false},
      {"abc", "ABD", true},  {"ab", "abc", true},    {"Item2", "item10", true},
      {"x9", "x12", true},   {"x12", "x9", false},   {"x103", "x15", true},
      {"x01", "x1", true},   {"b", "A", false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(NaturalLess(c.a, c.b), c.less) << c.a << " < " << c.b;

  std::vector<std::string> names{"pad 10", "Pad 2", "pad 1"};
  std::sort(names.begin(), names.end(), [](const auto& a, const auto& b) { return NaturalLess(a, b); });
  EXPECT_EQ(names, (std::vector<std::string>{"pad 1", "Pad 2", "pad 10"}));

  // A run too long for 64 bits counts as the largest value.
  EXPECT_TRUE(NaturalLess("x5", "x99999999999999999999999"));
}

TEST(StringHelpers, RandomHexIds) {
  std::string a = GenerateRandomHexId("id-%%%%%%%%-%%%%%%%%");
  std::string b = GenerateRandomHexId("id-%%%%%%%%-%%%%%%%%");
  ASSERT_EQ(a.size(), 20u);
  EXPECT_EQ(a.substr(0, 3), "id-");
  EXPECT_EQ(a[11], '-');
  EXPECT_EQ(a.find_first_not_of("0123456789abcdef-id"), std::string::npos);
  EXPECT_NE(a, b);
}

TEST(Version, ParseAndCompare) {
  EXPECT_EQ(Version::Parse("1.2"), (Version{1, 2, 0}));
  EXPECT_EQ(Version::Parse("1.2.3.4"), (Version{1, 2, 3}));
  EXPECT_EQ(Version::Parse(""), (Version{0, 0, 0}));
  EXPECT_EQ(Version::Parse("2.x.7"), (Version{2, 0, 7}));
  EXPECT_EQ(Version::Parse("99999999999.1"), (Version{2147483647, 1, 0}));
  EXPECT_TRUE(Version::Parse("1.2.0") <= Version::Parse("1.2.0"));
  EXPECT_FALSE(Version::Parse("1.10.0") <= Version::Parse("1.9.0"));
  EXPECT_TRUE(Version::Parse("1.9.9") <= Version::Parse("1.10.0"));
  EXPECT_TRUE(Version::IsLowerOrEqual(Version{1, 2, 3}, "1.2.3"));
  EXPECT_FALSE(Version::IsLowerOrEqual(Version{2, 0, 0}, "1.99"));
}

TEST(Version, NoticesAreLogged) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\ncommon notice\n");
  Version::Parse("1.2.3.4");
  Version::Parse("");
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("| notice  | Version provided with more than 3 numbers. Be careful, comparison is only "
                               "performed on the 3 first numbers\n"));
  EXPECT_TRUE(log.Capture().Contains("| Empty version\n"));
}

TEST(ParamValue, InlineAndHeapBlocks) {
  ParamValue value;
  EXPECT_TRUE(value.IsFloat());
  EXPECT_EQ(value.GetSize(), 4u);
  EXPECT_EQ(value.GetFloat(), 0.0f);

  uint8_t bytes[64];
  for (int i = 0; i < 64; ++i)
    bytes[i] = static_cast<uint8_t>(i);
  value.SetData(bytes, 16);
  EXPECT_TRUE(value.IsInline());
  value.SetData(bytes, 17);
  EXPECT_TRUE(value.IsHeap());

  // Block reuse: a new block when the old is too small or more than twice too big.
  value.SetData(bytes, 40);
  EXPECT_EQ(value.GetHeapCapacity(), 40u);
  {
    ::Norvane::Test::AllocationScope scope;
    value.SetData(bytes, 30);
    EXPECT_EQ(scope.Count(), 0);
  }
  EXPECT_EQ(value.GetHeapCapacity(), 40u);
  value.SetData(bytes, 19);
  EXPECT_EQ(value.GetHeapCapacity(), 19u);

  const uint8_t* data = nullptr;
  uint32_t size = 0;
  value.GetData(data, size);
  ASSERT_EQ(size, 19u);
  EXPECT_EQ(data[18], 18);

  value.SetData(nullptr, 20);
  value.GetData(data, size);
  EXPECT_EQ(std::count(data, data + size, 0), 20);

  value.SetFloat(0.25f);
  value.GetData(data, size);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(*reinterpret_cast<const float*>(data), 0.25f);
}

// A value set from its own bytes: the heap block shrinking to a new block or to the inline
// store, and the inline store from an offset into itself, must all keep the bytes (ASan sees a
// read of the freed block).
TEST(ParamValue, SetDataFromItsOwnBytes) {
  struct Case {
    std::size_t from, offset, length;
  };
  for (const Case c : {Case{40, 0, 19}, Case{40, 5, 10}, Case{12, 3, 9}}) {
    uint8_t bytes[64];
    for (int i = 0; i < 64; ++i)
      bytes[i] = static_cast<uint8_t>(100 + i);
    ParamValue value(bytes, c.from);
    const uint8_t* data = nullptr;
    uint32_t size = 0;
    value.GetData(data, size);
    value.SetData(data + c.offset, c.length);
    value.GetData(data, size);
    ASSERT_EQ(size, c.length);
    for (std::size_t i = 0; i < c.length; ++i)
      EXPECT_EQ(data[i], 100 + c.offset + i) << c.from << " -> " << c.length << " at " << i;
  }
}

TEST(ParamValue, CopyMoveAndEquality) {
  uint8_t bytes[32] = {1, 2, 3};
  ParamValue block(bytes, 32);
  ParamValue copy(block);
  EXPECT_TRUE(copy == block);
  EXPECT_TRUE(copy.IsHeap());

  ParamValue moved(std::move(copy));
  EXPECT_TRUE(moved == block);
  EXPECT_TRUE(copy.IsFloat()); // NOLINT(bugprone-use-after-move): the moved-from state is defined
  EXPECT_EQ(copy.GetSize(), 4u);

  ParamValue target;
  target = std::move(moved);
  EXPECT_TRUE(target == block);
  target = target; // self-assignment keeps the value
  EXPECT_TRUE(target == block);

  ParamValue f1, f2;
  f1.SetFloat(1.0f);
  f2.SetFloat(1.0f);
  EXPECT_TRUE(f1 == f2);
  ParamValue fourBytes;
  float one = 1.0f;
  fourBytes.SetData(&one, 4);
  EXPECT_FALSE(f1 == fourBytes); // a float never equals a block
  bytes[31] = 9;
  EXPECT_FALSE(ParamValue(bytes, 32) == block);
}

TEST(ParamValue, GetFloatOnABlockLogs) {
  ::Norvane::Test::ScopedConsoleLog log("LogInRelease 1\n");
  uint8_t bytes[3] = {};
  EXPECT_EQ(ParamValue(bytes, 3).GetFloat(), 0.0f);
  log.Finish();
  EXPECT_TRUE(log.Capture().Contains("| internal    | error   | GetFloat called on a ParamValue containing data.\n"));
}

TEST(IndexConversions, Table) {
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    float x;
    int count;
    int expected;
  };
  const Case cases[] = {{1.0f, 4, 3}, {-0.5f, 4, 0}, {0.5f, 4, 2}, {0.3f, 0, 0},
                        {nan, 4, 0},  {1e12f, 4, 0}, {-1e12f, 4, 0}, {0.999f, 3, 2}};
  for (const auto& c : cases)
    EXPECT_EQ(IndexFromNormalized(c.x, c.count), c.expected) << c.x << " of " << c.count;
  EXPECT_EQ(NormalizedFromIndex(2, 3), 1.0f);
  EXPECT_EQ(NormalizedFromIndex(0, 1), 0.0f);
  EXPECT_EQ(NormalizedFromIndex(1, 5), 0.25f);
}

} // namespace
} // namespace Norvane
