// Helpers of the mail tests: a scratch folder with picture and attachment files, the
// message text a request composes (through the debug file), python3's email parser as
// an independent reader of that text, and the SMTP sink that scripts/test-services
// starts for `make test`.
#pragma once

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/files.h"
#include "tests/support/scratch_folder.h"

namespace mail_test {

// A fresh folder under the temporary folder, removed with the object.
using ScratchFolder = test_support::ScratchFolder;

using test_support::read_file;

// The message text the request composes: the request is sent with "debugg" set to a
// file of `folder` and a placeholder server, and the file is read back. Fails the
// running test unless the result is "OK".
std::string composed_message(nlohmann::json request, const ScratchFolder& folder);

// python3's email parser (default policy) on the message text: {"headers": [names in
// order], "subject", "from", "to", "cc" (decoded texts, null when absent), "parts":
// [{"type", "disposition", "filename", "cid", "hex" (decoded payload), "defects"}] in
// walk order, "html_cids": every cid: of the html parts}. Null when python3 or its
// email package is missing (the caller skips).
std::optional<nlohmann::json> python_parse(const std::string& message, const ScratchFolder& folder);

// The lower-case hexadecimal form of bytes.
std::string hex(const std::string& bytes);
// Line ends made LF and trailing line ends removed (QP text parts decode with the
// message's CRLF).
std::string normalised_text(std::string text);

// The SMTP sink of the test services.
struct SmtpSink {
  std::map<std::string, std::string> values;  // SMTP_* lines of the env file
  std::string get(const std::string& key) const;
  // The stored message whose data contains `token`, with its envelope (waits up to
  // `wait` for the sink to store it, and looks once with no wait); nullopt when none
  // arrived.
  struct Received {
    std::string data;
    nlohmann::json envelope;
  };
  std::optional<Received> find(const std::string& token,
                               std::chrono::milliseconds wait = std::chrono::seconds(10)) const;
};

// The sink named by $ZYL_TEST_SERVICES_ENV, or nullopt.
std::optional<SmtpSink> find_smtp_sink();

// Sets an environment variable for the life of the object (restoring the old value).
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace mail_test
