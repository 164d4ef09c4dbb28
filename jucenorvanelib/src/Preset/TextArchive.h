#pragma once

#include "jucenorvanelib/src/Preset/ArchiveByteSource.h"
#include "jucenorvanelib/src/Preset/ArchiveObjects.h"

#include <concepts>
#include <cstdint>
#include <limits>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib {

// The text archive of the preset files and plug-in states: tokens separated by one space, the
// header "22 serialization::archive 10", numbers in decimal whatever the process locale, a string
// as its byte length, one space and its bytes, and one end of line after the last token.

struct TextArchiveFlags {
  static constexpr unsigned kNoHeader = 1;
};

// A 32-bit float as the archive writes it: the "%.8g" form of the shortest decimal that reads
// back as the same float (0.5, 0.12345679, 1e-05); with more than eight significant digits the
// "%.8g" form of the float's exact value.
std::string FormatArchiveFloat(float value);

class TextOArchive : public ArchiveObjectWriter<TextOArchive> {
public:
  // Writes the header unless kNoHeader is given.
  explicit TextOArchive(std::ostream& out, unsigned flags = 0);
  TextOArchive(const TextOArchive&) = delete;
  TextOArchive& operator=(const TextOArchive&) = delete;

  // Ends the archive with its end of line; the stream itself is not flushed. Every write throws
  // ArchiveException (output stream error) once the stream has failed.
  void Finish();

  void SavePrimitive(bool value);
  template <std::integral T> void SavePrimitive(T value) {
    if constexpr (sizeof(T) == 1)
      WriteNumber(static_cast<int>(value));
    else
      WriteNumber(value);
  }
  void SavePrimitive(float value);
  void SavePrimitive(double value);
  void SavePrimitive(const std::string& value);

private:
  void BeginToken();
  void WriteNumber(long long value);
  void WriteNumber(unsigned long long value);
  template <class T> void WriteNumber(T value) {
    if constexpr (std::is_signed_v<T>)
      WriteNumber(static_cast<long long>(value));
    else
      WriteNumber(static_cast<unsigned long long>(value));
  }
  void Write(std::string_view bytes);

  std::ostream& mOut;
  bool mFirstToken = true;
};

class TextIArchive : public ArchiveObjectReader<TextIArchive> {
public:
  // Reads and checks the header unless kNoHeader is given: a wrong signature or a library version
  // above 10 throws ArchiveException.
  explicit TextIArchive(std::streambuf& in, unsigned flags = 0);
  TextIArchive(const TextIArchive&) = delete;
  TextIArchive& operator=(const TextIArchive&) = delete;

  void LoadPrimitive(bool& value);
  template <std::integral T> void LoadPrimitive(T& value) {
    if constexpr (std::is_signed_v<T>)
      value = static_cast<T>(ReadSigned(std::numeric_limits<T>::min(), std::numeric_limits<T>::max()));
    else
      value = static_cast<T>(ReadUnsigned(std::numeric_limits<T>::max()));
  }
  void LoadPrimitive(float& value);
  void LoadPrimitive(double& value);
  void LoadPrimitive(std::string& value);

  void CheckCount(uint64_t count, const char* what) const;

private:
  std::string_view NextToken();
  long long ReadSigned(long long minimum, long long maximum);
  unsigned long long ReadUnsigned(unsigned long long maximum);
  [[noreturn]] void BadToken(std::string_view token, const char* expected) const;

  static constexpr std::size_t kMaxTokenLength = 64;

  ArchiveByteSource mSource;
  char mToken[kMaxTokenLength];
};

} // namespace Norvane::JuceNorvaneLib
