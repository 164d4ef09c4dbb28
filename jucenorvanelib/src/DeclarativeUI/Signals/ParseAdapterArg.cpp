#include "jucenorvanelib/src/DeclarativeUI/Signals/ParseAdapterArg.h"

#include "jucenorvanelib/src/DeclarativeUI/Signals/AdapterArgs.h"

#include "basictools/Log.h"

#include <stdexcept>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

namespace {

constexpr const char* kDescription = "description";

// The standard conversions, read from the start of the token; the rest is ignored. Failures
// are named after the conversion because libstdc++ gives only its name as what().
template <typename T> struct NumberReading;
template <> struct NumberReading<int> {
  static constexpr const char* kType = "int";
  static constexpr const char* kConversion = "stoi";
  static int Read(const std::string& text) { return std::stoi(text); }
};
template <> struct NumberReading<float> {
  static constexpr const char* kType = "float";
  static constexpr const char* kConversion = "stof";
  static float Read(const std::string& text) { return std::stof(text); }
};
template <> struct NumberReading<double> {
  static constexpr const char* kType = "double";
  static constexpr const char* kConversion = "stod";
  static double Read(const std::string& text) { return std::stod(text); }
};

bool IsQuote(char c) { return c == '\'' || c == '`'; }

} // namespace

template <typename SignalSig, typename T>
bool ParseAdapterArg(std::string_view token, T& constant, int32_t& index, int position, std::string_view signalName,
                     std::string_view slotName) {
  using Args = SignatureArgs<SignalSig>;
  index = 0;
  for (int32_t k = 1; k <= 3; ++k) {
    const char reference[] = {'$', static_cast<char>('0' + k)};
    if (token != std::string_view(reference, 2))
      continue;
    if (k > Args::kArity) {
      CLog::Log(kDescription, LogError, "Can't connect argument ", token, " of signal ", signalName, " to argument ",
                position, " of slot ", slotName, ": signal has ", Args::kArity, " arguments.");
      return false;
    }
    if (!Args::template HasArgumentOfType<T>(k)) {
      CLog::Log(kDescription, LogError, "Can't connect argument ", token, " of signal ", signalName, " to argument ",
                position, " of slot ", slotName, ": not the same type");
      return false;
    }
    index = k;
    return true;
  }

  if constexpr (std::is_same_v<T, std::string>) {
    if (token.size() < 2 || !IsQuote(token.front()) || token.back() != token.front()) {
      CLog::Log(kDescription, LogError, "Bad value ", token, " for argument ", position, " of slot ", slotName,
                ": Strings need to be between single quotes ' or back quotes `.");
      return false;
    }
    constant.assign(token.substr(1, token.size() - 2));
    return true;
  } else {
    using Reading = NumberReading<T>;
    bool outOfRange = false;
    try {
      constant = Reading::Read(std::string(token));
      return true;
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
      outOfRange = true;
    }
    const std::string exception = outOfRange ? std::string(Reading::kConversion) + " argument out of range"
                                             : std::string("invalid ") + Reading::kConversion + " argument";
    CLog::Log(kDescription, LogError, "Bad value '", token, "' for argument ", position, " of slot ", slotName,
              ". Expected a ", Reading::kType, ".\n(exception: ", exception, ")");
    return false;
  }
}

#define NV_PARSE_ADAPTER_ARG(TYPE, T)                                                                                  \
  template bool ParseAdapterArg<SignatureFor<TYPE>::type, T>(std::string_view, T&, int32_t&, int, std::string_view,    \
                                                             std::string_view);
#define NV_PARSE_ADAPTER_ARGS(TYPE)                                                                                    \
  NV_PARSE_ADAPTER_ARG(TYPE, int)                                                                                      \
  NV_PARSE_ADAPTER_ARG(TYPE, float)                                                                                    \
  NV_PARSE_ADAPTER_ARG(TYPE, double)                                                                                   \
  NV_PARSE_ADAPTER_ARG(TYPE, std::string)

NV_PARSE_ADAPTER_ARGS(e_void_void)
NV_PARSE_ADAPTER_ARGS(e_void_int)
NV_PARSE_ADAPTER_ARGS(e_void_int_int)
NV_PARSE_ADAPTER_ARGS(e_void_int_int_int)
NV_PARSE_ADAPTER_ARGS(e_void_int_float)
NV_PARSE_ADAPTER_ARGS(e_void_string)
NV_PARSE_ADAPTER_ARGS(e_void_string_string)
NV_PARSE_ADAPTER_ARGS(e_void_string_int)
NV_PARSE_ADAPTER_ARGS(e_void_string_int_int)
NV_PARSE_ADAPTER_ARGS(e_void_double)
NV_PARSE_ADAPTER_ARGS(e_void_double_double)
NV_PARSE_ADAPTER_ARGS(e_void_double_int)
NV_PARSE_ADAPTER_ARGS(e_void_string_double)

#undef NV_PARSE_ADAPTER_ARGS
#undef NV_PARSE_ADAPTER_ARG

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
