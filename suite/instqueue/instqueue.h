// The suite's install queue: files that wait, per user and install kind, to
// be installed on the handheld, and the install kinds themselves, kept in the
// current user's settings store. Same conventions as the conduit registry
// (suite/condreg/condreg.h): failures are below 0.
#pragma once

#include <cstdint>

extern "C" {

enum InstQueueResult : int32_t {
  INSTQUEUE_OK = 0,
  INSTQUEUE_STORE_FAILED = -3,  // the settings store could not be written
};

// Follows the manager's d or r switch (after ConduitRegistryOnSwitch): the
// queue takes over the registry's switch flag, so that both answer for the
// same installation state.
int32_t InstallQueueOnSwitch();
}
