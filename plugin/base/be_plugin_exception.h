// BEPlugin_Exception: the exception that carries a host error code out of a plug-in
// function's work. Thrown by the result helpers (10100 for a result that is not valid
// UTF-8) and by the crypto helpers; the plug-in function wrapper returns its code.
// Header-only and free of host types, so any subsystem can throw it.
#pragma once

#include <cstdint>
#include <exception>

class BEPlugin_Exception : public std::exception {
 public:
  explicit BEPlugin_Exception(std::int16_t code) : code_(code) {}
  std::int16_t code() const noexcept { return code_; }
  const char* what() const noexcept override { return "plug-in error"; }

 private:
  std::int16_t code_;
};
