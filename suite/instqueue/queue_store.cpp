/*
 * Builds the settings keys of the queue and the registry below the suite's key, and gives access
 * to the current user's store.
 */
#include "suite/instqueue/queue_store.h"

namespace instqueue {

std::string QueueKey() {
  return std::string(platform::kSuiteKey) + "\\Install Queue";
}

std::string RegistryKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

platform::SettingsStore& Store() {
  return platform::SettingsStore::ForCurrentUser();
}

}  // namespace instqueue
