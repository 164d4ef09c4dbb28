#pragma once

#include <exception>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The failures of the preset archives. what() is the serialization library's usual text for the
// code, followed by a detail when one helps to find the fault in a file.
class ArchiveException : public std::exception {
public:
  enum class Code {
    InvalidSignature,
    UnsupportedVersion,
    InputStreamError,
    OutputStreamError,
  };

  explicit ArchiveException(Code code, const std::string& detail = {});
  Code GetCode() const { return mCode; }
  const char* what() const noexcept override { return mText.c_str(); }

  static const char* CodeText(Code code);

protected:
  // For the derived exceptions, which bring their own texts.
  ArchiveException(Code code, std::string text, int);

private:
  Code mCode;
  std::string mText;
};

} // namespace Norvane::JuceNorvaneLib
