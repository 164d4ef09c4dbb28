#pragma once

#include <cstdint>
#include <string>

namespace Norvane::Platform {

// Names the calling thread; the system keeps 15 bytes, cut at a UTF-8 character boundary.
void SetCurrentThreadName(const std::string& name);
std::string GetCurrentThreadName();
// The kernel's id of the calling thread.
int64_t CurrentThreadId();

} // namespace Norvane::Platform
