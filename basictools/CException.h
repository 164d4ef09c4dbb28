#pragma once

#include <exception>
#include <string>

namespace Norvane {

// The exception every subsystem throws: a message and the source place it came from.
class CException : public std::exception {
public:
  CException(const std::string& message, const char* file, int line);
  ~CException() override = default;

  const char* what() const noexcept override { return mText.c_str(); }

private:
  std::string mText;
};

} // namespace Norvane

#define NV_THROW(message) throw ::Norvane::CException((message), __FILE__, __LINE__)
