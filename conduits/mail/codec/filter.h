// The mail filter of one run: which desktop messages go to the handheld and
// how long a body may be there. Filled from the handheld's mail preferences.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "conduits/mail/store/indexed_collection.h"

// The filter's mode; any other value rejects every message.
inline constexpr int32_t kFilterAllMail = 0;
inline constexpr int32_t kFilterSendOnly = 1;
inline constexpr int32_t kFilterUnreadOnly = 3;
inline constexpr int32_t kFilterSkipMatching = 100;
inline constexpr int32_t kFilterOnlyMatching = 101;

inline constexpr int32_t kFilterWordTo = 0;
inline constexpr int32_t kFilterWordFrom = 1;
inline constexpr int32_t kFilterWordSubject = 2;

inline constexpr int32_t kDefaultTruncationSize = 4000;
// A longer filter word keeps its first this many characters.
inline constexpr size_t kMaxFilterWordLength = 1023;

class CFilterType {
 public:
  static constexpr std::string_view kClassName = "CFilterType";
  static constexpr uint16_t kSchema = 1;

  CFilterType() = default;
  CFilterType(int32_t type, std::string word) : type(type), word(std::move(word)) {}

  int32_t type = kFilterWordTo;
  std::string word;
};

class CFilterTypeMgr : public CIndexedCollection<CFilterType> {
 public:
  static constexpr std::string_view kClassName = "CFilterTypeMgr";
  static constexpr uint16_t kSchema = 1;
};

class CFilter {
 public:
  static constexpr std::string_view kClassName = "CFilter";
  static constexpr uint16_t kSchema = 1;

  std::string signature;
  int32_t truncationSize = kDefaultTruncationSize;
  int32_t mode = kFilterAllMail;
  int32_t getHighPriority = 1;  // exactly 1: high-priority mail is always copied
  int32_t toWordCount = 0;
  int32_t fromWordCount = 0;
  int32_t subjectWordCount = 0;
  CFilterTypeMgr words;
};
