#include "jucenorvanelib/src/Preset/IPresetManager.h"

#include "basictools/CException.h"
#include "jucenorvanelib/src/Preset/IPresetParamWrapper.h"
#include "jucenorvanelib/src/Preset/InstrumentCatalogue.h"
#include "jucenorvanelib/src/Preset/PresetLoader.h"

#include <cstdio>
#include <stdexcept>

namespace Norvane::JuceNorvaneLib {

namespace {
// Child indices compare as unsigned, so a negative one never selects an entry.
bool IsBelow(int32_t index, std::size_t count) { return static_cast<uint32_t>(index) < count; }
} // namespace

void IPresetManagerMessageListener::handleMessage(const juce::Message& message) {
  if (const auto* mark = dynamic_cast<const MarkModifiedMessage*>(&message)) {
    mManager.MarkPresetModified(mark->mSlot);
    return;
  }
  if (const auto* notification = dynamic_cast<const Message*>(&message))
    mManager.DeliverNotification(notification->mKind);
}

IPresetManager::IPresetManager(std::unique_ptr<PresetLoader>& loader) : mPresetLoader(std::move(loader)) {}

IPresetManager::~IPresetManager() = default;

bool IPresetManager::CanOverwritePreset(const PresetDataId& header) {
  return IsSoundDesignMode() || !header.mFactory;
}

void IPresetManager::RequestPresetLoad(const PresetToLoad& request) { mPresetLoader->RequestLoad(request); }

void IPresetManager::OnPresetParameterChanged(uint32_t /*parameterId*/, int32_t slot, int32_t child) {
  mModified = true;
  const PresetDataId* reported = nullptr;
  int32_t reportedChild = -1;
  if (slot == 0) {
    if (mCurrentPreset.mId.mMode == 1 && IsBelow(child, mCurrentPreset.mSlots.size())) {
      reported = &mCurrentPreset.mSlots[static_cast<uint32_t>(child)];
      reportedChild = child;
    } else {
      reported = &mCurrentPreset.mId;
    }
  } else {
    const auto n = static_cast<uint32_t>(slot);
    if (slot < 0 || n > mCurrentPreset.mSlots.size())
      return;
    const PresetDataId& part = mCurrentPreset.mSlots[n - 1];
    const std::size_t childCount = n - 1 < mCurrentPreset.mChildren.size() ? mCurrentPreset.mChildren[n - 1].size() : 0;
    if (part.mMode == 1 && IsBelow(child, childCount)) {
      reported = &mCurrentPreset.mChildren[n - 1][static_cast<uint32_t>(child)];
      reportedChild = child;
    } else {
      reported = &part;
    }
  }
  if (mListeners.empty())
    return;
  mModifiedPart = *reported;
  mModifiedSlot = slot;
  mModifiedChild = reportedChild;
  NotifyListeners(kPartModified);
}

std::string IPresetManager::GetSlotInstrumentKey(int32_t /*slot*/) {
  return GetInstrumentKey(kProductInstrumentIndex, true);
}

std::string IPresetManager::GetParameterNameById(uint32_t parameterId) {
  return mPresetParamWrapper ? mPresetParamWrapper->GetParameterName(parameterId) : std::string();
}

std::string IPresetManager::GetParameterKeyById(uint32_t parameterId) {
  return mPresetParamWrapper ? mPresetParamWrapper->GetParameterKey(parameterId) : std::string();
}

std::vector<uint32_t> IPresetManager::GetParameterIds(int32_t slot) {
  CheckPresetParamWrapper();
  return mPresetParamWrapper->GetParameterIds(static_cast<uint32_t>(slot), IPresetParamWrapper::kCurrentTable,
                                              mPresetParamWrapper->SelectAllParameters());
}

std::pair<std::string, std::string> IPresetManager::GetParamDisplayTexts(const std::string& key, float value) {
  char text[64];
  std::snprintf(text, sizeof text, "%f", static_cast<double>(value));
  return {key, text};
}

std::vector<uint32_t> IPresetManager::GetFlaggedParameterIds(int32_t slot) {
  CheckPresetParamWrapper();
  return mPresetParamWrapper->GetParameterIds(static_cast<uint32_t>(slot), IPresetParamWrapper::kCurrentTable,
                                              mPresetParamWrapper->SelectFlagged(slot));
}

void IPresetManager::NotifyListeners(int32_t kind) {
  auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
  if (messageManager != nullptr && messageManager->isThisTheMessageThread()) {
    IPresetManagerMessageListener::Message message(kind);
    mMessageListener.handleMessage(message);
    return;
  }
  mMessageListener.postMessage(new IPresetManagerMessageListener::Message(kind));
}

void IPresetManager::DeliverNotification(int32_t kind) {
  switch (kind) {
  case kPartModified:
    for (IListener* listener : mListeners)
      listener->OnPresetPartModified(mModifiedPart, mModifiedSlot, mModifiedChild);
    break;
  case kCurrentPresetChanged:
    for (IListener* listener : mListeners)
      listener->OnCurrentPresetChanged();
    break;
  case kManagerChanged:
    for (IListener* listener : mListeners)
      listener->OnPresetManagerChanged();
    break;
  default:
    break;
  }
}

void IPresetManager::BroadcastPresetManagerChanged() {
  for (IListener* listener : mListeners)
    listener->OnPresetManagerChanged();
}

void IPresetManager::BroadcastCurrentPresetChanged() {
  for (IListener* listener : mListeners)
    listener->OnCurrentPresetChanged();
}

void IPresetManager::NotifyModifiedStateChanged() { BroadcastPresetManagerChanged(); }

void IPresetManager::MarkPresetModified(const PresetDataId& part, int32_t slot, int32_t child) {
  mModified = true;
  if (mListeners.empty())
    return;
  mModifiedPart = part;
  mModifiedSlot = slot;
  mModifiedChild = child;
  NotifyListeners(kPartModified);
}

void IPresetManager::MarkPresetModified(int32_t slot) {
  auto* messageManager = juce::MessageManager::getInstanceWithoutCreating();
  if (messageManager != nullptr && !messageManager->isThisTheMessageThread()) {
    mMessageListener.postMessage(new IPresetManagerMessageListener::MarkModifiedMessage(slot));
    return;
  }
  MarkPresetModified(mCurrentPreset.mId, slot, -1);
}

void IPresetManager::CheckPresetParamWrapper() const {
  if (!mPresetParamWrapper)
    NV_THROW("You need to define a mPresetParamWrapper to use this function ");
}

IPresetBrowserController& IPresetManager::GetBrowserController() const {
  if (!mBrowserController)
    throw std::runtime_error("The preset Browser Controller hasn't been created yet");
  return *mBrowserController;
}

void IPresetManager::SetPresetParamWrapper(std::unique_ptr<IPresetParamWrapper> wrapper) {
  mPresetParamWrapper = std::move(wrapper);
}

bool IPresetManager::CanSaveCurrentPresetInPlace() {
  return CanOverwritePreset(mCurrentPreset.mId) && (mModified || IsSoundDesignMode());
}

std::vector<PresetDataId>& IPresetManager::GetEditedChildren() {
  if (IsSlotHoldingInstrument(mCurrentPreset.mId.mInstrument) && mCurrentSlot >= 1 &&
      static_cast<std::size_t>(mCurrentSlot) <= mCurrentPreset.mSlots.size())
    return mCurrentPreset.mChildren.at(static_cast<std::size_t>(mCurrentSlot) - 1);
  return mCurrentPreset.mSlots;
}

void IPresetManager::RenamePart(const std::string& name, int32_t slot, int32_t child) {
  if (slot == 0) {
    if (!IsBelow(child, mCurrentPreset.mSlots.size()))
      return;
    PresetDataId& part = mCurrentPreset.mSlots[static_cast<uint32_t>(child)];
    part.mName = name;
    mModified = true;
    if (!mListeners.empty()) {
      mModifiedPart = part;
      mModifiedSlot = 0;
      mModifiedChild = child;
      NotifyListeners(kPartModified);
    }
    return;
  }
  if (slot < 0)
    return;
  const auto index = static_cast<uint32_t>(slot) - 1;
  if (index >= mCurrentPreset.mChildren.size() || !IsBelow(child, mCurrentPreset.mChildren[index].size()))
    return;
  mCurrentPreset.mChildren[index][static_cast<uint32_t>(child)].mName = name;
  mModified = true;
  if (!mListeners.empty() && index < mCurrentPreset.mSlots.size()) {
    mModifiedPart = mCurrentPreset.mSlots[index];
    mModifiedSlot = slot;
    mModifiedChild = child;
    NotifyListeners(kPartModified);
  }
}

} // namespace Norvane::JuceNorvaneLib
