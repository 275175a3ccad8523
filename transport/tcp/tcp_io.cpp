// Blocks on the data socket: every wait blocks in poll() for at most one slice
// and pumps the caller's messages in between; the side socket is watched for
// alive datagrams all the while.
#include <poll.h>
#include <sys/socket.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "lslang_ids.h"
#include "shared/packet_buffer.h"
#include "transport/linkserv.h"
#include "transport/tcp/net_support.h"
#include "transport/tcp/net_timings.h"
#include "transport/tcp/socket_errors.h"
#include "transport/tcp/tcp_wire.h"
#include "transport/tcp/transport_tcp.h"

using namespace linkserv;

namespace {

// Gives 30 for a deadline 30 ms away, 100 for one 5 s away with the default slice, and 0 once it
// has passed, where a plain subtraction would wrap.
int SliceMs(uint64_t now, uint64_t deadline) {
  uint64_t left = deadline > now ? deadline - now : 0;
  return static_cast<int>(std::min<uint64_t>(left, net::Timings().sliceMs));
}

bool WouldBlock(int err) {
  return err == EAGAIN || err == EWOULDBLOCK || err == EINTR;
}

// A datagram, or an error queued on the side socket (the peer's side port
// unreachable): poll() reports the error until it is read, so it must be read
// like a datagram or every wait would return at once.
bool SideSocketReady(const pollfd& side) {
  return (side.revents & (POLLIN | POLLERR)) != 0;
}

}  // namespace

// Sends until all bytes are accepted. The deadline limits time without progress, not the whole
// write: accepted bytes or an alive datagram renew it. Running out of time is a timeout only if
// nothing was sent; after a partial write the peer is left inside a block, so that is a link
// error. length must be above 0, since a send() result of 0 counts as failure.
int32_t CTransportTCP::WriteBytes(const void* data, uint32_t length, bool more) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  uint32_t sent = 0;
  uint64_t deadline = net::NowMs() + net::SecondsMs(net::kStepSeconds);
  // MSG_NOSIGNAL turns a write to a closed connection into EPIPE instead of a signal that could
  // end the process.
  int flags = MSG_NOSIGNAL | MSG_DONTWAIT | (more ? MSG_MORE : 0);
  for (;;) {
    ssize_t n = send(m_dataSocket, p + sent, length - sent, flags);
    // Saved before the message queue is drained, because handlers run there may change errno.
    int err = n < 0 ? errno : 0;
    DrainMessageQueue();
    if (n > 0) {
      sent += static_cast<uint32_t>(n);
      if (sent == length) return 0;
      deadline = net::NowMs() + net::SecondsMs(net::kStepSeconds);
      continue;
    }
    if (n == 0 || !WouldBlock(err)) return SocketFailure(net::SocketErrorFromErrno(err));
    uint64_t now = net::NowMs();
    if (now >= deadline) return sent == 0 ? TRANS_ERR_TIMEOUT : TRANS_ERR_LINK;
    pollfd fds[2] = {{m_dataSocket, POLLOUT, 0}, {m_sideSocket, POLLIN, 0}};
    // Without a side socket only the first entry is polled, and the second keeps its zero revents.
    // The data socket's state is not examined here; the next send() reveals it.
    if (poll(fds, m_sideSocket >= 0 ? 2 : 1, SliceMs(now, deadline)) > 0 &&
        SideSocketReady(fds[1]) && DrainSideSocket()) {
      deadline = net::NowMs() + net::SecondsMs(net::kStepSeconds);
    }
  }
}

// Fills exactly length bytes, from the read-ahead buffer first and then from the socket. timeoutMs
// covers the wait for the first socket bytes; each arrival then allows another 60 seconds. An
// interruptible read may return TRANS_ERR_KEEP_WAITING on an alive datagram, which lets
// RecvDataBlock extend its own deadline.
int32_t CTransportTCP::ReadBytes(void* data, uint32_t length, uint64_t timeoutMs,
                                 bool interruptible) {
  if (m_dataSocket < 0) return TRANS_ERR_LINK;
  uint8_t* p = static_cast<uint8_t*>(data);
  uint32_t got = static_cast<uint32_t>(m_readAhead.Take(p, length));
  int err = 0;
  bool ended = false;  // closed or failed
  uint64_t deadline = net::NowMs() + timeoutMs;
  // A body usually sits in the socket already: read before waiting. A header
  // is usually still on its way: wait first. After a short read the socket
  // is empty: wait again.
  bool readFirst = !interruptible;
  while (got < length) {
    DrainMessageQueue();
    bool dataReady = readFirst;
    readFirst = false;
    if (!dataReady) {
      pollfd fds[2] = {{m_dataSocket, POLLIN, 0}, {m_sideSocket, POLLIN, 0}};
      int ready = poll(fds, m_sideSocket >= 0 ? 2 : 1, SliceMs(net::NowMs(), deadline));
      if (ready < 0 && errno != EINTR) {
        err = errno;
        ended = true;
        break;
      }
      // The drain stands before the interruptible test so that body reads empty the side socket
      // too. Returning is allowed only while got is 0, as bytes already taken would be lost to the
      // next attempt.
      if (ready > 0 && SideSocketReady(fds[1]) && DrainSideSocket() && interruptible && got == 0) {
        return TRANS_ERR_KEEP_WAITING;
      }
      // Any event counts, hangup and error included: the read that follows reports what happened.
      dataReady = ready > 0 && fds[0].revents != 0;
    }
    if (dataReady) {
      ssize_t n = ReceiveSome(p + got, length - got);
      if (n > 0) {
        got += static_cast<uint32_t>(n);
        deadline = net::NowMs() + net::SecondsMs(net::kStepSeconds);
        continue;
      }
      if (n == 0 || !WouldBlock(errno)) {
        err = n < 0 ? errno : 0;
        ended = true;
        break;
      }
    }
    // Tested after the attempt, so even a timeout of 0 looks at the socket once.
    if (net::NowMs() >= deadline) break;
  }
  if (got == length) return 0;
  MapSocketError(net::SocketErrorFromErrno(err));
  // A timeout is reported only when the stream is still at the position where this read began; a
  // partial read cannot be repeated.
  return !ended && got == 0 ? TRANS_ERR_TIMEOUT : TRANS_ERR_LINK;
}

// Call only with the read-ahead buffer empty, since Space() discards what it holds; ReadBytes
// ensures this by taking held bytes first. Requests of 16448 bytes or more bypass the buffer. For
// smaller ones the surplus stays: if 5000 bytes arrive and 100 are wanted, 4900 wait for later
// reads.
ssize_t CTransportTCP::ReceiveSome(uint8_t* out, uint32_t want) {
  if (want >= tcp::ReadAhead::kCapacity) return recv(m_dataSocket, out, want, MSG_DONTWAIT);
  ssize_t n = recv(m_dataSocket, m_readAhead.Space(), tcp::ReadAhead::kCapacity, MSG_DONTWAIT);
  if (n <= 0) return n;
  m_readAhead.Filled(static_cast<size_t>(n));
  return static_cast<ssize_t>(m_readAhead.Take(out, want));
}

bool CTransportTCP::DrainSideSocket() {
  bool alive = false;
  int errors = 0;
  for (;;) {
    uint8_t datagram[tcp::kAliveSize];
    // MSG_TRUNC makes recv() return the datagram's full length, so an oversized one is not judged
    // by its first bytes alone.
    ssize_t n = recv(m_sideSocket, datagram, sizeof datagram, MSG_DONTWAIT | MSG_TRUNC);
    if (n < 0) {
      if (errno == EAGAIN || errno == EWOULDBLOCK) return alive;  // drained
      // Reading a queued error clears it; datagrams may wait behind it. A
      // socket that keeps failing is left for the next wait.
      if (errno != EINTR && ++errors > 4) return alive;
      continue;
    }
    if (tcp::IsAliveDatagram(datagram, static_cast<size_t>(n))) alive = true;
  }
}

// Reads one header, acts on its kind and, for data, reads the body. On success with a nonzero
// length the caller owns the buffer and gives it back with TransReturnRcvBuf.
int32_t CTransportTCP::ReceiveBlockOnce(uint64_t timeoutMs, uint16_t* transId, void** data,
                                        uint32_t* length) {
  uint8_t raw[tcp::kBlockHeaderSize];
  int32_t result = ReadBytes(raw, sizeof raw, timeoutMs, true);
  if (result != 0) return result;
  tcp::BlockHeader header = tcp::DecodeBlockHeader(raw);
  // The low four bits select the kind; the control flag is tested separately.
  switch (header.kind & 0x0F) {
    case tcp::kBlockData:
      break;
    case tcp::kBlockDisconnect:
      return TRANS_ERR_LINK;
    case tcp::kBlockCancel:
      if (header.kind & tcp::kBlockFlagControl) m_bCancelPending = 1;
      return TRANS_ERR_KEEP_WAITING;
    case tcp::kBlockAbort:
      // Only the listening side ends its wait on a control abort; a client carries on waiting.
      return (header.kind & tcp::kBlockFlagControl) && !m_bClient ? TRANS_ERR_PEER_ABORT
                                                                  : TRANS_ERR_KEEP_WAITING;
    default:
      return TRANS_ERR_KEEP_WAITING;
  }
  if (header.length == 0) {
    *transId = 0;
    *data = nullptr;
    *length = 0;
    // An empty block succeeds with id 0 rather than the id in its header.
    return 0;
  }
  if (header.length > tcp::kMaxBlockLength) {
    // The stream cannot be followed past a block we will not read.
    std::string text = FormatText(IDS_TCP_BLOCK_TOO_LARGE, {header.length, tcp::kMaxBlockLength});
    SetLastErrorText(text.c_str());
    net::NetLogText(text);
    return TRANS_ERR_LINK;
  }
  void* buffer = nullptr;
  // Each count makes one block take the path of a failed allocation.
  if (m_nFailBuffers > 0) {
    --m_nFailBuffers;
  } else {
    buffer = AllocReceiveBuffer(header.length);
  }
  if (buffer == nullptr) {
    // The body must still be read off the stream, or its bytes would be taken for the next header.
    // A client then sends an abort for the block, and RecvDataBlock waits on.
    result = DropBlockData(header.length);
    if (result != 0) return result;
    if (m_bClient) SendControlBlock(tcp::kBlockAbort | tcp::kBlockFlagControl, header.transId);
    return TRANS_ERR_NO_BUFFER;
  }
  result = ReadBytes(buffer, header.length, net::SecondsMs(net::kStepSeconds), false);
  if (result != 0) {
    TransReturnRcvBuf(buffer);
    // The header is already consumed, so a body that does not arrive leaves no point to resume
    // from.
    return result == TRANS_ERR_TIMEOUT ? TRANS_ERR_LINK : result;
  }
  *transId = header.transId;
  *data = buffer;
  *length = header.length;
  return 0;
}

// Reads and discards in pieces: 600 bytes go as 256, 256 and 88.
int32_t CTransportTCP::DropBlockData(uint32_t length) {
  uint8_t piece[256];
  while (length > 0) {
    uint32_t n = std::min<uint32_t>(length, sizeof piece);
    int32_t result = ReadBytes(piece, n, net::SecondsMs(net::kStepSeconds), false);
    if (result != 0) return result == TRANS_ERR_TIMEOUT ? TRANS_ERR_LINK : result;
    length -= n;
  }
  return 0;
}

// Repeats ReceiveBlockOnce until a block or a final failure. Alive datagrams and control blocks
// renew the deadline but not the cap. Timeouts and keep-waiting results do not reach the caller:
// they loop or become link errors. A link error also marks the transport as not connected, so
// later receives fail at once.
int32_t CTransportTCP::RecvDataBlock(uint16_t* transId, void** data, uint32_t* length) {
  *data = nullptr;
  *length = 0;
  if (m_bNotConnected) return TRANS_ERR_LINK;
  KeepAliveHold hold(*this);
  // The override is taken and reset together, so it serves one receive. Only values above 60
  // count: 90 gives 90 seconds, 45 still gives 60.
  int32_t override = SetRecvTOutOverride(0);
  uint64_t t = override > static_cast<int32_t>(net::kStepSeconds)
                   ? net::SecondsMs(static_cast<uint32_t>(override))
                   : net::SecondsMs(net::kStepSeconds);
  uint64_t now = net::NowMs();
  uint64_t deadline = now + t;
  // Limits the total wait however often the deadline moves: with 270 of 300 seconds used, the next
  // attempt gets at most 30.
  uint64_t cap = now + net::SecondsMs(net::kReceiveCapSeconds);
  int32_t result = TRANS_ERR_LINK;
  for (;;) {
    // No attempt outlasts the cap.
    uint64_t attempt = std::min(t, cap - std::min(cap, net::NowMs()));
    result = ReceiveBlockOnce(attempt, transId, data, length);
    if (result == 0 || result == TRANS_ERR_LINK || result == TRANS_ERR_PEER_ABORT) break;
    now = net::NowMs();
    if (result == TRANS_ERR_KEEP_WAITING) {
      deadline = now + t;
    } else if (result == TRANS_ERR_NO_BUFFER) {
      if (!m_bClient) break;
      deadline = now + t;
      // The cap restarts only here, for a client that has dropped a block.
      cap = now + net::SecondsMs(net::kReceiveCapSeconds);
    }
    if (now >= deadline || now >= cap) {
      result = TRANS_ERR_LINK;
      break;
    }
  }
  if (result == TRANS_ERR_LINK) m_bNotConnected = 1;
  return result;
}

// Sends the header with the first part of the data, then any rest straight from the caller's
// memory. Only the low byte of transId is sent: 0x0105 goes out as 5.
int32_t CTransportTCP::SendDataBlock(uint16_t transId, void* data, uint32_t length) {
  KeepAliveHold hold(*this);
  uint8_t first[tcp::kBlockHeaderSize + tcp::kFirstWriteData];
  uint32_t firstData = std::min(length, tcp::kFirstWriteData);
  tcp::EncodeBlockHeader({tcp::kBlockData, static_cast<uint8_t>(transId), length}, first);
  if (firstData > 0) std::memcpy(first + tcp::kBlockHeaderSize, data, firstData);
  // The second write joins the first in one segment, so that the peer wakes
  // once for the block.
  int32_t result = WriteBytes(first, tcp::kBlockHeaderSize + firstData, length > firstData);
  if (result == 0 && length > firstData) {
    result = WriteBytes(static_cast<const uint8_t*>(data) + firstData, length - firstData);
  }
  return result;
}

int32_t CTransportTCP::SendHandshake(uint8_t transId, uint8_t command, uint16_t error,
                                     const void* arg, uint32_t argLength) {
  KeepAliveHold hold(*this);
  const uint8_t* a = static_cast<const uint8_t*>(arg);
  tcp::Bytes message = tcp::EncodeHandshake(command, error, tcp::Bytes(a, a + argLength));
  // One write for the whole message: the peer reads a byte stream.
  tcp::Bytes out(tcp::kBlockHeaderSize);
  tcp::EncodeBlockHeader({tcp::kBlockData, transId, static_cast<uint32_t>(message.size())},
                         out.data());
  out.insert(out.end(), message.begin(), message.end());
  int32_t result = WriteBytes(out.data(), static_cast<uint32_t>(out.size()));
  return result;
}

int32_t CTransportTCP::SendPlainReply(uint8_t transId, uint8_t command, uint16_t error) {
  tcp::Bytes reply = tcp::EncodePlainReply(command, error);
  return SendDataBlock(transId, reply.data(), static_cast<uint32_t>(reply.size()));
}

int32_t CTransportTCP::SendControlBlock(uint8_t kind, uint8_t transId) {
  KeepAliveHold hold(*this);
  uint8_t header[tcp::kBlockHeaderSize];
  tcp::EncodeBlockHeader({kind, transId, 0}, header);
  int32_t result = WriteBytes(header, sizeof header);
  return result;
}

// Sends a request and waits for the block that answers it. On success the caller owns the reply.
int32_t CTransportTCP::SendCommand(void* request, uint32_t length, void** reply,
                                   uint32_t* replyLength) {
  *reply = nullptr;
  *replyLength = 0;
  // Spans both calls, so the hold does not lapse between the send and the receive, which take
  // holds of their own.
  KeepAliveHold hold(*this);
  uint8_t id = NextTransactionId();
  int32_t result = SendDataBlock(id, request, length);
  uint16_t replyId = 0;
  if (result == 0) result = RecvDataBlock(&replyId, reply, replyLength);
  // A reply under another id is given back and reported as a bad state; the caller gets no buffer
  // to release.
  if (result == 0 && replyId != id) {
    TransReturnRcvBuf(*reply);
    *reply = nullptr;
    *replyLength = 0;
    result = TRANS_ERR_BAD_STATE;
  }
  return result;
}
