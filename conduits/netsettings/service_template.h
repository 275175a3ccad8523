// One network service for the handheld: built from a template file (a small
// text of "set" lines and login-script commands) or taken back from a record
// of the handheld's network database, and packed into that record.
//
// Record: part A (26-byte fixed block, the service strings, the login script,
// a pad byte to even length) then part B (two zero bytes, four strings, the
// first the phone number); big-endian.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class CConduitLog;

inline constexpr size_t kServiceFixedBlockSize = 26;
inline constexpr size_t kMaxServiceStrings = 8;
inline constexpr size_t kMaxScriptEntries = 51;
// A longer physical line is read as several.
inline constexpr size_t kMaxTemplateLine = 253;
inline constexpr size_t kMaxTemplateWords = 20;

inline constexpr uint32_t kInterfacePpp = 0x7070705F;   // "ppp_"
inline constexpr uint32_t kInterfaceSlip = 0x736C6970;  // "slip"

// Bits of the record's flags byte.
inline constexpr uint8_t kServicePhoneFlag = 0x01;
inline constexpr uint8_t kServiceDynamicIpFlag = 0x02;
inline constexpr uint8_t kServiceCslipFlag = 0x04;
inline constexpr uint8_t kServiceQueryDnsFlag = 0x08;

// The fixed block in host order; flags as the object holds them: its bit i
// is the record's bit 7 - i.
struct ServiceFixedBlock {
  uint32_t interfaceCode = kInterfacePpp;
  uint32_t ipAddress = 0;
  uint32_t primaryDns = 0;
  uint32_t secondaryDns = 0;
  uint32_t closeWaitMs = 60000;
  uint16_t inactivityTimeout = 0;
  uint16_t establishmentTimeout = 0;
  uint8_t stringCount = kMaxServiceStrings;
  uint8_t flags = 0xC0;  // phone and dynamic IP
};

// Record bits to object bits and back.
uint8_t MirrorServiceFlags(uint8_t flags);

// One word of a template line and where it ends in the line.
struct TemplateWord {
  std::string text;
  size_t end = 0;
};
// The words of a line: blanks and tabs between them, at most 20, a word that
// starts with ';' ends the line, a quoted word runs to its closing quote (or
// the line's end) and is the last one.
std::vector<TemplateWord> SplitTemplateLine(std::string_view line);

// 1 with the value for four dotted decimal numbers of 0 to 255 (blanks and
// tabs allowed before the first, nothing after the last), else 0.
int ParseIPv4(std::string_view text, uint32_t* value);

class CServiceTemplate {
 public:
  // Messages go to the log; none when it is null.
  explicit CServiceTemplate(CConduitLog* log);
  virtual ~CServiceTemplate() = default;

  // 1 parsed (messages may have been logged for single lines), 0 when the
  // file could not be read.
  int ParseTemplateFile(const std::string& folder, const std::string& fileName);
  // The lines of a template text, as a file's lines are read.
  void ParseTemplateText(std::string_view text);
  void ParseTemplateLine(std::string_view line);
  void ApplySetCommand(size_t wordCount, const std::vector<TemplateWord>& words,
                       std::string_view line);
  void AddScriptCommand(size_t wordCount, const std::vector<TemplateWord>& words,
                        std::string_view line);

  int PackServiceRecord();
  // From the packed record buffer (a record read from the handheld): the
  // fixed block and the service name. 0, and nothing taken, when the record
  // is shorter than the fixed block, counts more strings than it can hold
  // or has no end to its first string.
  int UnpackServiceRecord();
  // The record as read: size bytes of data.
  void SetStoredRecord(uint32_t recordId, const uint8_t* data, size_t size);

  // Both have a service name and the names are equal without regard to case.
  bool IsSameService(const CServiceTemplate& other) const;

  const ServiceFixedBlock& fixedBlock() const { return fixed_; }
  uint8_t recordFlags() const { return MirrorServiceFlags(fixed_.flags); }
  // Service string i (0 the name, 1 the user, 2 the password); empty = none.
  const std::string& serviceString(size_t i) const { return texts_.at(i); }
  const std::string& serviceName() const { return texts_[0]; }
  const std::string& phoneNumber() const { return partB_[0]; }
  // Entries each NUL-terminated and one more NUL; empty without script.
  const std::string& script() const { return texts_[ScriptSlot()]; }
  size_t scriptEntries() const { return scriptEntries_; }

  const std::vector<uint8_t>& packedRecord() const { return packed_; }
  uint32_t packedSize() const { return packedSize_; }
  uint32_t recordId() const { return recordId_; }
  void SetRecordId(uint32_t id) { recordId_ = id; }
  uint8_t handle() const { return handle_; }
  void SetHandle(uint8_t handle) { handle_ = handle; }
  const std::string& fileName() const { return fileName_; }
  const std::string& folder() const { return folder_; }

 private:
  size_t ScriptSlot() const;
  void Message(uint32_t stringId, std::string_view line) const;
  // The line as a message may show it: the value of a password line hidden.
  std::string Masked(std::string_view line) const;
  void SetText(std::string& slot, std::string_view value) { slot.assign(value); }
  void SetFlag(uint8_t recordBit, bool on);
  bool ReadLines(int fd, const std::string& path);

  uint16_t partBFlags_ = 0;
  std::array<std::string, 4> partB_;
  ServiceFixedBlock fixed_;
  std::array<std::string, kMaxServiceStrings + 1> texts_;
  CConduitLog* log_;
  uint8_t handle_ = 0;
  uint32_t recordId_ = 0;
  std::vector<uint8_t> packed_;
  uint32_t packedSize_ = 0;
  std::string fileName_;
  std::string folder_;
  size_t scriptEntries_ = 0;
  bool continuesPassword_ = false;  // the line read is the rest of a password line
};
