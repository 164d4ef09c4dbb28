#include "wrapperlib/src/Params/NKSHostNotifier.h"

#include "wrapperlib/src/Params/NKSInterfaces.h"

#include <cstring>
#include <iostream>

namespace Norvane::WrapperLib {
namespace {

constexpr uint32_t kNIFamily = 0x4E49u;
constexpr uint32_t kNiFamily = 0x4E69u;
constexpr uint32_t kniFamily = 0x6E69u;

template <class Value> void WriteAt(void* pointer, std::size_t offset, Value value) {
  std::memcpy(static_cast<uint8_t*>(pointer) + offset, &value, sizeof(value));
}

template <class Value> Value ReadAt(const void* pointer) {
  Value value{};
  std::memcpy(&value, pointer, sizeof(value));
  return value;
}

// The "NI" family: fixed answers, written only through a pointer.
int64_t AnswerNI(uint32_t command, void* pointer) {
  if (!pointer)
    return 0;
  switch (command) {
  case 12:
    WriteAt<int32_t>(pointer, 0, 3);
    return 1;
  case 13:
    WriteAt<int32_t>(pointer, 0, 0);
    return 1;
  case 28:
    WriteAt<uint8_t>(pointer, 0, 1);
    return 1;
  case 32:
    WriteAt<int64_t>(pointer, 0, 2);
    return 1;
  default:
    return 0;
  }
}

// The "Ni" family describes a command's data: its size and whether the plug-in takes the command
// as a host notification (in the "ni" family).
int64_t AnswerNi(uint32_t command, void* pointer) {
  int64_t size = 0;
  uint8_t accepted = 0;
  switch (command) {
  case 12:
    size = 4;
    break;
  case 13:
    size = 4;
    accepted = 1;
    break;
  case 22:
  case 28:
    size = 1;
    break;
  case 32:
    size = 8;
    accepted = 1;
    break;
  default:
    return 0;
  }
  if (pointer) {
    WriteAt(pointer, 0, size);
    WriteAt(pointer, sizeof(size), accepted);
  }
  return 1;
}

// The "ni" family: host notifications.
int64_t Answerni(uint32_t command, int64_t value, const void* pointer) {
  if (!pointer)
    return 0;
  if (command == 13 && value == 4) {
    const int32_t mode = ReadAt<int32_t>(pointer);
    std::cout << "Set the plugin to "
              << (mode == 2   ? "compact"
                  : mode == 1 ? "big"
                              : "not embedded")
              << " view" << std::endl;
    return 1;
  }
  if (command == 32 && value == 8) {
    std::cout << "Current host version is: " << ReadAt<uint64_t>(pointer) << std::endl;
    return 1;
  }
  return 0;
}

} // namespace

bool NKSHostNotifier::NotifyHost20(uint8_t first, uint8_t second) {
  uint8_t bytes[2] = {first, second};
  return SendVendorSpecific(20, bytes, sizeof(bytes));
}

bool NKSHostNotifier::NotifyHost19(uint8_t first, uint8_t second) {
  uint8_t bytes[2] = {first, second};
  return SendVendorSpecific(19, bytes, sizeof(bytes));
}

bool NKSHostNotifier::NotifyHost22(uint8_t value) { return SendVendorSpecific(22, &value, sizeof(value)); }

bool NKSHostNotifier::SendVendorSpecific(uint32_t command, void* data, int64_t size) {
  const auto index = static_cast<int32_t>(kPluginToHostFamily | command);
  if (mHost)
    return mHost->VendorSpecific(index, size, data, 0.f) != 0;
  if (mHostCallback && mVst2Effect && IsNKSHost())
    return mHostCallback(mVst2Effect->GetEffectRecord(), kVst2VendorSpecific, index, size, data, 0.f) == 1;
  return false;
}

bool NKSHostNotifier::IsNKSHost() const {
  if (mHost)
    return true;
  return mVst2Effect && mVst2Effect->HasEditor() && mVst2Effect->CanHostDo(kHostCapability) != 0;
}

int64_t NKSHostNotifier::HandleVendorSpecific(int32_t index, int64_t value, void* pointer) const {
  const uint32_t family = static_cast<uint32_t>(index) >> 16;
  const uint32_t command = static_cast<uint32_t>(index) & 0xFFFFu;
  switch (family) {
  case kNIFamily:
    return AnswerNI(command, pointer);
  case kNiFamily:
    return AnswerNi(command, pointer);
  case kniFamily:
    return Answerni(command, value, pointer);
  default:
    return 0;
  }
}

} // namespace Norvane::WrapperLib
