// The connection kinds and their transports.
#include "manager/app/tandry_app.h"
#include "manager/startup/manager_settings.h"
#include "platform/settings/settings_store.h"
#include "platform/ui/message_box.h"
#include "platform/ui/wait_cursor.h"

namespace app {

// Turns the current user's stored connection settings into listening transports.
// LoadConnectionSettings closes what was open, reads the settings and calls CreateTransports,
// which fills each enabled, empty slot from the factory and starts it through OpenTransport. One
// that fails to open is deleted and its slot set back to null, so a slot left filled holds a
// transport that is listening. The result tells whether at least one is.
bool CTandryApp::LoadConnectionSettings(bool showErrors) {
  if (busy_) return false;
  platform::ui::WaitCursor wait;
  CloseTransports();
  platform::SettingsStore& settings = platform::SettingsStore::ForCurrentUser();
  const std::string key = startup::ManagerKey();
  local_ = settings.GetNumber(key, "Local", 1) != 0;
  modem_ = settings.GetNumber(key, "Modem", 0) != 0;
  network_ = networkCapable_ && settings.GetNumber(key, "Network", 0) != 0;
  const bool any = CreateTransports(!showErrors);
  // A network transport that did not open is also switched off in the stored settings, so the next
  // load does not try it again. The local and modem settings stay as stored.
  if (networkCapable_ && network_ && (networkT_ == nullptr || !networkOpen_)) {
    settings.SetNumber(key, "Network", 0);
    network_ = false;
  }
  return any;
}

bool CTandryApp::CreateTransports(bool quiet) {
  const auto make = [&](bool enabled, CTransportBase*& slot, auto maker) {
    if (!enabled || slot != nullptr) return false;
    slot = maker();
    if (slot != nullptr && !OpenTransport(slot, quiet)) DeleteTransport(slot);
    return slot != nullptr;
  };
  make(local_, direct_, [this] { return factory_.MakeLocal(); });
  make(modem_, modemT_, [this] { return factory_.MakeModem(); });
  // Only an enabled network kind listens on the network port.
  if (network_ && networkT_ == nullptr) {
    networkOpen_ = false;
    // make also answers false for a slot already filled; without the test around it, a repeated
    // call would mark an open network transport as not open.
    networkOpen_ = make(true, networkT_, [this] { return factory_.MakeNetwork(); });
  }
  return direct_ != nullptr || modemT_ != nullptr || networkT_ != nullptr;
}

bool CTandryApp::OpenTransport(CTransportBase* transport, bool quiet) {
  platform::ui::WaitCursor wait;
  int32_t result = transport->Reset();
  if (result == 0) result = transport->StartListen();
  if (result != 0 && !quiet) {
    EnterModal();
    const std::string why = transport->GetLastErrorString();
    if (!why.empty())
      platform::ui::MessageBox(0, why, Title(), platform::ui::MB_OK | platform::ui::MB_SYSTEMMODAL);
    LeaveModal();
  }
  return result == 0;
}

bool CTandryApp::CloseTransports() {
  platform::ui::WaitCursor wait;
  // Cleared before the deletes, so it cannot be left pointing at a deleted transport.
  active_ = nullptr;
  for (CTransportBase** slot : {&direct_, &modemT_, &networkT_}) {
    if (*slot == nullptr) continue;
    (*slot)->StopListen();
    DeleteTransport(*slot);
  }
  return true;
}

void CTandryApp::DeleteTransport(CTransportBase*& slot) {
  delete slot;
  slot = nullptr;
}

}  // namespace app
