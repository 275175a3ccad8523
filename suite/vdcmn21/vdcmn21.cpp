// The dialog base library stand-in. The dialog work fills it in later; for
// now it only says what it is.
extern "C" __attribute__((visibility("default"))) const char* Vdcmn21Identify() {
  return "VDCMN21 dialog base";
}
