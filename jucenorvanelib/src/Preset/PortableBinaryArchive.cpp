#include "jucenorvanelib/src/Preset/PortableBinaryArchive.h"

#include <algorithm>
#include <array>
#include <limits>

namespace Norvane::JuceNorvaneLib {
namespace {

using Code = ArchiveException::Code;

std::streambuf& BufferOf(std::ios& stream) {
  if (!stream.rdbuf())
    throw ArchiveException(Code::InputStreamError, "the stream has no buffer");
  return *stream.rdbuf();
}

} // namespace

PortableBinaryOArchiveException::PortableBinaryOArchiveException(Code code)
    : ArchiveException(ArchiveException::Code::OutputStreamError,
                       code == Code::InvalidFlags ? "cannot be both big and little endian" : "programmer error", 0),
      mPortableCode(code) {}

PortableBinaryIArchiveException::PortableBinaryIArchiveException(Code code)
    : ArchiveException(ArchiveException::Code::InputStreamError,
                       code == Code::IncompatibleIntegerSize
                           ? "integer cannot be represented"
                           : ArchiveException::CodeText(ArchiveException::Code::InputStreamError),
                       0),
      mPortableCode(code) {}

// ---------------------------------------------------------------------------------------------
// Writer

portable_binary_oarchive::portable_binary_oarchive(std::streambuf& buffer, unsigned flags)
    : mBuffer(buffer), mFlags(flags) {
  if ((flags & PortableBinaryFlags::kEndianBig) && (flags & PortableBinaryFlags::kEndianLittle))
    throw PortableBinaryOArchiveException(PortableBinaryOArchiveException::Code::InvalidFlags);
  if (!(flags & PortableBinaryFlags::kNoCodecvt))
    mSavedLocale = mBuffer.pubimbue(std::locale::classic());
  if (!(flags & PortableBinaryFlags::kNoHeader)) {
    SavePrimitive(std::string(kArchiveSignature));
    SaveInteger(kArchiveLibraryVersion);
  }
  const unsigned char flagsByte = static_cast<unsigned char>(flags >> 8);
  WriteRaw(&flagsByte, 1);
}

portable_binary_oarchive::portable_binary_oarchive(std::ostream& stream, unsigned flags)
    : portable_binary_oarchive(BufferOf(stream), flags) {}

portable_binary_oarchive::~portable_binary_oarchive() {
  mBuffer.pubsync();
  if (mSavedLocale)
    mBuffer.pubimbue(*mSavedLocale);
}

void portable_binary_oarchive::WriteRaw(const void* data, std::size_t size) {
  if (size == 0)
    return;
  if (mBuffer.sputn(static_cast<const char*>(data), static_cast<std::streamsize>(size)) !=
      static_cast<std::streamsize>(size))
    throw ArchiveException(Code::OutputStreamError);
}

void portable_binary_oarchive::SaveInteger(int64_t value) {
  if (value == 0) {
    const unsigned char zero = 0;
    WriteRaw(&zero, 1);
    return;
  }
  const bool negative = value < 0;
  // The magnitude in unsigned arithmetic, so that the most negative value has one too.
  uint64_t magnitude = negative ? 0 - static_cast<uint64_t>(value) : static_cast<uint64_t>(value);
  std::array<unsigned char, 9> bytes{};
  std::size_t count = 0;
  while (magnitude != 0) {
    bytes[1 + count++] = static_cast<unsigned char>(magnitude & 0xFF);
    magnitude >>= 8;
  }
  bytes[0] = static_cast<unsigned char>(negative ? -static_cast<int>(count) : static_cast<int>(count));
  if (mFlags & PortableBinaryFlags::kEndianBig)
    std::reverse(bytes.begin() + 1, bytes.begin() + 1 + static_cast<std::ptrdiff_t>(count));
  WriteRaw(bytes.data(), 1 + count);
}

void portable_binary_oarchive::SavePrimitive(const std::string& value) {
  SaveInteger(static_cast<int64_t>(value.size()));
  WriteRaw(value.data(), value.size());
}

void portable_binary_oarchive::SavePrimitive(const std::wstring& value) {
  SaveInteger(static_cast<int64_t>(value.size()));
  WriteRaw(value.data(), value.size() * sizeof(wchar_t));
}

// ---------------------------------------------------------------------------------------------
// Reader

portable_binary_iarchive::portable_binary_iarchive(std::streambuf& buffer, unsigned flags)
    : mBuffer(buffer), mSource(buffer), mFlags(flags) {
  if (!(flags & PortableBinaryFlags::kNoCodecvt))
    mSavedLocale = mBuffer.pubimbue(std::locale::classic());
  if (!(flags & PortableBinaryFlags::kNoHeader)) {
    // The signature's length is checked before its bytes are read.
    const uint64_t length = static_cast<uint64_t>(LoadInteger(8));
    std::string signature;
    if (length == kArchiveSignature.size())
      mSource.TakeString(signature, length);
    if (signature != kArchiveSignature)
      throw ArchiveException(Code::InvalidSignature);
    const int64_t version = LoadInteger(2);
    if (version < 0 || version > static_cast<int64_t>(kArchiveLibraryVersion))
      throw ArchiveException(Code::UnsupportedVersion, "library version " + std::to_string(version));
    mLibraryVersion = static_cast<uint32_t>(version);
  }
  unsigned char flagsByte = 0;
  mSource.TakeExactly(reinterpret_cast<char*>(&flagsByte), 1);
  mFlags = (flags & 0xFFu) | (static_cast<unsigned>(flagsByte) << 8);
}

portable_binary_iarchive::portable_binary_iarchive(std::istream& stream, unsigned flags)
    : portable_binary_iarchive(BufferOf(stream), flags) {}

portable_binary_iarchive::~portable_binary_iarchive() {
  if (mSavedLocale)
    mBuffer.pubimbue(*mSavedLocale);
}

int64_t portable_binary_iarchive::LoadInteger(std::size_t maxBytes) {
  const int sizeByte = mSource.Take();
  if (sizeByte < 0)
    throw ArchiveException(Code::InputStreamError, "the data ends before an integer");
  const int size = static_cast<signed char>(static_cast<unsigned char>(sizeByte));
  if (size == 0)
    return 0;
  const bool negative = size < 0;
  const std::size_t count = static_cast<std::size_t>(negative ? -size : size);
  if (count > maxBytes)
    throw PortableBinaryIArchiveException(PortableBinaryIArchiveException::Code::IncompatibleIntegerSize);
  std::array<unsigned char, 8> bytes{};
  mSource.TakeExactly(reinterpret_cast<char*>(bytes.data()), count);
  if (mFlags & PortableBinaryFlags::kEndianBig)
    std::reverse(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(count));
  uint64_t value = 0;
  for (std::size_t i = 0; i < count; ++i)
    value |= static_cast<uint64_t>(bytes[i]) << (8 * i);
  return static_cast<int64_t>(negative ? 0 - value : value);
}

void portable_binary_iarchive::LoadPrimitive(std::string& value) {
  const uint64_t length = static_cast<uint64_t>(LoadInteger(8));
  mSource.TakeString(value, length);
}

void portable_binary_iarchive::LoadPrimitive(std::wstring& value) {
  const uint64_t count = static_cast<uint64_t>(LoadInteger(8));
  mSource.CheckFits(count, sizeof(wchar_t), "a wide string");
  std::string bytes;
  if (count > std::numeric_limits<uint64_t>::max() / sizeof(wchar_t))
    throw ArchiveException(Code::InputStreamError, "a wide string too long");
  mSource.TakeString(bytes, count * sizeof(wchar_t));
  value.assign(count, L'\0');
  std::copy(bytes.begin(), bytes.end(), reinterpret_cast<char*>(value.data()));
}

} // namespace Norvane::JuceNorvaneLib
