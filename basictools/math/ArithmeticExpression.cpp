#include "basictools/math/ArithmeticExpression.h"

#include "basictools/CException.h"
#include "basictools/ExtractFileName.h"

#include <cmath>

namespace Norvane {
namespace {

constexpr std::string_view kSeparators = " ()*/\\%+-<>=!&|${";

bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsSeparator(char c) { return kSeparators.find(c) != std::string_view::npos; }
double Truth(bool value) { return value ? 1.0 : 0.0; }

// Floor division; a quotient outside the signed 64-bit range (or not finite) stays unrounded.
double FloorDivide(double left, double right) {
  const double quotient = left / right;
  constexpr double kLimit = 9223372036854775808.0; // 2^63
  if (!std::isfinite(quotient) || quotient < -kLimit || quotient >= kLimit)
    return quotient;
  return std::floor(quotient);
}

} // namespace

#define NV_EXPRESSION_FAIL(message) Fail((message), __LINE__)

ArithmeticExpression::Identifier ArithmeticExpression::ReadIdentifier(std::string_view text) {
  if (text.starts_with("${")) {
    const std::size_t close = text.find('}', 2);
    if (close == std::string_view::npos)
      return {text.substr(2), 2};
    return {text.substr(2, close - 2), close + 1};
  }
  std::size_t end = 0;
  while (end < text.size()) {
    const char c = text[end];
    if (c == '$' || c == '{') {
      // A reference inside a name belongs to the name: go on after its closing brace.
      const std::size_t close = text.find('}', end);
      end = close == std::string_view::npos ? end + 1 : close + 1;
      continue;
    }
    if (IsSeparator(c))
      break;
    ++end;
  }
  return {text.substr(0, end), end};
}

std::string ArithmeticExpression::FormatErrorWithCaret(std::string_view message) const {
  std::string result;
  result.reserve(message.size() + mText.size() + mPos + 20);
  result.append(message);
  result.append(" in expression:\n");
  result.append(mText);
  result.push_back('\n');
  result.append(mPos, ' ');
  result.append("^\n");
  return result;
}

void ArithmeticExpression::Fail(std::string_view message, int line) const {
  static constexpr std::string_view kFile = ExtractFileName(__FILE__, "/\\");
  throw CException(FormatErrorWithCaret(message), kFile.data(), line);
}

void ArithmeticExpression::SkipBlanks() {
  while (mPos < mText.size() && mText[mPos] == ' ')
    ++mPos;
}

bool ArithmeticExpression::AtOperatorEnd() const { return mPos >= mText.size() || mText[mPos] == '\0'; }

void ArithmeticExpression::EnterLevel() {
  if (++mDepth > kMaxDepth)
    NV_EXPRESSION_FAIL("Expression nested too deeply (more than " + std::to_string(kMaxDepth) + " levels)");
}

double ArithmeticExpression::Run() {
  const double value = ParseOr();
  if (mPos != mText.size())
    NV_EXPRESSION_FAIL("Unknown character or missing operator");
  return value;
}

void ArithmeticExpression::ExpectToken(std::string_view token) {
  const std::size_t start = mPos;
  for (const char expected : token) {
    SkipBlanks();
    if (mPos >= mText.size() || mText[mPos] != expected) {
      std::string message = "Unknown operator '";
      message.append(mText.substr(start, mPos - start));
      message.append("', did you mean '");
      message.append(token);
      message.append("' ?");
      NV_EXPRESSION_FAIL(message);
    }
    ++mPos;
  }
}

double ArithmeticExpression::ParseOr() {
  double value = ParseAnd();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    if (c == '|')
      ExpectToken("||");
    else if (c == 'o')
      ExpectToken("or");
    else
      break;
    const double right = ParseAnd(); // no short-circuit: the right side is always checked
    value = Truth(value != 0 || right != 0);
  }
  return value;
}

double ArithmeticExpression::ParseAnd() {
  double value = ParseEquality();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    if (c == '&')
      ExpectToken("&&");
    else if (c == 'a')
      ExpectToken("and");
    else
      break;
    const double right = ParseEquality();
    value = Truth(value != 0 && right != 0);
  }
  return value;
}

double ArithmeticExpression::ParseEquality() {
  double value = ParseRelational();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    bool equal;
    if (c == '=') {
      ExpectToken("==");
      equal = true;
    } else if (c == 'e') {
      ExpectToken("eq");
      equal = true;
    } else if (c == '!') {
      ExpectToken("!=");
      equal = false;
    } else if (c == 'n') {
      ExpectToken("ne");
      equal = false;
    } else {
      break;
    }
    const double right = ParseRelational();
    value = Truth(equal ? value == right : value != right);
  }
  return value;
}

double ArithmeticExpression::ParseRelational() {
  double value = ParseAdditive();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    bool less;
    bool inclusive;
    if (c == '<' || c == '>') {
      less = c == '<';
      ++mPos;
      SkipBlanks();
      inclusive = mPos < mText.size() && mText[mPos] == '=';
      if (inclusive)
        ++mPos;
    } else if (c == 'l' || c == 'g') {
      less = c == 'l';
      ++mPos;
      SkipBlanks();
      const char next = mPos < mText.size() ? mText[mPos] : '\0';
      if (next != 'e' && next != 't') {
        std::string message = "Unknown operator '";
        message.push_back(c);
        if (next != '\0')
          message.push_back(next);
        message.append("', did you mean ");
        message.append(less ? "'lt' or 'le'" : "'gt' or 'ge'");
        message.append(" ?");
        NV_EXPRESSION_FAIL(message);
      }
      inclusive = next == 'e';
      ++mPos;
    } else {
      break;
    }
    const double right = ParseAdditive();
    if (less)
      value = Truth(inclusive ? value <= right : value < right);
    else
      value = Truth(inclusive ? value >= right : value > right);
  }
  return value;
}

double ArithmeticExpression::ParseAdditive() {
  double value = ParseMultiplicative();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    if (c != '+' && c != '-')
      break;
    ++mPos;
    const double right = ParseMultiplicative();
    value = c == '+' ? value + right : value - right;
  }
  return value;
}

double ArithmeticExpression::ParseMultiplicative() {
  double value = ParseUnary();
  for (;;) {
    SkipBlanks();
    if (AtOperatorEnd())
      break;
    const char c = mText[mPos];
    if (std::string_view("*/%\\^mM").find(c) == std::string_view::npos)
      break;
    ++mPos;
    const double right = ParseUnary();
    switch (c) {
    case '*':
      value = value * right;
      break;
    case '/':
      value = value / right;
      break;
    case '%':
      value = std::fmod(value, right);
      break;
    case '\\':
      value = FloorDivide(value, right);
      break;
    case '^':
      value = std::pow(value, right);
      break;
    case 'm':
      value = right < value ? right : value;
      break;
    default:
      value = right > value ? right : value;
      break;
    }
  }
  return value;
}

double ArithmeticExpression::ParseUnary() {
  for (;;) {
    SkipBlanks();
    if (mPos >= mText.size())
      NV_EXPRESSION_FAIL("Unexpected end");
    const char c = mText[mPos];
    switch (c) {
    case '+':
      ++mPos; // any number of prefix pluses is ignored
      continue;
    case '!': {
      ++mPos;
      EnterLevel();
      const double operand = ParseUnary();
      --mDepth;
      return Truth(operand == 0);
    }
    case '-': {
      ++mPos;
      EnterLevel();
      const double operand = ParseUnary();
      --mDepth;
      return -operand;
    }
    case '(': {
      ++mPos;
      EnterLevel();
      const double value = ParseOr();
      --mDepth;
      SkipBlanks();
      if (mPos >= mText.size() || mText[mPos] != ')')
        NV_EXPRESSION_FAIL("Mismatched parentheses");
      ++mPos;
      return value;
    }
    default:
      break;
    }
    if (c == '.' || IsDigit(c))
      return ReadNumber();
    if (mText.substr(mPos).starts_with("count("))
      return ReadCount();
    return ReadConstant();
  }
}

double ArithmeticExpression::ReadNumber() {
  double value = 0;
  while (mPos < mText.size() && IsDigit(mText[mPos])) {
    value = value * 10 + (mText[mPos] - '0');
    ++mPos;
    SkipBlanks();
  }
  if (mPos < mText.size() && mText[mPos] == '.') {
    ++mPos;
    SkipBlanks();
    double scale = 0.1;
    while (mPos < mText.size() && IsDigit(mText[mPos])) {
      value += (mText[mPos] - '0') * scale;
      scale *= 0.1;
      ++mPos;
      SkipBlanks();
    }
  }
  return value;
}

double ArithmeticExpression::ReadCount() {
  mPos += 6; // "count("
  const std::size_t close = mText.find(')', mPos);
  if (close == std::string_view::npos)
    NV_EXPRESSION_FAIL("Mismatched parentheses for count().");
  // The items are not evaluated: a caller has already substituted a comma-separated list.
  const std::string_view items = mText.substr(mPos, close - mPos);
  double count = 0;
  if (!items.empty()) {
    count = 1;
    for (const char c : items)
      count += c == ',' ? 1 : 0;
  }
  mPos = close + 1;
  return count;
}

double ArithmeticExpression::ReadConstant() {
  const Identifier identifier = ReadIdentifier(mText.substr(mPos));
  if (identifier.name.empty())
    NV_EXPRESSION_FAIL("Missing operand");
  double value = 0;
  if (!mLookup(mTable, identifier.name, value)) {
    std::string message = "Unknown constant: ";
    message.append(identifier.name);
    NV_EXPRESSION_FAIL(message);
  }
  mPos += identifier.consumed;
  return value;
}

#undef NV_EXPRESSION_FAIL

} // namespace Norvane
