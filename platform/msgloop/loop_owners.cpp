// Owners of registrations: tagging what is registered under an OwnerScope and
// removing all of one owner's windows, timers and watches at once.
#include <algorithm>
#include <atomic>

#include "platform/msgloop/loop_impl.h"
#include "platform/msgloop/window_registry.h"

namespace platform {

RegistrationOwner MessageLoop::BeginOwner() {
  static std::atomic<RegistrationOwner> last{0};
  RegistrationOwner owner = ++last;
  if (owner == 0) owner = ++last;  // 32 bits outlast any process; never hand out 0
  return owner;
}

RegistrationOwner MessageLoop::CurrentOwner() const {
  return impl_->currentOwner;
}

void MessageLoop::RemoveAllOf(RegistrationOwner owner) {
  if (owner == 0) return;
  // Ended first, so that nothing its windows' WM_DESTROY or its running
  // callbacks register from now on survives the removal.
  if (std::find(impl_->endedOwners.begin(), impl_->endedOwners.end(), owner) ==
      impl_->endedOwners.end()) {
    impl_->endedOwners.push_back(owner);
  }
  detail::WindowRegistry& registry = detail::WindowRegistry::Get();
  for (Hwnd hwnd : registry.WindowsOf(this, owner)) {
    // Looked up again: an earlier one's WM_DESTROY may have destroyed it.
    if (Window* window = registry.Find(hwnd, this)) window->Destroy();
  }
  impl_->DropTimerMessages(impl_->timers.KillAllOwnedBy(owner));
  impl_->DropWatchMessages(impl_->watches.RemoveAllOwnedBy(owner));
}

bool MessageLoop::Impl::OwnerEnded() const {
  return currentOwner != 0 &&
         std::find(endedOwners.begin(), endedOwners.end(), currentOwner) != endedOwners.end();
}

OwnerScope::OwnerScope(RegistrationOwner owner, MessageLoop& loop)
    : loop_(loop), previous_(loop.impl_->currentOwner) {
  loop.impl_->currentOwner = owner;
}

OwnerScope::~OwnerScope() {
  loop_.impl_->currentOwner = previous_;
}

}  // namespace platform
