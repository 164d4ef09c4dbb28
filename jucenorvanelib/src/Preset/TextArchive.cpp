#include "jucenorvanelib/src/Preset/TextArchive.h"

#include <array>
#include <charconv>
#include <system_error>

namespace Norvane::JuceNorvaneLib {
namespace {

using Code = ArchiveException::Code;

bool IsBlank(int c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string ToChars(auto value, std::chars_format format, int precision) {
  std::array<char, 64> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, format, precision);
  return std::string(buffer.data(), result.ptr);
}

} // namespace

std::string FormatArchiveFloat(float value) {
  // Shortest scientific form first: it tells how many significant digits the float needs.
  std::array<char, 64> buffer{};
  const auto shortest =
      std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::scientific);
  const std::string_view text(buffer.data(), static_cast<std::size_t>(shortest.ptr - buffer.data()));
  int digits = 0;
  for (const char c : text.substr(0, text.find('e')))
    digits += (c >= '0' && c <= '9') ? 1 : 0;
  if (digits == 0 || digits > 8)
    return ToChars(value, std::chars_format::general, 8);
  // At most eight digits: "%.8g" of that decimal gives back exactly those digits.
  double decimal = 0.0;
  std::from_chars(text.data(), text.data() + text.size(), decimal);
  return ToChars(decimal, std::chars_format::general, 8);
}

// ---------------------------------------------------------------------------------------------
// Writer

TextOArchive::TextOArchive(std::ostream& out, unsigned flags) : mOut(out) {
  if (flags & TextArchiveFlags::kNoHeader)
    return;
  SavePrimitive(std::string(kArchiveSignature));
  SavePrimitive(kArchiveLibraryVersion);
}

void TextOArchive::Finish() { Write("\n"); }

void TextOArchive::BeginToken() {
  if (!mFirstToken)
    Write(" ");
  mFirstToken = false;
}

void TextOArchive::Write(std::string_view bytes) {
  mOut.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
  if (!mOut)
    throw ArchiveException(Code::OutputStreamError);
}

void TextOArchive::WriteNumber(long long value) {
  BeginToken();
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  Write(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

void TextOArchive::WriteNumber(unsigned long long value) {
  BeginToken();
  std::array<char, 24> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value);
  Write(std::string_view(buffer.data(), static_cast<std::size_t>(result.ptr - buffer.data())));
}

void TextOArchive::SavePrimitive(bool value) {
  BeginToken();
  Write(value ? "1" : "0");
}

void TextOArchive::SavePrimitive(float value) {
  BeginToken();
  Write(FormatArchiveFloat(value));
}

void TextOArchive::SavePrimitive(double value) {
  BeginToken();
  Write(ToChars(value, std::chars_format::general, 17));
}

void TextOArchive::SavePrimitive(const std::string& value) {
  WriteNumber(static_cast<unsigned long long>(value.size()));
  Write(" ");
  Write(value);
}

// ---------------------------------------------------------------------------------------------
// Reader

TextIArchive::TextIArchive(std::streambuf& in, unsigned flags) : mSource(in) {
  if (flags & TextArchiveFlags::kNoHeader)
    return;
  bool signatureFound = false;
  try {
    // The signature's length is checked before its bytes are read.
    const uint64_t length = ReadUnsigned(std::numeric_limits<uint64_t>::max());
    if (length == kArchiveSignature.size() && mSource.Take() >= 0) {
      std::string signature;
      mSource.TakeString(signature, length);
      signatureFound = signature == kArchiveSignature;
    }
  } catch (const ArchiveException&) {
  }
  if (!signatureFound)
    throw ArchiveException(Code::InvalidSignature);
  const uint64_t version = ReadUnsigned(std::numeric_limits<uint16_t>::max());
  if (version > kArchiveLibraryVersion)
    throw ArchiveException(Code::UnsupportedVersion, "library version " + std::to_string(version));
  mLibraryVersion = static_cast<uint32_t>(version);
}

std::string_view TextIArchive::NextToken() {
  int c = mSource.Peek();
  while (c >= 0 && IsBlank(c)) {
    mSource.Take();
    c = mSource.Peek();
  }
  if (c < 0)
    throw ArchiveException(Code::InputStreamError, "the data ends before a token");
  std::size_t length = 0;
  while (c >= 0 && !IsBlank(c)) {
    if (length == kMaxTokenLength)
      throw ArchiveException(Code::InputStreamError,
                             "a token longer than " + std::to_string(kMaxTokenLength) + " characters");
    mToken[length++] = static_cast<char>(mSource.Take());
    c = mSource.Peek();
  }
  return std::string_view(mToken, length);
}

void TextIArchive::BadToken(std::string_view token, const char* expected) const {
  throw ArchiveException(Code::InputStreamError, "\"" + std::string(token) + "\" is not " + expected);
}

long long TextIArchive::ReadSigned(long long minimum, long long maximum) {
  const std::string_view token = NextToken();
  long long value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size() || value < minimum || value > maximum)
    BadToken(token, "an integer in range");
  return value;
}

unsigned long long TextIArchive::ReadUnsigned(unsigned long long maximum) {
  const std::string_view token = NextToken();
  unsigned long long value = 0;
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size() || value > maximum)
    BadToken(token, "an unsigned integer in range");
  return value;
}

void TextIArchive::LoadPrimitive(bool& value) {
  const std::string_view token = NextToken();
  if (token != "0" && token != "1")
    BadToken(token, "a boolean");
  value = token == "1";
}

void TextIArchive::LoadPrimitive(float& value) {
  const std::string_view token = NextToken();
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size())
    BadToken(token, "a float");
}

void TextIArchive::LoadPrimitive(double& value) {
  const std::string_view token = NextToken();
  const auto result = std::from_chars(token.data(), token.data() + token.size(), value);
  if (result.ec != std::errc() || result.ptr != token.data() + token.size())
    BadToken(token, "a number");
}

void TextIArchive::LoadPrimitive(std::string& value) {
  const uint64_t length = ReadUnsigned(std::numeric_limits<uint64_t>::max());
  // The one separator after the length; the last empty string of an archive may end the data.
  if (mSource.Take() < 0 && length > 0)
    throw ArchiveException(Code::InputStreamError, "the data ends inside a string");
  mSource.TakeString(value, length);
}

void TextIArchive::CheckCount(uint64_t count, const char* what) const {
  // An element takes at least a separator and one digit.
  mSource.CheckFits(count, 2, what);
}

} // namespace Norvane::JuceNorvaneLib
