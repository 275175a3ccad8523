/*
 * Turns the account list into the bytes of users.dat and back. EncodeUsers and DecodeUsers handle
 * the count and each account's object tag, CUser::Serialize handles the fields, and the preference
 * helpers repeat the same count, tag and fields pattern one level down. One writer or reader
 * serves the whole file, because later tags refer back to classes and objects met earlier. Read
 * functions return false at the first fault, and the reader holds the message that DecodeUsers
 * passes on.
 */
#include "manager/users/user_archive.h"

#include <algorithm>

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"
#include "platform/text/format.h"

namespace users {
namespace {

using platform::ArchiveObjectTag;
using platform::ArchiveReader;
using platform::ArchiveWriter;

// The classes registered with the archive; a reader may meet any of them.
constexpr std::string_view kDesktopOptionsClass = "CDesktopOptions";
constexpr unsigned kClassSchema = 1;  // of every one of them
// Reading checks tags against this one number, while writing uses each class's own kSchema. If
// they differed, a saved file would be refused on load.
static_assert(CUser::kSchema == kClassSchema && CUserSyncPreference::kSchema == kClassSchema);

// The smallest array element: the tag of an empty object.
constexpr size_t kMinObjectBytes = 2;

bool IsKnownClass(std::string_view name) {
  return name == CUser::kClassName || name == CUserSyncPreference::kClassName ||
         name == kDesktopOptionsClass;
}

// Reads an element's tag and checks its class; isNew tells whether the
// element's fields follow.
bool GetElementTag(ArchiveReader& in, std::string_view expected, std::string_view role,
                   bool& isNew) {
  // Taken before the tag is read, so that a fault is reported where the element starts and not
  // after its tag.
  size_t at = in.Offset();
  ArchiveObjectTag tag;
  if (!in.GetObjectTag(tag)) return false;
  isNew = tag.kind == ArchiveObjectTag::Kind::kNew;
  // An empty object has no class to check. A reference does go on to the class check, but leaves
  // isNew false, so callers read no fields for it.
  if (tag.kind == ArchiveObjectTag::Kind::kNone) return true;
  std::string fault;
  if (!IsKnownClass(tag.className)) {
    fault = "an object of the unknown class '" + tag.className + "'";
  } else if (tag.className != expected) {
    fault = "an object of class " + tag.className + " where " + std::string(role) + " belongs";
  } else if (tag.schema != kClassSchema) {
    fault = platform::FormatPrintf("class %s of schema %u, where %u is read", tag.className.c_str(),
                                   static_cast<unsigned>(tag.schema), kClassSchema);
  } else {
    return true;
  }
  return in.FailAt(at, fault);
}

void PutPreferences(ArchiveWriter& out, const std::vector<CUserSyncPreference>& list) {
  out.PutCount(list.size());
  for (const CUserSyncPreference& p : list) {
    out.PutObjectTag(CUserSyncPreference::kClassName, CUserSyncPreference::kSchema);
    p.Serialize(out);
  }
}

bool GetPreferences(ArchiveReader& in, std::vector<CUserSyncPreference>& list) {
  uint32_t count = 0;
  if (!in.GetCount(count, kMinObjectBytes)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    bool isNew = false;
    if (!GetElementTag(in, CUserSyncPreference::kClassName, "a preference", isNew)) return false;
    // The count covers empty objects and references too, so the list can end up shorter than
    // count.
    if (!isNew) continue;
    CUserSyncPreference p;
    if (!p.Serialize(in)) return false;
    list.push_back(p);
  }
  return true;
}

}  // namespace
}  // namespace users

void CUserSyncPreference::Serialize(platform::ArchiveWriter& out) const {
  out.PutU32(creator);
  out.PutI32(action);
}

bool CUserSyncPreference::Serialize(platform::ArchiveReader& in) {
  return in.GetU32(creator) && in.GetI32(action);
}

// The order here is the file format and must match the reading Serialize below. passwordLength_
// stays within 0 to 32, as SetPassword and that reader both cap it, so the view never leaves the
// array.
void CUser::Serialize(platform::ArchiveWriter& out) const {
  out.PutU32(id_);
  out.PutText(name_);
  out.PutText(directory_);
  out.PutU16(synchronised_);
  out.PutU32(static_cast<uint32_t>(passwordLength_));
  out.PutBytes(std::string_view(reinterpret_cast<const char*>(password_.data()),
                                static_cast<size_t>(passwordLength_)));
  users::PutPreferences(out, permanent_);
  users::PutPreferences(out, temporary_);
}

bool CUser::Serialize(platform::ArchiveReader& in) {
  uint32_t storedLength = 0;
  std::string password;
  if (!in.GetU32(id_) || !in.GetText(name_) || !in.GetText(directory_) ||
      !in.GetU16(synchronised_) || !in.GetU32(storedLength)) {
    return false;
  }
  // The field holds 32 bytes; the rest of a longer password is passed over
  // so that the accounts after it still read.
  size_t kept = std::min<size_t>(storedLength, kUserPasswordBytes);
  // Tests the full stored length before any password byte is read, so the message can give that
  // length. With 40 stored and enough bytes left, 32 are then read and 8 skipped.
  if (storedLength > in.Remaining()) {
    return in.Fail(
        platform::FormatPrintf("a password of %u bytes runs past the end", storedLength));
  }
  if (!in.GetBytes(kept, password) || !in.Skip(storedLength - kept)) return false;
  // The array is cleared because the copy covers only the kept bytes, and an account being read
  // into may hold an older password.
  password_.fill(0);
  std::copy(password.begin(), password.end(), password_.begin());
  passwordLength_ = static_cast<int32_t>(kept);
  // GetPreferences appends, so old entries would otherwise stay in front of those read.
  permanent_.clear();
  temporary_.clear();
  return users::GetPreferences(in, permanent_) && users::GetPreferences(in, temporary_);
}

namespace users {

bool EncodeUsers(const Accounts& accounts, std::string& out) {
  ArchiveWriter writer;
  writer.PutCount(accounts.size());
  for (const auto& account : accounts) {
    writer.PutObjectTag(CUser::kClassName, CUser::kSchema);
    account->Serialize(writer);
  }
  // The writer is asked once, after everything is put, and out is left untouched if it failed.
  if (!writer.ok()) return false;
  out = writer.Bytes();
  return true;
}

bool DecodeUsers(std::string_view bytes, Accounts& out, std::string& error) {
  ArchiveReader in(bytes);
  uint32_t count = 0;
  bool ok = in.GetCount(count, kMinObjectBytes);
  for (uint32_t i = 0; ok && i < count; ++i) {
    bool isNew = false;
    ok = GetElementTag(in, CUser::kClassName, "an account", isNew);
    // On a fault, continue leads to the loop condition, which then ends the loop because ok is
    // false.
    if (!ok || !isNew) continue;
    auto account = std::make_unique<CUser>();
    ok = account->Serialize(in);
    // A partly read account is dropped here, while those appended earlier stay in out.
    if (ok) out.push_back(std::move(account));
  }
  // Leftover bytes count as a fault even though every counted element was read. The accounts
  // remain in out, so a caller must look at the result and not just at the list.
  if (ok && in.Remaining() != 0) {
    ok = in.Fail(platform::FormatPrintf("%zu bytes after the last account", in.Remaining()));
  }
  if (!ok) error = in.Error();
  return ok;
}

}  // namespace users
