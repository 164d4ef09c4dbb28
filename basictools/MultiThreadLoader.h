#pragma once

#include <string>

namespace Norvane {

// Base of the loaders whose file is parsed once per process: the first Load of a file runs
// ReadContent, every later Load (from any thread, any instance) gets the stored status.
class MultiThreadLoader {
public:
  virtual ~MultiThreadLoader() = default;
  // 1 when the file was read and accepted, 2 otherwise.
  virtual int ReadContent(const std::string& argument) = 0;

  int Load(const std::string& file, const std::string& argument);
  const std::string& GetFileName() const { return mFileName; }

protected:
  std::string mFileName;
};

} // namespace Norvane
