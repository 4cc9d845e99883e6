#pragma once
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "webserver/http/request_head.h"

namespace quorvane::http {

// One accepted connection. Every read shares one deadline, `read_timeout`
// from construction, so a client that stalls or trickles cannot hold its
// thread past it. Closing is lingering unless the request was read whole: the
// write side is shut first and unread input drained briefly, so that input
// the handler never read cannot turn the close into a reset that loses the
// response.
class Connection {
 public:
  // `received`: what was already read from `fd`, handed to the first reader.
  Connection(int fd, std::chrono::milliseconds read_timeout, std::string received = {});
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // What was read before this object took the connection; empty after the first call.
  std::string take_received() { return std::move(received_); }
  // Appends what arrives to `buffer`; false at end of input, error or deadline.
  bool read_more(std::string& buffer, std::size_t max_bytes = 16384);
  // Sends `head` then `body`; false when the peer went away or did not take
  // it all within one overall send deadline (the read time-out, counted from
  // the first send).
  bool write_all(std::string_view head, std::string_view body = {});
  // The local TCP port the client connected to; nothing for other sockets.
  std::optional<unsigned> local_port() const;
  // Everything the client sent was read: the close need not wait for it.
  void mark_read_whole() { linger_ = false; }

 private:
  int fd_;
  bool linger_ = true;
  std::chrono::milliseconds timeout_;
  std::chrono::steady_clock::time_point deadline_;
  std::string received_;
};

// The base of a request handler: a fresh one serves each connection, on that
// connection's thread, for exactly one request (HTTP/1.0). Subclasses override
// the method handlers and hooks; the response is buffered and sent at the end.
class RequestHandler {
 public:
  virtual ~RequestHandler() = default;

  // Reads the request head (starting from what the connection already
  // received), dispatches on the method and sends the response. An exception
  // from a method handler escapes, with nothing of the response sent.
  void handle(Connection& connection);

 protected:
  // The Server header's value.
  virtual std::string_view server_version() const { return "Quorvane-http/1.0"; }
  // Called with the status of every response; the default writes a log line to stderr.
  virtual void log_request(int status);
  // Ends the header block; overrides add their headers and then call this.
  virtual void end_headers();
  virtual void do_GET() { send_error(501); }
  virtual void do_POST() { send_error(501); }

  const RequestHead& request() const { return head_; }

  // Status line, then Server and Date.
  void send_response(int status);
  void send_header(std::string_view name, std::string_view value);
  // Header lines already formatted, each ending with CRLF.
  void send_header_lines(std::string_view lines);
  // A whole response: the status and the standard HTML error page.
  void send_error(int status);
  void write(std::string_view body);
  void write_moved(std::string&& body);  // a large body, taken without a copy
  // The whole body, shared with others that send it: kept, not copied.
  void write_shared(std::shared_ptr<const std::string> body);
  // Up to `length` bytes of the request body; fewer when the client ends it early.
  std::string read_body(std::size_t length);
  // The local TCP port of this connection; nothing for other sockets.
  std::optional<unsigned> local_port() const { return connection_->local_port(); }

 private:
  // True when the request holds nothing more than what was read: no bytes
  // after the head or body, and a body, if announced, taken whole.
  bool read_whole() const;

  Connection* connection_ = nullptr;
  RequestHead head_;
  std::string input_;  // what arrived after the head
  std::size_t body_read_ = 0;  // bytes of the body taken by read_body
  std::string output_;  // status line and headers
  std::string body_;
  std::shared_ptr<const std::string> shared_body_;  // sent instead of body_ when set
};

}  // namespace quorvane::http
