#include "dsp/ModuleContainer.h"

#include "basictools/CException.h"
#include "basictools/Log.h"

#include <boost/container/small_vector.hpp>

namespace Norvane::dsp {

ModuleContainerBase::ModuleContainerBase(std::string name, uint32_t nbInputs, uint32_t nbOutputs)
    : Module(std::move(name), nbInputs, nbOutputs) {}

ModuleContainerBase::~ModuleContainerBase() = default;

void ModuleContainerBase::BindChildren(Module* const* children, const uint32_t* offsets, uint32_t count) {
  for (uint32_t k = 0; k < count; ++k) {
    const uint32_t reserved = offsets[k + 1] - offsets[k];
    const uint32_t answered = children[k]->GetParameterCount();
    if (answered != reserved)
      NV_THROW("ModuleContainer " + mName + ": child " + std::to_string(k) + " \"" + children[k]->mName + "\" has " +
               std::to_string(answered) + " parameters but reserves " + std::to_string(reserved));
  }
  mChildren = children;
  mOffsets = offsets;
  mChildCount = count;
  mChildParamCount = offsets[count];
}

Module* ModuleContainerBase::FindChild(uint32_t& id) const {
  for (uint32_t k = 0; k < mChildCount; ++k) {
    if (id < mOffsets[k + 1]) {
      id -= mOffsets[k];
      return mChildren[k];
    }
  }
  return nullptr;
}

void ModuleContainerBase::Prepare(float sampleRate, uint32_t blockSize) {
  const ChildSetup setup = GetChildSetup(sampleRate, blockSize);
  for (uint32_t k = 0; k < mChildCount; ++k)
    mChildren[k]->Prepare(setup.sampleRate, setup.blockSize);
  OnPrepare(sampleRate, blockSize);
  OnReset(true);
  mFirstBlock = true;
  RaiseAllFlags(mChanged, mAnyChanged);
}

void ModuleContainerBase::ClearState() {
  for (uint32_t k = 0; k < mChildCount; ++k)
    mChildren[k]->ClearState();
  OnClearState();
}

void ModuleContainerBase::Reset(bool markChanged) {
  for (uint32_t k = 0; k < mChildCount; ++k)
    mChildren[k]->Reset(markChanged);
  OnReset(markChanged);
  mFirstBlock = true;
  if (markChanged)
    RaiseAllFlags(mChanged, mAnyChanged);
}

bool ModuleContainerBase::SetParameter(uint32_t id, float normalized) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    if (j < mParams.size() && WriteNormalized(mParams[j], mChanged[j], mAnyChanged, normalized)) {
      for (uint32_t link : mLinks[j])
        SetParameter(link, normalized);
    }
    return true;
  }
  if (Module* child = FindChild(id))
    child->SetParameter(id, normalized);
  return true;
}

bool ModuleContainerBase::SetParameterPlain(uint32_t id, float plain) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    if (j < mParams.size() && WritePlain(mParams[j], mChanged[j], mAnyChanged, plain)) {
      const float normalized = mParams[j].GetNormalized(); // links always carry normalised values
      for (uint32_t link : mLinks[j])
        SetParameter(link, normalized);
    }
    return true;
  }
  if (Module* child = FindChild(id))
    child->SetParameterPlain(id, plain);
  return true;
}

float ModuleContainerBase::GetParameter(uint32_t id) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    return j < mParams.size() ? mParams[j].GetNormalized() : 0.f;
  }
  Module* child = FindChild(id);
  return child != nullptr ? child->GetParameter(id) : 0.f;
}

void ModuleContainerBase::GetParameterName(uint32_t id, ParamNameWriter& writer) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    if (j < mParams.size()) {
      AppendParamName(mName, mParams[j].GetName(), writer);
      return;
    }
    CLog::Log("audio_engine", LogError, "ModuleContainer::GetParameterName: paramId ", id, " out of bounds. ",
              "Accessing ", j + 1, " additional parameters but only ", mParams.size(), " ModuleParam are initialized");
    return;
  }
  if (Module* child = FindChild(id))
    AppendChildParamName(mName, *child, id, writer);
}

void ModuleContainerBase::SetParametersChanged(bool changed) { SetAllFlags(mChanged, mAnyChanged, changed); }

bool ModuleContainerBase::SetStepped(uint32_t id, uint32_t count, float start, float step) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    if (j >= mParams.size())
      return false;
    mParams[j].SetStepped(count, start, step);
    mChanged[j] = 1;
    mAnyChanged = true;
    return true;
  }
  Module* child = FindChild(id);
  return child != nullptr && child->SetStepped(id, count, start, step);
}

uint32_t ModuleContainerBase::GetParameterCount() const {
  return mChildParamCount + static_cast<uint32_t>(mParams.size());
}

ModuleParam* ModuleContainerBase::FindParam(uint32_t id) {
  if (id >= mChildParamCount) {
    const uint32_t j = id - mChildParamCount;
    return j < mParams.size() ? &mParams[j] : nullptr;
  }
  Module* child = FindChild(id);
  return child != nullptr ? child->FindParam(id) : nullptr;
}

ChildSetup ModuleContainerBase::GetChildSetup(float sampleRate, uint32_t blockSize) {
  return ChildSetup{blockSize, sampleRate};
}

uint32_t ModuleContainerBase::AddParameter(ModuleParam param) {
  mParams.push_back(std::move(param));
  mLinks.emplace_back();
  mChanged.push_back(0);
  return mChildParamCount + static_cast<uint32_t>(mParams.size() - 1);
}

void ModuleContainerBase::AddParameters(std::vector<ModuleParam> params) {
  mParams.reserve(mParams.size() + params.size());
  for (ModuleParam& param : params)
    AddParameter(std::move(param));
}

void ModuleContainerBase::AddLink(uint32_t ownIndex, uint32_t id) {
  if (ownIndex >= mParams.size())
    NV_THROW("ModuleContainer " + mName + ": no own parameter " + std::to_string(ownIndex) + " to link from");
  // A write follows the links depth first, so a loop among own parameters would never end.
  if (id >= mChildParamCount) {
    std::vector<uint8_t> seen(mParams.size(), 0);
    std::vector<uint32_t> pending{id - mChildParamCount};
    while (!pending.empty()) {
      const uint32_t j = pending.back();
      pending.pop_back();
      if (j >= mParams.size() || seen[j] != 0)
        continue;
      if (j == ownIndex)
        NV_THROW("ModuleContainer " + mName + ": linking parameter " + std::to_string(ownIndex) + " to id " +
                 std::to_string(id) + " would make a loop");
      seen[j] = 1;
      for (uint32_t link : mLinks[j])
        if (link >= mChildParamCount)
          pending.push_back(link - mChildParamCount);
    }
  }
  mLinks[ownIndex].push_back(id);
}

std::span<const uint32_t> ModuleContainerBase::GetLinks(uint32_t ownIndex) const {
  if (ownIndex >= mLinks.size())
    return {};
  return {mLinks[ownIndex].data(), mLinks[ownIndex].size()};
}

} // namespace Norvane::dsp
