#include "jucenorvanelib/src/Utils/ForLoopVariable.h"

#include "basictools/CException.h"
#include "jucenorvanelib/src/Utils/BasicShared.h"
#include "jucenorvanelib/src/Utils/XMLUtils.h"

#include <charconv>
#include <system_error>
#include <utility>

namespace Norvane::JuceNorvaneLib {
namespace {

bool IsNumberCharacter(char c) { return (c >= '0' && c <= '9') || c == '-' || c == '.'; }

// The number that begins the text, as a string-to-double conversion reads it; a text that does
// not begin with one is refused with a message naming the variable.
double ReadDecimal(const std::string& text, const std::string& name) {
  double value = 0.0;
  if (std::from_chars(text.data(), text.data() + text.size(), value).ec != std::errc())
    NV_THROW("<for>: value '" + text + "' of " + name + " is not a number.");
  return value;
}

} // namespace

ForLoopVariable ForLoopVariable::MakeList(std::string name, std::vector<std::string> values) {
  if (values.empty())
    NV_THROW("<for>: " + name + " has no values.");
  ForLoopVariable variable;
  variable.mName = std::move(name);
  variable.mFrom = values.front();
  variable.mTo = values.back();
  variable.mNumeric = true;
  for (const std::string& value : values)
    for (char c : value)
      if (!IsNumberCharacter(c))
        variable.mNumeric = false;
  variable.mValues = std::move(values);
  return variable;
}

ForLoopVariable ForLoopVariable::MakeNumericRange(std::string name, int64_t from, int64_t to, int32_t increment,
                                                  bool inclusive) {
  if (increment <= 0)
    NV_THROW("<for>: " + name + " needs a positive step.");
  ForLoopVariable variable;
  variable.mName = std::move(name);
  variable.mFrom = std::to_string(from);
  variable.mTo = std::to_string(to);
  variable.mFromValue = from;
  variable.mToValue = to;
  variable.mDescending = to < from;
  variable.mInclusive = inclusive;
  variable.mIncrement = increment;
  variable.mNumeric = true;
  return variable;
}

ForLoopVariable ForLoopVariable::MakeLetterRange(std::string name, char from, char to, int32_t increment,
                                                 bool inclusive) {
  if (increment <= 0)
    NV_THROW("<for>: " + name + " needs a positive step.");
  ForLoopVariable variable;
  variable.mName = std::move(name);
  variable.mFrom = std::string(1, from);
  variable.mTo = std::string(1, to);
  variable.mFromValue = static_cast<unsigned char>(from);
  variable.mToValue = static_cast<unsigned char>(to);
  variable.mDescending = to < from;
  variable.mInclusive = inclusive;
  variable.mIncrement = increment;
  return variable;
}

int64_t ForLoopVariable::GetCount() const {
  if (IsList())
    return static_cast<int64_t>(mValues.size());
  const int64_t span = mToValue > mFromValue ? mToValue - mFromValue : mFromValue - mToValue;
  return span / mIncrement + 1;
}

bool ForLoopVariable::IsExhausted() const {
  if (IsList())
    return mPosition == mValues.size();
  return mCurrent == mTo;
}

bool ForLoopVariable::Step() {
  if (IsList()) {
    if (++mPosition == mValues.size())
      return false;
    mCurrent = mValues[mPosition];
    return true;
  }
  // Bounds hold at most 33 significant bits, so the sum cannot overflow.
  const int64_t next = mDescending ? mCurrentValue - mIncrement : mCurrentValue + mIncrement;
  if (mDescending ? next < mToValue : next > mToValue)
    return false;
  mCurrentValue = next;
  mCurrent = mNumeric ? std::to_string(next) : std::string(1, static_cast<char>(next));
  return true;
}

void ForLoopVariable::SetConstants(BasicShared& shared, bool numericConstants) {
  shared.mStringConstants.insert_or_assign(mName, mCurrent);
  mDefinesString = true;
  if (numericConstants && mNumeric) {
    const double value = IsList() ? ReadDecimal(mCurrent, mName) : static_cast<double>(mCurrentValue);
    shared.mDoubleConstants.insert_or_assign(mName, value);
    mDefinesNumber = true;
  }
}

bool ForLoopVariable::Next(BasicShared& shared, bool numericConstants) {
  if (IsExhausted()) {
    RemoveConstants(shared);
    return false;
  }
  if (mCurrent.empty()) {
    // The name must be free: a loop never overwrites a constant it did not define.
    XMLUtils::AddStringConstant(shared, mName, mFrom, false);
    mDefinesString = true;
    if (numericConstants && mNumeric) {
      const double value = IsList() ? ReadDecimal(mFrom, mName) : static_cast<double>(mFromValue);
      XMLUtils::AddDoubleConstant(shared, mName, value, false);
      mDefinesNumber = true;
    }
    mCurrent = mFrom;
    mCurrentValue = mFromValue;
  } else {
    if (!Step()) {
      RemoveConstants(shared);
      return false;
    }
    SetConstants(shared, numericConstants);
  }
  // An exclusive range never yields its end value.
  if (!mInclusive && mCurrent == mTo) {
    RemoveConstants(shared);
    return false;
  }
  return true;
}

void ForLoopVariable::RemoveConstants(BasicShared& shared) noexcept {
  if (mDefinesString)
    shared.mStringConstants.erase(mName);
  if (mDefinesNumber)
    shared.mDoubleConstants.erase(mName);
  mDefinesString = false;
  mDefinesNumber = false;
}

// ---------------------------------------------------------------------------------------------

ForLoop::ForLoop(std::vector<ForLoopVariable> variables, BasicShared& shared, bool numericConstants)
    : mVariables(std::move(variables)), mShared(shared), mDoubleConstants(numericConstants) {}

ForLoop::~ForLoop() { End(); }

bool ForLoop::NextPass() {
  if (mEnded)
    return false;
  bool all = true;
  for (ForLoopVariable& variable : mVariables)
    if (!variable.Next(mShared, mDoubleConstants))
      all = false;
  if (!all)
    End();
  return all;
}

void ForLoop::End() noexcept {
  mEnded = true;
  for (ForLoopVariable& variable : mVariables)
    variable.RemoveConstants(mShared);
}

} // namespace Norvane::JuceNorvaneLib
