// A library that loads but is no language library.
extern "C" int NotAStringTable() {
  return 0;
}
