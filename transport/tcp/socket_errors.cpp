/*
 * Translates errno values to socket error numbers, and those numbers to a transport result with
 * its text. The two steps are separate functions without shared state: a caller holding an errno
 * value converts it first, then has the number described.
 */
#include "transport/tcp/socket_errors.h"

#include <cerrno>
#include <iterator>

#include "lslang_ids.h"
#include "transport/linkserv.h"
#include "transport/trans_error.h"

namespace linkserv::net {
namespace {

// One row of a one-way mapping: several errno values may share a number, as EPIPE and ECONNRESET
// both give 10054, so the errno value cannot be recovered from it.
struct ErrnoEntry {
  int err;
  int socketError;
};

// errno to the socket error numbers, in one place.
constexpr ErrnoEntry kErrnoTable[] = {
    {EINTR, 10004},
    {EBADF, 10009},
    {EACCES, 10013},
    {EPERM, 10013},
    {EFAULT, 10014},
    {EINVAL, kWsaEinval},
    {EMFILE, 10024},
    {ENFILE, 10024},
    {EWOULDBLOCK, kWsaEwouldblock},
    {EINPROGRESS, 10036},
    {EALREADY, 10037},
    {ENOTSOCK, 10038},
    {EDESTADDRREQ, 10039},
    {EMSGSIZE, 10040},
    {EPROTOTYPE, 10041},
    {ENOPROTOOPT, 10042},
    {EPROTONOSUPPORT, 10043},
    {ESOCKTNOSUPPORT, 10044},
    {EOPNOTSUPP, 10045},
    {EPFNOSUPPORT, 10046},
    {EAFNOSUPPORT, kWsaEafnosupport},
    {EADDRINUSE, kWsaEaddrinuse},
    {EADDRNOTAVAIL, 10049},
    {ENETDOWN, 10050},
    {ENETUNREACH, 10051},
    {ENETRESET, 10052},
    {ECONNABORTED, 10053},
    {ECONNRESET, 10054},
    {EPIPE, 10054},
    {ENOBUFS, 10055},
    {ENOMEM, 10055},
    {EISCONN, 10056},
    {ENOTCONN, 10057},
    {ESHUTDOWN, 10058},
    {ETOOMANYREFS, 10059},
    {ETIMEDOUT, 10060},
    {ECONNREFUSED, kWsaEconnrefused},
    {ELOOP, 10062},
    {ENAMETOOLONG, 10063},
    {EHOSTDOWN, 10064},
    {EHOSTUNREACH, 10065},
};

}  // namespace

int SocketErrorFromErrno(int err) {
  if (err == 0) return 0;
  // The first match wins. EAGAIN needs no row on Linux, where it equals EWOULDBLOCK.
  for (const ErrnoEntry& e : kErrnoTable) {
    if (e.err == err) return e.socketError;
  }
  // Such a number matches no case in DescribeSocketError and ends in its default, a link error
  // that shows the number.
  return err;
}

SocketErrorResult DescribeSocketError(int socketError) {
  switch (socketError) {
    case 0:
      return {0, ""};
    case kWsaEinval:
    case kWsaVernotsupported:
      return {TRANS_ERR_BAD_STATE, linkserv::FormatText(IDS_TCP_SOCKET_ERROR, {socketError})};
    // The one failure text that carries no number.
    case kWsaEafnosupport:
      return {TRANS_ERR_LINK, linkserv::FormatText(IDS_TCP_NO_TCPIP)};
    case kWsaSysnotready:
      return {TRANS_ERR_NET_CONFIG,
              linkserv::FormatText(IDS_TCP_NET_NOT_CONFIGURED, {socketError})};
    default:
      return {TRANS_ERR_LINK, linkserv::FormatText(IDS_TCP_SOCKET_ERROR, {socketError})};
  }
}

}  // namespace linkserv::net
