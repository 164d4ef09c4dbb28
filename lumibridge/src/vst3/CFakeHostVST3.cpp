#include "lumibridge/src/vst3/CFakeHostVST3.h"

#include "basictools/Log.h"
#include "lumibridge/src/Lumibridge_AlgContext.h"
#include "lumibridge/src/Lumibridge_Parameters.h"
#include "lumibridge/src/vst3/CVST3Loader.h"
#include "platform/aax/AAX_IMIDINode.h"

#include <pluginterfaces/base/ustring.h>
#include <public.sdk/source/common/memorystream.h>

#include <cstring>
#include <map>
#include <stdexcept>

namespace Norvane::Lumibridge {

using namespace Steinberg;

namespace {

constexpr const char* kCategory = "fakehost";
constexpr const char* kAudioModuleClass = "Audio Module Class";
constexpr int32_t kStateOverhead = 60;
constexpr uint32 kFlagNotPublished = 1u << 10;

using GetFactoryProc = IPluginFactory* (*)();

std::string Utf8(const Vst::TChar* text) {
  std::string out;
  for (std::size_t i = 0; text[i]; ++i) {
    uint32_t c = static_cast<char16_t>(text[i]);
    if (c >= 0xD800 && c < 0xDC00 && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<char16_t>(text[i + 1]) - 0xDC00);
      ++i;
    }
    if (c < 0x80) {
      out += static_cast<char>(c);
    } else if (c < 0x800) {
      out += static_cast<char>(0xC0 | (c >> 6));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
      out += static_cast<char>(0xE0 | (c >> 12));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (c >> 18));
      out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (c & 0x3F));
    }
  }
  return out;
}

} // namespace

CFakeHostVST3::CFakeHostVST3(Lumibridge_Parameters* owner, const std::string& modulePath) : IFakeHost(owner) {
  NV_LOG_AT(kCategory, LogInfo, "");
  CLog::Log("bundle", LogInfo, "Load Bundle ", modulePath);
  // An empty path never reaches the loader: the system would answer with the main program.
  const bool loaded = !modulePath.empty() && mLibrary.LoadLib(modulePath.c_str(), true);
  if (loaded)
    CLog::Log("process", LogNotice, "Loaded.");
  else
    CLog::Log("process", LogNotice, "Library not found - Path = ", modulePath);

  auto entry = loaded ? reinterpret_cast<GetFactoryProc>(mLibrary.GetSymbol("GetPluginFactory")) : nullptr;
  mFactory = entry ? entry() : nullptr;
  if (!mFactory) {
    NV_LOG_AT("bundle", LogError, "Invalid Module ", modulePath);
    return;
  }
  for (int32 i = 0; i < mFactory->countClasses(); ++i) {
    mFactory->getClassInfo(i, &mClassInfo);
    if (std::strcmp(mClassInfo.category, kAudioModuleClass) == 0)
      break;
  }
  void* object = nullptr;
  if (mFactory->queryInterface(IPluginFactory2::iid, &object) != kResultOk || !object) {
    CLog::Log(kCategory, LogInfo, "VST3 cast to IPluginFactory2 failed...");
  } else {
    auto* factory2 = static_cast<IPluginFactory2*>(object);
    for (int32 i = 0; i < factory2->countClasses(); ++i) {
      factory2->getClassInfo2(i, &mClassInfo2);
      if (std::strcmp(mClassInfo2.category, kAudioModuleClass) == 0)
        break;
    }
    factory2->release();
  }
  mFactory->addRef();
  mLoaderReference = true;
}

CFakeHostVST3::~CFakeHostVST3() {
  NV_LOG_AT(kCategory, LogInfo, "");
  mVst3Loader.reset();
  // A host that was never initialised still holds the loader's reference.
  if (mFactory && mLoaderReference)
    mFactory->release();
  if (mFactory)
    mFactory->release();
  mFactory = nullptr;
  mLibrary.Free();
}

void CFakeHostVST3::Init() {
  if (mVst3Loader)
    return;
  mLoaderReference = false;
  mVst3Loader = std::make_unique<CVST3Loader>(mFactory, mClassInfo, mOwner);
  try {
    CLog::Assert(mVst3Loader != nullptr, "mVst3Loader!=0", __FILE__, __LINE__);
  } catch (const std::logic_error&) {
  }
}

void CFakeHostVST3::Setup() {
  if (mVst3Loader)
    mVst3Loader->setupProcessing(mOffline);
}

void CFakeHostVST3::SetOfflineMode(bool offline) {
  mOffline = offline;
  if (!mVst3Loader)
    return;
  if (auto* processor = mVst3Loader->Processor())
    processor->setProcessing(false);
  mVst3Loader->setupProcessing(offline);
  if (auto* processor = mVst3Loader->Processor())
    processor->setProcessing(true);
}

void CFakeHostVST3::Quit() {
  NV_LOG_AT(kCategory, LogInfo, "");
  mVst3Loader.reset();
}

std::string CFakeHostVST3::GetVendor() {
  PFactoryInfo info{};
  if (mFactory)
    mFactory->getFactoryInfo(&info);
  return std::string(info.vendor, strnlen(info.vendor, sizeof info.vendor));
}

std::string CFakeHostVST3::GetVersion() {
  if (!mFactory)
    return {};
  return std::string(mClassInfo2.version, strnlen(mClassInfo2.version, sizeof mClassInfo2.version));
}

int32_t CFakeHostVST3::GetParameterCount() {
  if (!mVst3Loader || !mVst3Loader->Controller())
    return -1;
  return mVst3Loader->Controller()->getParameterCount();
}

bool CFakeHostVST3::GetParameterInfo(int32_t index, std::string& name, float& value, bool& automatable) {
  Vst::IEditController* controller = mVst3Loader ? mVst3Loader->Controller() : nullptr;
  if (!controller)
    return false;
  Vst::ParameterInfo info{};
  if (controller->getParameterInfo(index, info) != kResultOk)
    return false;
  value = static_cast<float>(controller->getParamNormalized(info.id));
  name = Utf8(info.title);
  try {
    CLog::Assert(index == static_cast<int>(info.id), "inParamIndex == (int)info.id", __FILE__, __LINE__,
                 "Bad access to parameters info\n[LOG] ## inParamIndex = " + std::to_string(index) +
                     "\n[LOG] ## info.id = " + std::to_string(info.id) + "\n[LOG] ## outName = " + name);
  } catch (const std::logic_error&) {
    // Reported already; the host call carries on.
  }
  automatable = (info.flags & Vst::ParameterInfo::kCanAutomate) != 0;
  return !(info.flags & Vst::ParameterInfo::kIsReadOnly) && !(info.flags & kFlagNotPublished);
}

void CFakeHostVST3::Process(Lumibridge_AlgContext* context) {
  if (!mVst3Loader || !context)
    return;
  if (mVst3Loader->HasContext()) {
    Vst::ProcessContext& pc = mVst3Loader->Context();
    pc.state = Vst::ProcessContext::kTimeSigValid | Vst::ProcessContext::kTempoValid |
               Vst::ProcessContext::kProjectTimeMusicValid;
    if (context->sampleRate)
      pc.sampleRate = static_cast<double>(*context->sampleRate);
    AAX_ITransport* transport = context->transportNode ? context->transportNode->GetTransport() : nullptr;
    if (transport) {
      transport->GetCurrentTempo(&pc.tempo);
      transport->GetCurrentMeter(&pc.timeSigNumerator, &pc.timeSigDenominator);
      bool playing = false;
      transport->IsTransportPlaying(&playing);
      if (playing)
        pc.state |= Vst::ProcessContext::kPlaying;
      int64_t location = pc.projectTimeSamples;
      transport->GetCurrentNativeSampleLocation(&location);
      pc.projectTimeSamples = location;
      int64_t ticks = 0;
      if (playing)
        transport->GetCustomTickPosition(&ticks, location);
      else
        transport->GetCurrentTickPosition(&ticks);
      pc.projectTimeMusic = static_cast<double>(ticks) / 960000.0;
    }
  }
  mVst3Loader->AssignBuffers(context->audioIn, context->audioOut, context->sideChainIn);
  mVst3Loader->ProcessBlock(context->bufferLength ? *context->bufferLength : 0, this, context->midiInputNode);
}

void CFakeHostVST3::AddParameterChange(int32_t index, double value) {
  if (mVst3Loader)
    mVst3Loader->AddInputChange(static_cast<uint32_t>(index), value, 0);
}

void CFakeHostVST3::SetParameterDirect(int32_t index, double value) {
  if (mVst3Loader && mVst3Loader->Controller())
    mVst3Loader->Controller()->setParamNormalized(static_cast<Vst::ParamID>(index), value);
}

bool CFakeHostVST3::PushMidiChange(uint32_t id, double value) {
  const uint64_t w = mMidiWrite.load(std::memory_order_relaxed);
  const uint64_t next = (w + 1) % kMidiRingSize;
  if (next == mMidiRead.load(std::memory_order_acquire))
    return false;
  mMidiRing[w] = {id, value};
  mMidiWrite.store(next, std::memory_order_release);
  return true;
}

int32_t CFakeHostVST3::Idle() {
  std::map<uint32_t, double> latest;
  uint64_t r = mMidiRead.load(std::memory_order_relaxed);
  while (r != mMidiWrite.load(std::memory_order_acquire)) {
    const MidiChange change = mMidiRing[r];
    latest[change.id] = change.value;
    r = (r + 1) % kMidiRingSize;
    mMidiRead.store(r, std::memory_order_release);
  }
  Vst::IEditController* controller = mVst3Loader ? mVst3Loader->Controller() : nullptr;
  if (controller)
    for (const auto& [id, value] : latest)
      controller->setParamNormalized(id, value);
  return 0;
}

void CFakeHostVST3::GetState(int32_t& size, uint8_t* block) {
  uint32_t n = 0;
  Vst::IEditController* controller = mVst3Loader ? mVst3Loader->Controller() : nullptr;
  if (controller) {
    CLog::Log(kCategory, LogDebug, "GetState ", "\n[LOG] ## outpData = ", static_cast<const void*>(block));
    if (!block || !mHasSnapshot) {
      auto* stream = new MemoryStream();
      controller->getState(stream);
      const auto bytes = static_cast<std::size_t>(stream->getSize());
      mStateSnapshot.assign(stream->getData(), stream->getData() + bytes);
      stream->release();
    }
    n = static_cast<uint32_t>(mStateSnapshot.size());
    if (block) {
      for (int i = 0; i < 4; ++i)
        block[i] = static_cast<uint8_t>(n >> (8 * i));
      if (n)
        std::memcpy(block + 4, mStateSnapshot.data(), n);
      mStateSnapshot.clear();
    }
    mHasSnapshot = !block;
  }
  size = static_cast<int32_t>(n) + kStateOverhead;
  CLog::Log(kCategory, LogDebug, "GetState ", "\n[LOG] ## controller_size = ", static_cast<unsigned long>(n));
}

void CFakeHostVST3::SetState(int32_t size, const uint8_t* block) {
  CLog::Log(kCategory, LogDebug, "SetState ", "\n[LOG] ## inSize = ", static_cast<long>(size),
            "\n[LOG] ## inpData = ", static_cast<const void*>(block));
  Vst::IEditController* controller = mVst3Loader ? mVst3Loader->Controller() : nullptr;
  if (!controller || !block || size < 4)
    return;
  uint32_t n = 0;
  for (int i = 0; i < 4; ++i)
    n |= static_cast<uint32_t>(block[i]) << (8 * i);
  // The block sits inside a chunk of `size` bytes with a 60-byte overhead.
  if (size < kStateOverhead || n > static_cast<uint32_t>(size - kStateOverhead)) {
    CLog::Log(kCategory, LogError, "SetState refused: ", static_cast<unsigned long>(n), " state bytes in a chunk of ",
              static_cast<long>(size));
    return;
  }
  mVst3Loader->DiscardPendingChanges();
  auto* stream = new MemoryStream();
  int32 written = 0;
  if (n)
    stream->write(const_cast<uint8_t*>(block + 4), static_cast<int32>(n), &written);
  stream->seek(0, IBStream::kIBSeekSet, nullptr);
  controller->setState(stream);
  stream->release();
  CLog::Log(kCategory, LogDebug, "SetState ", "\n[LOG] ## controller_size = ", static_cast<unsigned long>(n));
}

int32_t CFakeHostVST3::GetChannelLayout() { return mVst3Loader ? mVst3Loader->GetChannelLayout() : 1; }

int32_t CFakeHostVST3::GetBypassParameterIndex() { return mVst3Loader ? mVst3Loader->GetBypassParameterID() : -1; }

std::string CFakeHostVST3::GetBypassParameterID() {
  return mVst3Loader ? mVst3Loader->GetBypassParameterText() : std::string();
}

} // namespace Norvane::Lumibridge
