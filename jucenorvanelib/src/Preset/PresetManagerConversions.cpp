// The preset manager's switches between single and multi forms of the current preset and of the
// part being edited.
#include "jucenorvanelib/src/Preset/IPresetManager.h"

#include "basictools/Log.h"
#include "jucenorvanelib/src/IUndoSystem.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"

namespace Norvane::JuceNorvaneLib {

namespace {
constexpr const char* kCategory = "preset";

// Lowers the part's loading state however the operation ends.
class PresetLoadingScope {
public:
  PresetLoadingScope(IPresetManager& manager, int32_t slot) : mManager(manager), mSlot(slot) {
    mManager.SetPresetLoading(true, mSlot);
  }
  ~PresetLoadingScope() { mManager.SetPresetLoading(false, mSlot); }
  PresetLoadingScope(const PresetLoadingScope&) = delete;
  PresetLoadingScope& operator=(const PresetLoadingScope&) = delete;

private:
  IPresetManager& mManager;
  int32_t mSlot;
};

bool CanOpenTransaction(IUndoSystem* undo) { return undo != nullptr && !undo->IsInTransaction(); }

// A named transaction opened here (when given an undo system), closed at the latest at the end
// of the scope.
class OwnTransaction {
public:
  OwnTransaction(IUndoSystem* undo, const std::string& name) : mUndo(undo) {
    if (mUndo != nullptr)
      mUndo->BeginTransaction(name, true);
  }
  bool IsOwned() const { return mUndo != nullptr; }
  void Close(bool flag) {
    if (mUndo != nullptr)
      mUndo->EndTransaction(flag);
    mUndo = nullptr;
  }
  ~OwnTransaction() { Close(false); }
  OwnTransaction(const OwnTransaction&) = delete;
  OwnTransaction& operator=(const OwnTransaction&) = delete;

private:
  IUndoSystem* mUndo = nullptr;
};
} // namespace

PresetDataId& IPresetManager::GetEditedPartHeader() {
  if (IsSlotHoldingInstrument(mCurrentPreset.mId.mInstrument) && mCurrentSlot >= 1 &&
      static_cast<std::size_t>(mCurrentSlot) <= mCurrentPreset.mSlots.size())
    return mCurrentPreset.mSlots[static_cast<std::size_t>(mCurrentSlot) - 1];
  return mCurrentPreset.mId;
}

bool IPresetManager::ConvertToMulti() {
  PresetDataId& header = mCurrentPreset.mId;
  CLog::Log(kCategory, LogNotice, "Convert Single On Slot 1 To Multi ", header.ToDebugString());
  LogSimpleSessionEvent("Multi", "Convert To Multi", 1);
  header.mMode = 1;
  header.mConvertedToMulti = true;
  if (IsTwoPartHostInstrument(header.mInstrument) && header.mInstrumentPart1 != 0 && header.mInstrumentPart2 != 0 &&
      !header.mMultiPartsComplete)
    header.mMultiPartsComplete = true;
  mModified = true;
  NotifyListeners(kCurrentPresetChanged);
  return true;
}

bool IPresetManager::ConvertToSingle(int32_t slot) {
  CLog::Log(kCategory, LogNotice, "Turn Multi to Single By removing slot ", slot);
  mCurrentPreset.mId.mMode = 0;
  if (mCurrentPreset.mSlots.size() == 2)
    mCurrentPreset.mId.mName = slot == 2 ? mCurrentPreset.mSlots[0].mName : mCurrentPreset.mSlots[1].mName;
  NotifyListeners(kCurrentPresetChanged);
  return true;
}

void IPresetManager::ConvertCurrentEditedPresetFromSingleToMulti(bool copyChildren) {
  // Every part has its child list, so that the edited children can be taken.
  if (mCurrentPreset.mChildren.size() < mCurrentPreset.mSlots.size())
    mCurrentPreset.mChildren.resize(mCurrentPreset.mSlots.size());
  PresetDataId& header = GetEditedPartHeader();
  std::vector<PresetDataId>& children = GetEditedChildren();
  NV_LOG_AT(kCategory, LogError, "Convert Single To Multi ", header.ToDebugString());
  if (header.mMode == 1)
    return;

  IUndoSystem* undo = GetUndoSystem();
  const bool open = CanOpenTransaction(undo);
  if (open)
    BeginPresetUndoStep(0);
  OwnTransaction transaction(open ? undo : nullptr, "Convert to Multi");

  const PresetDataId edited = header;
  const int32_t count = GetInstrumentSlotCount(static_cast<uint32_t>(edited.mInstrument));
  children.assign(static_cast<std::size_t>(count > 0 ? count : 0), edited);
  if (mCurrentPreset.mChildren.size() != mCurrentPreset.mSlots.size())
    mCurrentPreset.mChildren.assign(mCurrentPreset.mSlots.size(), {});
  GetEditedPartHeader().mMode = 1;

  if (copyChildren) {
    CheckPresetParamWrapper();
    for (int32_t child = 1; child < count; ++child)
      CopyChildParameters(0, child);
  }
  UpdatePresetModeParameter(mCurrentSlot);
  NotifyListeners(kCurrentPresetChanged);
  if (transaction.IsOwned()) {
    CancelPresetUndoStep();
    transaction.Close(true);
  }
}

void IPresetManager::ConvertCurrentEditedPresetFromMultiToSingle() {
  PresetDataId& header = GetEditedPartHeader();
  NV_LOG_AT(kCategory, LogError, "Convert Multi To Single ", header.ToDebugString());
  header.mMode = 0;
  UpdatePresetModeParameter(mCurrentSlot);
  NotifyListeners(kCurrentPresetChanged);
}

void IPresetManager::SetCurrentPresetHeader(const PresetDataId& header, int32_t hostInstrument) {
  PresetDataId& current = mCurrentPreset.mId;
  current = header;
  if (!IsSlotHoldingInstrument(hostInstrument))
    return;
  if (!IsSlotHoldingInstrument(header.mInstrument))
    current.mMode = 0;
  current.mInstrumentPart1 = header.mInstrument;
  current.mInstVersionPart1 = header.mInstrumentVersion;
  current.mInstrument = hostInstrument;
  current.mInstrumentVersion = current.mSVVersionLast;
  if (current.mMode != 0)
    return;
  mCurrentPreset.mSlots.resize(2);
  mCurrentPreset.mSlots[0] = header;
  mCurrentPreset.mSlots[1] = PresetDataId();
}

bool IPresetManager::CopyChildParameters(int32_t sourceChild, int32_t targetChild) {
  PresetLoadingScope loading(*this, mCurrentSlot);
  CheckPresetParamWrapper();
  return mPresetParamWrapper->CopyChildParameters(sourceChild, targetChild, mCurrentSlot,
                                                 mPresetParamWrapper->SelectForChildCopy());
}

bool IPresetManager::LoadSingleIntoChild(const PresetDataId& header, int32_t sourceChild, int32_t targetChild) {
  const std::string action = "Single " + std::to_string(targetChild + 1) + " Load : " + header.mName;
  IUndoSystem* undo = GetUndoSystem();
  OwnTransaction transaction(CanOpenTransaction(undo) ? undo : nullptr, action);
  if (mCurrentPreset.mChildren.size() < mCurrentPreset.mSlots.size())
    mCurrentPreset.mChildren.resize(mCurrentPreset.mSlots.size());
  const int32_t part = mCurrentSlot;
  bool result = false;
  {
    PresetLoadingScope loading(*this, part);
    CheckPresetParamWrapper();
    const ParamSelection selection = mPresetParamWrapper->SelectForChildCopy();
    std::optional<PresetData> preset = ReadPresetDataForHeader(header);
    if (preset) {
      preset->ConvertPresetChildXToChildY(sourceChild == -1 ? 0 : sourceChild, targetChild);
      preset->ConvertPresetToSonvistaSlot(static_cast<uint32_t>(part), 2);
      const std::vector<uint32_t> ids = mPresetParamWrapper->GetChildParameterIds(targetChild, part, selection);
      result = mPresetParamWrapper->ApplyPreset(ids, *preset, part, IPresetParamWrapper::kCurrentTable, selection);
      std::vector<PresetDataId>& children = GetEditedChildren();
      if (result && targetChild >= 0 && static_cast<std::size_t>(targetChild) < children.size())
        children[static_cast<std::size_t>(targetChild)] = header;
    }
  }
  transaction.Close(false);
  return result;
}

} // namespace Norvane::JuceNorvaneLib
