// What the two simple-MAPI adapters share: the outgoing message built from
// a CMessage, a read message turned into one, the simple-MAPI date text.
// The outgoing message's texts, originator and recipients belong to the
// adapter; the read message and a resolved recipient belong to the mail
// system until they are given back.
#pragma once

#include <cstdint>
#include <ctime>
#include <deque>
#include <string>
#include <string_view>
#include <vector>

#include "conduits/mail/engine/mail_conduit.h"
#include "suite/mapi32/mapi_records.h"

// A library or function that is not there.
inline constexpr int32_t kMailNotAvailable = 0x1100;
inline constexpr size_t kMapiDateBuffer = 80;
inline constexpr size_t kMapiIdBuffer = 512;
inline constexpr size_t kMapiSubjectMax = 256;

class CMapiConduitBase : public CMailConduit {
 public:
  CMapiConduitBase(ConduitCallback callback, const ConduitRunInfo* info,
                   HLANG languageLibrary = nullptr);
  ~CMapiConduitBase() override;

  int32_t HasStableMailIds() override { return 0; }
  int32_t BuildOutgoingMail(CMessage& message) override;
  int32_t ConvertIncomingMail(CMessage& message) override;
  // The date text to a time (returned; 0 for an empty text).
  int32_t ParseMailDate() override;
  int32_t FormatMailDate(time_t time) override;
  int32_t FreeOutgoingMail() override;

  const MapiMessage& OutgoingMail() const { return outgoing_; }
  const char* DateText() const { return date_; }
  void SetDateText(std::string_view text);
  MapiMessage* ReadMessage() const { return read_; }

 protected:
  // The account the session logged on as: the sender of every outgoing
  // message, whatever the handheld record says.
  virtual std::string LogonAccount() = 0;

  // The text to resolve: lower case, and only what follows the first "ngw:".
  static std::string ResolvableName(std::string_view name);
  // Blanks trimmed, then one pair of enclosing single quotes and one of
  // enclosing double quotes removed.
  static std::string CleanResolvedName(std::string_view name);
  // What a find-next answer means: no more messages empties the current id
  // (and is no error), another failure is logged, a found id (cut within
  // its buffer, whatever the library wrote) becomes the current one.
  int32_t TakeFoundId(int32_t result, const char (&found)[kMapiIdBuffer]);
  // The end of ReadMail for a read that gave result: a failure is logged and
  // returned; a message read becomes the engine's current one, converted,
  // and the mail system's copy is given back.
  int32_t TakeReadMail(int32_t result);
  // Deletes the read message's attachment copies, unless the read was of
  // the envelope only (which reports no files).
  void DeleteReadAttachments();

  char* Keep(std::string text);

  uint32_t session_ = 0;
  MapiMessage outgoing_{};
  MapiMessage* read_ = nullptr;  // the mail system's
  bool readEnvelopeOnly_ = false;
  MapiRecipDesc* resolved_ = nullptr;  // the mail system's; stays set after its release
  char date_[kMapiDateBuffer] = {};

 private:
  std::deque<std::string> texts_;  // what outgoing_ points to
  MapiRecipDesc originator_{};
  std::vector<MapiRecipDesc> recipients_;
};

// A text the mail system handed out, read at most limit bytes far.
std::string OutsideText(const char* text, size_t limit);
