#include "conduits/mail/codec/mail_date.h"

int32_t MailDateToTime(const MailRecordDate& /*date*/) {
  return 0;
}

MailRecordDate TimeToMailDate(int32_t /*time*/) {
  return {};
}
