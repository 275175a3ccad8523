/*
 * Reads message bytes with GMime and flattens the result into a ParsedMessage. ParseMessage takes
 * the headers first, then Visit walks the MIME tree depth first and sorts each leaf into a Walk:
 * plain texts, one HTML text, or attachments. The plain texts are joined to form the body, with
 * the HTML as the fallback. GMime hands out UTF-8, so conversion to Windows-1252 comes before a
 * text is cut to its byte limit.
 */
#include "suite/mailsys/mime_parse.h"

#include <gmime/gmime.h>

#include <memory>

#include "suite/mailsys/gmime_init.h"
#include "suite/mailsys/text_forms.h"

namespace mailsys {
namespace {

// For objects the caller owns a reference to. Pointers that GMime only lends, such as parts,
// address lists and content types, must not be put in a Ref.
struct Unref {
  void operator()(gpointer p) const {
    if (p) g_object_unref(p);
  }
};
template <typename T>
using Ref = std::unique_ptr<T, Unref>;

// Takes over a string GLib allocated and frees it after copying; null becomes an empty string.
std::string Owned(char* text) {
  std::string s = text ? text : "";
  g_free(text);
  return s;
}

// Cutting comes last, when one character is one byte, so the limit can't split a character.
std::string HeaderText(const char* utf8, size_t limit) {
  return Cut(UnfoldHeader(Utf8ToWindows1252(utf8 ? utf8 : "")), limit);
}

// Group members are added in place of the group, with the group's kind. The cap of 1000 counts
// what is already in out, so lists that share a vector share the cap.
void AddMailboxes(InternetAddressList* list, RecipientKind kind, std::vector<Recipient>& out) {
  if (!list) return;
  int n = internet_address_list_length(list);
  for (int i = 0; i < n && out.size() < 1000; ++i) {
    InternetAddress* a = internet_address_list_get_address(list, i);
    if (INTERNET_ADDRESS_IS_GROUP(a)) {
      AddMailboxes(internet_address_group_get_members(INTERNET_ADDRESS_GROUP(a)), kind, out);
      continue;
    }
    if (!INTERNET_ADDRESS_IS_MAILBOX(a)) continue;
    Recipient r;
    r.kind = kind;
    r.name = HeaderText(internet_address_get_name(a), kMaxNameBytes);
    r.address = HeaderText(internet_address_mailbox_get_addr(INTERNET_ADDRESS_MAILBOX(a)),
                           kMaxAddressBytes);
    out.push_back(std::move(r));
  }
}

std::string FirstMessageId(const char* header) {
  if (!header) return {};
  std::string_view h(header);
  size_t open = h.find('<');
  size_t close = open == std::string_view::npos ? open : h.find('>', open);
  std::string_view id = close == std::string_view::npos ? h : h.substr(open, close - open + 1);
  return Cut(UnfoldHeader(Utf8ToWindows1252(std::string(id))), kMaxConversationIdBytes);
}

// X-Priority decides alone when it is present, even with a value not known here; Importance is
// read only without it. Just the first character counts, so "1 (Highest)" is high.
Priority PriorityOf(GMimeObject* obj) {
  const char* x = g_mime_object_get_header(obj, "X-Priority");
  if (x) {
    while (*x == ' ' || *x == '\t') ++x;
    if (*x == '1' || *x == '2') return Priority::kHigh;
    if (*x == '4' || *x == '5') return Priority::kLow;
    return Priority::kNormal;
  }
  const char* imp = g_mime_object_get_header(obj, "Importance");
  if (imp && g_ascii_strncasecmp(imp, "high", 4) == 0) return Priority::kHigh;
  if (imp && g_ascii_strncasecmp(imp, "low", 3) == 0) return Priority::kLow;
  return Priority::kNormal;
}

// Writing the wrapper to a stream undoes the transfer encoding. The byte array belongs to the
// memory stream, so it is copied before mem goes out of scope.
std::string Decoded(GMimePart* part) {
  GMimeDataWrapper* content = g_mime_part_get_content(part);
  if (!content) return {};
  Ref<GMimeStream> mem(g_mime_stream_mem_new());
  if (g_mime_data_wrapper_write_to_stream(content, mem.get()) < 0) return {};
  GByteArray* bytes = g_mime_stream_mem_get_byte_array(GMIME_STREAM_MEM(mem.get()));
  return std::string(reinterpret_cast<const char*>(bytes->data), bytes->len);
}

struct Walk {
  std::vector<std::string> plain;
  std::string html;
  std::vector<ParsedAttachment> attachments;
};

// Attachments past the hundredth are dropped without an error. An embedded message is not a
// GMimePart and has no file name to ask for, so it takes the fallback name.
void AddAttachment(GMimeObject* obj, std::string content, const char* fallbackName, Walk& w) {
  if (w.attachments.size() >= 100) return;
  ParsedAttachment a;
  const char* name = GMIME_IS_PART(obj) ? g_mime_part_get_filename(GMIME_PART(obj)) : nullptr;
  a.fileName = CleanFileName(Utf8ToWindows1252(name ? name : fallbackName));
  GMimeContentType* type = g_mime_object_get_content_type(obj);
  a.mimeType = type ? Cut(Owned(g_mime_content_type_get_mime_type(type)), 63) : std::string();
  a.content = std::move(content);
  w.attachments.push_back(std::move(a));
}

void Visit(GMimeObject* obj, Walk& w);

// Visits one child and ignores the others, which don't become attachments either. The first direct
// text/plain child wins wherever it stands; without one the first child is taken, by custom the
// plainest form.
void VisitAlternative(GMimeMultipart* mp, Walk& w) {
  int n = g_mime_multipart_get_count(mp);
  GMimeObject* chosen = nullptr;
  for (int i = 0; i < n; ++i) {
    GMimeObject* child = g_mime_multipart_get_part(mp, i);
    GMimeContentType* t = g_mime_object_get_content_type(child);
    if (t && g_mime_content_type_is_type(t, "text", "plain")) {
      chosen = child;
      break;
    }
    if (!chosen) chosen = child;
  }
  if (chosen) Visit(chosen, w);
}

void Visit(GMimeObject* obj, Walk& w) {
  if (GMIME_IS_MULTIPART(obj)) {
    GMimeMultipart* mp = GMIME_MULTIPART(obj);
    GMimeContentType* t = g_mime_object_get_content_type(obj);
    if (t && g_mime_content_type_is_type(t, "multipart", "alternative")) {
      VisitAlternative(mp, w);
    } else {
      int n = g_mime_multipart_get_count(mp);
      for (int i = 0; i < n; ++i) Visit(g_mime_multipart_get_part(mp, i), w);
    }
  } else if (GMIME_IS_MESSAGE_PART(obj)) {
    GMimeMessage* inner = g_mime_message_part_get_message(GMIME_MESSAGE_PART(obj));
    // An embedded message is kept whole as one attachment, so its texts don't mix with the outer
    // body.
    if (inner)
      AddAttachment(obj, Owned(g_mime_object_to_string(GMIME_OBJECT(inner), nullptr)),
                    "message.eml", w);
  } else if (GMIME_IS_PART(obj)) {
    GMimePart* part = GMIME_PART(obj);
    GMimeContentType* t = g_mime_object_get_content_type(obj);
    bool text = t && g_mime_content_type_is_type(t, "text", "*");
    bool inlineText = text && !g_mime_part_is_attachment(part);
    // Inline text is read through the text part, which also decodes its charset. Only the first
    // HTML text is kept; later ones, other text types and parts marked as attachments go to
    // AddAttachment as decoded bytes in their own charset.
    if (inlineText && GMIME_IS_TEXT_PART(obj) && g_mime_content_type_is_type(t, "text", "plain")) {
      w.plain.push_back(Owned(g_mime_text_part_get_text(GMIME_TEXT_PART(obj))));
    } else if (inlineText && GMIME_IS_TEXT_PART(obj) &&
               g_mime_content_type_is_type(t, "text", "html") && w.html.empty()) {
      w.html = Owned(g_mime_text_part_get_text(GMIME_TEXT_PART(obj)));
    } else {
      AddAttachment(obj, Decoded(part), "attachment", w);
    }
  }
}

}  // namespace

int64_t ParseDateHeader(std::string_view text) {
  EnsureGMime();
  // GMime needs a terminated string, which a string_view doesn't promise.
  std::string copy(text);
  GDateTime* dt = g_mime_utils_header_decode_date(copy.c_str());
  if (!dt) return 0;
  int64_t t = g_date_time_to_unix(dt);
  g_date_time_unref(dt);
  return t;
}

bool ParseMessage(std::string_view bytes, ParsedMessage& out) {
  EnsureGMime();
  // Clears what an earlier call left, so a reused out carries nothing over, and it is empty when
  // parsing fails.
  out = ParsedMessage{};
  Ref<GMimeStream> stream(g_mime_stream_mem_new_with_buffer(bytes.data(), bytes.size()));
  Ref<GMimeParser> parser(g_mime_parser_new_with_stream(stream.get()));
  Ref<GMimeMessage> msg(g_mime_parser_construct_message(parser.get(), nullptr));
  if (!msg) return false;
  GMimeObject* top = GMIME_OBJECT(msg.get());
  MailMessage& m = out.message;

  m.subject = HeaderText(g_mime_message_get_subject(msg.get()), kMaxSubjectBytes);
  std::vector<Recipient> from;
  AddMailboxes(g_mime_message_get_from(msg.get()), RecipientKind::kOriginator, from);
  // Sender stands in only when From yields no mailbox. Of several senders the first is used.
  if (from.empty())
    AddMailboxes(g_mime_message_get_sender(msg.get()), RecipientKind::kOriginator, from);
  if (!from.empty()) m.from = {from[0].name, from[0].address};
  AddMailboxes(g_mime_message_get_to(msg.get()), RecipientKind::kTo, m.recipients);
  AddMailboxes(g_mime_message_get_cc(msg.get()), RecipientKind::kCc, m.recipients);
  AddMailboxes(g_mime_message_get_bcc(msg.get()), RecipientKind::kBcc, m.recipients);

  // GMime puts the current time in place of a missing Date:; only the
  // message's own header counts.
  const char* date = g_mime_object_get_header(top, "Date");
  m.date = date ? ParseDateHeader(date) : 0;
  m.receiptRequested = g_mime_object_get_header(top, "Disposition-Notification-To") ||
                       g_mime_object_get_header(top, "Return-Receipt-To");
  m.priority = PriorityOf(top);
  const char* refs = g_mime_object_get_header(top, "References");
  // The first id in References is by custom the root of the thread, so replies share it. A message
  // that starts a thread falls through to its own Message-Id, which later replies will refer to.
  if (!refs) refs = g_mime_object_get_header(top, "In-Reply-To");
  if (!refs) refs = g_mime_object_get_header(top, "Message-Id");
  m.conversationId = FirstMessageId(refs);

  Walk w;
  if (GMimeObject* body = g_mime_message_get_mime_part(msg.get())) Visit(body, w);
  std::string text;
  for (const std::string& p : w.plain) {
    if (!text.empty()) text += "\n";
    text += p;
  }
  if (text.empty()) text = w.html;
  m.body = Cut(ToCrLf(Utf8ToWindows1252(text)), kMaxBodyBytes);
  // The cut can fall between CR and LF; the lone CR is then dropped.
  if (m.body.size() == kMaxBodyBytes && m.body.back() == '\r') m.body.pop_back();
  out.attachments = std::move(w.attachments);
  // Both attachment lists keep the same order and length, because Session::CopyAttachments fills
  // in the paths by index.
  for (const ParsedAttachment& a : out.attachments)
    m.attachments.push_back({a.fileName, a.mimeType, {}});
  return true;
}

}  // namespace mailsys
