// PlugInHandler: scaling between normalised parameter values and processor values.
#include "basictools/Log.h"
#include "wrapperlib/src/NorvaneProcessor/PlugInHandler.h"
#include "wrapperlib/src/Params/ItemList.h"
#include "wrapperlib/src/Params/ParameterDescriptor.h"

#include <algorithm>
#include <cmath>

namespace Norvane::WrapperLib {

namespace {

// The integer part of count × x limited to 0 .. count − 1 (0 for an empty range or NaN).
int64_t ItemIndex(int64_t count, float x) {
  if (count <= 0)
    return 0;
  const float product = static_cast<float>(count) * x;
  if (!(product > 0.0f))
    return 0;
  if (product >= static_cast<float>(count))
    return count - 1;
  return std::min<int64_t>(static_cast<int64_t>(product), count - 1);
}

} // namespace

bool PlugInHandler::ScaleParamValueToIProcessor(const ParameterDescriptor& descriptor, float value,
                                                uint32_t processorValueCount, float& result) {
  result = value;
  if (!descriptor.mHasItemList)
    return true;
  const int64_t itemCount = descriptor.GetItemCount();
  int64_t mapped = ItemIndex(itemCount, value);
  const bool automatic = descriptor.mItemList ? descriptor.mItemList->mAutomatic : true;
  if (!automatic) {
    const std::vector<int32_t>& values = descriptor.GetItemValues();
    if (mapped >= static_cast<int64_t>(values.size())) {
      CLog::Log("parameters", LogError, "wrong value to map", "\n", "[LOG] ## ", "desc_value_mapped", " = ", mapped,
                "\n", "[LOG] ## ", "processor_values_size", " = ", values.size());
      return false;
    }
    mapped = values[static_cast<std::size_t>(mapped)];
  }
  const int64_t valueCount = processorValueCount != 0 ? processorValueCount : itemCount;
  if (static_cast<uint32_t>(mapped) >= static_cast<uint32_t>(valueCount)) {
    CLog::Log("parameters", LogError, SourcePlace{__FILE__, __LINE__, __func__}, "wrong value to map", "\n",
              "[LOG] ## ", "desc.mName", " = ", descriptor.mName, "\n", "[LOG] ## ", "desc_value_mapped", " = ", mapped,
              "\n", "[LOG] ## ", "inProcessorValueNb", " = ", valueCount);
    return false;
  }
  result = valueCount - 1 == 0 ? 0.0f : static_cast<float>(mapped) / static_cast<float>(valueCount - 1);
  return true;
}

float PlugInHandler::ScaleIProcessorValueToParam(const ParameterDescriptor& descriptor, float value,
                                                 uint32_t processorValueCount) {
  if (!descriptor.mHasItemList)
    return value;
  const int64_t itemCount = descriptor.GetItemCount();
  const int64_t valueCount = processorValueCount != 0 ? processorValueCount : itemCount;
  const int64_t wanted = ItemIndex(valueCount, value);
  const std::vector<int32_t>& values = descriptor.GetItemValues();
  for (std::size_t i = 0; i < values.size(); ++i)
    if (values[i] == wanted)
      return itemCount <= 1 ? 0.0f : static_cast<float>(i) / static_cast<float>(itemCount - 1);
  CLog::Log("parameters", LogError, SourcePlace{__FILE__, __LINE__, __func__}, "wrong value to map", "\n", "[LOG] ## ",
            "inDesc.mName", " = ", descriptor.mName, "\n", "[LOG] ## ", "processor_values_size", " = ", values.size(),
            "\n", "[LOG] ## ", "processor_int", " = ", wanted, "\n", "[LOG] ## ", "inProcessorValueNb", " = ",
            valueCount);
  return 0.0f;
}

bool PlugInHandler::CreateParameterPacket(const ParameterDescriptor& descriptor, float value,
                                          ProcessorParamChange& packet) const {
  packet.mId = static_cast<uint32_t>(descriptor.mProcessorParamIndex);
  packet.mSampleOffset = 0;
  if (!mInitialized) {
    CLog::Log("internal", LogError, " The Pluginhandler is not initialized ", SourcePlace{__FILE__, __LINE__, __func__});
    return false;
  }
  const ProcessorParamInfoMap& infos = GetParameterInfoMap(descriptor.mProcessorTarget);
  const auto found = infos.find(packet.mId);
  if (found == infos.end()) {
    CLog::Log("internal", LogError, SourcePlace{__FILE__, __LINE__, __func__}, "processor param id ", packet.mId, " (",
              descriptor.mName, ") not found on audio engine (map size is ", infos.size(), ") '", mName, "'");
    return false;
  }
  const ProcessorParamInfo& info = found->second;
  if (info.mName[0] == '\0') {
    CLog::Log("process", LogError, SourcePlace{__FILE__, __LINE__, __func__}, "error paramid unknown");
    return false;
  }
  float result = -1.0f;
  // A failed conversion is logged and still sends the change: the conversion leaves the
  // normalised value itself in `result`.
  if (!ScaleParamValueToIProcessor(descriptor, value, info.mScalingKind, result))
    CLog::Log("parameters", LogError, SourcePlace{__FILE__, __LINE__, __func__}, "couldnot map");
  packet.mValue = result;
  return true;
}

} // namespace Norvane::WrapperLib
