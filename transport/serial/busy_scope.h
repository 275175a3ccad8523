// Holds the transport's busy counter raised for a scope; the timer's
// keep-alive and the transport's other operations stay out meanwhile.
#pragma once

#include "transport/serial/transport_pad.h"

class CTransportPAD::BusyScope {
 public:
  explicit BusyScope(CTransportPAD& transport) : t_(transport) { Hold(); }
  ~BusyScope() { Release(); }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

  void Hold() {
    if (!held_) ++t_.m_nBusy, held_ = true;
  }
  void Release() {
    if (held_) --t_.m_nBusy, held_ = false;
  }

 private:
  CTransportPAD& t_;
  bool held_ = false;
};
