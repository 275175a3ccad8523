// The network-settings conduit library's application object: its start-up
// makes the dialog library ready once per load; it has no help file of its
// own, so help goes to the application's default help file.
#pragma once

#include <cstdint>
#include <vector>

#include "conduits/shell/conduit_app.h"

class CServiceConduitApp : public CConduitApp {
 public:
  // The dialog library's start-up only; tests give their own.
  explicit CServiceConduitApp(int32_t (*initDialogs)() = nullptr);

  // Opens the application's default help at the context; recorded, so that
  // whoever shows help (and a test) sees it.
  void OpenHelp(uint32_t context) { helpContexts_.push_back(context); }
  const std::vector<uint32_t>& helpContexts() const { return helpContexts_; }

 private:
  std::vector<uint32_t> helpContexts_;
};
