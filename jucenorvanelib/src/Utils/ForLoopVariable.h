#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Norvane::JuceNorvaneLib {

class BasicShared;

// One loop variable of a "for" element: a list of values ("in"), a numeric range or a letter
// range ("from"/"to"/"inc"). Each step defines the variable's value as a string constant (and,
// for numbers, optionally as a numeric constant) in the builder's shared object.
// Made by XMLUtils::ParseForLoopAttributes; stepped by ForLoop or by a caller of Next.
class ForLoopVariable {
public:
  // Values in order; numeric when every character of every value is a digit, '-' or '.'.
  // The list must not be empty.
  static ForLoopVariable MakeList(std::string name, std::vector<std::string> values);
  static ForLoopVariable MakeNumericRange(std::string name, int64_t from, int64_t to, int32_t increment,
                                          bool inclusive);
  // Both bounds are ASCII letters of the same case.
  static ForLoopVariable MakeLetterRange(std::string name, char from, char to, int32_t increment, bool inclusive);

  // Advances by one step and updates the constants; false when the variable is exhausted, after
  // removing the constants it defined. The first step fails when the name is already a string
  // constant (or, with numericConstants, a numeric one).
  bool Next(BasicShared& shared, bool numericConstants);
  // Removes the constants this variable defined, and only those: a loop that ends while the
  // variable still holds a value frees its names for a later loop.
  void RemoveConstants(BasicShared& shared) noexcept;

  // How many values the variable runs through: |to - from| / increment + 1 for ranges (whatever
  // inclusive says), the number of items for lists.
  int64_t GetCount() const;

  const std::string& GetName() const { return mName; }
  const std::string& GetFrom() const { return mFrom; }
  const std::string& GetTo() const { return mTo; }
  // Empty before the first step.
  const std::string& GetCurrent() const { return mCurrent; }
  bool IsDescending() const { return mDescending; }
  bool IsInclusive() const { return mInclusive; }
  int32_t GetIncrement() const { return mIncrement; }
  bool IsNumeric() const { return mNumeric; }
  bool IsList() const { return !mValues.empty(); }
  const std::vector<std::string>& GetValues() const { return mValues; }
  std::size_t GetPosition() const { return mPosition; }

private:
  ForLoopVariable() = default;

  bool IsExhausted() const;
  // The value after current, or false when it would pass the end.
  bool Step();
  void SetConstants(BasicShared& shared, bool numericConstants);

  std::string mName;
  std::string mFrom;
  std::string mTo;
  std::string mCurrent;
  bool mDescending = false;
  bool mInclusive = true;
  int32_t mIncrement = 1;
  bool mNumeric = false;
  std::vector<std::string> mValues;
  std::size_t mPosition = 0;

  // Range bounds as numbers (letter codes for letter ranges), stepped in 64 bits.
  int64_t mFromValue = 0;
  int64_t mToValue = 0;
  int64_t mCurrentValue = 0;
  // What this variable defined, so that only its own constants are ever removed.
  bool mDefinesString = false;
  bool mDefinesNumber = false;
};

// The passes of a "for" element: every pass advances every variable, all of them even after one
// ran out, and the loop ends at the first pass in which any ran out. Ending (normally, early,
// or by an exception leaving the scope) removes the constants of every variable.
class ForLoop {
public:
  ForLoop(std::vector<ForLoopVariable> variables, BasicShared& shared, bool numericConstants);
  ~ForLoop();
  ForLoop(const ForLoop&) = delete;
  ForLoop& operator=(const ForLoop&) = delete;

  // Advances to the next pass; false when the loop has ended.
  bool NextPass();
  // Ends the loop now and removes every variable's constants.
  void End() noexcept;

  const std::vector<ForLoopVariable>& GetVariables() const { return mVariables; }

private:
  std::vector<ForLoopVariable> mVariables;
  BasicShared& mShared;
  bool mDoubleConstants;
  bool mEnded = false;
};

} // namespace Norvane::JuceNorvaneLib
