// Attachment files that a read hands out. The mail provider makes private
// copies for each read: regular files of ours in a folder
// <temp>/tandrymail-XXXXXX/<n>/ that only we may enter. Only such a copy is
// ever deleted; a path the mail system names anywhere else (a user's own
// file, a link, a path with "..") is left where it is.
#pragma once

#include <string>
#include <string_view>

// The temporary folder the provider uses: $TMPDIR, else /tmp.
std::string MailTempFolder();
bool IsPrivateAttachmentCopy(std::string_view path);
// Deletes the file when it is a private copy (null and empty paths are
// nothing); true when it was deleted.
bool DeletePrivateAttachmentCopy(const char* path);
