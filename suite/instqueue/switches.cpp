/*
 * Copies the registry's switch flag into the queue's own key as 0 or 1; a missing flag counts as
 * 0.
 */
#include "suite/instqueue/instqueue.h"
#include "suite/instqueue/queue_store.h"

extern "C" int32_t InstallQueueOnSwitch() {
  platform::SettingsStore& store = instqueue::Store();
  uint32_t flag = store.GetNumber(instqueue::RegistryKey(), instqueue::kRegistrySwitchValue, 0);
  return store.SetNumber(instqueue::QueueKey(), instqueue::kSwitchValue, flag != 0 ? 1 : 0)
             ? INSTQUEUE_OK
             : INSTQUEUE_STORE_FAILED;
}
