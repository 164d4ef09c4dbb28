#pragma once

#include <clocale>
#include <locale>
#include <string>

namespace Norvane::Test {

// Switches the process, for the object's life, to a decimal comma, as a host may: the C++ global
// locale always, and LC_NUMERIC of the C library when a comma locale is installed.
class CommaLocale {
public:
  CommaLocale() : mSaved(std::locale()), mSavedC(std::setlocale(LC_NUMERIC, nullptr)) {
    struct Comma : std::numpunct<char> {
      char do_decimal_point() const override { return ','; }
    };
    std::locale::global(std::locale(std::locale::classic(), new Comma));
    for (const char* name : {"de_DE.UTF-8", "fr_FR.UTF-8", "de_DE", "fr_FR"})
      if (std::setlocale(LC_NUMERIC, name)) {
        mCLocale = name;
        break;
      }
  }
  ~CommaLocale() {
    std::setlocale(LC_NUMERIC, mSavedC.c_str());
    std::locale::global(mSaved);
  }
  CommaLocale(const CommaLocale&) = delete;
  CommaLocale& operator=(const CommaLocale&) = delete;

  // The C locale in force, empty when none with a comma is installed.
  const std::string& CLocaleName() const { return mCLocale; }

private:
  std::locale mSaved;
  std::string mSavedC;
  std::string mCLocale;
};

} // namespace Norvane::Test
