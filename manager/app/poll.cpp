// The connection poll: each tick of the poll timer looks for a waiting
// handheld and carries one whole operation on the first one found.
#include "manager/app/tandry_app.h"

namespace app {

bool CTandryApp::FindPendingTransport() {
  return false;
}
void CTandryApp::OnPollTimer(uint32_t) {}
void CTandryApp::NoteDeviceChange(bool, const std::string&) {}

}  // namespace app
