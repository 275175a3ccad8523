#include "platform/ui/front_end.h"

#include "platform/ui/headless_front_end.h"

namespace platform::ui {

namespace {
FrontEnd* current = nullptr;  // null: the headless one
}  // namespace

HeadlessFrontEnd& Headless() {
  static HeadlessFrontEnd headless;
  return headless;
}

FrontEnd& CurrentFrontEnd() {
  return current ? *current : Headless();
}

void SetFrontEnd(FrontEnd* frontEnd) {
  current = frontEnd;
}

}  // namespace platform::ui
