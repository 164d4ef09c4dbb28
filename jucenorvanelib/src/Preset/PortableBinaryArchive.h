#pragma once

#include "jucenorvanelib/src/Preset/ArchiveByteSource.h"
#include "jucenorvanelib/src/Preset/ArchiveObjects.h"

#include <concepts>
#include <cstdint>
#include <istream>
#include <locale>
#include <optional>
#include <ostream>
#include <streambuf>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The compact binary archive of the sample records. Integers (of any width, bool, counts,
// versions and lengths included) are written with a length prefix so that they read back on any
// machine: 0 is the byte 00; otherwise a size byte n (-n for a negative value) and the n
// significant bytes of the magnitude, least significant first (most significant first under
// kEndianBig). Single characters and floating-point values are their raw bytes. The header is the
// signature string and the library version 10 (unless kNoHeader), then always one byte holding
// the flags shifted right by eight.
struct PortableBinaryFlags {
  static constexpr unsigned kNoHeader = 1;
  static constexpr unsigned kNoCodecvt = 2;
  static constexpr unsigned kEndianBig = 0x4000;
  static constexpr unsigned kEndianLittle = 0x8000;
};

class PortableBinaryOArchiveException : public ArchiveException {
public:
  enum class Code { InvalidFlags, Other };
  explicit PortableBinaryOArchiveException(Code code);
  Code GetPortableCode() const { return mPortableCode; }

private:
  Code mPortableCode;
};

class PortableBinaryIArchiveException : public ArchiveException {
public:
  enum class Code { IncompatibleIntegerSize, Other };
  explicit PortableBinaryIArchiveException(Code code);
  Code GetPortableCode() const { return mPortableCode; }

private:
  Code mPortableCode;
};

class portable_binary_oarchive : public ArchiveObjectWriter<portable_binary_oarchive> {
public:
  // Refuses both endian flags at once, then writes the header (unless kNoHeader) and the flags
  // byte. Unless kNoCodecvt, the buffer gets the classic locale for the archive's life.
  explicit portable_binary_oarchive(std::streambuf& buffer, unsigned flags = 0);
  explicit portable_binary_oarchive(std::ostream& stream, unsigned flags = 0);
  ~portable_binary_oarchive();
  portable_binary_oarchive(const portable_binary_oarchive&) = delete;
  portable_binary_oarchive& operator=(const portable_binary_oarchive&) = delete;

  void SavePrimitive(bool value) { SaveInteger(value ? 1 : 0); }
  template <std::integral T> void SavePrimitive(T value) {
    if constexpr (sizeof(T) == 1)
      WriteRaw(&value, 1);
    else
      SaveInteger(static_cast<int64_t>(value));
  }
  void SavePrimitive(float value) { WriteRaw(&value, sizeof value); }
  void SavePrimitive(double value) { WriteRaw(&value, sizeof value); }
  void SavePrimitive(const std::string& value);
  void SavePrimitive(const std::wstring& value);

private:
  void SaveInteger(int64_t value);
  void WriteRaw(const void* data, std::size_t size);

  std::streambuf& mBuffer;
  unsigned mFlags;
  std::optional<std::locale> mSavedLocale;
};

class portable_binary_iarchive : public ArchiveObjectReader<portable_binary_iarchive> {
public:
  // Reads and checks the header (unless kNoHeader), then the flags byte: the byte order of the
  // data is the one its flags byte names, whatever `flags` says.
  explicit portable_binary_iarchive(std::streambuf& buffer, unsigned flags = 0);
  explicit portable_binary_iarchive(std::istream& stream, unsigned flags = 0);
  ~portable_binary_iarchive();
  portable_binary_iarchive(const portable_binary_iarchive&) = delete;
  portable_binary_iarchive& operator=(const portable_binary_iarchive&) = delete;

  unsigned GetFlags() const { return mFlags; }

  void LoadPrimitive(bool& value) { value = LoadInteger(sizeof(bool)) != 0; }
  template <std::integral T> void LoadPrimitive(T& value) {
    if constexpr (sizeof(T) == 1)
      mSource.TakeExactly(reinterpret_cast<char*>(&value), 1);
    else
      value = static_cast<T>(LoadInteger(sizeof(T)));
  }
  void LoadPrimitive(float& value) { mSource.TakeExactly(reinterpret_cast<char*>(&value), sizeof value); }
  void LoadPrimitive(double& value) { mSource.TakeExactly(reinterpret_cast<char*>(&value), sizeof value); }
  void LoadPrimitive(std::string& value);
  void LoadPrimitive(std::wstring& value);

  void CheckCount(uint64_t count, const char* what) const { mSource.CheckFits(count, 1, what); }

private:
  // An integer of at most `maxBytes` significant bytes; more raises "integer cannot be
  // represented".
  int64_t LoadInteger(std::size_t maxBytes);

  std::streambuf& mBuffer;
  ArchiveByteSource mSource;
  unsigned mFlags;
  std::optional<std::locale> mSavedLocale;
};

} // namespace Norvane::JuceNorvaneLib
