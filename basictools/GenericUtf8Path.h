#pragma once

#include <filesystem>
#include <string>

namespace Norvane {

// The one text form of a path shared with the preset database and the logs: UTF-8, every
// separator "/" (a "\" read from an older file or typed by a user counts as one).
std::string ToGenericUtf8Path(const std::filesystem::path& path);

} // namespace Norvane
