// users.dat in the class library's archive format: the account count, then
// each account as an object of class CUser (class record, schema 1) whose
// fields are id, name, directory, synchronised (16 bits), password length,
// the password bytes, then the permanent and the temporary preferences, each
// an array of CUserSyncPreference objects (creator, action).
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "manager/users/user.h"

namespace users {

using Accounts = std::vector<std::unique_ptr<CUser>>;

// False only for a database the format cannot hold (a text or count beyond
// 32 bits).
bool EncodeUsers(const Accounts& accounts, std::string& out);

// Appends the accounts of bytes to out. On a fault out holds every account
// read whole before it, and error says what and where. An empty object or a
// reference to an account read before adds nothing, so that no account or
// folder is owned twice; a password longer than 32 bytes keeps its first 32.
bool DecodeUsers(std::string_view bytes, Accounts& out, std::string& error);

}  // namespace users
