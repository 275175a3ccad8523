/*
 * Settles the modes that need no words first, then lets high priority through, and then tests the
 * word lists. Words of one list are alternatives, but the three lists must all match, and an empty
 * list counts as matched. The mode finally turns that match into a verdict.
 */
#include "conduits/mail/codec/passes_filter.h"

#include "conduits/mail/text/ansi_case.h"

namespace {

// Lowers the text alone, so the caller must pass a word already lowered. The match is by
// substring: "ann" is found in "Joanna".
bool Holds(const std::string& text, const std::string& lowerWord) {
  return AnsiLower(text).find(lowerWord) != std::string::npos;
}

}  // namespace

int32_t PassesMailFilter(const CFilter& filter, const CMessage& message) {
  if (filter.mode == kFilterAllMail) return 1;
  if (filter.mode == kFilterUnreadOnly) {
    return message.readOnDesktop != 0 || message.readOnHandheld != 0 ? 0 : 1;
  }
  if (filter.getHighPriority == 1 && message.priority == kPriorityHigh) return 1;

  bool toMatched = filter.toWordCount == 0;
  bool fromMatched = filter.fromWordCount == 0;
  bool subjectMatched = filter.subjectWordCount == 0;
  // Set inside the loop alone, so a filter without words counts as not matched although its three
  // lists do.
  bool allMatched = false;
  for (int32_t i = 0; !allMatched; ++i) {
    const CFilterType* word = filter.words.Lookup(i);
    if (word == nullptr) break;
    const std::string lower = AnsiLower(word->word);
    if (word->type == kFilterWordTo && !toMatched) {
      int32_t pos = 0;
      for (CRecipient* r = message.recipients.NextRecipientOfType(&pos, kRecipientTo);
           r != nullptr && !toMatched;
           r = message.recipients.NextRecipientOfType(&++pos, kRecipientTo)) {
        toMatched = Holds(r->name, lower) || Holds(r->address, lower);
      }
    } else if (word->type == kFilterWordFrom && !fromMatched) {
      fromMatched = Holds(message.senderName, lower) || Holds(message.senderAddress, lower);
    } else if (word->type == kFilterWordSubject && !subjectMatched) {
      subjectMatched = Holds(message.subject, lower);
    }
    allMatched = toMatched && fromMatched && subjectMatched;
  }
  if (filter.mode == kFilterOnlyMatching) return allMatched ? 1 : 0;
  if (filter.mode == kFilterSkipMatching) return allMatched ? 0 : 1;
  return 0;
}
