#include "jucenorvanelib/src/Preset/ArchiveByteSource.h"

#include "jucenorvanelib/src/Preset/ArchiveException.h"

#include <algorithm>
#include <ios>

namespace Norvane::JuceNorvaneLib {
namespace {

constexpr std::size_t kUnknownSizeStep = 4096;

[[noreturn]] void Short(const std::string& what) {
  throw ArchiveException(ArchiveException::Code::InputStreamError, what);
}

} // namespace

ArchiveByteSource::ArchiveByteSource(std::streambuf& buffer) : mBuffer(buffer) {
  const std::streampos invalid(std::streamoff(-1));
  const std::streampos start = mBuffer.pubseekoff(0, std::ios::cur, std::ios::in);
  if (start == invalid)
    return;
  const std::streampos end = mBuffer.pubseekoff(0, std::ios::end, std::ios::in);
  const std::streampos back = mBuffer.pubseekpos(start, std::ios::in);
  if (end != invalid && back == start && end >= start)
    mRemaining = static_cast<uint64_t>(std::streamoff(end) - std::streamoff(start));
}

void ArchiveByteSource::Consumed(uint64_t count) {
  if (mRemaining)
    *mRemaining = *mRemaining > count ? *mRemaining - count : 0;
}

int ArchiveByteSource::Peek() {
  const auto c = mBuffer.sgetc();
  return std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof())
             ? -1
             : std::streambuf::traits_type::to_int_type(std::streambuf::traits_type::to_char_type(c)) & 0xFF;
}

int ArchiveByteSource::Take() {
  const auto c = mBuffer.sbumpc();
  if (std::streambuf::traits_type::eq_int_type(c, std::streambuf::traits_type::eof()))
    return -1;
  Consumed(1);
  return std::streambuf::traits_type::to_int_type(std::streambuf::traits_type::to_char_type(c)) & 0xFF;
}

void ArchiveByteSource::TakeExactly(char* out, std::size_t count) {
  const std::streamsize got = count == 0 ? 0 : mBuffer.sgetn(out, static_cast<std::streamsize>(count));
  Consumed(static_cast<uint64_t>(std::max<std::streamsize>(got, 0)));
  if (got != static_cast<std::streamsize>(count))
    Short("the data ends inside a value");
}

void ArchiveByteSource::TakeString(std::string& out, uint64_t length) {
  out.clear();
  if (length == 0)
    return;
  if (mRemaining) {
    if (length > *mRemaining)
      Short("a string of " + std::to_string(length) + " bytes where only " + std::to_string(*mRemaining) + " are left");
    out.resize(static_cast<std::size_t>(length));
    TakeExactly(out.data(), out.size());
    return;
  }
  // Size unknown: grow with what actually arrives.
  while (out.size() < length) {
    const std::size_t step = static_cast<std::size_t>(
        std::min<uint64_t>(length - out.size(), std::max<std::size_t>(kUnknownSizeStep, out.size())));
    const std::size_t at = out.size();
    out.resize(at + step);
    TakeExactly(out.data() + at, step);
  }
}

void ArchiveByteSource::CheckFits(uint64_t count, uint64_t minimumSize, const char* what) const {
  if (!mRemaining || count == 0)
    return;
  if (minimumSize == 0)
    minimumSize = 1;
  if (count > *mRemaining / minimumSize)
    Short(std::string(what) + " of " + std::to_string(count) + " items where only " + std::to_string(*mRemaining) +
          " bytes are left");
}

} // namespace Norvane::JuceNorvaneLib
