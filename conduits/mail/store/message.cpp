/*
 * Writes one message as a plain run of fields and reads it back by position alone. Both directions
 * therefore have to name the same fields in the same order. The recipients come last, behind their
 * count, and each one handles its own part. The reader stops at the first failure and leaves the
 * fields read so far in the object, so a caller must discard a message that gave false.
 */
#include "conduits/mail/store/message.h"

#include <string>

#include "platform/archive/archive_reader.h"
#include "platform/archive/archive_writer.h"
#include "platform/text/format.h"

namespace {

// A recipient takes at least its type and two empty texts.
constexpr size_t kMinRecipientBytes = 6;

}  // namespace

// recordState, desktopReference and dropMark are left out. Adding or moving a field here shifts
// all that follow it, and existing files no longer read.
void CMessage::Serialize(platform::ArchiveWriter& out) const {
  out.PutU32(recordId);
  out.PutText(desktopId);
  out.PutI32(category);
  out.PutI32(readOnDesktop);
  out.PutI32(readOnHandheld);
  out.PutI32(onHandheld);
  out.PutI32(date);
  out.PutText(subject);
  out.PutText(senderName);
  out.PutText(senderAddress);
  out.PutText(body);
  out.PutI32(priority);
  out.PutI32(confirmRead);
  out.PutI32(confirmDelivery);
  out.PutI32(signature);
  out.PutI32(truncated);
  out.PutText(conversationId);
  out.PutI32(toCount);
  out.PutI32(ccCount);
  out.PutI32(bccCount);
  out.PutI32(reserved1);
  out.PutI32(reserved2);
  out.PutI32(recipients.GetCount());
  recipients.Enumerate([&out](int32_t, const CRecipient& r) { r.Serialize(out); });
}

bool CMessage::Serialize(platform::ArchiveReader& in) {
  recordState = kMessageUnchanged;
  desktopReference = {};
  dropMark = 0;
  recipients.RemoveAll();
  if (!(in.GetU32(recordId) && in.GetText(desktopId) && in.GetI32(category) &&
        in.GetI32(readOnDesktop) && in.GetI32(readOnHandheld) && in.GetI32(onHandheld) &&
        in.GetI32(date) && in.GetText(subject) && in.GetText(senderName) &&
        in.GetText(senderAddress) && in.GetText(body) && in.GetI32(priority) &&
        in.GetI32(confirmRead) && in.GetI32(confirmDelivery) && in.GetI32(signature) &&
        in.GetI32(truncated) && in.GetText(conversationId) && in.GetI32(toCount) &&
        in.GetI32(ccCount) && in.GetI32(bccCount) && in.GetI32(reserved1) &&
        in.GetI32(reserved2))) {
    return false;
  }
  // Taken before the count is read, so the error points at the count and not behind it.
  const size_t countAt = in.Offset();
  int32_t count = 0;
  if (!in.GetI32(count)) return false;
  // Refused before anything is made for it: the rest of the file could not
  // hold that many.
  if (count < 0 || static_cast<size_t>(count) > kMaxCollectionElements ||
      static_cast<size_t>(count) > in.Remaining() / kMinRecipientBytes) {
    // With 59 bytes left, 59 / 6 gives 9, so a count of 10 ends here. A negative count is tested
    // first, as the cast to size_t would make it huge.
    return in.FailAt(countAt, platform::FormatPrintf("a recipient count of %d that the file "
                                                     "cannot hold",
                                                     static_cast<int>(count)));
  }
  for (int32_t i = 0; i < count; ++i) {
    auto recipient = std::make_unique<CRecipient>();
    if (!recipient->Serialize(in)) return false;
    // Cannot find the collection full: it was emptied above and count is at most
    // kMaxCollectionElements.
    recipients.Append(std::move(recipient));
  }
  return true;
}
