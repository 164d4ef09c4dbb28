#include "basictools/Version.h"

#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"

#include <vector>

namespace Norvane {

Version Version::Parse(std::string_view text) {
  Version version;
  if (text.empty()) {
    CLog::Log("common", LogNotice, "Empty version");
    return version;
  }
  std::vector<std::string_view> parts;
  stlutils::SplitToViews(text, parts, ".");
  if (parts.size() > 3)
    CLog::Log("common", LogNotice,
              "Version provided with more than 3 numbers. Be careful, comparison is only performed on the 3 first numbers");
  int* fields[] = {&version.mMajor, &version.mMinor, &version.mPatch};
  for (std::size_t i = 0; i < parts.size() && i < 3; ++i)
    *fields[i] = stlutils::AtoiPrefix(parts[i]);
  return version;
}

bool Version::operator<=(const Version& other) const {
  if (mMajor != other.mMajor)
    return mMajor < other.mMajor;
  if (mMinor != other.mMinor)
    return mMinor < other.mMinor;
  return mPatch <= other.mPatch;
}

bool Version::IsLowerOrEqual(const Version& version, std::string_view text) { return version <= Parse(text); }

} // namespace Norvane
