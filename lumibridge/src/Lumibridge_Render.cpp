#include "lumibridge/src/Lumibridge_Render.h"

#include "basictools/CException.h"
#include "basictools/Log.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Parameters.h"

#include <cstring>
#include <exception>

namespace Norvane::Lumibridge {

namespace {

int32_t Frames(const Lumibridge_AlgContext& context) {
  return context.bufferLength && *context.bufferLength > 0 ? *context.bufferLength : 0;
}

Lumibridge_Parameters* ParametersOf(const Lumibridge_AlgContext& context) {
  return context.privateData ? context.privateData->mParameters : nullptr;
}

// Output channels of an instance: its stem format's when the instance is known, else only the
// first, which every stem format has.
int32_t OutputCount(const Lumibridge_AlgContext& context) {
  Lumibridge_Parameters* parameters = ParametersOf(context);
  return parameters ? parameters->mOutputChannels.load(std::memory_order_relaxed) : 1;
}

// A skipped instance answers with silence rather than whatever the buffers held before.
void Silence(const Lumibridge_AlgContext& context) {
  if (!context.audioOut)
    return;
  const auto bytes = static_cast<std::size_t>(Frames(context)) * sizeof(float);
  const int32_t outputs = OutputCount(context);
  for (int32_t c = 0; c < outputs; ++c)
    if (float* out = context.audioOut[c])
      std::memset(out, 0, bytes);
}

void CopyChannel(float* out, const float* in, std::size_t bytes) {
  if (!in)
    std::memset(out, 0, bytes);
  else if (in != out)
    std::memmove(out, in, bytes);
}

void CopyThrough(const Lumibridge_AlgContext& context, IFakeHost& host) {
  const auto bytes = static_cast<std::size_t>(Frames(context)) * sizeof(float);
  float* const* in = context.audioIn;
  CopyChannel(context.audioOut[0], in ? in[0] : nullptr, bytes);
  const int32_t layout = host.GetChannelLayout();
  if (layout == 0)
    return;
  const float* source = in ? (layout == 2 ? in[0] : in[1]) : nullptr;
  if (float* out1 = context.audioOut[1])
    CopyChannel(out1, source, bytes);
}

void LogException(const char* what) {
  try {
    CLog::Log("process", LogError, "Exception in Process - ", what);
  } catch (...) {
  }
}

} // namespace

void RenderAudio(void* const instancesBegin[], const void* instancesEnd) {
  if (!instancesBegin)
    return;
  auto* const* end = reinterpret_cast<void* const*>(instancesEnd);
  for (void* const* it = instancesBegin; it < end; ++it) {
    auto* context = static_cast<Lumibridge_AlgContext*>(*it);
    if (!context)
      continue;
    Lumibridge_Parameters* parameters = ParametersOf(*context);
    const bool playable = context->audioOut && context->audioOut[0] && parameters && parameters->mFakeHost;
    if (!playable || !parameters->BeginRender()) {
      Silence(*context);
      continue;
    }
    const char* failure = nullptr;
    try {
      IFakeHost& host = *parameters->mFakeHost;
      const int32_t bypass = context->bypassPort ? *context->bypassPort : 0;
      if (bypass != 0 && host.GetBypassParameterIndex() == -1)
        CopyThrough(*context, host);
      else
        host.Process(context);
    } catch (const CException& e) {
      failure = e.what();
      LogException(failure);
    } catch (const std::exception& e) {
      failure = e.what();
      LogException(failure);
    } catch (...) {
      failure = "unknown exception";
      LogException(failure);
    }
    parameters->EndRender();
    if (failure) {
      // This call's remaining instances are not run: they, and the failed one, stay silent.
      for (void* const* rest = it; rest < end; ++rest)
        if (*rest)
          Silence(*static_cast<Lumibridge_AlgContext*>(*rest));
      return;
    }
  }
}

} // namespace Norvane::Lumibridge
