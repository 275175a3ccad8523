// One recipient of a mail message and a message's list of them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "conduits/mail/store/indexed_collection.h"

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

inline constexpr int32_t kRecipientOther = 0;  // a class the mail system has beside these
inline constexpr int32_t kRecipientTo = 1;
inline constexpr int32_t kRecipientCc = 2;
inline constexpr int32_t kRecipientBcc = 3;

class CRecipient {
 public:
  static constexpr std::string_view kClassName = "CRecipient";
  static constexpr uint16_t kSchema = 1;

  CRecipient() = default;
  CRecipient(int32_t type, std::string name, std::string address)
      : type(type), name(std::move(name)), address(std::move(address)) {}

  // Type, name, address, as mail.dat holds them.
  void Serialize(platform::ArchiveWriter& out) const;
  bool Serialize(platform::ArchiveReader& in);

  int32_t type = kRecipientOther;
  std::string name;
  std::string address;
};

class CRecipientMgr : public CIndexedCollection<CRecipient> {
 public:
  static constexpr std::string_view kClassName = "CRecipientMgr";
  static constexpr uint16_t kSchema = 1;

  // From *position up to count - 1, the first recipient of the type;
  // *position becomes its index, or the count when there is none. The next
  // one is found from *position + 1.
  CRecipient* NextRecipientOfType(int32_t* position, int32_t type) const;
};
