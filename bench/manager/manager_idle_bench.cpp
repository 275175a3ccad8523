// The CPU the real tandry uses while it waits for a handheld: network kind on,
// nothing connecting. It is started in a home of its own, left to settle, and
// its user and system time (from /proc) read over a fixed wall time.
//
//   manager_idle_bench [seconds]   (default 20)
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "tests/e2e/tandry_fixture.h"
#include "tests/support/temp_home.h"

namespace {

// utime + stime of a process in clock ticks, or none.
std::optional<unsigned long long> CpuTicks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  if (!std::getline(in, stat)) return std::nullopt;
  // The name in parentheses may hold blanks: count fields after the last ')'.
  const size_t close = stat.rfind(')');
  if (close == std::string::npos) return std::nullopt;
  std::istringstream fields(stat.substr(close + 2));
  std::string field;
  unsigned long long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && fields >> field; ++i) {
    if (i == 14) utime = std::stoull(field);
    if (i == 15) stime = std::stoull(field);
  }
  if (!fields) return std::nullopt;
  return utime + stime;
}

// Nanoseconds on the CPU, summed over the process's threads (from their
// schedstat: finer than the clock ticks of stat), or none.
std::optional<unsigned long long> CpuNanoseconds(pid_t pid) {
  const std::string tasks = "/proc/" + std::to_string(pid) + "/task";
  std::error_code ec;
  unsigned long long sum = 0;
  bool any = false;
  for (const auto& task : std::filesystem::directory_iterator(tasks, ec)) {
    std::ifstream in(task.path() / "schedstat");
    unsigned long long ns = 0;
    if (in >> ns) sum += ns, any = true;
  }
  if (ec || !any) return std::nullopt;
  return sum;
}

}  // namespace

int main(int argc, char** argv) {
  const int seconds = argc > 1 ? std::atoi(argv[1]) : 20;
  if (seconds <= 0) {
    std::fprintf(stderr, "usage: %s [seconds]\n", argv[0]);
    return 2;
  }
  testsupport::TempHome home;
  if (!e2e::UseNetworkOnly()) {
    std::fprintf(stderr, "cannot write the settings\n");
    return 1;
  }
  e2e::TandryProcess tandry;
  if (!tandry.Start() || !tandry.WaitReady()) {
    std::fprintf(stderr, "tandry did not start:\n%s", tandry.Stderr().c_str());
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // past start-up
  const pid_t pid = tandry.pid();
  const auto t0 = std::chrono::steady_clock::now();
  const std::optional<unsigned long long> before = CpuTicks(pid);
  const std::optional<unsigned long long> beforeNs = CpuNanoseconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  const std::optional<unsigned long long> after = CpuTicks(pid);
  const std::optional<unsigned long long> afterNs = CpuNanoseconds(pid);
  const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  const bool running = tandry.Running();
  tandry.Stop();
  if (!before || !after || !running) {
    std::fprintf(stderr, "tandry ended or its CPU time could not be read:\n%s",
                 tandry.Stderr().c_str());
    return 1;
  }
  const double tickMs =
      static_cast<double>(*after - *before) * 1000.0 / static_cast<double>(sysconf(_SC_CLK_TCK));
  // A thread that ended meanwhile drops out of the sum: then the ticks hold.
  const double cpuMs = beforeNs && afterNs && *afterNs >= *beforeNs
                           ? static_cast<double>(*afterNs - *beforeNs) / 1e6
                           : tickMs;
  const double perMinute = cpuMs * 60.0 / wall;
  const double percent = cpuMs / (wall * 1000.0) * 100.0;
  std::printf(
      "tandry idle over %.1f s: %.2f ms CPU (utime+stime %.0f ms), %.2f ms per minute,"
      " %.4f %% of one core (goal under 0.1 %%)\n",
      wall, cpuMs, tickMs, perMinute, percent);
  return 0;
}
