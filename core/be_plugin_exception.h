// BEPlugin_Exception: the exception that carries a host error code out of a plug-in
// function's work. Thrown by the result helpers (10100 for a result that is not valid
// UTF-8), by the digest, certificate and cipher helpers of the services and by the
// document-service functions; the plug-in function wrapper returns its code. Inside
// the virtual machine it is an ordinary run-time error whose text is
// "BEPlugin_Exception". Header-only and free of host types, so every layer can throw it.
#pragma once

#include <cstdint>
#include <stdexcept>

class BEPlugin_Exception : public std::runtime_error {
 public:
  explicit BEPlugin_Exception(std::int16_t code) : std::runtime_error("BEPlugin_Exception"), code_(code) {}
  std::int16_t code() const noexcept { return code_; }

 private:
  std::int16_t code_;
};
