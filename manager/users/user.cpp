/*
 * Holds the password and preference rules of an account. Both preference lists go through the same
 * two helpers, which search by creator from the front, so list order decides which entry is found
 * and is also the order saved.
 */
#include "manager/users/user.h"

#include <algorithm>
#include <cstring>

namespace {

using Preferences = std::vector<CUserSyncPreference>;

bool SetIn(Preferences& list, uint32_t creator, int32_t action) {
  auto it = std::find_if(list.begin(), list.end(),
                         [creator](const CUserSyncPreference& p) { return p.creator == creator; });
  if (it != list.end()) {
    it->action = action;
  } else {
    list.emplace_back(creator, action);
  }
  return true;
}

int32_t FindIn(const Preferences& list, uint32_t creator, int32_t& action) {
  for (size_t i = 0; i < list.size(); ++i) {
    if (list[i].creator == creator) {
      action = list[i].action;
      return static_cast<int32_t>(i);
    }
  }
  return -1;
}

}  // namespace

void CUser::SetPassword(const uint8_t* bytes, int32_t length) {
  if (bytes == nullptr) {
    password_.fill(0);
    passwordLength_ = 0;
    return;
  }
  if (length <= 0) return;
  size_t n = std::min(static_cast<size_t>(length), kUserPasswordBytes);
  // Clearing first leaves no tail of a longer earlier password, which would make equal passwords
  // compare unequal.
  password_.fill(0);
  std::memcpy(password_.data(), bytes, n);
  passwordLength_ = static_cast<int32_t>(n);
}

bool CUser::SetPermanentPreference(uint32_t creator, int32_t action) {
  return SetIn(permanent_, creator, action);
}

int32_t CUser::FindPermanentPreference(uint32_t creator, int32_t& action) const {
  return FindIn(permanent_, creator, action);
}

bool CUser::SetTemporaryPreference(uint32_t creator, int32_t action) {
  return SetIn(temporary_, creator, action);
}

int32_t CUser::FindTemporaryPreference(uint32_t creator, int32_t& action) const {
  return FindIn(temporary_, creator, action);
}

void CUser::RemoveTemporaryPreference(uint32_t creator) {
  int32_t unused = 0;
  int32_t at = FindIn(temporary_, creator, unused);
  // Erases the first match only. Lists read from a file are not checked for duplicates, so a
  // second entry of that creator would remain and be found next.
  if (at >= 0) temporary_.erase(temporary_.begin() + at);
}
