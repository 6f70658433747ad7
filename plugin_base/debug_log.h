// The debug-log client: an optional line stream over TCP to a listener on this machine.
//
// When the marker file $HOME/Desktop/debugg-zyl.txt exists at plug-in start, InitDebugLog
// connects to 127.0.0.1:8000 and LogMessage sends lines for the rest of the process's
// life; otherwise LogMessage costs one pointer test. A failed send closes the stream for
// good. Nothing here throws to its callers. One mutex per client serialises connect,
// send and close; the network events run only inside StartLog, on the calling thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

namespace zyl {

class DebugLogClient {
 public:
  DebugLogClient(std::uint16_t port, std::chrono::milliseconds connect_timeout);
  ~DebugLogClient();
  DebugLogClient(const DebugLogClient&) = delete;
  DebugLogClient& operator=(const DebugLogClient&) = delete;

  // Connects unless connected; true when connected afterwards.
  bool StartLog();
  // Sends the text as one line (a line feed is added unless the text ends in one);
  // nothing when not connected.
  void Log(std::string_view text);
  // Closes the connection; the client stays, not connected.
  void CloseLog();
  bool connected() const;

 private:
  struct Network; // the event loop and socket; kept out of this header
  bool connectLocked_();
  bool writeAllLocked_(const char* bytes, std::size_t length);
  void safeCloseLocked_();

  std::uint16_t port_;
  std::chrono::milliseconds connect_timeout_;
  bool connected_ = false;
  std::unique_ptr<Network> network_;
  mutable std::mutex lock_;
};

inline constexpr std::uint16_t kDebugLogPort = 8000;
inline constexpr std::chrono::milliseconds kDebugLogConnectTimeout{1500};
inline constexpr const char* kDebugLogHost = "127.0.0.1";
inline constexpr const char* kDebugLogMarker = "/Desktop/debugg-zyl.txt";

} // namespace zyl

// The marker path: $HOME + "/Desktop/debugg-zyl.txt", or "./Desktop/debugg-zyl.txt" when
// HOME is unset or empty.
std::string DebugLogMarkerPath();

// At plug-in init: when the marker can be opened, connects a client (gDebugLog) and sends
// "Debug log started."; without a listener the client is dropped again.
void InitDebugLog();

// Sends one line when the client exists; nothing otherwise. Never fails. A line
// "Eval:" + calculation (the virtual machine's evaluation log) is sent with its Let
// values elided (RedactCalculation), so the stream never carries what a calculation
// assigns.
void LogMessage(const std::string& text);

// A FileMaker calculation as it may be logged: the values of Let assignments are replaced
// by "…" so that the log never carries what a calculation assigns (passwords, keys).
std::string RedactCalculation(std::string_view calculation);
