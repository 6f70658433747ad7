// The debug-log client.
#include "plugin_base/debug_log.h"

#include "plugin_base/plugin_state.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/steady_timer.hpp>

#include <cctype>
#include <cstdlib>
#include <fstream>

namespace zyl {

namespace asio = boost::asio;
using asio::ip::tcp;

// Keeps an optional TCP connection to the debug-log listener and writes text lines to it.
// InitDebugLog creates the shared client gDebugLog and keeps it only if the connection succeeds;
// LogMessage then hands lines to it, passing "Eval:" lines through RedactCalculation first. The
// public methods of the client, except its constructor and destructor, take lock_ themselves,
// while those ending in Locked_ expect it to be held; the mutex is not recursive, so these must
// not call back into the public ones. In Network the context comes before the socket, which is
// built on it and must be destroyed first.
struct DebugLogClient::Network {
  asio::io_context context;
  tcp::socket socket{context};
};

DebugLogClient::DebugLogClient(std::uint16_t port, std::chrono::milliseconds connect_timeout)
    : port_(port), connect_timeout_(connect_timeout), network_(std::make_unique<Network>()) {}

DebugLogClient::~DebugLogClient() { CloseLog(); }

bool DebugLogClient::StartLog() {
  std::lock_guard<std::mutex> guard(lock_);
  if (connected_)
    return true;
  return connectLocked_();
}

// Runs an asynchronous connect against a timer on the calling thread, since a blocking connect
// would have no time limit. Whichever handler finishes first sets `done` and ends the loop.
bool DebugLogClient::connectLocked_() {
  boost::system::error_code error;
  tcp::resolver resolver(network_->context);
  const auto endpoints = resolver.resolve(kDebugLogHost, std::to_string(port_), error);
  if (error) {
    connected_ = false;
    return false;
  }
  if (network_->socket.is_open())
    network_->socket.close(error);

  bool done = false;
  bool succeeded = false;
  asio::steady_timer timer(network_->context, connect_timeout_);
  timer.async_wait([&](const boost::system::error_code& waited) {
    // An error here means the wait was cancelled, so the socket is left alone. On a real timeout,
    // closing it aborts the pending connect.
    if (!waited) {
      boost::system::error_code ignored;
      network_->socket.close(ignored);
    }
    done = true;
  });
  asio::async_connect(network_->socket, endpoints,
                      [&](const boost::system::error_code& connect_error, const tcp::endpoint&) {
                        succeeded = !connect_error;
                        done = true;
                      });
  // A context that ran out of work stays stopped, and run_one would return 0 at once without this
  // restart.
  network_->context.restart();
  while (!done && network_->context.run_one() > 0) {
  }
  timer.cancel();
  // Both handlers hold references to `done` and `succeeded`. The one that lost the race must
  // therefore run before this function returns, or it would write to dead locals in a later run.
  network_->context.restart();
  network_->context.poll(); // lets the cancelled handlers finish before they go out of scope

  // The connect can succeed just as the timer expires; its handler then closes the socket during
  // poll, so success alone does not prove the connection is usable.
  if (!succeeded || !network_->socket.is_open()) {
    network_->socket.close(error);
    connected_ = false;
    return false;
  }
  network_->socket.set_option(tcp::no_delay(true), error);
  network_->socket.set_option(asio::socket_base::keep_alive(true), error);
  connected_ = true;
  return true;
}

void DebugLogClient::Log(std::string_view text) {
  std::lock_guard<std::mutex> guard(lock_);
  if (!connected_)
    return;
  if (!text.empty() && text.back() == '\n') {
    writeAllLocked_(text.data(), text.size());
    return;
  }
  // The lock covers both sends, so another thread's line cannot slip in before the line feed. An
  // empty text sends just the line feed.
  if (writeAllLocked_(text.data(), text.size()))
    writeAllLocked_("\n", 1);
}

bool DebugLogClient::writeAllLocked_(const char* bytes, std::size_t length) {
  if (!network_->socket.is_open()) {
    connected_ = false;
    return false;
  }
  std::size_t sent = 0;
  // A send may take only part of the bytes, so the loop continues from `sent` until all are gone
  // or an error closes the connection.
  while (sent < length) {
    boost::system::error_code error;
    // Asio sends with MSG_NOSIGNAL here, so a vanished peer is an error, not SIGPIPE.
    sent += network_->socket.send(asio::buffer(bytes + sent, length - sent), 0, error);
    if (error) {
      safeCloseLocked_();
      return false;
    }
  }
  return true;
}

void DebugLogClient::CloseLog() {
  std::lock_guard<std::mutex> guard(lock_);
  safeCloseLocked_();
}

// Can be called repeatedly, as the destructor may do after CloseLog. Errors are ignored because
// shutdown can fail when the peer has already gone.
void DebugLogClient::safeCloseLocked_() {
  if (network_->socket.is_open()) {
    boost::system::error_code ignored;
    network_->socket.shutdown(tcp::socket::shutdown_both, ignored);
    network_->socket.close(ignored);
  }
  connected_ = false;
}

bool DebugLogClient::connected() const {
  std::lock_guard<std::mutex> guard(lock_);
  return connected_;
}

} // namespace zyl

std::string DebugLogMarkerPath() {
  const char* home = std::getenv("HOME");
  return std::string(home && *home ? home : ".") + zyl::kDebugLogMarker;
}

void InitDebugLog() {
  if (!std::ifstream(DebugLogMarkerPath()))
    return;
  gDebugLog = std::make_unique<zyl::DebugLogClient>(zyl::kDebugLogPort, zyl::kDebugLogConnectTimeout);
  if (gDebugLog->StartLog())
    gDebugLog->Log("Debug log started.");
  else
    gDebugLog.reset();
}

void LogMessage(const std::string& text) {
  if (!gDebugLog)
    return;
  constexpr std::string_view kEvalPrefix = "Eval:";
  // A text shorter than the prefix compares unequal, so it takes the plain branch.
  if (text.compare(0, kEvalPrefix.size(), kEvalPrefix) == 0)
    gDebugLog->Log(std::string(kEvalPrefix) + RedactCalculation(std::string_view(text).substr(kEvalPrefix.size())));
  else
    gDebugLog->Log(text);
}

namespace {

// Index just past the value that starts at `pos`: up to the ";" or "]" or ")" that
// closes it at bracket depth 0, skipping quoted text.
std::size_t end_of_value(std::string_view text, std::size_t pos) {
  // The depth is tested before it is decremented: in "f(1;2);b" the inner ";" is skipped at depth
  // 1, ")" returns to 0, and the second ";" ends the value. Without a closing character the result
  // is at or past the end of the text.
  int depth = 0;
  bool quoted = false;
  for (; pos < text.size(); ++pos) {
    const char c = text[pos];
    if (quoted) {
      if (c == '\\')
        ++pos;
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"')
      quoted = true;
    else if (c == '(' || c == '[')
      ++depth;
    else if ((c == ')' || c == ']') && depth-- == 0)
      return pos;
    else if (c == ';' && depth == 0)
      return pos;
  }
  return pos;
}

bool starts_let(std::string_view text, std::size_t pos) {
  // The preceding character must not belong to a name, so "Outlet" does not match. "Letter" does
  // match here and is ruled out by the caller's search for "(".
  if (pos + 3 > text.size() || (pos > 0 && (std::isalnum(static_cast<unsigned char>(text[pos - 1])) || text[pos - 1] == '_')))
    return false;
  return std::tolower(static_cast<unsigned char>(text[pos])) == 'l' &&
         std::tolower(static_cast<unsigned char>(text[pos + 1])) == 'e' &&
         std::tolower(static_cast<unsigned char>(text[pos + 2])) == 't';
}

} // namespace

// Copies the calculation in one pass, replacing what follows "=" in a Let head.
// "Let([a=f(1;2);b=3];a)" becomes "Let([a=…;b=…];a)".
std::string RedactCalculation(std::string_view calculation) {
  std::string out;
  out.reserve(calculation.size());
  bool quoted = false;
  bool in_let_head = false; // between "Let (" and the end of its assignments
  int let_depth = 0;
  for (std::size_t pos = 0; pos < calculation.size(); ++pos) {
    const char c = calculation[pos];
    if (quoted) {
      out += c;
      if (c == '\\' && pos + 1 < calculation.size())
        out += calculation[++pos];
      else if (c == '"')
        quoted = false;
      continue;
    }
    if (c == '"') {
      quoted = true;
      out += c;
      continue;
    }
    if (!in_let_head && starts_let(calculation, pos)) {
      std::size_t next = pos + 3;
      while (next < calculation.size() && std::isspace(static_cast<unsigned char>(calculation[next])))
        ++next;
      if (next < calculation.size() && calculation[next] == '(') {
        out.append(calculation.substr(pos, next + 1 - pos));
        pos = next;
        in_let_head = true;
        let_depth = 0;
        continue;
      }
    }
    if (in_let_head && c == '=') {
      out += "=\u2026";
      // Stops one before the closing character, so that the loop's increment lands on it and the
      // bracket or semicolon still updates the state below.
      pos = end_of_value(calculation, pos + 1) - 1;
      continue;
    }
    if (in_let_head) {
      if (c == '[')
        ++let_depth;
      else if (c == ']')
        --let_depth;
      else if (c == ';' && let_depth == 0)
        in_let_head = false; // the body follows; nested Lets are found again
    }
    out += c;
  }
  return out;
}
