#include "jucenorvanelib/src/Preset/ArchiveException.h"

namespace Norvane::JuceNorvaneLib {

ArchiveException::ArchiveException(Code code, const std::string& detail) : mCode(code), mText(CodeText(code)) {
  if (!detail.empty())
    mText += ": " + detail;
}

ArchiveException::ArchiveException(Code code, std::string text, int) : mCode(code), mText(std::move(text)) {}

const char* ArchiveException::CodeText(Code code) {
  switch (code) {
  case Code::InvalidSignature:
    return "invalid signature";
  case Code::UnsupportedVersion:
    return "unsupported version";
  case Code::InputStreamError:
    return "input stream error";
  case Code::OutputStreamError:
    return "output stream error";
  }
  return "unknown archive error";
}

} // namespace Norvane::JuceNorvaneLib
