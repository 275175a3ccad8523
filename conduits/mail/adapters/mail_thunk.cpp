/*
 * Registers the 16-bit library through functions fetched from the system library, which is loaded
 * once and kept for later calls. A nonzero result keeps the module for the release; zero clears
 * the procedure, whose pointer also marks that there is something to unregister.
 */
#include "conduits/mail/adapters/mail_thunk.h"

int32_t MailThunkRegistration::Register(void* module) {
  if (!kernel32_.loaded() && kernel32_.Load(kSystemLibrary)) {
    register_ = kernel32_.Function<thunk::RegisterFn>("UTRegister");
    unregister_ = kernel32_.Function<thunk::UnRegisterFn>("UTUnRegister");
  }
  if (register_ == nullptr) return 1;
  proc_ = nullptr;
  const int32_t result =
      register_(module, kThunkLibrary, "UTInit", "UTProc", &proc_, nullptr, nullptr);
  if (result != 0) {
    module_ = module;
  } else {
    proc_ = nullptr;
  }
  return result;
}

void MailThunkRegistration::Release() {
  // This must precede Free, since the function lives in the library being unloaded.
  if (proc_ != nullptr && unregister_ != nullptr) unregister_(module_);
  proc_ = nullptr;
  module_ = nullptr;
  register_ = nullptr;
  unregister_ = nullptr;
  kernel32_.Free();
}
