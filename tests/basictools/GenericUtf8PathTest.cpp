#include "basictools/GenericUtf8Path.h"

#include <gtest/gtest.h>

namespace Norvane {
namespace {

TEST(GenericUtf8Path, SeparatorsBecomeSlashesAndTextStaysUtf8) {
  EXPECT_EQ(ToGenericUtf8Path("/home/user/Presets/Bank/Lead.preset"), "/home/user/Presets/Bank/Lead.preset");
  EXPECT_EQ(ToGenericUtf8Path("Bank\\Sub\\Lead.preset"), "Bank/Sub/Lead.preset");
  EXPECT_EQ(ToGenericUtf8Path("/tmp/Cl\xC3\xA9/\xE6\x97\xA5.preset"), "/tmp/Cl\xC3\xA9/\xE6\x97\xA5.preset");
  EXPECT_EQ(ToGenericUtf8Path(""), "");
}

} // namespace
} // namespace Norvane
