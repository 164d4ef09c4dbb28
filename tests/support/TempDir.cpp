#include "tests/support/TempDir.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fs = std::filesystem;

namespace Norvane::Test {

TempDir::TempDir() {
  std::string pattern = (fs::temp_directory_path() / "lumi-test-XXXXXX").string();
  if (!mkdtemp(pattern.data()))
    throw std::runtime_error("mkdtemp failed");
  mPath = pattern;
}

TempDir::~TempDir() {
  std::error_code ec;
  fs::remove_all(mPath, ec);
}

std::string TempDir::Write(const std::string& relative, const std::string& content) const {
  fs::path path = fs::path(mPath) / relative;
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << content;
  return path.string();
}

std::string TempDir::MakeDir(const std::string& relative) const {
  fs::path path = fs::path(mPath) / relative;
  fs::create_directories(path);
  return path.string();
}

std::string TempDir::Read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

} // namespace Norvane::Test
