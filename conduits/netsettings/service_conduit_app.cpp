#include "conduits/netsettings/service_conduit_app.h"

#include "suite/vdcmn21/vdcmn21.h"

CServiceConduitApp::CServiceConduitApp(int32_t (*initDialogs)())
    : CConduitApp(ConduitStartup{nullptr, initDialogs != nullptr ? initDialogs : &InitVdcmn5DLL,
                                 nullptr, nullptr}) {}
