/*
 * Connects the application to the transport library: its one factory passes each request on to the
 * library function for that kind.
 */
#include "manager/app/transport_factory.h"

#include "transport/linkserv.h"
#include "transport/serial/transport_pad.h"
#include "transport/tcp/transport_tcp.h"

namespace app {
namespace {

class Linkserv : public TransportFactory {
 public:
  CTransportBase* MakeLocal() override { return TransMakeLocalPAD(); }
  CTransportBase* MakeModem() override { return TransMakeModemPAD(); }
  CTransportBase* MakeNetwork() override { return TransMakeTCP(); }
};

}  // namespace

TransportFactory& LinkservTransports() {
  // Built on the first call and then shared by all callers.
  static Linkserv factory;
  return factory;
}

}  // namespace app
