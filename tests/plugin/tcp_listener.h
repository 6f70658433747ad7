// A TCP listener on 127.0.0.1 for the debug-log tests: accepts one connection and
// collects what arrives until the peer closes (or, with close_at_once, closes it).
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>

class TcpListener {
 public:
  // port 0 picks a free port. ok() is false when the port cannot be bound.
  explicit TcpListener(std::uint16_t port, bool close_at_once = false) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    const int on = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || ::listen(fd_, 1) != 0)
      return;
    socklen_t length = sizeof address;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    ok_ = true;
    reader_ = std::thread([this, close_at_once] { serve(close_at_once); });
  }
  ~TcpListener() {
    if (fd_ >= 0)
      ::shutdown(fd_, SHUT_RDWR);
    if (const int peer = peer_.load(); peer >= 0)
      ::shutdown(peer, SHUT_RDWR); // ends a read from a peer that stays connected
    if (reader_.joinable())
      reader_.join();
    if (fd_ >= 0)
      ::close(fd_);
  }
  bool ok() const { return ok_; }
  std::uint16_t port() const { return port_; }
  // Waits until the peer has closed and answers everything it sent.
  std::string received() {
    if (reader_.joinable())
      reader_.join();
    return snapshot();
  }
  // What arrived once it holds `expected` or `limit` has passed, the peer still open.
  std::string received_when(const std::string& expected, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    std::string text = snapshot();
    while (text.find(expected) == std::string::npos && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
      text = snapshot();
    }
    return text;
  }

 private:
  void serve(bool close_at_once) {
    const int peer = ::accept(fd_, nullptr, nullptr);
    if (peer < 0)
      return;
    peer_ = peer;
    if (!close_at_once) {
      char buffer[4096];
      ssize_t count;
      while ((count = ::read(peer, buffer, sizeof buffer)) > 0)
      {
        const std::lock_guard<std::mutex> guard(mutex_);
        received_.append(buffer, static_cast<std::size_t>(count));
      }
    }
    peer_ = -1;
    ::close(peer);
  }
  std::string snapshot() {
    const std::lock_guard<std::mutex> guard(mutex_);
    return received_;
  }
  std::mutex mutex_;
  int fd_ = -1;
  std::atomic<int> peer_{-1};
  std::uint16_t port_ = 0;
  bool ok_ = false;
  std::thread reader_;
  std::string received_;
};
