#include "dsp/Module.h"

namespace Norvane::dsp {

void Module::Prepare(float sampleRate, uint32_t blockSize) {
  OnPrepare(sampleRate, blockSize);
  OnReset(true);
  mFirstBlock = true;
}

void Module::Reset(bool markChanged) {
  OnReset(markChanged);
  mFirstBlock = true;
}

void AppendChildParamName(std::string_view containerName, Module& child, uint32_t index, ParamNameWriter& writer) {
  if (!containerName.empty())
    writer.Append(containerName).AppendSeparator();
  child.GetParameterName(index, writer);
}

bool RunChild(Module& child, ProcessContext& context) {
  if (!child.UpdateParameters(context))
    return false;
  if (context.mNbInputs > child.mNbInputs || context.mNbOutputs > child.mNbOutputs)
    return false;
  const bool result = child.Process(context);
  child.mFirstBlock = false;
  child.SetParametersChanged(false);
  return result;
}

} // namespace Norvane::dsp
