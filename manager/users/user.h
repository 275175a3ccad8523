// One account of the user database: a user (id 256 and up) or a profile
// (1 to 255), with its folder under the base directory, the handheld password
// it last saw and its per-conduit action preferences.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {
class ArchiveReader;
class ArchiveWriter;
}  // namespace platform

inline constexpr size_t kUserPasswordBytes = 32;

class CUserSyncPreference {
 public:
  static constexpr std::string_view kClassName = "CUserSyncPreference";
  static constexpr uint16_t kSchema = 1;

  CUserSyncPreference() = default;
  CUserSyncPreference(uint32_t creator, int32_t action) : creator(creator), action(action) {}
  bool operator==(const CUserSyncPreference&) const = default;

  // The fields only; the object tag is the array's business.
  void Serialize(platform::ArchiveWriter& out) const;
  bool Serialize(platform::ArchiveReader& in);

  uint32_t creator = 0;  // the conduit's creator number
  int32_t action = 0;    // a ConduitAction
};

class CUser {
 public:
  static constexpr std::string_view kClassName = "CUser";
  static constexpr uint16_t kSchema = 1;

  CUser() = default;
  CUser(std::string name, uint32_t id) : id_(id), name_(std::move(name)) {}
  bool operator==(const CUser&) const = default;

  uint32_t GetId() const { return id_; }
  void SetId(uint32_t id) { id_ = id; }
  const std::string& GetName() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // Relative to the database's base directory; a stored one may use '\\'.
  const std::string& GetDirectory() const { return directory_; }
  void SetDirectory(std::string directory) { directory_ = std::move(directory); }
  bool IsSynchronised() const { return synchronised_ != 0; }
  void SetSynchronised(bool synchronised) { synchronised_ = synchronised ? 1 : 0; }

  // The handheld's encoded password, zero-filled after its length.
  const std::array<uint8_t, kUserPasswordBytes>& GetPassword() const { return password_; }
  int32_t GetPasswordLength() const { return passwordLength_; }
  // Bytes and a length above 0: copied, at most 32. No bytes: cleared. Bytes
  // with a length of 0 or less: nothing changes.
  void SetPassword(const uint8_t* bytes, int32_t length);

  // Set replaces the action of the first preference of that creator, or
  // appends one. Find gives the action and the position, or -1 (the action
  // untouched).
  bool SetPermanentPreference(uint32_t creator, int32_t action);
  int32_t FindPermanentPreference(uint32_t creator, int32_t& action) const;
  bool SetTemporaryPreference(uint32_t creator, int32_t action);
  int32_t FindTemporaryPreference(uint32_t creator, int32_t& action) const;
  void RemoveTemporaryPreference(uint32_t creator);
  void ClearPermanentPreferences() { permanent_.clear(); }
  void ClearTemporaryPreferences() { temporary_.clear(); }
  const std::vector<CUserSyncPreference>& PermanentPreferences() const { return permanent_; }
  const std::vector<CUserSyncPreference>& TemporaryPreferences() const { return temporary_; }

  // The fields, preference arrays included; the object tag is the caller's.
  // A failed read leaves the account in an unspecified but valid state.
  void Serialize(platform::ArchiveWriter& out) const;
  bool Serialize(platform::ArchiveReader& in);

 private:
  uint32_t id_ = 0;
  std::string name_;
  std::string directory_;
  std::vector<CUserSyncPreference> temporary_;
  std::vector<CUserSyncPreference> permanent_;
  std::array<uint8_t, kUserPasswordBytes> password_{};
  uint16_t synchronised_ = 0;  // kept as stored, so that a file reads back as it was
  int32_t passwordLength_ = 0;
};
