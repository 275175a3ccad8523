// Which front-end the manager shows itself through: the graphical one (the
// Qt library of the installation's library folder) when a display is there
// and the library loads, else the headless one. TANDRY_FRONT_END forces
// either: "qt" or "headless" (anything else, or unset, chooses by itself).
#pragma once

#include <memory>
#include <string>

namespace platform::ui {
class FrontEnd;
}

namespace app {

inline constexpr const char* kFrontEndVariable = "TANDRY_FRONT_END";
inline constexpr const char* kQtFrontEndLibrary = "libtandry_ui_qt.so";

enum class FrontEndChoice { kAuto, kHeadless, kGraphical };

FrontEndChoice ChoiceFromEnvironment();
// Auto: graphical only with $DISPLAY or $WAYLAND_DISPLAY set.
bool WantsGraphical(FrontEndChoice choice);

// The graphical front-end while it is the process's; destroying it goes back
// to the headless one. The library stays loaded: Qt does not unload.
class GraphicalFrontEnd {
 public:
  // Loads the library from folder and makes it the current front-end; null
  // with the reason in error when it does not load or Qt cannot start.
  static std::unique_ptr<GraphicalFrontEnd> Load(const std::string& folder, std::string& error);
  ~GraphicalFrontEnd();
  GraphicalFrontEnd(const GraphicalFrontEnd&) = delete;
  GraphicalFrontEnd& operator=(const GraphicalFrontEnd&) = delete;

 private:
  using Destroy = void (*)(platform::ui::FrontEnd*);
  GraphicalFrontEnd(platform::ui::FrontEnd* frontEnd, Destroy destroy)
      : frontEnd_(frontEnd), destroy_(destroy) {}
  platform::ui::FrontEnd* frontEnd_;
  Destroy destroy_;
};

// The choice made for this process: the graphical front-end when chosen and
// it loads (a forced one that does not load is named on standard error).
std::unique_ptr<GraphicalFrontEnd> ChooseFrontEnd();

}  // namespace app
