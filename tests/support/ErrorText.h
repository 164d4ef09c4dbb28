#pragma once

#include "basictools/CException.h"

#include <gtest/gtest.h>

#include <string>

namespace Norvane::Test {

// The text of the CException that `function` throws; a test failure when it throws none.
template <class Function>
std::string ErrorOf(Function&& function) {
  try {
    function();
  } catch (const CException& error) {
    return error.what();
  }
  ADD_FAILURE() << "no CException";
  return {};
}

inline bool StartsWith(const std::string& text, const std::string& prefix) { return text.rfind(prefix, 0) == 0; }

} // namespace Norvane::Test
