#pragma once

// Parameter tables of our hosts: one "name = normalised value" per line, '#' starts a comment.
// Names may hold spaces; the last '=' separates the value.

#include <string>
#include <utility>
#include <vector>

namespace Norvane::Tools {

using ParameterTable = std::vector<std::pair<std::string, float>>;

// Throws std::runtime_error with the file and line of a malformed entry.
ParameterTable ReadParameterTable(const std::string& path);
ParameterTable ParseParameterTable(const std::string& text, const std::string& name);
// One "name=value" argument; throws std::runtime_error when malformed.
std::pair<std::string, float> ParseParameterAssignment(const std::string& text, const std::string& where);

} // namespace Norvane::Tools
