// A notifier library for tests, built once for each name in NOTIFIER_NAME.
// Its answer to code c is the c-th character of $TEST_NOTIFIER_<NAME> ('0'
// refuses; a missing character agrees); $TEST_NOTIFIER_<NAME>_REFUSES, when
// set, refuses every call with that argument. Each call is appended to the file
// $TEST_NOTIFIER_LOG as "<name> <code> <argument> <n>", n counting the calls
// since the library was loaded.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {
int calls = 0;
}

extern "C" __attribute__((visibility("default"))) int32_t TD_Notify(int32_t code,
                                                                    int32_t argument) {
  ++calls;
  if (const char* log = std::getenv("TEST_NOTIFIER_LOG")) {
    if (FILE* file = std::fopen(log, "a")) {
      std::fprintf(file, "%s %d %d %d\n", NOTIFIER_NAME, code, argument, calls);
      std::fclose(file);
    }
  }
  if (const char* refuses = std::getenv("TEST_NOTIFIER_" NOTIFIER_NAME "_REFUSES")) {
    if (std::atol(refuses) == argument) return 0;
  }
  const char* answers = std::getenv("TEST_NOTIFIER_" NOTIFIER_NAME);
  if (answers == nullptr || code < 0 || static_cast<size_t>(code) >= std::strlen(answers)) return 1;
  return answers[code] == '0' ? 0 : 1;
}
