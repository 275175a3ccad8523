// The Setup command's link between the Setup sheet and the application: the
// sheet closes and re-creates the application's transports, writes its
// activity and reads its user database through these.
#pragma once

#include <functional>

#include "manager/app/tandry_app.h"
#include "manager/dialogs/setup_sheet.h"

namespace app {

// The host for one run of the sheet; it refers to app and to itself, so it
// must stay where it was made while the sheet runs.
void FillSetupHost(CTandryApp& app, setup::SetupHost& host);

// This PC's name and IPv4 addresses, as the TCP/IP settings dialog offers them.
std::optional<std::vector<std::string>> LocalAddresses(std::string& hostName);

// Runs the Setup sheet for the running manager (see setup::RunSetupSheet).
void RunSetupSheet(CTandryApp& app, const std::function<void(setup::CSetupSheet&)>& user = {});

}  // namespace app
