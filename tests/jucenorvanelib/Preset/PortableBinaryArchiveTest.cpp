// The portable binary archive: its integer encoding, header and flags, byte order, errors, and a
// preset record through it.
#include "jucenorvanelib/src/Preset/PortableBinaryArchive.h"
#include "jucenorvanelib/src/Preset/PresetData.h"
#include "tests/jucenorvanelib/Preset/PresetArchiveTestSupport.h"
#include "tests/support/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <sstream>
#include <vector>

namespace Norvane::JuceNorvaneLib {
namespace {

using namespace std::string_literals;
using Bytes = std::vector<unsigned char>;

Bytes BytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }
std::string TextOf(const Bytes& bytes) { return std::string(bytes.begin(), bytes.end()); }

// The bytes that one value gives after the flags byte of a header-less archive.
template <class T> Bytes Encoded(T value, unsigned flags = 0) {
  std::stringstream stream;
  {
    portable_binary_oarchive archive(stream, flags | PortableBinaryFlags::kNoHeader);
    archive << value;
  }
  const Bytes all = BytesOf(stream.str());
  return Bytes(all.begin() + 1, all.end());
}

// The value read from a header-less archive whose flags byte 00 precedes the bytes.
template <class T> T Decoded(const Bytes& bytes) {
  std::stringstream stream("\0"s + TextOf(bytes));
  portable_binary_iarchive archive(stream, PortableBinaryFlags::kNoHeader);
  T value{};
  archive >> value;
  return value;
}

TEST(PortableBinaryArchive, IntegerEncoding) {
  EXPECT_EQ(Encoded(int32_t(7)), (Bytes{0x01, 0x07}));
  EXPECT_EQ(Encoded(int32_t(300)), (Bytes{0x02, 0x2C, 0x01}));
  EXPECT_EQ(Encoded(int32_t(-1)), (Bytes{0xFF, 0x01}));
  EXPECT_EQ(Encoded(int32_t(-300)), (Bytes{0xFE, 0x2C, 0x01}));
  EXPECT_EQ(Encoded(true), (Bytes{0x01, 0x01}));
  EXPECT_EQ(Encoded(false), (Bytes{0x00}));
  EXPECT_EQ(Encoded(int64_t(0)), (Bytes{0x00}));
  EXPECT_EQ(Encoded(std::numeric_limits<uint64_t>::max()), (Bytes{0xFF, 0x01}));
  EXPECT_EQ(Encoded(std::numeric_limits<int64_t>::max()),
            (Bytes{0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}));
  EXPECT_EQ(Encoded(std::numeric_limits<int64_t>::min()), (Bytes{0xF8, 0, 0, 0, 0, 0, 0, 0, 0x80}));
  EXPECT_EQ(Encoded(uint16_t(65535)), (Bytes{0x02, 0xFF, 0xFF}));
  EXPECT_EQ(Encoded(std::string("ab")), (Bytes{0x01, 0x02, 'a', 'b'}));
  EXPECT_EQ(Encoded(std::string()), (Bytes{0x00}));
  // Characters are raw bytes.
  EXPECT_EQ(Encoded(uint8_t(200)), (Bytes{200}));

  EXPECT_EQ(Decoded<uint64_t>({0xFF, 0x01}), std::numeric_limits<uint64_t>::max());
  EXPECT_EQ(Decoded<int64_t>({0x08, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F}),
            std::numeric_limits<int64_t>::max());
  EXPECT_EQ(Decoded<int64_t>({0xF8, 0, 0, 0, 0, 0, 0, 0, 0x80}), std::numeric_limits<int64_t>::min());
  EXPECT_EQ(Decoded<int32_t>({0xFE, 0x2C, 0x01}), -300);
  EXPECT_EQ(Decoded<bool>({0x01, 0x01}), true);
  EXPECT_EQ(Decoded<uint8_t>({200}), 200);
  EXPECT_EQ(Decoded<std::wstring>({0x01, 0x01, 'Z', 0, 0, 0}), L"Z");
  EXPECT_EQ(Encoded(std::wstring(L"Z")), (Bytes{0x01, 0x01, 'Z', 0, 0, 0}));
}

TEST(PortableBinaryArchive, HeaderFlagsAndByteOrder) {
  std::stringstream stream;
  { portable_binary_oarchive archive(stream); }
  Bytes header{0x01, 0x16};
  for (const char c : std::string("serialization::archive"))
    header.push_back(static_cast<unsigned char>(c));
  header.insert(header.end(), {0x01, 0x0A, 0x00});
  EXPECT_EQ(BytesOf(stream.str()), header);
  std::stringstream readBack(stream.str());
  EXPECT_NO_THROW(portable_binary_iarchive{readBack});

  // Without a header the flags byte comes first.
  std::stringstream bare;
  { portable_binary_oarchive archive(bare, PortableBinaryFlags::kNoHeader | PortableBinaryFlags::kEndianLittle); }
  EXPECT_EQ(BytesOf(bare.str()), (Bytes{0x80}));

  // Big endian: multi-byte integers most significant byte first, floats untouched, both ways.
  EXPECT_EQ(Encoded(int32_t(300), PortableBinaryFlags::kEndianBig), (Bytes{0x02, 0x01, 0x2C}));
  Bytes big{0x40, 0x02, 0x01, 0x2C};
  const float half = 1.5f;
  const auto* raw = reinterpret_cast<const unsigned char*>(&half);
  big.insert(big.end(), raw, raw + sizeof half);
  std::stringstream bigStream(TextOf(big));
  portable_binary_iarchive bigArchive(bigStream, PortableBinaryFlags::kNoHeader);
  EXPECT_EQ(bigArchive.GetFlags() & PortableBinaryFlags::kEndianBig, PortableBinaryFlags::kEndianBig);
  int32_t number = 0;
  float value = 0.0f;
  bigArchive >> number >> value;
  EXPECT_EQ(number, 300);
  EXPECT_EQ(value, 1.5f);
}

TEST(PortableBinaryArchive, Errors) {
  // A five-byte value does not fit a 32-bit field.
  try {
    Decoded<int32_t>({0x05, 1, 2, 3, 4, 5});
    ADD_FAILURE() << "no exception";
  } catch (const PortableBinaryIArchiveException& error) {
    EXPECT_STREQ(error.what(), "integer cannot be represented");
    EXPECT_EQ(error.GetPortableCode(), PortableBinaryIArchiveException::Code::IncompatibleIntegerSize);
  }
  EXPECT_EQ(Decoded<int64_t>({0x05, 1, 2, 3, 4, 5}), 0x0504030201);
  EXPECT_THROW(Decoded<bool>({0x02, 1, 0}), PortableBinaryIArchiveException);

  try {
    std::stringstream stream;
    portable_binary_oarchive archive(stream, PortableBinaryFlags::kEndianBig | PortableBinaryFlags::kEndianLittle);
    ADD_FAILURE() << "no exception";
  } catch (const PortableBinaryOArchiveException& error) {
    EXPECT_STREQ(error.what(), "cannot be both big and little endian");
  }

  using Code = ArchiveException::Code;
  const auto codeOf = [](const Bytes& bytes) {
    try {
      std::stringstream stream(TextOf(bytes));
      portable_binary_iarchive archive(stream);
      int32_t value = 0;
      archive >> value;
    } catch (const ArchiveException& error) {
      return error.GetCode();
    }
    ADD_FAILURE() << "no exception";
    return Code::OutputStreamError;
  };
  Bytes header{0x01, 0x16};
  for (const char c : std::string("serialization::archive"))
    header.push_back(static_cast<unsigned char>(c));
  Bytes wrongSignature = header;
  wrongSignature[5] = 'X';
  EXPECT_EQ(codeOf(wrongSignature), Code::InvalidSignature);
  Bytes tooNew = header;
  tooNew.insert(tooNew.end(), {0x01, 0x0B, 0x00, 0x00});
  EXPECT_EQ(codeOf(tooNew), Code::UnsupportedVersion);
  Bytes truncated = header;
  truncated.insert(truncated.end(), {0x01, 0x0A, 0x00, 0x02, 0x01});
  EXPECT_EQ(codeOf(truncated), Code::InputStreamError);
  EXPECT_EQ(codeOf({}), Code::InputStreamError);

  // A string that claims far more than the data holds fails before anything is allocated for it.
  std::stringstream huge(TextOf({0x00, 0x05, 0x00, 0x00, 0x00, 0x00, 0x01, 'a', 'b'}));
  Norvane::Test::AllocationScope allocations;
  {
    portable_binary_iarchive archive(huge, PortableBinaryFlags::kNoHeader);
    std::string text;
    EXPECT_THROW(archive >> text, ArchiveException);
  }
  EXPECT_LT(allocations.LargestSize(), 1024u);
}

TEST(PortableBinaryArchive, PresetRecordRoundTrip) {
  PresetData preset = PresetTests::ReferencePreset();
  preset.mSlots = {PresetDataId("Bank", "Part", "Lead", "")};
  preset.mChildren = {{PresetDataId("Bank", "Child", "", "")}};
  preset.mId.mProductIds = {-1, 70000};
  preset.mId.mLegacyFlag2 = 9;
  for (const unsigned flags : {0u, PortableBinaryFlags::kEndianBig, PortableBinaryFlags::kEndianLittle}) {
    std::stringstream stream;
    {
      portable_binary_oarchive archive(stream, flags);
      archive << preset;
    }
    PresetData read;
    portable_binary_iarchive archive(stream);
    archive >> read;
    EXPECT_FALSE(read.IsDifferent(preset)) << flags;
    EXPECT_EQ(read.mId.mProductIds, preset.mId.mProductIds);
    EXPECT_EQ(read.mId.mMetadata.at("Type"), "Bass");
    EXPECT_EQ(read.mChildren[0][0].mName, "Child");
    EXPECT_EQ(stream.peek(), std::char_traits<char>::eof());
  }
}

} // namespace
} // namespace Norvane::JuceNorvaneLib
