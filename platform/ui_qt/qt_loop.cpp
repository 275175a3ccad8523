#include "platform/ui_qt/qt_loop.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSocketNotifier>
#include <QThread>
#include <QTimer>
#include <map>
#include <vector>

namespace platform::ui_qt {

namespace {

bool OnQtThread() {
  const QCoreApplication* app = QCoreApplication::instance();
  return app && QThread::currentThread() == app->thread();
}

// A notifier for each kind of readiness the set asks of each descriptor,
// one per descriptor and kind however often the set names it (a WaitFd
// target may also be watched); each one's activation runs onReady.
template <typename OnReady>
void AddNotifiers(std::vector<std::unique_ptr<QSocketNotifier>>& out, const pollfd* fds,
                  size_t count, OnReady onReady) {
  std::map<int, short> wanted;
  for (size_t i = 0; i < count; ++i) wanted[fds[i].fd] |= fds[i].events;
  for (const auto& [fd, events] : wanted) {
    auto add = [&](QSocketNotifier::Type type) {
      auto notifier = std::make_unique<QSocketNotifier>(fd, type);
      QObject::connect(notifier.get(), &QSocketNotifier::activated, notifier.get(),
                       [onReady, fd = fd] { onReady(fd); });
      out.push_back(std::move(notifier));
    };
    if (events & (POLLIN | POLLPRI)) add(QSocketNotifier::Read);
    if (events & POLLOUT) add(QSocketNotifier::Write);
  }
}

}  // namespace

QtLoopWait::QtLoopWait(MessageLoop& loop) : loop_(loop) {
  loop_.SetWaitFunction(
      [this](pollfd* fds, nfds_t count, int timeoutMs) { return Wait(fds, count, timeoutMs); });
}

QtLoopWait::~QtLoopWait() {
  loop_.SetWaitFunction(nullptr);
}

int QtLoopWait::Wait(pollfd* fds, nfds_t count, int timeoutMs) {
  if (waiting_ || !OnQtThread()) return poll(fds, count, timeoutMs);
  const int already = poll(fds, count, 0);
  if (already != 0) return already;

  waiting_ = true;
  QEventLoop wait;
  bool ended = false;
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  AddNotifiers(notifiers, fds, count, [&](int) {
    ended = true;
    wait.quit();
  });
  QTimer timer;
  timer.setSingleShot(true);
  timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&timer, &QTimer::timeout, &wait, [&] {
    ended = true;
    wait.quit();
  });
  if (timeoutMs >= 0) timer.start(timeoutMs);
  wait.exec();
  notifiers.clear();
  waiting_ = false;
  ++wakeUps_;
  // Qt refuses to run loops once the application is quitting: wait plainly then.
  if (!ended) return poll(fds, count, timeoutMs);
  return poll(fds, count, 0);
}

struct LoopDriving::Armed {
  std::vector<std::unique_ptr<QSocketNotifier>> notifiers;
  std::vector<pollfd> fds;
  QTimer timer;
};

LoopDriving::LoopDriving(MessageLoop& loop) : loop_(loop), armed_(std::make_unique<Armed>()) {
  armed_->timer.setSingleShot(true);
  armed_->timer.setTimerType(Qt::PreciseTimer);
  QObject::connect(&armed_->timer, &QTimer::timeout, &armed_->timer, [this] { Ready(-1); });
  Arm();
}

LoopDriving::~LoopDriving() {
  armed_->timer.stop();
  for (auto& n : armed_->notifiers) n->setEnabled(false);
}

void LoopDriving::Arm() {
  MessageLoop::WaitSet set;
  loop_.PrepareWait(set);
  // A notifier may be the one whose signal runs now: retire, never delete, them here.
  for (auto& n : armed_->notifiers) {
    n->setEnabled(false);
    n.release()->deleteLater();
  }
  armed_->notifiers.clear();
  armed_->fds = set.fds;
  AddNotifiers(armed_->notifiers, set.fds.data(), set.fds.size(), [this](int fd) { Ready(fd); });
  if (set.timeoutMs >= 0) {
    armed_->timer.start(set.timeoutMs);
  } else {
    armed_->timer.stop();
  }
}

void LoopDriving::Ready(int fd) {
  // Off while the loop dispatches: a nested modal run waits by itself.
  for (auto& n : armed_->notifiers) n->setEnabled(false);
  armed_->timer.stop();
  std::vector<pollfd> results;
  for (const pollfd& p : armed_->fds) {
    if (p.fd == fd) results.push_back(pollfd{.fd = p.fd, .events = p.events, .revents = 0});
  }
  if (!results.empty()) poll(results.data(), results.size(), 0);
  ++dispatches_;
  // A WM_QUIT stays queued for the loop that runs next; waking for it again would spin.
  if (loop_.DispatchReady(results.data(), results.size())) Arm();
}

}  // namespace platform::ui_qt
