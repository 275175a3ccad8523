#include "conduits/mail/adapters/tests/mail_home.h"
