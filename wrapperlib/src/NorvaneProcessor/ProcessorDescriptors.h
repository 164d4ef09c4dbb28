#pragma once

#include "basictools/CSingleton.h"

#include <cstddef>
#include <cstdint>
#include <deque>
#include <shared_mutex>
#include <string>
#include <string_view>
#include <vector>

namespace Norvane::WrapperLib {

// One "processor" element of the processor description: which DSP library to load and the
// instance to create from it.
struct ProcessorDescriptor {
  std::string mLibraryPath;
  std::string mProcessorInstanceName;
  // Always the descriptor's position in the store; -1 for the default descriptor.
  int32_t mProcessorId = -1;
  bool mIsMain = false;
};

// The processors of the process, in the order the description declares them. Filled while the
// description is read, read afterwards by the plug-ins manager and the controller.
class ProcessorDescriptors : public CSingleton<ProcessorDescriptors> {
  friend class CSingleton<ProcessorDescriptors>;

public:
  // Appends {path, name, position, main}; refuses (logged) an empty path or name.
  bool AddDescriptor(const std::string& libraryPath, const std::string& instanceName, bool isMain);

  // The descriptor at that position, else the default descriptor (logged "parameter not found").
  const ProcessorDescriptor& GetDescriptor(int32_t processorId) const;
  // The first descriptor of that instance name, else the default descriptor (logged).
  const ProcessorDescriptor& GetDescriptorByName(std::string_view instanceName) const;
  // The first descriptor marked main, else the default descriptor (logged).
  const ProcessorDescriptor& GetMainDescriptor() const;
  // Silent lookup, for readers that test whether a name is taken.
  bool Contains(std::string_view instanceName) const;

  std::size_t GetCount() const;
  // A copy of every descriptor in order.
  std::vector<ProcessorDescriptor> GetDescriptors() const;
  // One line per descriptor: "ProcessorDescriptor idx<i> Type:<path> Name:<name> Id:<id>".
  std::string ToString() const;

  // Empties the store. The store otherwise only grows for the life of the process; unit tests
  // call this to start each case from an empty store.
  void Reset();
  // Appends the descriptor as given, unchecked: tests make stores that AddDescriptor refuses.
  void AddUncheckedForTests(ProcessorDescriptor descriptor);

private:
  ProcessorDescriptors() = default;
  ~ProcessorDescriptors() override = default;

  const ProcessorDescriptor* Find(std::string_view instanceName) const;

  // A deque: appending keeps the descriptors that callers hold by reference in place.
  std::deque<ProcessorDescriptor> mDescriptors;
  ProcessorDescriptor mDefault;
  mutable std::shared_mutex mMutex;
};

} // namespace Norvane::WrapperLib
