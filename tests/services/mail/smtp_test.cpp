// SMTP submission: request checks, line preparation, the debug file, and messages sent
// to the test sink over plain SMTP, STARTTLS and implicit TLS.
#include <gtest/gtest.h>

#include <curl/curl.h>
#include <nlohmann/json.hpp>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/consolle.h"
#include "services/curl_setup.h"
#include "services/http_client.h"
#include "services/mail_message.h"
#include "services/smtp.h"
#include "tests/services/http/test_services_env.h"
#include "tests/services/mail/mail_test_support.h"

using nlohmann::json;

namespace {

json valid_request() {
  return {{"subject", "s"},
          {"from", "a@example.no"},
          {"to", "b@example.no"},
          {"body", "x"},
          {"server", {{"host", "mail.invalid"}, {"user", "u"}, {"password", "p"}}}};
}

std::string failure_of(const json& request) {
  try {
    return "result: " + zyl::SendMailFunction(request);
  } catch (const std::exception& error) {
    return error.what();
  }
}

// Entries libcurl's append walked past, counted by counting_append.
std::size_t g_entries_walked = 0;

// libcurl's append, after walking from the entry it is given to the end of the list as
// libcurl does.
curl_slist* counting_append(curl_slist* list, const char* line) {
  for (const curl_slist* entry = list; entry != nullptr; entry = entry->next) ++g_entries_walked;
  return curl_slist_append(list, line);
}

}  // namespace

// The envelope's recipients (up to 100,000) become a libcurl list: each is appended to
// the last entry, so the walks cost one entry a line, never the lines before it.
TEST(CurlList, EachLineCostsTheSameHoweverManyCameBefore) {
  std::vector<std::string> lines;
  for (int i = 1; i <= 3000; ++i) lines.push_back(std::string("r").append(std::to_string(i)).append("@example.org"));
  g_entries_walked = 0;
  const zyl::CurlList list = zyl::make_curl_list(lines, counting_append);
  EXPECT_EQ(g_entries_walked, lines.size() - 1);
  std::vector<std::string> listed;
  for (const curl_slist* entry = list.get(); entry != nullptr; entry = entry->next) listed.emplace_back(entry->data);
  EXPECT_TRUE(listed == lines) << listed.size() << " entries";
  EXPECT_EQ(zyl::make_curl_list({}), nullptr);
}

TEST(SendMailChecks, MissingSettingsAndWrongTypes) {
  struct Case {
    const char* name;
    json change;  // members replacing those of a valid request (null: removed)
    std::string error;
  };
  const std::string type_error = "[json.exception.type_error.302] type must be string, but is number";
  const std::vector<Case> cases{
      {"no server", {{"server", nullptr}}, "Missing server config in Send_Mail function"},
      {"no password", {{"server", {{"host", "h"}, {"user", "u"}}}},
       "Missing host, user or password in Send_mail server object"},
      {"empty host", {{"server", {{"host", ""}, {"user", "u"}, {"password", "p"}}}},
       "Missing host, user or password in Send_mail server object"},
      {"no to", {{"to", nullptr}}, "Missing the tags: from or to, in Send_mail JSON object"},
      {"empty from", {{"from", ""}}, "Missing the tags: from or to, in Send_mail JSON object"},
      {"numeric port", {{"server", {{"host", "h"}, {"user", "u"}, {"password", "p"}, {"port", 587}}}}, type_error},
      {"numeric subject", {{"subject", 5}}, type_error},
      // The subject is read before the server is looked at.
      {"no subject, no server", {{"subject", nullptr}, {"server", nullptr}},
       "[json.exception.out_of_range.403] key 'subject' not found"},
  };
  for (const Case& c : cases) {
    json request = valid_request();
    for (const auto& [key, value] : c.change.items()) {
      if (value.is_null())
        request.erase(key);
      else
        request[key] = value;
    }
    EXPECT_EQ(failure_of(request), c.error) << c.name;
  }
}

TEST(SendMailLines, CrlfAndLongLines) {
  std::string text = "\nA\nB\r\nC";
  zyl::ensureCRLFLineEndings(text);
  EXPECT_EQ(text, "\r\nA\r\nB\r\nC");
  EXPECT_EQ(zyl::prepare_mail_lines("a\nb\r\nc"), (std::vector<std::string>{"a\r\n", "b\r\n", "c\r\n"}));
  EXPECT_EQ(zyl::prepare_mail_lines("a\n"), (std::vector<std::string>{"a\r\n"}));

  // 2,000 bytes with a blank every 100: pieces of 800 to 899 bytes, cut blanks dropped.
  std::string line;
  for (int i = 0; i < 20; ++i) line += std::string(99, static_cast<char>('a' + i)) + " ";
  line.pop_back();
  const std::vector<std::string> pieces = zyl::prepare_mail_lines("head\n" + line + "\ntail");
  ASSERT_EQ(pieces.size(), 5u);
  std::string joined;
  for (size_t i = 1; i + 1 < pieces.size(); ++i) {
    ASSERT_GE(pieces[i].size(), 2u);
    EXPECT_EQ(pieces[i].substr(pieces[i].size() - 2), "\r\n");
    if (i + 2 < pieces.size()) {
      EXPECT_GE(pieces[i].size() - 2, 800u);
      EXPECT_LT(pieces[i].size() - 2, 900u);
    }
    if (!joined.empty()) joined += ' ';
    joined += pieces[i].substr(0, pieces[i].size() - 2);
  }
  EXPECT_EQ(joined, line);
  EXPECT_EQ(pieces.back(), "tail\r\n");
}

TEST(SendMailLines, PayloadSourceDeliversOneLinePerCall) {
  const std::vector<std::string> lines{"first\r\n", "second line\r\n"};
  zyl::MailUpload upload{&lines, 0};
  char buffer[64];
  EXPECT_EQ(zyl::payload_source(buffer, 1, sizeof buffer, &upload), 7u);
  EXPECT_EQ(std::string(buffer, 7), "first\r\n");
  EXPECT_EQ(zyl::payload_source(buffer, 1, 5, &upload), size_t{CURL_READFUNC_ABORT});  // too long
  EXPECT_EQ(zyl::payload_source(buffer, 1, sizeof buffer, &upload), 0u);
  zyl::MailUpload again{&lines, 0};
  EXPECT_EQ(zyl::payload_source(buffer, 0, sizeof buffer, &again), 0u);
}

TEST(SendMailDebugFile, WritesTheMessageAndContactsNoServer) {
  mail_test::ScratchFolder folder;
  mail_test::ScopedEnv ca("CURL_CA_BUNDLE", "/nonexistent/ca.pem");
  json request = valid_request();
  request["body"] = "no final line break";
  request["server"]["password"] = "secret-password-123";
  request["debugg"] = (folder.path() / "out.eml").string();
  consolle_clear();
  EXPECT_EQ(zyl::SendMailFunction(request), "OK");
  const std::string console = consolle_take();
  EXPECT_EQ(console, "CA CERT (env): /nonexistent/ca.pem\n");
  const std::string message = mail_test::read_file(folder.path() / "out.eml");
  EXPECT_TRUE(std::regex_search(message, std::regex("\r\n\r\nno final line break\r\n$"))) << message;
  EXPECT_FALSE(std::regex_search(message, std::regex("[^\r]\n")));
  EXPECT_EQ(message.find("secret-password"), std::string::npos);

  // A debug file that cannot be written is reported, not answered with "OK".
  request["debugg"] = (folder.path() / "no-such-folder" / "out.eml").string();
  consolle_clear();
  EXPECT_EQ(zyl::SendMailFunction(request), "Error opening debug file: " + request["debugg"].get<std::string>());
  EXPECT_NE(consolle_take().find("Error opening debug file: "), std::string::npos);
}

// A loopback port whose connections the kernel completes but nobody ever answers.
class SilentServer {
 public:
  SilentServer() : fd_(socket(AF_INET, SOCK_STREAM, 0)) {
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&address), length) != 0 || listen(fd_, 4) != 0 ||
        getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length) != 0)
      ADD_FAILURE() << "no loopback socket";
    port_ = ntohs(address.sin_port);
  }
  ~SilentServer() {
    if (fd_ >= 0) close(fd_);
  }
  SilentServer(const SilentServer&) = delete;
  SilentServer& operator=(const SilentServer&) = delete;
  int port() const { return port_; }

 private:
  int fd_;
  int port_ = 0;
};

TEST(SendMailTimeouts, ASilentServerEndsTheTransferAtTheConnectLimit) {
  SilentServer server;
  const HttpTimeLimits saved = http_time_limits();
  set_http_time_limits({.connect_seconds = 1, .stall_seconds = 1});
  for (const char* use_ssl : {"no", "Yes"}) {
    json request = valid_request();
    request["server"]["host"] = "127.0.0.1";
    request["server"]["port"] = std::to_string(server.port());
    request["server"]["useSSL"] = use_ssl;
    EXPECT_EQ(zyl::SendMailFunction(request), "Send mail failed: Timeout was reached\n") << use_ssl;
  }
  set_http_time_limits(saved);
}

// Messages sent to the SMTP sink of the test services.
class SmtpSinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::optional<mail_test::SmtpSink> found = mail_test::find_smtp_sink();
    if (found) {
      sink = *found;
      return;
    }
    if (test_services::under_make_test()) {
      FAIL() << "SMTP sink missing: no SMTP_* lines in the file named by ZYL_TEST_SERVICES_ENV "
                "(did scripts/test-services start fail?)";
    }
    GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                    "and set ZYL_TEST_SERVICES_ENV";
  }

  // A request to the sink's server of `mode` ("plain", "smtps" or "starttls") whose
  // subject carries `token`.
  json request_for(const std::string& mode, const std::string& token) const {
    json server = {{"user", sink.get("SMTP_USER")}, {"password", sink.get("SMTP_PASSWORD")}};
    if (mode == "plain") {
      server["host"] = sink.get("SMTP_HOST");
      server["port"] = sink.get("SMTP_PORT");
      server["useSSL"] = "yes";  // any text but "Yes": no TLS
    } else if (mode == "smtps") {
      server["host"] = sink.get("SMTP_HOST");
      server["port"] = sink.get("SMTP_TLS_PORT");
    } else {
      server["host"] = sink.get("SMTP_STARTTLS_HOST");  // port "587" by default
    }
    return {{"subject", "Test " + token},
            {"from", "Avsender <sender@example.no>"},
            {"to", "to1@example.no, To Two <to2@example.no>"},
            {"cc", json::array({"cc@example.no"})},
            {"bcc", "hidden@example.no"},
            {"body", {{"html", "<html><p>Hei " + token + "</p></html>"}}},
            {"server", server}};
  }

  mail_test::SmtpSink sink;
};

TEST_F(SmtpSinkTest, SentOverEachTransportWithEnvelopeAndLogin) {
  mail_test::ScopedEnv ca("CURL_CA_BUNDLE", sink.get("SMTP_CA"));
  for (const std::string mode : {"plain", "smtps", "starttls"}) {
    SCOPED_TRACE(mode);
    if (mode == "starttls" && sink.get("SMTP_STARTTLS_HOST").empty()) {
      ADD_FAILURE() << "the sink has no STARTTLS server (port 587 was busy)";
      continue;
    }
    const std::string token = "tok-" + mode + "-" + zyl::generate_uuid();
    consolle_clear();
    EXPECT_EQ(zyl::SendMailFunction(request_for(mode, token)), "OK");
    EXPECT_EQ(consolle_take().find(sink.get("SMTP_PASSWORD")), std::string::npos);
    const std::optional<mail_test::SmtpSink::Received> received = sink.find(token);
    ASSERT_TRUE(received) << "nothing arrived for " << token;
    EXPECT_EQ(received->envelope["server"], mode);
    EXPECT_EQ(received->envelope["login"], sink.get("SMTP_USER"));
    EXPECT_EQ(received->envelope["mail_from"], "sender@example.no");
    EXPECT_EQ(received->envelope["rcpt_tos"],
              json::array({"to1@example.no", "to2@example.no", "cc@example.no", "hidden@example.no"}));
    EXPECT_EQ(received->data.find("hidden@example.no"), std::string::npos);
  }
}

TEST_F(SmtpSinkTest, StartTlsIsUsedWheneverTheServerOffersIt) {
  // The STARTTLS server refuses a login before TLS; without "Yes" the client still
  // starts TLS because the server offers it.
  ASSERT_FALSE(sink.get("SMTP_STARTTLS_HOST").empty()) << "the sink has no STARTTLS server";
  mail_test::ScopedEnv ca("CURL_CA_BUNDLE", sink.get("SMTP_CA"));
  const std::string token = "try-tls-" + zyl::generate_uuid();
  json request = request_for("starttls", token);
  request["server"]["useSSL"] = "no";
  EXPECT_EQ(zyl::SendMailFunction(request), "OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink.find(token);
  ASSERT_TRUE(received) << "nothing arrived for " << token;
  EXPECT_EQ(received->envelope["server"], "starttls");
  // Offered but unverifiable TLS is a failure, never a fall-back to the clear.
  mail_test::ScopedEnv untrusted("CURL_CA_BUNDLE", "");
  const std::string result = zyl::SendMailFunction(request_for("starttls", "untrusted-try"));
  EXPECT_EQ(result.rfind("Send mail failed: ", 0), 0u) << result;
}

TEST_F(SmtpSinkTest, ReceivedDataEqualsTheDebugFile) {
  mail_test::ScopedEnv ca("CURL_CA_BUNDLE", sink.get("SMTP_CA"));
  mail_test::ScratchFolder folder;
  const std::string token = "same-" + zyl::generate_uuid();
  json request = request_for("smtps", token);
  // A line starting with "." must arrive as written (the transfer escapes it).
  request["body"] = ".leading dot\nline two\n" + std::string(300, 'w');
  ASSERT_EQ(zyl::SendMailFunction(request), "OK");
  request["debugg"] = (folder.path() / "copy.eml").string();
  ASSERT_EQ(zyl::SendMailFunction(request), "OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink.find(token);
  ASSERT_TRUE(received);
  // Only the date, the Message-ID's UUID and the boundaries differ.
  const std::regex varying("(Date: [^\r]*)|([0-9a-f]{8}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{4}-[0-9a-f]{12})");
  auto normal = [&](const std::string& text) { return std::regex_replace(text, varying, "*"); };
  std::string sent = received->data;
  if (sent.size() >= 2 && sent.compare(sent.size() - 2, 2, "\r\n") != 0) sent += "\r\n";
  EXPECT_EQ(normal(sent), normal(mail_test::read_file(folder.path() / "copy.eml")));
}

TEST_F(SmtpSinkTest, FailuresAreResultsAndVerificationStaysOn) {
  // Wrong password: the server's refusal, without the password in any text.
  {
    mail_test::ScopedEnv ca("CURL_CA_BUNDLE", sink.get("SMTP_CA"));
    json request = request_for("plain", "wrong-password");
    request["server"]["password"] = "not-the-password-42";
    consolle_clear();
    const std::string result = zyl::SendMailFunction(request);
    EXPECT_EQ(result.rfind("Send mail failed: ", 0), 0u) << result;
    EXPECT_EQ(result.back(), '\n');
    EXPECT_EQ(result.find("not-the-password-42"), std::string::npos);
    EXPECT_EQ(consolle_take().find("not-the-password-42"), std::string::npos);
  }
  // The test CA is not trusted by the system bundle: TLS to the sink must fail.
  {
    mail_test::ScopedEnv ca("CURL_CA_BUNDLE", "");
    const std::string result = zyl::SendMailFunction(request_for("smtps", "untrusted"));
    EXPECT_EQ(result.rfind("Send mail failed: ", 0), 0u) << result;
  }
  // useSSL "Yes" on the plain server: TLS is required, so nothing is sent in the clear.
  {
    mail_test::ScopedEnv ca("CURL_CA_BUNDLE", sink.get("SMTP_CA"));
    json request = request_for("plain", "needs-tls");
    request["server"]["useSSL"] = "Yes";
    const std::string result = zyl::SendMailFunction(request);
    EXPECT_EQ(result.rfind("Send mail failed: ", 0), 0u) << result;
  }
}
