// The record-tables library stand-in. The record tables fill it in later; for
// now it only says what it is.
extern "C" __attribute__((visibility("default"))) const char* Rowtab21Identify() {
  return "rowtab21 record tables";
}
