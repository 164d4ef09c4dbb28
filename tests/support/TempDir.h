#pragma once

#include <string>

#include <gtest/gtest.h>

namespace Norvane::Test {

// A private temporary folder, removed with everything in it when the object dies.
class TempDir {
public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;

  // Absolute path, without a trailing "/".
  const std::string& Path() const { return mPath; }
  // Path + "/" + relative.
  std::string operator/(const std::string& relative) const { return mPath + "/" + relative; }
  // Writes a file (creating its folders) and returns its absolute path.
  std::string Write(const std::string& relative, const std::string& content) const;
  std::string MakeDir(const std::string& relative) const;
  static std::string Read(const std::string& path);

private:
  std::string mPath;
};

class TempDirTest : public ::testing::Test {
protected:
  TempDir mTemp;
};

} // namespace Norvane::Test
