// Numbers of the manager's texts (TDLANG.so and the manager's own table).
#pragma once

// Collects the text lists into one enum: LSTR keeps each entry's name and number and drops its
// text. tdlang_texts.cpp includes the same lists with another LSTR, so a new list must be added in
// both places.
enum TdlangId : unsigned {
#define LSTR(id, name, text) name = id,
#include "manager/strings/commands.inc"
#include "manager/strings/conduits.inc"
#include "manager/strings/controls.inc"
#include "manager/strings/dialogs.inc"
#include "manager/strings/identity.inc"
#include "manager/strings/inventory.inc"
#include "manager/strings/notifiers.inc"
#include "manager/strings/relay.inc"
#include "manager/strings/session.inc"
#include "manager/strings/session_log.inc"
#include "manager/strings/setup.inc"
#include "manager/strings/startup.inc"
#include "manager/strings/user_dialogs.inc"
#undef LSTR
};
