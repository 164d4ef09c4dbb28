#pragma once

#include <string>

namespace Norvane::Platform {

// Full path of the shared object (or executable) that holds the given code address.
std::string ModulePathOfAddress(const void* address);
// Full path of the host executable (/proc/self/exe); empty on failure.
std::string ExecutablePath();

} // namespace Norvane::Platform
