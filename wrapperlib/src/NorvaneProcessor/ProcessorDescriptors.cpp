#include "wrapperlib/src/NorvaneProcessor/ProcessorDescriptors.h"

#include "basictools/Log.h"

#include <mutex>

namespace Norvane::WrapperLib {

bool ProcessorDescriptors::AddDescriptor(const std::string& libraryPath, const std::string& instanceName, bool isMain) {
  if (libraryPath.empty() || instanceName.empty()) {
    CLog::Log("description", LogError, "empty id or type of descriptor");
    return false;
  }
  std::unique_lock lock(mMutex);
  const auto id = static_cast<int32_t>(mDescriptors.size());
  mDescriptors.push_back(ProcessorDescriptor{libraryPath, instanceName, id, isMain});
  return true;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptor(int32_t processorId) const {
  {
    std::shared_lock lock(mMutex);
    if (processorId >= 0 && static_cast<std::size_t>(processorId) < mDescriptors.size())
      return mDescriptors[static_cast<std::size_t>(processorId)];
  }
  CLog::Log("description", LogError, "parameter not found");
  return mDefault;
}

const ProcessorDescriptor& ProcessorDescriptors::GetDescriptorByName(std::string_view instanceName) const {
  if (const ProcessorDescriptor* found = Find(instanceName))
    return *found;
  CLog::Log("description", LogError, "ProcessorDescriptors: processor not found: ", instanceName);
  return mDefault;
}

const ProcessorDescriptor& ProcessorDescriptors::GetMainDescriptor() const {
  {
    std::shared_lock lock(mMutex);
    for (const ProcessorDescriptor& descriptor : mDescriptors)
      if (descriptor.mIsMain)
        return descriptor;
  }
  CLog::Log("description", LogError, "ProcessorDescriptors: main processor not found.");
  return mDefault;
}

bool ProcessorDescriptors::Contains(std::string_view instanceName) const { return Find(instanceName) != nullptr; }

const ProcessorDescriptor* ProcessorDescriptors::Find(std::string_view instanceName) const {
  if (instanceName.empty())
    return nullptr;
  std::shared_lock lock(mMutex);
  for (const ProcessorDescriptor& descriptor : mDescriptors)
    if (descriptor.mProcessorInstanceName == instanceName)
      return &descriptor;
  return nullptr;
}

std::size_t ProcessorDescriptors::GetCount() const {
  std::shared_lock lock(mMutex);
  return mDescriptors.size();
}

std::vector<ProcessorDescriptor> ProcessorDescriptors::GetDescriptors() const {
  std::shared_lock lock(mMutex);
  return {mDescriptors.begin(), mDescriptors.end()};
}

std::string ProcessorDescriptors::ToString() const {
  std::shared_lock lock(mMutex);
  std::string text;
  for (std::size_t i = 0; i < mDescriptors.size(); ++i) {
    const ProcessorDescriptor& descriptor = mDescriptors[i];
    text += "ProcessorDescriptor idx" + std::to_string(i) + " Type:" + descriptor.mLibraryPath +
            " Name:" + descriptor.mProcessorInstanceName + " Id:" + std::to_string(descriptor.mProcessorId) + "\n";
  }
  return text;
}

void ProcessorDescriptors::Reset() {
  std::unique_lock lock(mMutex);
  mDescriptors.clear();
}

void ProcessorDescriptors::AddUncheckedForTests(ProcessorDescriptor descriptor) {
  std::unique_lock lock(mMutex);
  mDescriptors.push_back(std::move(descriptor));
}

} // namespace Norvane::WrapperLib
