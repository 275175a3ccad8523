// tandry: the manager program.
#include <memory>
#include <string>
#include <vector>

#include "manager/app/front_end_choice.h"
#include "manager/app/stop_signals.h"
#include "manager/app/tandry_app.h"

int main(int argc, char** argv) {
  // Before any thread starts, so that every thread keeps them blocked.
  app::BlockStopSignals();
  platform::MessageLoop& loop = platform::MessageLoop::Current();
  app::StopSignals stop(loop);
  // Before the application object, which may show a box as it starts.
  const std::unique_ptr<app::GraphicalFrontEnd> graphical = app::ChooseFrontEnd();
  std::vector<std::string> args(argv + (argc > 0 ? 1 : 0), argv + argc);
  app::CTandryApp theApp(loop, std::move(args));
  if (!theApp.InitInstance()) return theApp.anotherInstanceRuns() ? 0 : 1;
  loop.Run();
  return theApp.ExitInstance();
}
