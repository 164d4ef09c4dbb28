#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Norvane {

// Evaluates a numeric expression of an XML attribute in one left-to-right pass, reading named
// constants from a caller's table. Every syntax or lookup error throws CException with the
// expression and a caret under the offending column. The success path allocates nothing.
//
// Precedence, lowest first: || or; && and; == eq != ne; < lt <= le > gt >= ge; + -;
// * / % \ ^ m M (one level, left-associative); prefix ! - +, parentheses and operands.
class ArithmeticExpression {
public:
  // Deepest nesting of parentheses and prefix operators ('!', '-') accepted; the evaluator
  // recurses once per level, so unbounded input must not reach the stack limit.
  static constexpr int kMaxDepth = 100;

  // `Table` maps a name to a number: a hash map or an ordered map keyed by std::string. With a
  // transparent hash or comparator the name is looked up as a view, without allocating.
  template <class Table> static double Evaluate(std::string_view text, const Table& constants) {
    ArithmeticExpression parser(text, &constants, &Lookup<Table>);
    return parser.Run();
  }

  // A constant reference at the start of `text`: the name and how many characters it takes.
  struct Identifier {
    std::string_view name;
    std::size_t consumed = 0;
  };
  static Identifier ReadIdentifier(std::string_view text);

  // The message, the expression and a caret line under the current position.
  std::string FormatErrorWithCaret(std::string_view message) const;

private:
  using LookupFunction = bool (*)(const void* table, std::string_view name, double& value);

  ArithmeticExpression(std::string_view text, const void* table, LookupFunction lookup)
      : mText(text), mTable(table), mLookup(lookup) {}

  template <class Table> static bool Lookup(const void* table, std::string_view name, double& value) {
    const Table& constants = *static_cast<const Table*>(table);
    auto found = [&] {
      if constexpr (requires { constants.find(name); })
        return constants.find(name);
      else
        return constants.find(typename Table::key_type(name));
    }();
    if (found == constants.end())
      return false;
    value = static_cast<double>(found->second);
    return true;
  }

  double Run();
  double ParseOr();
  double ParseAnd();
  double ParseEquality();
  double ParseRelational();
  double ParseAdditive();
  double ParseMultiplicative();
  double ParseUnary();
  double ReadNumber();
  double ReadCount();
  double ReadConstant();
  void ExpectToken(std::string_view token);

  void SkipBlanks();
  // Operator loops stop at the end of the text or at a NUL byte.
  bool AtOperatorEnd() const;
  void EnterLevel();
  [[noreturn]] void Fail(std::string_view message, int line) const;

  std::string_view mText;
  std::size_t mPos = 0;
  int mDepth = 0;
  const void* mTable;
  LookupFunction mLookup;
};

} // namespace Norvane
