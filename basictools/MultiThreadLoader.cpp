#include "basictools/MultiThreadLoader.h"

#include "basictools/Log.h"

#include <exception>
#include <map>
#include <memory>
#include <mutex>

namespace Norvane {
namespace {

struct Entry {
  std::mutex mutex;
  int status = 0;
};

// Process-wide: one entry per file, never removed while the module is loaded.
std::mutex gRegistryMutex;
std::map<std::string, std::unique_ptr<Entry>, std::less<>>& Registry() {
  static std::map<std::string, std::unique_ptr<Entry>, std::less<>> registry;
  return registry;
}

} // namespace

int MultiThreadLoader::Load(const std::string& file, const std::string& argument) {
  std::unique_lock<std::mutex> registry(gRegistryMutex);
  auto& slot = Registry()[file];
  if (!slot)
    slot = std::make_unique<Entry>();
  Entry& entry = *slot;
  std::lock_guard<std::mutex> lock(entry.mutex);
  registry.unlock();

  if (entry.status == 0) {
    mFileName = file;
    try {
      entry.status = ReadContent(argument);
    } catch (const std::exception& e) {
      CLog::Log("description", LogError, "[XML] Error on parse file ", file, " : ", e.what());
      entry.status = 2;
    } catch (...) {
      CLog::Log("description", LogError, "[XML] Error on parse file ", file);
      entry.status = 2;
    }
  }
  return entry.status;
}

} // namespace Norvane
