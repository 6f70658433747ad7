/*
 * Lets mail tests inspect a message from outside the code that built it. One path sends a request
 * into a debug file and returns its text; another hands such text to a python3 child process and
 * returns the JSON it prints. For mail that really went out, the sink's settings are read from the
 * environment file and its spool folder is polled for a token the test put in the message. The
 * scratch file names are fixed, so a later call with the same folder overwrites the earlier files.
 */
#include "tests/services/mail/mail_test_support.h"

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include "services/smtp.h"
#include "tests/services/http/test_services_env.h"
#include "tests/support/process.h"

namespace mail_test {

namespace fs = std::filesystem;

// Summarises a message for the tests (see python_parse).
constexpr const char* kParser = R"PY(
import email, json, re, sys
from email import policy
data = open(sys.argv[1], "rb").read()
msg = email.message_from_bytes(data, policy=policy.default)
def text(name):
    value = msg.get(name)
    return None if value is None else str(value)
parts, cids = [], []
for part in msg.walk():
    entry = {"type": part.get_content_type(),
             "disposition": part.get_content_disposition(),
             "filename": part.get_filename(),
             "cid": part.get("Content-ID"),
             "defects": [type(d).__name__ for d in part.defects]}
    if not part.is_multipart():
        payload = part.get_payload(decode=True) or b""
        entry["hex"] = payload.hex()
        if part.get_content_type() == "text/html":
            cids += re.findall(r'src="cid:([^"]+)"', payload.decode("utf-8"))
    parts.append(entry)
print(json.dumps({"headers": list(msg.keys()), "subject": text("Subject"), "from": text("From"),
                  "to": text("To"), "cc": text("Cc"), "parts": parts, "html_cids": cids}))
)PY";

std::string composed_message(nlohmann::json request, const ScratchFolder& folder) {
  const fs::path file = folder.path() / "debug.eml";
  request["debugg"] = file.string();
  if (!request.contains("server"))
    request["server"] = {{"host", "mail.invalid"}, {"user", "u"}, {"password", "p"}};
  EXPECT_EQ(zyl::SendMailFunction(request), "OK");
  return read_file(file);
}

std::optional<nlohmann::json> python_parse(const std::string& message, const ScratchFolder& folder) {
  const char* python = fs::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
  const fs::path script = folder.path() / "parse.py";
  const fs::path input = folder.path() / "parse.eml";
  // Each temporary stream closes at the end of its statement, so both files are complete before
  // python starts. Binary mode keeps the message's CRLF bytes unchanged.
  std::ofstream(script) << kParser;
  std::ofstream(input, std::ios::binary) << message;
  // Folding stderr into the output puts a python traceback in the failure text.
  const test_support::CommandResult result =
      test_support::run_command(std::string(python) + " " + test_support::shell_quoted(script.string()) + " " +
                                test_support::shell_quoted(input.string()) + " 2>&1");
  if (!result.succeeded()) {
    ADD_FAILURE() << "python3 email parser failed: " << result.output;
    return std::nullopt;
  }
  return nlohmann::json::parse(result.output);
}

std::string hex(const std::string& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string out;
  // Unsigned, so a byte such as 0xC3 indexes digits at 12 and 3, giving "c3"; a negative char
  // would index outside the table.
  for (const unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

std::string normalised_text(std::string text) {
  std::string out;
  // Only a CR directly before LF is dropped, so a lone CR inside the text survives: "a\r\nb\r\n"
  // becomes "a\nb".
  for (size_t i = 0; i < text.size(); ++i)
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

std::string SmtpSink::get(const std::string& key) const {
  const auto found = values.find(key);
  return found == values.end() ? std::string() : found->second;
}

std::optional<SmtpSink::Received> SmtpSink::find(const std::string& token,
                                                 std::chrono::milliseconds wait) const {
  const fs::path spool = get("SMTP_SPOOL");
  const auto deadline = std::chrono::steady_clock::now() + wait;
  // The first flag forces one scan even when the wait is zero and the deadline has already passed.
  for (bool first = true; first || std::chrono::steady_clock::now() < deadline; first = false) {
    // With the error code, a spool that cannot be opened counts as empty and is tried again
    // instead of throwing.
    std::error_code error;
    for (const fs::directory_entry& entry : fs::directory_iterator(spool, error)) {
      if (entry.path().extension() != ".eml") continue;
      std::string data = read_file(entry.path());
      // This searches the raw stored bytes, so the token must be unique and appear there
      // unencoded.
      if (data.find(token) == std::string::npos) continue;
      fs::path meta = entry.path();
      meta.replace_extension(".json");
      return Received{std::move(data), nlohmann::json::parse(read_file(meta))};
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  return std::nullopt;
}

std::optional<SmtpSink> find_smtp_sink() {
  SmtpSink sink{test_services::read_env("SMTP_")};
  if (sink.get("SMTP_PORT").empty()) return std::nullopt;
  return sink;
}

ScopedEnv::ScopedEnv(const char* name, const std::string& value) : name_(name) {
  // Copied before setenv, which may invalidate the pointer. An unset variable leaves old_ empty,
  // which the destructor tells apart from one set to "".
  if (const char* old = std::getenv(name)) old_ = old;
  ::setenv(name, value.c_str(), 1);
}

ScopedEnv::~ScopedEnv() {
  if (old_)
    ::setenv(name_.c_str(), old_->c_str(), 1);
  else
    ::unsetenv(name_.c_str());
}

}  // namespace mail_test
