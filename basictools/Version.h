#pragma once

#include <string_view>

namespace Norvane {

struct Version {
  int mMajor = 0;
  int mMinor = 0;
  int mPatch = 0;

  static Version Parse(std::string_view text);
  bool operator<=(const Version& other) const;
  bool operator==(const Version& other) const = default;
  // version <= Parse(text)
  static bool IsLowerOrEqual(const Version& version, std::string_view text);
};

} // namespace Norvane
