#include "wrapperlib/src/Params/Base64.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace Norvane::WrapperLib {
namespace {

using Bytes = std::vector<uint8_t>;

TEST(Base64, EncodesEveryGroupLength) {
  const std::pair<Bytes, std::string> cases[] = {
      {{}, ""},
      {{'f'}, "Zg=="},
      {{'f', 'o'}, "Zm8="},
      {{'f', 'o', 'o'}, "Zm9v"},
      {{'f', 'o', 'o', 'b', 'a', 'r'}, "Zm9vYmFy"},
      {{0x00, 0xFF, 0xFE, 0x3E, 0x3F}, "AP/+Pj8="},
  };
  for (const auto& [bytes, text] : cases) {
    EXPECT_EQ(Base64::Encode(bytes), text);
    Bytes decoded{9};
    EXPECT_TRUE(Base64::Decode(text, decoded)) << text;
    EXPECT_EQ(decoded, bytes) << text;
  }
}

TEST(Base64, FaultsKeepTheBytesCompletedBeforeThem) {
  struct Case {
    std::string text;
    Bytes kept;
  };
  const Case cases[] = {
      {"Zm9v*mFy", {'f', 'o', 'o'}},      // outside the alphabet
      {"Zm9vY*Fy", {'f', 'o', 'o'}},      // a character short of the next byte
      {"Zm9vYm*y", {'f', 'o', 'o', 'b'}}, // the byte before it is complete
      {"Zm9v YmFy", {'f', 'o', 'o'}},     // no white space inside
      {"Zm8", {'f', 'o'}},                // missing padding
      {"Zg=", {'f'}},
      {"Zm8==", {'f', 'o'}}, // too much padding
      {"Zg==Zg==", {'f'}},   // data after padding
      {"Z", {}},             // a lone character holds no byte
      {"Zm9vY", {'f', 'o', 'o'}},
      {"=", {}},
      {"-_", {}}, // the URL alphabet is not this one
  };
  for (const Case& c : cases) {
    Bytes decoded{9};
    EXPECT_FALSE(Base64::Decode(c.text, decoded)) << c.text;
    EXPECT_EQ(decoded, c.kept) << c.text;
  }
}

} // namespace
} // namespace Norvane::WrapperLib
