#include "basictools/Version.h"

#include "basictools/Log.h"
#include "basictools/stlutils/StringUtils.h"

#include <cctype>
#include <climits>
#include <vector>

namespace Norvane {
namespace {

// What the C library's atoi reads, without its undefined overflow: saturates instead.
int AtoiPrefix(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && std::isspace(static_cast<unsigned char>(text[i])))
    ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-'))
    negative = text[i++] == '-';
  long long value = 0;
  for (; i < text.size() && std::isdigit(static_cast<unsigned char>(text[i])); ++i) {
    value = value * 10 + (text[i] - '0');
    if (value > static_cast<long long>(INT_MAX) + 1)
      value = static_cast<long long>(INT_MAX) + 1;
  }
  if (negative)
    value = -value;
  if (value > INT_MAX)
    return INT_MAX;
  if (value < INT_MIN)
    return INT_MIN;
  return static_cast<int>(value);
}

} // namespace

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
    *fields[i] = AtoiPrefix(parts[i]);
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
