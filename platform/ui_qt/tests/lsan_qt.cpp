// Leak suppressions for the Qt tests alone: Qt's platform plug-in and
// fontconfig keep what they load for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n"
         "leak:libQt6Gui.so\n"
         "leak:libqoffscreen.so\n"
         "leak:libqxcb.so\n"
         "leak:libQt6XcbQpa.so\n";
}
