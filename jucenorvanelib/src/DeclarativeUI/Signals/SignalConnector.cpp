#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalConnector.h"

#include "jucenorvanelib/src/DeclarativeUI/Signals/SignalAdapter.h"

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

constexpr const char* kDescription = "description";
constexpr const char* kInternal = "internal";

// A slot text "name(arguments)": the name before the first "(" and what lies between it and
// the final ")". Only the first "(" and the last character count.
struct SlotText {
  bool mHasArguments = false;
  bool mMissingParenthesis = false;
  std::string mName;
  std::string_view mArguments;
};

SlotText SplitSlotText(const std::string& text) {
  SlotText split;
  if (text.empty() || text.back() != ')') {
    split.mName = text;
    return split;
  }
  const size_t open = text.find('(');
  if (open == std::string::npos) {
    split.mMissingParenthesis = true;
    split.mName = text;
    return split;
  }
  split.mHasArguments = true;
  split.mName = text.substr(0, open);
  split.mArguments = std::string_view(text).substr(open + 1, text.size() - open - 2);
  return split;
}

bool IsQuote(char c) { return c == '\'' || c == '`'; }

} // namespace

void SignalConnector::LogBadEntry(const SignalSlotEntry& entry, int32_t expectedType, const char* what) {
  CLog::Log(kInternal, LogError, "[SignalConnector::Connect] the entry ", entry.mName, " of type ",
            SignatureName(entry.mType), " does not hold a value of type ", SignatureName(expectedType), ": ", what);
}

bool SignalConnector::ConnectByName(const std::string& signalName, const std::string& slotText) {
  const SlotText split = SplitSlotText(slotText);
  if (split.mMissingParenthesis) {
    CLog::Log(kDescription, LogError, " Bad slot name '", slotText, "' : Missing parenthesis.");
    return false;
  }
  if (split.mHasArguments)
    return ConnectWithAdapter(signalName, split.mName, split.mArguments);

  SignalSlotEntry signalEntry;
  SignalSlotEntry slotEntry;
  if (!CheckConnection(signalName, slotText, signalEntry, slotEntry))
    return false;
  return CallWithSignature(signalEntry.mType, [&](auto tag) {
    using Sig = typename decltype(tag)::type;
    return Connect<Sig>(mSource, mDestination, signalEntry, slotEntry);
  });
}

bool SignalConnector::Disconnect(const std::string& signalName, const std::string& slotText) {
  const SlotText split = SplitSlotText(slotText);
  SignalSlotEntry signalEntry;
  if (!mSource->GetSignal(signalName, signalEntry)) {
    NV_LOG_AT(kDescription, LogError, "The signal ", signalName, " does not exist in this component");
    return false;
  }
  SignalSlotEntry slotEntry;
  if (!mDestination->GetSlot(split.mName, slotEntry)) {
    NV_LOG_AT(kDescription, LogError, "The slot ", split.mName, " does not exist in this component");
    return false;
  }
  return Disconnect(mSource, mDestination, signalEntry, slotEntry);
}

bool SignalConnector::CheckConnection(const std::string& signalName, const std::string& slotName,
                                      SignalSlotEntry& outSignal, SignalSlotEntry& outSlot) {
  if (!mSource->GetSignal(signalName, outSignal)) {
    NV_LOG_AT(kDescription, LogError, "The signal ", signalName, " does not exist in this component");
    return false;
  }
  if (!mDestination->GetSlot(slotName, outSlot)) {
    NV_LOG_AT(kDescription, LogError, "The slot ", slotName, " does not exist in this component");
    return false;
  }
  if (outSignal.mType != outSlot.mType) {
    NV_LOG_AT(kDescription, LogError, "The signal type ", SignatureName(outSignal.mType),
              " is not compatible with the slot type ", SignatureName(outSlot.mType));
    return false;
  }
  return true;
}

bool SignalConnector::Disconnect(Signals* source, Slots* destination, const SignalSlotEntry& signalEntry,
                                 const SignalSlotEntry& slotEntry) {
  auto found = source->mConnections.find(ConnectionKey{source, signalEntry.mName, destination, slotEntry.mName});
  if (found == source->mConnections.end()) {
    CLog::Log(kInternal, LogError, "[SignalConnector::Disconnect] connection does not exist ", signalEntry.mName);
    return false;
  }
  if (found->second.connected())
    found->second.disconnect();
  source->mConnections.erase(found);
  return true;
}

bool SignalConnector::ConnectWithAdapter(const std::string& signalName, const std::string& slotName,
                                         std::string_view args) {
  SignalSlotEntry signalEntry;
  if (!mSource->GetSignal(signalName, signalEntry)) {
    NV_LOG_AT(kDescription, LogError, "The signal ", signalName, " does not exist in this component");
    return false;
  }
  SignalSlotEntry slotEntry;
  if (!mDestination->GetSlot(slotName, slotEntry)) {
    NV_LOG_AT(kDescription, LogError, "The slot ", slotName, " does not exist in this component");
    return false;
  }
  try {
    return CallWithSignature(signalEntry.mType, [&](auto signalTag) {
      using SignalSig = typename decltype(signalTag)::type;
      return CallWithSignature(slotEntry.mType, [&](auto slotTag) {
        using SlotSig = typename decltype(slotTag)::type;
        return SignalAdapter<SlotSig>::template ConnectAdapted<SignalSig>(mSource, mDestination, signalEntry, slotEntry,
                                                                          args);
      });
    });
  } catch (const boost::bad_any_cast& error) {
    // An entry whose box disagrees with its type number: a registry fault, not the description's.
    CLog::Log(kInternal, LogError, "[SignalConnector::ConnectWithAdapter] bad entry for ", signalName, " to ", slotName,
              ": ", error.what());
    return false;
  }
}

bool SignalConnector::TokenizeAdapterArgs(std::string_view& args, std::vector<std::string_view>& tokens,
                                          std::string_view slotName) {
  const size_t last = args.find_last_not_of(' ');
  if (last == std::string_view::npos)
    return true;
  args = args.substr(0, last + 1);

  const SourcePlace place{__FILE__, __LINE__, __func__};
  auto fail = [&](const auto&... suffix) {
    CLog::LogWithLocation(kDescription, LogError, place, "Bad argument list: ", slotName, "(", args, ")", suffix...);
    return false;
  };
  if (args.back() == ',')
    return fail(": missing argument after last comma");

  const size_t size = args.size();
  size_t at = 0;
  auto skipBlanks = [&] {
    while (at < size && args[at] == ' ')
      ++at;
  };
  while (true) {
    skipBlanks();
    if (at == size)
      return true;
    const char first = args[at];
    if (first == ',')
      return fail(": missing argument before comma.");
    if (IsQuote(first)) {
      const size_t close = args.find(first, at + 1);
      if (close == std::string_view::npos)
        return fail(": mismatched ", first, " quote.");
      tokens.push_back(args.substr(at, close + 1 - at));
      at = close + 1;
    } else {
      size_t end = args.find_first_of(" ,", at);
      if (end == std::string_view::npos)
        end = size;
      tokens.push_back(args.substr(at, end - at));
      at = end;
    }
    skipBlanks();
    if (at == size)
      return true;
    if (args[at] != ',')
      return fail(": missing comma after ", tokens.back());
    ++at;
  }
}

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
