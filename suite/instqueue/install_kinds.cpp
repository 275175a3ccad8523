/*
 * Looks up install kinds in a constant table, by index or by code, and hands them to C callers as
 * fixed-layout records or names. Both record calls share one path: KindAt turns an index out of
 * range into null, and Fill turns null into INSTQUEUE_BAD_ARGUMENT. Nothing here changes at run
 * time, so the calls can come in any order.
 */
#include "suite/instqueue/install_kinds.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string_view>

#include "suite/instqueue/instqueue.h"

namespace instqueue {

const InstallKind* KindAt(int32_t index) {
  if (index < 0 || index >= static_cast<int32_t>(std::size(kInstallKinds))) return nullptr;
  return &kInstallKinds[index];
}

// Codes are not indexes: code 1 is the entry at index 0, and code 0 finds nothing.
const InstallKind* KindWithCode(int32_t code) {
  for (const InstallKind& kind : kInstallKinds) {
    if (kind.code == code) return &kind;
  }
  return nullptr;
}

}  // namespace instqueue

namespace {

template <size_t N>
void Put(char (&field)[N], std::string_view text) {
  static_assert(N > 0);
  // Cuts the text to N - 1 bytes so that the NUL fits; a 64-byte field takes at most 63.
  size_t n = std::min(text.size(), N - 1);
  std::memcpy(field, text.data(), n);
  field[n] = '\0';
}

int32_t Fill(const instqueue::InstallKind* kind, InstallKindRecord* record, int32_t* size) {
  if (kind == nullptr || record == nullptr || size == nullptr) return INSTQUEUE_BAD_ARGUMENT;
  if (*size < static_cast<int32_t>(sizeof(InstallKindRecord))) {
    *size = sizeof(InstallKindRecord);
    return INSTQUEUE_BUFFER_TOO_SMALL;
  }
  // Built aside from zeroed memory, so the bytes past each text and the unused tail go out as
  // zero.
  InstallKindRecord filled{};
  Put(filled.directory, kind->directory);
  Put(filled.filter, kind->filter);
  filled.code = kind->code;
  Put(filled.library, kind->library);
  filled.creator = kind->creator;
  std::memcpy(record, &filled, sizeof filled);
  *size = sizeof(InstallKindRecord);
  return sizeof(InstallKindRecord);
}

}  // namespace

extern "C" int32_t CountInstallKinds() {
  return static_cast<int32_t>(std::size(instqueue::kInstallKinds));
}

extern "C" int32_t GetInstallKindRecord(int32_t index, InstallKindRecord* record, int32_t* size) {
  return Fill(instqueue::KindAt(index), record, size);
}

extern "C" int32_t ReadInstallKindRecord(int32_t kind, InstallKindRecord* record, int32_t* size) {
  // The table lists the kinds in the order of InstQueueKind.
  return Fill(instqueue::KindAt(kind), record, size);
}

extern "C" int32_t GetInstallKindName(int32_t index, char* buffer, int32_t* size) {
  if (buffer == nullptr || size == nullptr || *size < 1) return INSTQUEUE_BAD_ARGUMENT;
  buffer[0] = '\0';
  const instqueue::InstallKind* kind = instqueue::KindAt(index);
  if (kind == nullptr) return INSTQUEUE_BAD_ARGUMENT;
  size_t length = std::strlen(kind->name);
  // The NUL counts: "Install" has 7 letters, so a size of 7 fails and 8 is written back.
  if (length >= static_cast<size_t>(*size)) {
    *size = static_cast<int32_t>(length + 1);
    return INSTQUEUE_BUFFER_TOO_SMALL;
  }
  std::memcpy(buffer, kind->name, length + 1);
  *size = static_cast<int32_t>(length + 1);
  return *size;
}
