#include "basictools/math/ArithmeticExpression.h"

#include "basictools/CException.h"
#include "basictools/ExtractFileName.h"
#include "basictools/stlutils/StringMaps.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <regex>
#include <string>
#include <vector>

namespace Norvane {
namespace {

using OrderedConstants = std::map<std::string, double, std::less<>>;
using PlainOrderedConstants = std::map<std::string, double>; // no transparent comparator

template <class Table> Table MakeTable() {
  Table table;
  table.emplace("X", 4.0);
  table.emplace("max", 7.0);
  table.emplace("min", 2.0);
  table.emplace("abc${X}def", 9.0);
  table.emplace("a_b.c,d:e#f", 11.0);
  return table;
}

struct ValueCase {
  const char* text;
  double expected;
};

const std::vector<ValueCase> kValueCases = {
    {"10-2-3", 5},
    {"2^3^2", 64},
    {"2*3^2", 36},
    {"-2^2", 4},
    {"+-3", -3},
    {"--3", 3},
    {"+++3", 3},
    {"!0", 1},
    {"!5", 0},
    {"!!5", 1},
    {"7\\2", 3},
    {"-7\\2", -4},
    {"7%3", 1},
    {"-7%3", -1},
    {"3 m 5", 3},
    {"3 M 5", 5},
    {"3 < = 4", 1},
    {"3 <4", 1},
    {"4 > 4", 0},
    {"4 >= 4", 1},
    {"1 lt 2 and 2 ge 2", 1},
    {"2 le 1", 0},
    {"3 gt 2", 1},
    {"1 == 1", 1},
    {"1 eq 2", 0},
    {"1 != 2", 1},
    {"2 ne 2", 0},
    {"0 || 3", 1},
    {"0 or 0", 0},
    {"1 && 0", 0},
    {"1 2", 12},
    {"1.5", 1.5},
    {".5", 0.5},
    {"1.", 1},
    {".", 0},
    {"0.3", 3 * 0.1},
    {"(1+2)*3", 9},
    {"count()", 0},
    {"count( )", 1},
    {"count(a,b,c)", 3},
    {"count(a,b)+1", 3},
    {"X", 4},
    {"${X}", 4},
    {" ${X} ", 4},
    {"X*X-${X}", 12},
    {"max m min", 2},
    {"max M min", 7},
    {"abc${X}def", 9},
    {"a_b.c,d:e#f", 11},
    {"1 + 2 * 3 == 7 and 1", 1},
};

template <class Table> class ArithmeticExpressionValues : public ::testing::Test {};
using TableKinds = ::testing::Types<NumericConstants, OrderedConstants, PlainOrderedConstants>;
TYPED_TEST_SUITE(ArithmeticExpressionValues, TableKinds);

TYPED_TEST(ArithmeticExpressionValues, EvaluatesEveryCase) {
  const TypeParam table = MakeTable<TypeParam>();
  for (const ValueCase& c : kValueCases)
    EXPECT_EQ(ArithmeticExpression::Evaluate(c.text, table), c.expected) << c.text;
}

TYPED_TEST(ArithmeticExpressionValues, DivisionByZeroIsInfiniteNotAnError) {
  const TypeParam table = MakeTable<TypeParam>();
  EXPECT_EQ(ArithmeticExpression::Evaluate("1/0", table), std::numeric_limits<double>::infinity());
  EXPECT_EQ(ArithmeticExpression::Evaluate("-1/0", table), -std::numeric_limits<double>::infinity());
}

TEST(ArithmeticExpression, SuccessAllocatesNothing) {
  const NumericConstants hashed = MakeTable<NumericConstants>();
  const OrderedConstants ordered = MakeTable<OrderedConstants>();
  std::vector<double> results;
  results.reserve(2 * kValueCases.size());
  Norvane::Test::AllocationScope scope;
  for (const ValueCase& c : kValueCases) {
    results.push_back(ArithmeticExpression::Evaluate(c.text, hashed));
    results.push_back(ArithmeticExpression::Evaluate(c.text, ordered));
  }
  EXPECT_EQ(scope.Count(), 0);
  ASSERT_EQ(results.size(), 2 * kValueCases.size());
  EXPECT_EQ(results[0], 5);
}

TEST(ArithmeticExpression, TextNeedNotEndWithNul) {
  const NumericConstants table = MakeTable<NumericConstants>();
  const std::string buffer = "12+3XYZ";
  EXPECT_EQ(ArithmeticExpression::Evaluate(std::string_view(buffer).substr(0, 4), table), 15);
}

struct ErrorCase {
  const char* text;
  const char* message;
  std::size_t caret;
};

// Evaluates and returns what() of the CException (fails the test when nothing is thrown).
std::string ErrorOf(std::string_view text, const NumericConstants& table) {
  try {
    ArithmeticExpression::Evaluate(text, table);
  } catch (const CException& error) {
    return error.what();
  }
  ADD_FAILURE() << "no error for: " << text;
  return {};
}

std::string Expected(std::string_view text, std::string_view message, std::size_t caret) {
  return std::string(message) + " in expression:\n" + std::string(text) + "\n" + std::string(caret, ' ') + "^\n";
}

TEST(ArithmeticExpression, ErrorsCarryMessageAndCaret) {
  const NumericConstants table = MakeTable<NumericConstants>();
  const std::vector<ErrorCase> cases = {
      {"", "Unexpected end", 0},
      {"   ", "Unexpected end", 3},
      {"1 +", "Unexpected end", 3},
      {"1 = 2", "Unknown operator '= ', did you mean '==' ?", 4},
      {"1 + * 2", "Missing operand", 4},
      {"(1+2", "Mismatched parentheses", 4},
      {"(1+2 x", "Mismatched parentheses", 5},
      {"1 )", "Unknown character or missing operator", 2},
      {"1.2.3", "Unknown character or missing operator", 3},
      {"1\t+ 2", "Unknown character or missing operator", 1},
      {"1 & 2", "Unknown operator '& ', did you mean '&&' ?", 4},
      {"1 | 2", "Unknown operator '| ', did you mean '||' ?", 4},
      {"1 an 2", "Unknown operator 'an ', did you mean 'and' ?", 5},
      {"1 !x", "Unknown operator '!', did you mean '!=' ?", 3},
      {"3 lx 4", "Unknown operator 'lx', did you mean 'lt' or 'le' ?", 3},
      {"3 g", "Unknown operator 'g', did you mean 'gt' or 'ge' ?", 3},
      {"1e3", "Unknown operator 'e', did you mean 'eq' ?", 2},
      {"1 or Y", "Unknown constant: Y", 5},
      {"Y or 1", "Unknown constant: Y", 0},
      {"${Y}", "Unknown constant: Y", 0},
      {"${}", "Missing operand", 0},
      {"${X", "Unknown character or missing operator", 2},
      {"count (a)", "Unknown constant: count", 0},
      {"count(a", "Mismatched parentheses for count().", 6},
  };
  for (const ErrorCase& c : cases) {
    const std::string what = ErrorOf(c.text, table);
    const std::string expected = Expected(c.text, c.message, c.caret);
    EXPECT_EQ(what.substr(0, expected.size()), expected) << "for: " << c.text;
  }
}

TEST(ArithmeticExpression, ErrorNamesTheEvaluatorAsSource) {
  const NumericConstants table;
  const std::string what = ErrorOf("1 = 2", table);
  EXPECT_TRUE(std::regex_match(what, std::regex("Unknown operator '= ', did you mean '==' \\? in expression:\n"
                                                "1 = 2\n    \\^\n\\(ArithmeticExpression\\.cpp:[0-9]+\\)")))
      << what;
}

TEST(ArithmeticExpression, NestingIsBoundedInsteadOfOverflowingTheStack) {
  const NumericConstants table;
  const int depth = ArithmeticExpression::kMaxDepth;
  const std::string deepest = std::string(depth, '(') + "1" + std::string(depth, ')');
  EXPECT_EQ(ArithmeticExpression::Evaluate(deepest, table), 1);
  EXPECT_EQ(ArithmeticExpression::Evaluate(std::string(depth, '-') + "1", table), 1);

  const std::string tooDeep = "(" + deepest + ")";
  const std::string message = "Expression nested too deeply (more than " + std::to_string(depth) + " levels)";
  EXPECT_EQ(ErrorOf(tooDeep, table).substr(0, message.size() + 15), message + " in expression:");
  // Hostile input fails cleanly, whatever the prefix operator.
  for (const char prefix : {'(', '-', '!'}) {
    const std::string hostile = std::string(1000000, prefix) + "1";
    EXPECT_EQ(ErrorOf(hostile, table).substr(0, message.size()), message) << prefix;
  }
  // Prefix pluses do not nest.
  EXPECT_EQ(ArithmeticExpression::Evaluate(std::string(1000000, '+') + "1", table), 1);
}

TEST(ArithmeticExpression, ReadIdentifierIsolatesTheName) {
  struct Case {
    const char* text;
    const char* name;
    std::size_t consumed;
  };
  const std::vector<Case> cases = {
      {"abc+1", "abc", 3},  {"abc${X}def*2", "abc${X}def", 10},
      {"${X}rest", "X", 4}, {"${X", "X", 2},
      {"a{b", "a{b", 3},    {"a_b.c,d:e#f g", "a_b.c,d:e#f", 11},
      {"+x", "", 0},        {"\xc3\xa9t\xc3\xa9 ", "\xc3\xa9t\xc3\xa9", 5},
      {"x^2", "x^2", 3},
  };
  for (const Case& c : cases) {
    const ArithmeticExpression::Identifier identifier = ArithmeticExpression::ReadIdentifier(c.text);
    EXPECT_EQ(identifier.name, c.name) << c.text;
    EXPECT_EQ(identifier.consumed, c.consumed) << c.text;
  }
}

TEST(ExtractFileName, KeepsThePartAfterTheLastSeparator) {
  EXPECT_EQ(ExtractFileName("/src/basictools/math/File.cpp", "/\\"), "File.cpp");
  EXPECT_EQ(ExtractFileName("C:\\src\\mixed/dir\\File.h", "/\\"), "File.h");
  EXPECT_EQ(ExtractFileName("File.cpp", "/\\"), "File.cpp");
  EXPECT_EQ(ExtractFileName("dir/", "/\\"), "");
}

} // namespace
} // namespace Norvane
