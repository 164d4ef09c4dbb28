#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// Converts one token of an argument list for a slot argument of type T (int, float, double or
// std::string) at position (1 to 3) when the signal has signature SignalSig. "$1" to "$3" set the
// index, provided the signal has that argument with exactly the type T; any other token is a
// constant of T (texts between ' or ` quotes). A refusal logs one message on "description" and
// answers false; nothing throws. Instances exist for the 13 connectable signal signatures.
template <typename SignalSig, typename T>
bool ParseAdapterArg(std::string_view token, T& constant, int32_t& index, int position, std::string_view signalName,
                     std::string_view slotName);

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
