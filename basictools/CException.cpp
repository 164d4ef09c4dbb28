#include "basictools/CException.h"

namespace Norvane {

CException::CException(const std::string& message, const char* file, int line)
    : mText(message + "(" + (file ? file : "") + ":" + std::to_string(line) + ")") {}

} // namespace Norvane
