// A library that a setting may name but that is no notifier: it exports
// something, but not TD_Notify.
#include <cstdint>

extern "C" __attribute__((visibility("default"))) int32_t TD_Notified(int32_t, int32_t) {
  return 1;
}
