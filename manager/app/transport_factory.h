// Where the application's transports come from: the transport library, or
// fakes in tests.
#pragma once

#include "transport/transport_base.h"

namespace app {

class TransportFactory {
 public:
  virtual ~TransportFactory() = default;
  virtual CTransportBase* MakeLocal() = 0;
  virtual CTransportBase* MakeModem() = 0;
  virtual CTransportBase* MakeNetwork() = 0;
};

// TransMakeLocalPAD, TransMakeModemPAD and TransMakeTCP.
TransportFactory& LinkservTransports();

}  // namespace app
