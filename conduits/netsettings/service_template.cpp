#include "conduits/netsettings/service_template.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <system_error>

#include "conduits/netsettings/conduit_log.h"
#include "conduits/netsettings/netsettings_texts.h"
#include "shared/byte_order.h"

namespace {

constexpr size_t kMaxExceptionText = 255;
constexpr uint32_t kMsPerMinute = 60000;
constexpr size_t kStringsWhenZero = 5;
constexpr char kMask[] = "********";

bool IsBlank(char c) {
  return c == ' ' || c == '\t';
}

char Lower(char c) {
  return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (Lower(a[i]) != Lower(b[i])) return false;
  }
  return true;
}

// The leading decimal digits; none gives 0. Wraps rather than overflowing.
uint32_t LeadingNumber(std::string_view text) {
  uint32_t value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') break;
    value = value * 10 + static_cast<uint32_t>(c - '0');
  }
  return value;
}

// Where the password key of a line ends: the second word after "set", or the
// first or second word of a mistyped line; 0 without one.
size_t PasswordKeyEnd(const std::vector<TemplateWord>& words) {
  if (!words.empty() && EqualNoCase(words[0].text, "password")) return words[0].end;
  if (words.size() >= 2 && EqualNoCase(words[1].text, "password")) return words[1].end;
  return 0;
}

enum class SetKey {
  kServiceName,
  kUserId,
  kPassword,
  kPhoneNumber,
  kPrimaryDns,
  kSecondaryDns,
  kIpAddr,
  kCloseWait,
  kInactivityTimeout,
  kEstablishmentTimeout,
  kProtocol,
  kDynamicIp,
  kQueryDns,
};

struct SetEntry {
  const char* key;
  SetKey which;
};
constexpr SetEntry kSetTable[] = {
    {"serviceName", SetKey::kServiceName},
    {"userID", SetKey::kUserId},
    {"password", SetKey::kPassword},
    {"phoneNumber", SetKey::kPhoneNumber},
    {"primaryDNS", SetKey::kPrimaryDns},
    {"secondaryDNS", SetKey::kSecondaryDns},
    {"ipAddr", SetKey::kIpAddr},
    {"closewait", SetKey::kCloseWait},
    {"inactivityTimeout", SetKey::kInactivityTimeout},
    {"establishmentTimeout", SetKey::kEstablishmentTimeout},
    {"protocol", SetKey::kProtocol},
    {"dynamicIP", SetKey::kDynamicIp},
    {"queryDNS", SetKey::kQueryDns},
};

struct ScriptCommand {
  const char* command;
  const char* code;
};
constexpr ScriptCommand kScriptTable[] = {
    {"waitfor", "w"}, {"transmit", "s"},       {"getip", "g"},   {"delay", "d"},
    {"prompt", "a"},  {"waitforprompt", "sf"}, {"plugin", "sp"},
};
constexpr char kWaitForPromptPrefix[] = "WFP ";

void PutText(std::vector<uint8_t>& out, size_t& at, const std::string& text) {
  std::memcpy(out.data() + at, text.data(), text.size());
  at += text.size();
  out[at++] = 0;
}

}  // namespace

uint8_t MirrorServiceFlags(uint8_t flags) {
  uint8_t mirrored = 0;
  for (int i = 0; i < 8; ++i) {
    if ((flags >> i) & 1) mirrored |= static_cast<uint8_t>(1u << (7 - i));
  }
  return mirrored;
}

std::vector<TemplateWord> SplitTemplateLine(std::string_view line) {
  std::vector<TemplateWord> words;
  size_t at = 0;
  while (words.size() < kMaxTemplateWords) {
    while (at < line.size() && IsBlank(line[at])) ++at;
    if (at >= line.size()) break;
    if (line[at] == '"') {
      const size_t start = at + 1;
      size_t close = line.find('"', start);
      if (close == std::string_view::npos) close = line.size();
      words.push_back({std::string(line.substr(start, close - start)),
                       close < line.size() ? close + 1 : close});
      break;
    }
    if (line[at] == ';') break;
    const size_t start = at;
    while (at < line.size() && !IsBlank(line[at])) ++at;
    words.push_back({std::string(line.substr(start, at - start)), at});
  }
  return words;
}

int ParseIPv4(std::string_view text, uint32_t* value) {
  size_t at = 0;
  while (at < text.size() && IsBlank(text[at])) ++at;
  uint32_t result = 0;
  for (int part = 0; part < 4; ++part) {
    const size_t start = at;
    uint32_t number = 0;
    while (at < text.size() && text[at] >= '0' && text[at] <= '9') {
      number = number * 10 + static_cast<uint32_t>(text[at] - '0');
      if (number > 255) return 0;
      ++at;
    }
    if (at == start) return 0;
    result = result * 256 + number;
    if (part < 3) {
      if (at >= text.size() || text[at] != '.') return 0;
      ++at;
    }
  }
  if (at != text.size()) return 0;
  if (value != nullptr) *value = result;
  return 1;
}

CServiceTemplate::CServiceTemplate(CConduitLog* log) : log_(log) {}

size_t CServiceTemplate::ScriptSlot() const {
  const size_t count = fixed_.stringCount == 0 ? kStringsWhenZero : fixed_.stringCount;
  return count < kMaxServiceStrings ? count : kMaxServiceStrings;
}

void CServiceTemplate::Message(uint32_t stringId, std::string_view line) const {
  if (log_ != nullptr) log_->LogTextMessage(stringId, Masked(line), 0);
}

std::string CServiceTemplate::Masked(std::string_view line) const {
  if (continuesPassword_) return kMask;
  const size_t keyEnd = PasswordKeyEnd(SplitTemplateLine(line));
  if (keyEnd == 0) return std::string(line);
  const std::string_view rest = line.substr(keyEnd);
  bool blank = true;
  for (char c : rest) blank = blank && IsBlank(c);
  if (blank) return std::string(line);
  return std::string(line.substr(0, keyEnd)) + " " + kMask;
}

void CServiceTemplate::SetFlag(uint8_t recordBit, bool on) {
  const uint8_t bit = MirrorServiceFlags(recordBit);
  fixed_.flags =
      on ? static_cast<uint8_t>(fixed_.flags | bit) : static_cast<uint8_t>(fixed_.flags & ~bit);
}

int CServiceTemplate::ParseTemplateFile(const std::string& folder, const std::string& fileName) {
  fileName_ = fileName;
  folder_ = folder;
  texts_[0] = fileName.substr(0, fileName.find('.'));
  if (log_ != nullptr) log_->SetCurrentItem(fileName.c_str());

  const std::string path = folder + fileName;
  // Never blocks on a pipe and never follows a link out of the folder.
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
  if (fd < 0) {
    if (log_ != nullptr) log_->LogTextMessage(netset_text::kCantOpenFile, path, 0);
    return 0;
  }
  const bool parsed = ReadLines(fd, path);
  ::close(fd);
  return parsed ? 1 : 0;
}

bool CServiceTemplate::ReadLines(int fd, const std::string& path) {
  struct stat st {};
  if (::fstat(fd, &st) != 0 || (S_ISREG(st.st_mode) && st.st_size == 0)) {
    if (log_ != nullptr) log_->LogTextMessage(netset_text::kFileEmpty, path, 0);
    return false;
  }
  try {
    std::string text;
    char buffer[4096];
    for (;;) {
      const ssize_t n = ::read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) throw std::system_error(errno, std::generic_category());
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
    }
    ParseTemplateText(text);
  } catch (const std::exception& e) {
    std::string what = e.what();
    if (what.size() > kMaxExceptionText) what.resize(kMaxExceptionText);
    if (log_ != nullptr) log_->LogTextMessage(netset_text::kException, what, 0);
    return false;
  }
  return true;
}

void CServiceTemplate::ParseTemplateText(std::string_view text) {
  continuesPassword_ = false;
  size_t at = 0;
  while (at < text.size()) {
    size_t take = std::min(kMaxTemplateLine, text.size() - at);
    const size_t newline = text.substr(at, take).find('\n');
    if (newline != std::string_view::npos) take = newline + 1;
    const std::string_view chunk = text.substr(at, take);
    at += take;
    const bool continues = newline == std::string_view::npos && at < text.size();
    const std::string_view line =
        chunk.substr(0, chunk.find_first_of(std::string_view("\r\n\0", 3)));
    if (!line.empty()) ParseTemplateLine(line);
    if (!continues) {
      continuesPassword_ = false;
    } else if (!continuesPassword_) {
      continuesPassword_ = PasswordKeyEnd(SplitTemplateLine(line)) != 0;
    }
  }
  continuesPassword_ = false;
}

void CServiceTemplate::ParseTemplateLine(std::string_view line) {
  const std::string copy(line);
  const std::vector<TemplateWord> words = SplitTemplateLine(copy);
  if (words.empty()) return;
  if (EqualNoCase(words[0].text, "set")) {
    ApplySetCommand(words.size(), words, copy);
  } else {
    AddScriptCommand(words.size(), words, copy);
  }
}

void CServiceTemplate::ApplySetCommand(size_t wordCount, const std::vector<TemplateWord>& words,
                                       std::string_view line) {
  if (wordCount < 3 || words.size() < 3) {
    Message(netset_text::kSetTooFew, line);
    return;
  }
  const std::string& key = words[1].text;
  const std::string& value = words[2].text;
  const SetEntry* entry = nullptr;
  for (const SetEntry& e : kSetTable) {
    if (EqualNoCase(key, e.key)) entry = &e;
  }
  if (entry == nullptr) {
    Message(netset_text::kSetUnknown, line);
    return;
  }
  uint32_t address = 0;
  switch (entry->which) {
    case SetKey::kServiceName:
      SetText(texts_[0], value);
      break;
    case SetKey::kUserId:
      SetText(texts_[1], value);
      break;
    case SetKey::kPassword:
      SetText(texts_[2], value);
      break;
    case SetKey::kPhoneNumber:
      SetText(partB_[0], value);
      // "00" and an empty number mean there is no number to dial.
      SetFlag(kServicePhoneFlag, !value.empty() && !EqualNoCase(value, "00"));
      break;
    case SetKey::kPrimaryDns:
    case SetKey::kSecondaryDns:
    case SetKey::kIpAddr:
      if (ParseIPv4(value, &address) == 0) {
        Message(netset_text::kSetBadIp, line);
        return;
      }
      (entry->which == SetKey::kIpAddr       ? fixed_.ipAddress
       : entry->which == SetKey::kPrimaryDns ? fixed_.primaryDns
                                             : fixed_.secondaryDns) = address;
      break;
    case SetKey::kCloseWait:
      fixed_.closeWaitMs = LeadingNumber(value) * kMsPerMinute;
      break;
    case SetKey::kInactivityTimeout:
      fixed_.inactivityTimeout = static_cast<uint16_t>(LeadingNumber(value));
      break;
    case SetKey::kEstablishmentTimeout:
      fixed_.establishmentTimeout = static_cast<uint16_t>(LeadingNumber(value));
      break;
    case SetKey::kProtocol:
      if (EqualNoCase(value, "PPP")) {
        fixed_.interfaceCode = kInterfacePpp;
        SetFlag(kServiceCslipFlag, false);
      } else if (EqualNoCase(value, "SLIP")) {
        fixed_.interfaceCode = kInterfaceSlip;
        SetFlag(kServiceCslipFlag, false);
      } else if (EqualNoCase(value, "CSLIP")) {
        fixed_.interfaceCode = kInterfaceSlip;
        SetFlag(kServiceCslipFlag, true);
      } else {
        Message(netset_text::kSetProtocol, line);
      }
      break;
    case SetKey::kDynamicIp:
      SetFlag(kServiceDynamicIpFlag, EqualNoCase(value, "true"));
      break;
    case SetKey::kQueryDns:
      SetFlag(kServiceQueryDnsFlag, EqualNoCase(value, "true"));
      break;
  }
}

void CServiceTemplate::AddScriptCommand(size_t wordCount, const std::vector<TemplateWord>& words,
                                        std::string_view line) {
  if (wordCount == 0 || words.empty()) return;
  const ScriptCommand* command = nullptr;
  for (const ScriptCommand& c : kScriptTable) {
    if (EqualNoCase(words[0].text, c.command)) command = &c;
  }
  if (command == nullptr) {
    Message(netset_text::kUnknownCommand, line);
    return;
  }
  std::string argument = wordCount >= 2 && words.size() >= 2 ? words[1].text : std::string();
  if (std::strcmp(command->code, "sf") == 0) argument = kWaitForPromptPrefix + argument;
  if (scriptEntries_ >= kMaxScriptEntries) {
    Message(netset_text::kTooManyScriptLines, line);
    return;
  }
  std::string& script = texts_[ScriptSlot()];
  if (!script.empty()) script.pop_back();  // the closing NUL goes after the new entry
  script += command->code;
  script += ' ';
  script += argument;
  script += '\0';
  script += '\0';
  ++scriptEntries_;
}

int CServiceTemplate::PackServiceRecord() {
  const size_t stringCount = fixed_.stringCount == 0 ? kStringsWhenZero : fixed_.stringCount;
  const size_t strings = std::min(stringCount, kMaxServiceStrings);
  size_t partA = kServiceFixedBlockSize;
  for (size_t i = 0; i < strings; ++i) partA += texts_[i].size() + 1;
  const std::string& script = texts_[ScriptSlot()];
  partA += script.empty() ? 1 : script.size();
  partA += partA % 2;
  size_t partB = 2;
  for (const std::string& text : partB_) partB += text.size() + 1;

  packed_.assign(partA + partB, 0);
  uint8_t* p = packed_.data();
  PutBe32(p + 0, fixed_.interfaceCode);
  PutBe32(p + 4, fixed_.ipAddress);
  PutBe32(p + 8, fixed_.primaryDns);
  PutBe32(p + 12, fixed_.secondaryDns);
  PutBe32(p + 16, fixed_.closeWaitMs);
  PutBe16(p + 20, fixed_.inactivityTimeout);
  PutBe16(p + 22, fixed_.establishmentTimeout);
  p[24] = fixed_.stringCount;
  p[25] = MirrorServiceFlags(fixed_.flags);
  size_t at = kServiceFixedBlockSize;
  for (size_t i = 0; i < strings; ++i) PutText(packed_, at, texts_[i]);
  if (script.empty()) {
    packed_[at++] = 0;
  } else {
    std::memcpy(packed_.data() + at, script.data(), script.size());
    at += script.size();
  }
  at = partA;
  PutBe16(p + at, partBFlags_);
  at += 2;
  for (const std::string& text : partB_) PutText(packed_, at, text);
  packedSize_ = static_cast<uint16_t>(packed_.size());
  return 1;
}

void CServiceTemplate::SetStoredRecord(uint32_t recordId, const uint8_t* data, size_t size) {
  recordId_ = recordId;
  packed_.assign(data, data + size);
  packedSize_ = static_cast<uint32_t>(size);
}

int CServiceTemplate::UnpackServiceRecord() {
  const size_t size = std::min<size_t>(packedSize_, packed_.size());
  if (size < kServiceFixedBlockSize) return 0;
  const uint8_t* p = packed_.data();
  if (p[24] > kMaxServiceStrings) return 0;
  const void* end = std::memchr(p + kServiceFixedBlockSize, 0, size - kServiceFixedBlockSize);
  if (end == nullptr) return 0;
  fixed_.interfaceCode = ReadBe32(p + 0);
  fixed_.ipAddress = ReadBe32(p + 4);
  fixed_.primaryDns = ReadBe32(p + 8);
  fixed_.secondaryDns = ReadBe32(p + 12);
  fixed_.closeWaitMs = ReadBe32(p + 16);
  fixed_.inactivityTimeout = ReadBe16(p + 20);
  fixed_.establishmentTimeout = ReadBe16(p + 22);
  fixed_.stringCount = p[24];
  fixed_.flags = MirrorServiceFlags(p[25]);
  texts_[0].assign(reinterpret_cast<const char*>(p + kServiceFixedBlockSize));
  return 1;
}

bool CServiceTemplate::IsSameService(const CServiceTemplate& other) const {
  return !serviceName().empty() && !other.serviceName().empty() &&
         EqualNoCase(serviceName(), other.serviceName());
}
