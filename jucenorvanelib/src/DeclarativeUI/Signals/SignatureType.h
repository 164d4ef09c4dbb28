#pragma once

#include <boost/signals2/signal.hpp>

#include <cstdint>
#include <functional>
#include <string>
#include <type_traits>

namespace Norvane::JuceNorvaneLib::DeclarativeUI {

// The closed set of signatures that named signals and slots may have. The enumerator names are
// also the texts of the connector's messages. e_void_bytes has a name only: nothing registers
// or connects it.
enum SignatureType : int32_t {
  e_void_void = 0,
  e_void_int = 1,
  e_void_int_int = 2,
  e_void_int_int_int = 3,
  e_void_int_float = 4,
  e_void_string = 5,
  e_void_string_string = 6,
  e_void_string_int = 7,
  e_void_string_int_int = 8,
  e_void_double = 9,
  e_void_double_double = 10,
  e_void_double_int = 11,
  e_void_string_double = 12,
  e_void_bytes = 13,
};

// Signatures 0 to 12 can be registered, connected and adapted.
inline constexpr int32_t kConnectableSignatureCount = 13;

// The enumerator name of a value; "???" outside the 14 names.
const char* SignatureName(int32_t type);

// A named signal: one mutex of its own, slots called in connection order.
template <typename Sig> using Signal = boost::signals2::signal<Sig>;
// A named slot: a plain callable.
template <typename Sig> using SlotCallable = std::function<Sig>;

// The type number of a connectable signature; no value for any other function type.
template <typename Sig> struct SignatureOf;
#define NV_SIGNATURE_OF(SIG, TYPE)                                                                                     \
  template <> struct SignatureOf<SIG> : std::integral_constant<int32_t, TYPE> {}
NV_SIGNATURE_OF(void(), e_void_void);
NV_SIGNATURE_OF(void(int), e_void_int);
NV_SIGNATURE_OF(void(int, int), e_void_int_int);
NV_SIGNATURE_OF(void(int, int, int), e_void_int_int_int);
NV_SIGNATURE_OF(void(int, float), e_void_int_float);
NV_SIGNATURE_OF(void(const std::string&), e_void_string);
NV_SIGNATURE_OF(void(const std::string&, const std::string&), e_void_string_string);
NV_SIGNATURE_OF(void(const std::string&, int), e_void_string_int);
NV_SIGNATURE_OF(void(const std::string&, int, int), e_void_string_int_int);
NV_SIGNATURE_OF(void(double), e_void_double);
NV_SIGNATURE_OF(void(double, double), e_void_double_double);
NV_SIGNATURE_OF(void(double, int), e_void_double_int);
NV_SIGNATURE_OF(void(const std::string&, double), e_void_string_double);
#undef NV_SIGNATURE_OF

// The function type of a connectable type number.
template <int32_t Type> struct SignatureFor;
#define NV_SIGNATURE_FOR(TYPE, SIG)                                                                                    \
  template <> struct SignatureFor<TYPE> { using type = SIG; }
NV_SIGNATURE_FOR(e_void_void, void());
NV_SIGNATURE_FOR(e_void_int, void(int));
NV_SIGNATURE_FOR(e_void_int_int, void(int, int));
NV_SIGNATURE_FOR(e_void_int_int_int, void(int, int, int));
NV_SIGNATURE_FOR(e_void_int_float, void(int, float));
NV_SIGNATURE_FOR(e_void_string, void(const std::string&));
NV_SIGNATURE_FOR(e_void_string_string, void(const std::string&, const std::string&));
NV_SIGNATURE_FOR(e_void_string_int, void(const std::string&, int));
NV_SIGNATURE_FOR(e_void_string_int_int, void(const std::string&, int, int));
NV_SIGNATURE_FOR(e_void_double, void(double));
NV_SIGNATURE_FOR(e_void_double_double, void(double, double));
NV_SIGNATURE_FOR(e_void_double_int, void(double, int));
NV_SIGNATURE_FOR(e_void_string_double, void(const std::string&, double));
#undef NV_SIGNATURE_FOR

// What SignalConnector::CallWithSignature hands its functor: the selected signature as a type.
template <typename Sig> struct SignatureTag {
  using type = Sig;
  static constexpr int32_t value = SignatureOf<Sig>::value;
};

} // namespace Norvane::JuceNorvaneLib::DeclarativeUI
