/*
 * Decides between the graphical and the headless front-end and loads the graphical one from its
 * library. ChooseFrontEnd takes the choice from the environment, lets WantsGraphical settle the
 * automatic case, and calls Load. The returned object keeps the front-end in place, so the caller
 * must hold it as long as the interface is in use; null means headless.
 */
#include "manager/app/front_end_choice.h"

#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/files/paths.h"
#include "platform/ui/front_end.h"

namespace app {

namespace {

bool Set(const char* name) {
  const char* value = std::getenv(name);
  // A variable that is set but empty counts as unset.
  return value && *value;
}

}  // namespace

FrontEndChoice ChoiceFromEnvironment() {
  const char* value = std::getenv(kFrontEndVariable);
  // A string_view must not be built from a null pointer. The match is exact, so "Qt" falls through
  // to the automatic choice.
  const std::string_view v = value ? value : "";
  if (v == "qt") return FrontEndChoice::kGraphical;
  if (v == "headless") return FrontEndChoice::kHeadless;
  return FrontEndChoice::kAuto;
}

bool WantsGraphical(FrontEndChoice choice) {
  switch (choice) {
    case FrontEndChoice::kGraphical:
      return true;
    case FrontEndChoice::kHeadless:
      return false;
    case FrontEndChoice::kAuto:
      return Set("DISPLAY") || Set("WAYLAND_DISPLAY");
  }
  return false;
}

std::unique_ptr<GraphicalFrontEnd> GraphicalFrontEnd::Load(const std::string& folder,
                                                           std::string& error) {
  const std::string path = platform::JoinPath(folder, kQtFrontEndLibrary);
  if (!platform::FileExists(path)) {
    error = path + ": not there";
    return nullptr;
  }
  // Never unloaded (RTLD_NODELETE): Qt's threads and handlers outlive a dlclose.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
  if (!module) {
    const char* why = dlerror();
    error = why ? why : path + ": does not load";
    return nullptr;
  }
  using Create = platform::ui::FrontEnd* (*)();
  auto create = reinterpret_cast<Create>(dlsym(module, "TandryCreateQtFrontEnd"));
  auto destroy = reinterpret_cast<Destroy>(dlsym(module, "TandryDestroyQtFrontEnd"));
  // Both functions are required, because the library that created the front-end must also destroy
  // it.
  if (!create || !destroy) {
    error = path + ": not a front-end library";
    return nullptr;
  }
  platform::ui::FrontEnd* frontEnd = create();
  if (!frontEnd) {
    error = "no display can be reached";
    return nullptr;
  }
  platform::ui::SetFrontEnd(frontEnd);
  // The constructor is private, so make_unique cannot be used here.
  return std::unique_ptr<GraphicalFrontEnd>(new GraphicalFrontEnd(frontEnd, destroy));
}

GraphicalFrontEnd::~GraphicalFrontEnd() {
  // Taken out of use before it is destroyed, so that the process is not left with a dangling
  // front-end.
  platform::ui::SetFrontEnd(nullptr);
  destroy_(frontEnd_);
}

std::unique_ptr<GraphicalFrontEnd> ChooseFrontEnd() {
  const FrontEndChoice choice = ChoiceFromEnvironment();
  if (!WantsGraphical(choice)) return nullptr;
  std::string error;
  std::unique_ptr<GraphicalFrontEnd> graphical =
      GraphicalFrontEnd::Load(platform::PluginDir(), error);
  // Only a forced choice reports the failure; the automatic one falls back to headless silently.
  if (!graphical && choice == FrontEndChoice::kGraphical) {
    std::fprintf(stderr, "tandry: the graphical front-end is not used: %s\n", error.c_str());
  }
  return graphical;
}

}  // namespace app
