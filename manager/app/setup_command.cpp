/*
 * Binds the Setup sheet to the application through a host of callbacks, so the sheet code need not
 * know CTandryApp. RunSetupSheet makes the host, FillSetupHost fills it, and the sheet calls back
 * through it until it returns. LocalAddresses stands apart and asks the system afresh at each
 * call.
 */
#include "manager/app/setup_command.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <netdb.h>
#include <netinet/in.h>
#include <unistd.h>

#include <memory>

namespace app {

void FillSetupHost(CTandryApp& app, setup::SetupHost& host) {
  host.closeTransports = [&app] { return app.CloseTransports(); };
  host.loadConnectionSettings = [&app](bool showErrors) {
    return app.LoadConnectionSettings(showErrors);
  };
  host.setActivity = [&app](int32_t value) { return app.SetActivity(value); };
  host.setStartupCradlePort = [&app](const std::string& port) { app.SetStartupCradlePort(port); };
  host.enterModal = [&app] { app.EnterModal(); };
  host.leaveModal = [&app] { app.LeaveModal(); };
  // The database object may be made by the first load.
  host.loadUsers = [&app, &host] {
    // A load may replace the database object, so host.users is fetched again even when the load
    // fails; a pointer kept from before could be stale.
    const bool loaded = app.LoadUsers();
    host.users = app.userMgr();
    return loaded;
  };
  // Borrowed: the application's unique_ptr owns the object.
  host.users = app.userMgr();
  host.networkCapable = app.networkCapable();
  host.listenForDevices = [&app](std::function<void()> changed) {
    app.SetSerialDevicesListener(std::move(changed));
  };
  host.devRoot = app.serialDevices().devRoot();
  host.localAddresses = LocalAddresses;
}

std::optional<std::vector<std::string>> LocalAddresses(std::string& hostName) {
  // One byte less is offered than the array holds, so a name cut at 255 characters still ends in a
  // zero.
  char name[256] = {};
  hostName = gethostname(name, sizeof name - 1) == 0 ? name : "";
  if (!hostName.empty()) {
    addrinfo hints{};
    hints.ai_flags = AI_CANONNAME;
    addrinfo* found = nullptr;
    if (getaddrinfo(hostName.c_str(), nullptr, &hints, &found) == 0) {
      // If the lookup fails or gives no canonical name, the plain host name stays.
      if (found->ai_canonname) hostName = found->ai_canonname;
      freeaddrinfo(found);
    }
  }
  ifaddrs* list = nullptr;
  // nullopt means the query failed; an empty vector means no IPv4 address was found. hostName is
  // already set in both cases.
  if (getifaddrs(&list) != 0) return std::nullopt;
  std::unique_ptr<ifaddrs, void (*)(ifaddrs*)> owned(list, freeifaddrs);
  std::vector<std::string> addresses;
  for (const ifaddrs* i = list; i != nullptr; i = i->ifa_next) {
    // An interface may have no address at all, so the null test must come before the family is
    // read.
    if (!i->ifa_addr || i->ifa_addr->sa_family != AF_INET) continue;
    char text[INET_ADDRSTRLEN] = {};
    const auto* in = reinterpret_cast<const sockaddr_in*>(i->ifa_addr);
    if (inet_ntop(AF_INET, &in->sin_addr, text, sizeof text)) addresses.emplace_back(text);
  }
  return addresses;
}

void RunSetupSheet(CTandryApp& app, const std::function<void(setup::CSetupSheet&)>& user) {
  setup::SetupHost host;
  FillSetupHost(app, host);
  setup::RunSetupSheet(host, user);
}

}  // namespace app
