// The plug-in's registration of the 16-bit mail library mapibr16 through
// the universal thunk of Kernel32.Dll (Kernel32.so in the plug-in folder):
// made at the first "mapi" run and kept until the plug-in unloads. The
// registration and its release name the same module.
#pragma once

#include <cstdint>

#include "conduits/mail/adapters/mail_library.h"
#include "suite/mapibr16/thunk_commands.h"

class MailThunkRegistration {
 public:
  static constexpr const char* kSystemLibrary = "Kernel32.Dll";
  static constexpr const char* kThunkLibrary = "mapibr16.DLL";

  MailThunkRegistration() = default;
  ~MailThunkRegistration() { Release(); }
  MailThunkRegistration(const MailThunkRegistration&) = delete;
  MailThunkRegistration& operator=(const MailThunkRegistration&) = delete;

  // The registration's result: nonzero when mapibr16 is registered, and
  // nonzero too when the system offers no UTRegister (the 16-bit adapter
  // then runs without a procedure); 0 when the registration failed.
  int32_t Register(void* module);
  // UTUnRegister when registered, then Kernel32.Dll is freed.
  void Release();

  // Null while mapibr16 is not registered.
  thunk::ThunkProc proc() const { return proc_; }

 private:
  MailLibrary kernel32_;
  thunk::RegisterFn register_ = nullptr;
  thunk::UnRegisterFn unregister_ = nullptr;
  thunk::ThunkProc proc_ = nullptr;
  void* module_ = nullptr;
};
