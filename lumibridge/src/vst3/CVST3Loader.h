#pragma once

#include "lumibridge/src/vst3/HostProcessing.h"
#include "lumibridge/src/vst3/HostTimer.h"
#include "lumibridge/src/vst3/ParameterChangeTransfer.h"

#include <pluginterfaces/base/ipluginbase.h>
#include <pluginterfaces/vst/ivstaudioprocessor.h>
#include <pluginterfaces/vst/ivstcomponent.h>
#include <pluginterfaces/vst/ivsteditcontroller.h>
#include <pluginterfaces/vst/ivsthostapplication.h>
#include <pluginterfaces/vst/ivstmidicontrollers.h>
#include <pluginterfaces/vst/ivstprocesscontext.h>
#include <pluginterfaces/vst/ivstunits.h>

#include <array>
#include <atomic>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class AAX_IMIDINode;

namespace Norvane::Lumibridge {

class Lumibridge_Parameters;
class CFakeHostVST3;

// The host side of one VST3 plug-in instance: creation, set-up, blocks, parameter queues and
// the plug-in's calls to its host.
class CVST3Loader : public Steinberg::Vst::IHostApplication,
                    public Steinberg::Vst::IComponentHandler,
                    public Steinberg::Vst::IUnitHandler,
                    public ITimerCallback {
public:
  static constexpr int32_t kMaxBlockFrames = 256;
  static constexpr int32_t kMidiChannels = 16;
  static constexpr int32_t kMidiControllers = 130;
  using MidiTables = std::array<std::array<int32_t, kMidiControllers>, kMidiChannels>;

  CVST3Loader(Steinberg::IPluginFactory* factory, const Steinberg::PClassInfo& classInfo, Lumibridge_Parameters* owner);
  ~CVST3Loader() override;
  CVST3Loader(const CVST3Loader&) = delete;
  CVST3Loader& operator=(const CVST3Loader&) = delete;

  bool Init();
  bool setupProcessing(bool offline);
  void ScanParameters();
  void SetupBuses();
  void BuildMidiMapping();
  int32_t ActivateBuses(Steinberg::Vst::BusDirection direction, uint64_t& main, uint64_t& auxiliary);
  // Render thread. The pointers are kept for the next ProcessBlock, which gives them to the
  // buses once it holds the block against rebuilds.
  void AssignBuffers(float** inputs, float** outputs, const int32_t* sideChainIndex);
  // Render thread: one AAX block, run as blocks of at most kMaxBlockFrames. The block's MIDI,
  // when given, is converted first and reaches the sub-blocks its offsets fall in.
  void ProcessBlock(int32_t frames, CFakeHostVST3* host = nullptr, AAX_IMIDINode* midi = nullptr);
  // Carries the processor's output changes to the controller; the host's loop calls it every
  // 50 ms on the thread that made the loader.
  void onTimer() override;

  // Any thread but the render thread: the AAX side's and the plug-in's changes for the next block.
  void AddInputChange(uint32_t id, double value, int32_t sampleOffset);
  void DiscardPendingChanges() { mDiscard.store(true, std::memory_order_release); }

  // IHostApplication
  Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** object) override;
  Steinberg::uint32 PLUGIN_API addRef() override { return 1; }
  Steinberg::uint32 PLUGIN_API release() override { return 1; }
  Steinberg::tresult PLUGIN_API getName(Steinberg::Vst::String128 name) override;
  Steinberg::tresult PLUGIN_API createInstance(Steinberg::TUID cid, Steinberg::TUID iid, void** object) override;
  // IComponentHandler
  Steinberg::tresult PLUGIN_API beginEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API performEdit(Steinberg::Vst::ParamID id, Steinberg::Vst::ParamValue value) override;
  Steinberg::tresult PLUGIN_API endEdit(Steinberg::Vst::ParamID id) override;
  Steinberg::tresult PLUGIN_API restartComponent(Steinberg::int32 flags) override;
  // IUnitHandler
  Steinberg::tresult PLUGIN_API notifyUnitSelection(Steinberg::Vst::UnitID) override { return Steinberg::kResultOk; }
  Steinberg::tresult PLUGIN_API notifyProgramListChange(Steinberg::Vst::ProgramListID, Steinberg::int32) override {
    return Steinberg::kResultOk;
  }

  Steinberg::Vst::IAudioProcessor* Processor() const { return mProcessor; }
  Steinberg::Vst::IComponent* Component() const { return mComponent; }
  Steinberg::Vst::IEditController* Controller() const { return mController; }
  Steinberg::Vst::ProcessContext& Context() { return mProcessContext; }
  bool HasContext() const { return mProcessData.processContext != nullptr; }
  int32_t GetChannelLayout() const { return mChannelLayout; }
  void SetChannelLayout(int32_t layout) { mChannelLayout = layout; }
  int32_t GetBypassParameterID() const { return mBypassID; }
  const std::string& GetBypassParameterText() const { return mBypassText; }
  const MidiTables* GetMidiTables() const { return mMidiTables.get(); }
  int32_t GetProgramChangeParameter(int32_t channel) const { return mProgramChangeParameter[static_cast<std::size_t>(channel)]; }
  const HostProcessData& ProcessDataForTest() const { return mProcessData; }

private:
  // Keeps a rebuild of buses, event lists or tables from overlapping a block: the block enters
  // only while no rebuild runs, a rebuild waits for a running block to leave.
  class RebuildScope {
  public:
    explicit RebuildScope(CVST3Loader& loader);
    ~RebuildScope();

  private:
    CVST3Loader& mLoader;
  };

  void SetupBusesUnlocked();
  void AssignBuses();
  void RunSubBlock(int32_t start, int32_t frames, bool last);
  void ReportLatency();
  static std::string IdText(Steinberg::Vst::ParamID id);

  Lumibridge_Parameters* mOwner;
  std::atomic<bool> mDiscard{false};
  Steinberg::Vst::IAudioProcessor* mProcessor = nullptr;
  Steinberg::Vst::IComponent* mComponent = nullptr;
  Steinberg::Vst::IEditController* mController = nullptr;
  Steinberg::Vst::IUnitInfo* mUnitInfo = nullptr;
  Steinberg::Vst::IMidiMapping* mMidiMapping = nullptr;
  Steinberg::Vst::IConnectionPoint* mProcessorConnection = nullptr;
  Steinberg::Vst::IConnectionPoint* mControllerConnection = nullptr;
  bool mComponentInitialized = false;
  bool mControllerInitialized = false;
  bool mConnected = false;
  bool mProcessingStarted = false;
  int32_t mProcessMode = Steinberg::Vst::kRealtime;
  HostProcessData mProcessData;
  Steinberg::Vst::ProcessContext mProcessContext{};
  ParameterChanges mInputChanges;
  ParameterChanges mOutputChanges;
  std::unique_ptr<EventList> mInputEvents;
  // The whole AAX block's MIDI as converted, before it is split among the sub-blocks.
  std::unique_ptr<EventList> mBlockEvents;
  ParameterChanges mMidiChanges;
  std::unique_ptr<EventList> mOutputEvents;
  ParameterChangeTransfer mInputTransfer;
  ParameterChangeTransfer mOutputTransfer;
  // The AAX parameter thread and the plug-in's edits both write the input transfer: they take
  // turns here, off the render thread, which only reads.
  std::mutex mInputWriterMutex;
  uint64_t mMainInputs = 0, mAuxInputs = 0, mMainOutputs = 0;
  std::unique_ptr<HostTimer> mTimer;
  std::unique_ptr<MidiTables> mMidiTables;
  std::array<int32_t, kMidiChannels> mProgramChangeParameter{};
  int32_t mBypassID = -1;
  std::string mBypassText;
  int32_t mChannelLayout = 1;

  // The block's changes, drained once and handed to the sub-blocks they fall into.
  std::vector<ParameterChangeTransfer::Change> mBlockChanges;
  std::size_t mBlockChangeCount = 0;
  // The AAX channel pointers of the current block and the buses' own channel counts.
  float** mAaxInputs = nullptr;
  float** mAaxOutputs = nullptr;
  const int32_t* mSideChainIndex = nullptr;
  std::vector<float*> mInputBase;  // per input channel of every bus, in bus order
  std::vector<float*> mOutputBase; // per output channel of every bus, in bus order

  std::atomic<bool> mInBlock{false};
  // The render thread of the running block: a rebuild that a plug-in asks for from inside its
  // own process call cannot wait for that block, so it waits for the next timer tick instead.
  std::atomic<std::thread::id> mBlockThread{};
  std::atomic<int32_t> mDeferredRestart{0};
  std::atomic<bool> mRebuilding{false};
};

} // namespace Norvane::Lumibridge
