#include "basictools/PresetLibraryKeys.h"

#include <algorithm>
#include <cctype>

#include <nlohmann/json.hpp>

namespace Norvane {

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() && std::equal(prefix.begin(), prefix.end(), text.begin(), [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == std::tolower(static_cast<unsigned char>(b));
         });
}

bool IsWebAddress(std::string_view address) {
  size_t schemeLength = 0;
  if (StartsWithNoCase(address, "https://"))
    schemeLength = 8;
  else if (StartsWithNoCase(address, "http://"))
    schemeLength = 7;
  else
    return false;
  if (address.size() == schemeLength || address[schemeLength] == '/')
    return false; // no host
  return std::none_of(address.begin(), address.end(), [](char c) {
    const auto byte = static_cast<unsigned char>(c);
    return byte <= 0x20 || byte == 0x7f;
  });
}

} // namespace

std::optional<std::string> GetHelpLinkAddress(const nlohmann::json& record, std::string_view key) {
  if (!record.is_object())
    return std::nullopt;
  const auto found = record.find(std::string(key));
  if (found == record.end() || !found->is_string())
    return std::nullopt;
  const auto& address = found->get_ref<const std::string&>();
  if (address.empty() || !IsWebAddress(address))
    return std::nullopt;
  return address;
}

} // namespace Norvane
