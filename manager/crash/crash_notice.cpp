/*
 * Sends a short datagram to the organizer's Unix socket when the process crashes, then lets the
 * signal take its default course. InstallCrashNotice builds the message and the address in static
 * storage before it registers OnCrash, so the handler only reads them. gAddressLength links the
 * two sides: it is zero while there is no usable address and is stored last.
 */
#include "manager/crash/crash_notice.h"

#include <signal.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

#include "platform/settings/settings_store.h"
#include "shared/byte_order.h"

namespace crash {
namespace {

constexpr int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGILL, SIGFPE, SIGABRT};
constexpr size_t kNoticeSize = 12;

// Everything the handler reads is made before it can run.
sockaddr_un gAddress;
std::atomic<uint32_t> gAddressLength{0};  // 0: no notice
uint8_t gNotice[kNoticeSize];
std::atomic<bool> gCrashed{false};
std::atomic<CrashHookForTest> gHook{nullptr};
static_assert(std::atomic<uint32_t>::is_always_lock_free && std::atomic<bool>::is_always_lock_free,
              "the handler needs lock-free atomics");

// A stack overflow leaves no room to run the handler on the thread's own stack.
alignas(16) char gAltStack[64 * 1024];

void SendNotice() {
  uint32_t length = gAddressLength.load(std::memory_order_acquire);
  if (length == 0) return;
  int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (fd < 0) return;
  // A full receiver queue loses the notice instead of holding up the dying process.
  sendto(fd, gNotice, kNoticeSize, MSG_DONTWAIT | MSG_NOSIGNAL,
         reinterpret_cast<const sockaddr*>(&gAddress), length);
  close(fd);
}

void OnCrash(int signal, siginfo_t*, void*) {
  // A second entry, from another thread or from a different signal raised inside the handler, ends
  // the process at once; SIGSEGV (11) gives exit code 139.
  if (gCrashed.exchange(true)) _exit(128 + signal);
  SendNotice();
  if (CrashHookForTest hook = gHook.load()) hook(signal);
  // The default action: the signal, raised again, is taken when the handler
  // returns (a fault simply happens again).
  struct sigaction byDefault {};
  byDefault.sa_handler = SIG_DFL;
  sigemptyset(&byDefault.sa_mask);
  sigaction(signal, &byDefault, nullptr);
  raise(signal);
}

void SetAddress(const std::string& path) {
  // Withdrawn first, so a crash during the rewrite finds no address instead of half of one.
  gAddressLength.store(0, std::memory_order_release);
  // The path needs room for its NUL, so one that fills sun_path completely is refused.
  if (path.empty() || path.front() != '/' || path.size() >= sizeof gAddress.sun_path) return;
  std::memset(&gAddress, 0, sizeof gAddress);
  gAddress.sun_family = AF_UNIX;
  std::memcpy(gAddress.sun_path, path.data(), path.size());
  // Counts the bytes before sun_path, the path and its NUL. The release store pairs with the
  // acquire in SendNotice.
  gAddressLength.store(static_cast<uint32_t>(offsetof(sockaddr_un, sun_path) + path.size() + 1),
                       std::memory_order_release);
}

void UseAltStackIfNone() {
  stack_t current{};
  // An alternate stack that is already set is kept. The setting holds for the calling thread only.
  if (sigaltstack(nullptr, &current) != 0 || !(current.ss_flags & SS_DISABLE)) return;
  stack_t ours{};
  ours.ss_sp = gAltStack;
  ours.ss_size = sizeof gAltStack;
  sigaltstack(&ours, nullptr);
}

}  // namespace

std::string OrganizerSocketKey() {
  return std::string(platform::kSuiteKey) + "\\Core";
}

bool InstallCrashNotice() {
  return InstallCrashNotice(platform::SettingsStore::ForCurrentUser().GetText(
      OrganizerSocketKey(), kOrganizerSocketValue, ""));
}

bool InstallCrashNotice(const std::string& organizerSocket) {
  PutLe32(gNotice, kOrganizerNotice);
  PutLe32(gNotice + 4, kNoticeCrashed);
  PutLe32(gNotice + 8, 0);
  SetAddress(organizerSocket);
  UseAltStackIfNone();
  struct sigaction action {};
  action.sa_sigaction = OnCrash;
  action.sa_flags = SA_SIGINFO | SA_ONSTACK;
  sigemptyset(&action.sa_mask);
  bool installed = true;
  for (int signal : kCrashSignals)
    installed = sigaction(signal, &action, nullptr) == 0 && installed;
  return installed;
}

void SetCrashHookForTest(CrashHookForTest hook) {
  gHook.store(hook);
}

}  // namespace crash
