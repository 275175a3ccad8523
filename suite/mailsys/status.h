// Results of the provider. A fault switch (faults.h) gives kFault with the
// code the test chose, which the library shapes return as it stands.
#pragma once

#include <cstdint>
#include <string>

namespace mailsys {

enum class Error {
  kNone,
  kFault,
  kNoAccount,
  kBadPassword,
  kAccountsFileUnsafe,  // group or world may read the accounts file
  kNoMessage,
  kBadId,
  kBadMessage,
  kIo,
  kSendFailed,
  kUnknownRecipient,
  kAmbiguousRecipient,
  kNoMoreMessages,
};

struct Status {
  Error error = Error::kNone;
  uint32_t faultCode = 0;
  std::string detail;

  bool ok() const { return error == Error::kNone; }
  static Status Ok() { return {}; }
  static Status Fail(Error e, std::string why = {}) { return {e, 0, std::move(why)}; }
};

}  // namespace mailsys
