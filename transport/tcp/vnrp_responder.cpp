// The responder: a hidden window on the message loop, notified when its UDP
// socket has a datagram, answering queries for this PC's name.
#include <arpa/inet.h>
#include <sys/socket.h>

#include <string>

#include "platform/msgloop/message_loop.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/socket_errors.h"
#include "transport/tcp/vnrp.h"
#include "transport/tcp/vnrp_wire.h"

using namespace linkserv;

namespace {

constexpr uint32_t kReadMessage = platform::WM_USER + 1;
constexpr uint32_t kRetryTimer = 1;
constexpr int32_t kWindowFailed = 8;  // not enough memory to make the window

// Receives the socket's read notifications and the retry timer on the message loop. It keeps no
// data of its own; everything lives in the Responder.
class VnrpWindow : public platform::Window {
 protected:
  platform::LResult WindowProc(uint32_t message, platform::WParam wParam,
                               platform::LParam lParam) override;

 private:
  void OnReadNotification();
};

// One responder per process; never destroyed, so that it outlives every loop.
struct Responder {
  int socket = -1;
  // The loop's number for the socket watch; 0 means the socket is not watched.
  uint32_t watch = 0;
  VnrpWindow* window = nullptr;
  bool retryTimer = false;
  bool running = false;  // between start and stop
  // The port to ask for, where 0 lets the system pick; boundPort is the one actually got, and 0
  // while the socket is closed.
  uint16_t port = kVnrpPort;
  uint16_t boundPort = 0;
};

Responder& State() {
  static Responder* responder = new Responder;
  return *responder;
}

// Does nothing when no watch is set, so it may be called at any time.
void Unwatch(Responder& r) {
  if (r.watch != 0) platform::MessageLoop::Current().UnwatchFd(r.watch);
  r.watch = 0;
}

// Does nothing when a watch exists already or when the socket or window is missing, so callers
// need not check first.
void Watch(Responder& r) {
  if (r.watch == 0 && r.socket >= 0 && r.window != nullptr) {
    r.watch = platform::MessageLoop::Current().WatchFd(r.socket, platform::FD_READ,
                                                       r.window->hwnd(), kReadMessage);
  }
}

void CloseSocket(Responder& r) {
  // The watch goes first: once the socket is closed, its descriptor number can be given to another
  // file, and the loop would be watching that.
  Unwatch(r);
  net::CloseSocket(r.socket);
  r.boundPort = 0;
}

// Returns 0 or the error number. An earlier socket is closed first, as it would still hold the
// port; after a failure the new one is closed too.
int32_t OpenSocket(Responder& r) {
  CloseSocket(r);
  r.socket = socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (r.socket < 0) return net::LastSocketError();
  Watch(r);
  sockaddr_in any = net::MakeAddress(htonl(INADDR_ANY), r.port);
  int on = 1;
  sockaddr_in bound{};
  socklen_t size = sizeof bound;
  if (bind(r.socket, reinterpret_cast<sockaddr*>(&any), sizeof any) != 0 ||
      setsockopt(r.socket, SOL_SOCKET, SO_BROADCAST, &on, sizeof on) != 0 ||
      getsockname(r.socket, reinterpret_cast<sockaddr*>(&bound), &size) != 0) {
    // Read before CloseSocket, whose own system calls may change the error.
    int err = net::LastSocketError();
    CloseSocket(r);
    // A failure must not look like success, so an error number of 0 is replaced.
    return err != 0 ? err : net::kWsaEinval;
  }
  r.boundPort = ntohs(bound.sin_port);
  return 0;
}

platform::LResult VnrpWindow::WindowProc(uint32_t message, platform::WParam wParam,
                                         platform::LParam lParam) {
  switch (message) {
    case kReadMessage:
      OnReadNotification();
      return 0;
    case platform::WM_TIMER:
      if (wParam == kRetryTimer) {
        OnReadNotification();
        return 0;
      }
      break;
    case platform::WM_CLOSE: {
      Responder& r = State();
      if (r.retryTimer) platform::MessageLoop::Current().KillTimer(hwnd(), kRetryTimer);
      r.retryTimer = false;
      // Only the window goes here. The object stays allocated, as this very method is still
      // running on it; the next StartVnrpResponder deletes it.
      Destroy();
      return 0;
    }
  }
  return platform::Window::WindowProc(message, wParam, lParam);
}

// Runs for a notification and for the retry timer alike, and reads at most one datagram per call.
void VnrpWindow::OnReadNotification() {
  Responder& r = State();
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  if (r.retryTimer) loop.KillTimer(hwnd(), kRetryTimer);
  r.retryTimer = false;
  // A blocking network call pumps messages while it waits, so this method can be entered in the
  // middle of one.
  if (net::BlockingCallInProgress()) {
    // Read it a second later; until then the socket is not watched, so the
    // waiting datagram does not notify again and again.
    uint32_t retryMs =
        static_cast<uint32_t>(uint64_t{net::kVnrpRetryMs} * net::Timings().msPerSecond / 1000);
    // The delay scales with msPerSecond: at 1000 it is kVnrpRetryMs itself, and when a small value
    // makes the division yield 0 it becomes 1 ms.
    r.retryTimer = loop.SetTimer(hwnd(), kRetryTimer, retryMs > 0 ? retryMs : 1) != 0;
    Unwatch(r);
    return;
  }
  // Takes up the watch again after a retry had dropped it; otherwise no further datagram would be
  // noticed.
  Watch(r);
  // ResolveHost may have closed the socket since the message or timer was set off.
  if (r.socket < 0) return;

  uint8_t datagram[vnrp::kMaxDatagram];
  sockaddr_in from{};
  socklen_t size = sizeof from;
  ssize_t n = recvfrom(r.socket, datagram, sizeof datagram, MSG_DONTWAIT,
                       reinterpret_cast<sockaddr*>(&from), &size);
  if (n < 0) return;
  std::optional<vnrp::Datagram> query = vnrp::Decode(datagram, static_cast<size_t>(n));
  // Answers from other responders are dropped here as well, so two responders never keep answering
  // each other.
  if (!query || query->type != vnrp::kQuery || !TransIsSameHost(query->name.data())) return;

  // Whichever value stays unset leaves the asker's own address or mask in the answer.
  std::optional<uint32_t> address, mask;
  HostInfoType info{};
  if (TransGetHostInfo(&info) == 0) {
    uint32_t value = 0;
    std::string text = net::FieldText(info.address, sizeof info.address);
    if (!text.empty() && net::ParseDotted(text.c_str(), &value)) address = value;
    text = net::FieldText(info.subnetMask, sizeof info.subnetMask);
    if (!text.empty() && net::ParseDotted(text.c_str(), &value)) mask = value;
  }
  // The query's buffer becomes the answer, so sequence and name go back unchanged; the asker
  // matches on exactly these two.
  vnrp::MakeAnswer(datagram, static_cast<size_t>(n), address, mask);
  sendto(r.socket, datagram, static_cast<size_t>(n), MSG_NOSIGNAL,
         reinterpret_cast<sockaddr*>(&from), size);
}

}  // namespace

// Also works as a restart: the old socket and window are removed before new ones are made.
int32_t StartVnrpResponder() {
  Responder& r = State();
  CloseSocket(r);
  delete r.window;  // a window whose close is still queued
  r.window = nullptr;
  r.retryTimer = false;
  auto* window = new VnrpWindow;
  if (window->Create("Vnrp", "VNRP Window") == 0) {
    delete window;
    return kWindowFailed;
  }
  r.window = window;
  // Set before the socket is opened, so that after a failed bind a later ReopenResponderSocket
  // tries again.
  r.running = true;
  return OpenSocket(r);
}

// The socket closes at once, but the window only when the loop handles the posted WM_CLOSE.
// Clearing running first keeps a resolution that ends later from opening the socket again.
void StopVnrpResponder() {
  Responder& r = State();
  r.running = false;
  CloseSocket(r);
  if (r.window != nullptr && r.window->hwnd() != 0) {
    platform::PostMessage(r.window->hwnd(), platform::WM_CLOSE);
  }
}

namespace linkserv::vnrp {

// Queries use the new port at once; the responder takes it when its socket is next opened.
void SetPortForTest(uint16_t port) {
  State().port = port;
}
uint16_t ResponderPort() {
  return State().boundPort;
}
// The port that was set, not the one bound: after SetPortForTest(0) this stays 0 while
// ResponderPort gives the system's pick.
uint16_t QueryPort() {
  return State().port;
}

// Leaves running alone, which is how ReopenResponderSocket knows whether the responder was on.
void CloseResponderSocket() {
  CloseSocket(State());
}

void ReopenResponderSocket() {
  Responder& r = State();
  if (r.running && r.window != nullptr && r.window->hwnd() != 0) OpenSocket(r);
}

}  // namespace linkserv::vnrp
