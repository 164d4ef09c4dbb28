#include "jucenorvanelib/src/PresetBrowser/PathToUtf8.h"

#include <boost/filesystem/operations.hpp>

#include <algorithm>
#include <cctype>

namespace Norvane::JuceNorvaneLib {
namespace {

std::string ToGenericText(std::string text) {
  std::replace(text.begin(), text.end(), '\\', '/');
  return text;
}

} // namespace

std::string PathToUtf8(const std::string& path, bool strict) {
  std::string text;
  try {
    const boost::filesystem::path input(path);
    text = ToGenericText(
        (strict ? boost::filesystem::canonical(input) : boost::filesystem::weakly_canonical(input)).string());
  } catch (const boost::filesystem::filesystem_error&) {
    text = ToGenericText(path);
  }
  if (text.size() >= 3 && text[1] == ':' && (text[2] == '\\' || text[2] == '/'))
    text[0] = static_cast<char>(std::toupper(static_cast<unsigned char>(text[0])));
  return text;
}

} // namespace Norvane::JuceNorvaneLib
