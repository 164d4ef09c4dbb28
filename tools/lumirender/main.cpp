#include "tools/lumirender/Render.h"

#include "platform/os/ModulePath.h"

#include <iostream>

int main(int argc, char** argv) {
  const std::string exe = Norvane::Platform::ExecutablePath();
  const std::string dir = exe.substr(0, exe.find_last_of('/'));
  return Norvane::Tools::RunLumirender(std::vector<std::string>(argv + 1, argv + argc), dir, std::cout, std::cerr);
}
