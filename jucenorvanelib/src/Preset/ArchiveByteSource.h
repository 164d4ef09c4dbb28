#pragma once

#include <cstdint>
#include <optional>
#include <streambuf>
#include <string>

namespace Norvane::JuceNorvaneLib {

// The bytes an archive reader takes from a stream buffer, starting at the buffer's position and
// never taking more than the reader asks for. Archives come from host projects and imported
// files, so every length and count read from them is checked against what the buffer still
// holds before anything is allocated for it; a buffer that cannot seek (and so cannot tell its
// size) gets its strings in small steps instead, which fail at the end of the data.
class ArchiveByteSource {
public:
  explicit ArchiveByteSource(std::streambuf& buffer);

  // The next byte without taking it, or -1 at the end.
  int Peek();
  // The next byte, or -1 at the end.
  int Take();
  // Exactly `count` bytes; throws ArchiveException (input stream error) when fewer are left.
  void TakeExactly(char* out, std::size_t count);
  // Exactly `length` bytes as a string; throws when the data cannot hold them.
  void TakeString(std::string& out, uint64_t length);

  // Bytes left in the buffer, when it can tell.
  std::optional<uint64_t> Remaining() const { return mRemaining; }
  // Throws when `count` items of at least `minimumSize` bytes each cannot be in what is left.
  void CheckFits(uint64_t count, uint64_t minimumSize, const char* what) const;

private:
  void Consumed(uint64_t count);

  std::streambuf& mBuffer;
  std::optional<uint64_t> mRemaining;
};

} // namespace Norvane::JuceNorvaneLib
