#pragma once

#include <cstdint>

namespace Norvane::Test {

// Heap allocations (global operator new, all forms) made so far by the calling thread.
int64_t ThreadAllocationCount();

// Counts the allocations the calling thread makes while the scope lives.
class AllocationScope {
public:
  AllocationScope() : mStart(ThreadAllocationCount()) {}
  int64_t Count() const { return ThreadAllocationCount() - mStart; }

private:
  int64_t mStart;
};

} // namespace Norvane::Test
