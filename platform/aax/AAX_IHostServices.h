#pragma once

#include "platform/aax/AAX.h"

// Services of the host that the module may use at any time after ACFStartup.
class AAX_IHostServices {
public:
  virtual ~AAX_IHostServices() = default;
  virtual AAX_Result HandleAssertFailure(const char* file, int32_t line, const char* note, int32_t flags) = 0;
};

// The module's access to the services that the host handed to ACFStartup (none before it).
class AAX_CHostServices {
public:
  static void Set(AAX_IHostServices* services);
  static AAX_IHostServices* Get();
  // Reports a failed condition with flags 1 (log only); nothing without host services.
  static void HandleAssertFailure(const char* file, int32_t line, const char* note,
                                  int32_t flags = AAX_eAssertFlags_Log);
};

// Reports through the host when a condition fails, then carries on.
#define AAX_REPORT_UNLESS(condition, text)                                                                             \
  do {                                                                                                                 \
    if (!(condition))                                                                                                  \
      AAX_CHostServices::HandleAssertFailure(__FILE__, __LINE__, (text));                                              \
  } while (false)
