// SENDEMAIL from compiled ZYL source: a json variable sent through the debug file, the
// errors a script sees, and the instruction's own type check.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include "services/mail_message.h"
#include "tests/services/http/test_services_env.h"
#include "tests/services/mail/mail_test_support.h"
#include "tests/vm/vm_test_support.h"

namespace {

class SendEmailVm : public VmTest {
 protected:
  // Runs "function f() <body> end" of a fresh package and returns its result shown, or
  // "error:" + the error text.
  std::string outcome(const std::string& body) {
    FunctionInfo fi = compile_function("package mailtest;\nfunction f()\n" + body + "\nend\n", "f");
    if (fi.package_index < 0) return "not compiled";
    const vstack result = run("f");
    if (std::optional<std::string> error = error_text(result)) return "error:" + *error;
    return show(result);
  }

  // The sink of the test services, or nullopt when the test is to be skipped (it fails
  // under `make test`, where the sink must be there).
  static std::optional<mail_test::SmtpSink> sink_or_skip() {
    std::optional<mail_test::SmtpSink> sink = mail_test::find_smtp_sink();
    if (!sink && test_services::under_make_test())
      ADD_FAILURE() << "SMTP sink missing (did scripts/test-services start fail?)";
    return sink;
  }

  // The statements that point json m's server at the SMTP sink, without TLS.
  static std::string server_keys(const mail_test::SmtpSink& sink) {
    return " m[\"server.host\"] = " + quoted(sink.get("SMTP_HOST")) + ";\n" +
           " m[\"server.port\"] = " + quoted(sink.get("SMTP_PORT")) + ";\n" +
           " m[\"server.user\"] = " + quoted(sink.get("SMTP_USER")) + ";\n" +
           " m[\"server.password\"] = " + quoted(sink.get("SMTP_PASSWORD")) + ";\n" +
           " m[\"server.useSSL\"] = \"No\";\n";
  }

  mail_test::ScratchFolder folder;
};

}  // namespace

TEST_F(SendEmailVm, JsonVariableSentThroughTheDebugFile) {
  const std::string file = (folder.path() / "vm.eml").string();
  const std::string setup =
      " json m;\n"
      " m[\"subject\"] = \"Fra ZYL\";\n"
      " m[\"from\"] = \"Avsender <a@example.no>\";\n"
      " m[\"to[]\"] = \"b@example.no\";\n"
      " m[\"to[]\"] = \"c@example.no\";\n"
      " m[\"body\"] = \"Hei fra skriptet\";\n"
      " m[\"server.host\"] = \"mail.invalid\";\n"
      " m[\"server.user\"] = \"u\";\n"
      " m[\"server.password\"] = \"p\";\n"
      " m[\"debugg\"] = " + quoted(file) + ";\n";
  EXPECT_EQ(outcome(setup + " return send_email(m);"), "text:OK");
  const std::string message = mail_test::read_file(file);
  EXPECT_NE(message.find("To: <b@example.no>, <c@example.no>\r\n"), std::string::npos) << message;
  EXPECT_NE(message.find("\r\n\r\nHei fra skriptet\r\n"), std::string::npos) << message;

}

TEST_F(SendEmailVm, ErrorsReachTheScript) {
  EXPECT_EQ(outcome(" json m;\n m[\"subject\"] = \"s\";\n m[\"from\"] = \"a@example.no\";\n"
                    " m[\"to\"] = \"b@example.no\";\n return send_email(m);"),
            "error:Missing server config in Send_Mail function");
  std::optional<std::string> wrong = error_text(run_body("LDSTR \"not json\"\nSENDEMAIL"));
  ASSERT_TRUE(wrong);
  while (!wrong->empty() && wrong->back() == ' ') wrong->pop_back();
  EXPECT_EQ(*wrong, "Send e_mail with wrong datatype, should be JSON");
}

// Recipients whose display name holds a comma, and attachments whose file name does,
// sent from a script to the SMTP sink of the test services.
TEST_F(SendEmailVm, CommasInsideNamesAndFileNamesSplitNothing) {
  const std::optional<mail_test::SmtpSink> sink = sink_or_skip();
  if (!sink) GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                             "and set ZYL_TEST_SERVICES_ENV";
  const std::string march = (folder.path() / "March, 2024.pdf").string();
  const std::string april = (folder.path() / "April, 2024.txt").string();
  test_support::write_file(march, std::string("%PDF-1.4 March\n\0\x01", 17));
  test_support::write_file(april, "April\n");
  const std::string token = "commas-" + zyl::generate_uuid();
  const std::string script =
      " json m;\n"
      " m[\"subject\"] = \"" + token + "\";\n"
      " m[\"from\"] = \"Avsender <sender@example.no>\";\n"
      // A text: commas inside double quotes do not split.
      " m[\"to\"] = \"\\\"M\xC3\xBCller, Anna\\\" <anna@example.com>, bob@example.com\";\n"
      // Array elements are taken whole, quoted or not.
      " m[\"cc[]\"] = \"Smith, John <john@example.com>\";\n"
      " m[\"cc[]\"] = \"\\\"Doe, Jane\\\" <jane@example.com>\";\n"
      " m[\"attachments[]\"] = " + quoted(march) + ";\n"
      " m[\"body\"] = \"Hei\";\n"
      + server_keys(*sink);
  ASSERT_EQ(outcome(script + " return send_email(m);"), "text:OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink->find(token);
  ASSERT_TRUE(received) << "nothing arrived for " << token;
  EXPECT_EQ(received->envelope["rcpt_tos"],
            nlohmann::json::array({"anna@example.com", "bob@example.com", "john@example.com", "jane@example.com"}));
  const std::optional<nlohmann::json> parsed = mail_test::python_parse(received->data, folder);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["to"], "\"M\xC3\xBCller, Anna\" <anna@example.com>, bob@example.com");
  EXPECT_EQ((*parsed)["cc"], "\"Smith, John\" <john@example.com>, \"Doe, Jane\" <jane@example.com>");
  const nlohmann::json& parts = (*parsed)["parts"];
  ASSERT_EQ(parts.size(), 3u) << parts.dump();
  EXPECT_EQ(parts[2]["filename"], "March, 2024.pdf");
  EXPECT_EQ(parts[2]["hex"], mail_test::hex(std::string("%PDF-1.4 March\n\0\x01", 17)));

  // In a text, a path in double quotes is one file; outside quotes a comma splits.
  const std::string file = (folder.path() / "vm.eml").string();
  const std::string listed = script + " m[\"attachments\"] = \"\\\"" + april + "\\\", \\\"" + march +
                             "\\\"\";\n m[\"debugg\"] = " + quoted(file) + ";\n";
  ASSERT_EQ(outcome(listed + " return send_email(m);"), "text:OK");
  const std::optional<nlohmann::json> debug = mail_test::python_parse(mail_test::read_file(file), folder);
  ASSERT_TRUE(debug);
  ASSERT_EQ((*debug)["parts"].size(), 4u);
  EXPECT_EQ((*debug)["parts"][2]["filename"], "April, 2024.txt");
  EXPECT_EQ((*debug)["parts"][3]["filename"], "March, 2024.pdf");
  EXPECT_EQ(outcome(script + " m[\"attachments\"] = " + quoted(march) + ";\n return send_email(m);"),
            "error:Cannot open file: " + (folder.path() / "March").string());
}

// A recipient list as mail programs write it (";" between addresses) reaches the
// header of the dry-run message, read back by python's email parser; a text that is
// not one address (two with no separator, a quote never closed) stops the call with
// an error naming it instead of dropping an address into a display name.
TEST_F(SendEmailVm, EveryRecipientReachesTheHeaderOrIsRefused) {
  const std::string file = (folder.path() / "list.eml").string();
  auto request = [&](const std::string& key, const std::string& value) {
    return " json m;\n m[\"subject\"] = \"Liste\";\n m[\"from\"] = \"Avsender <sender@example.org>\";\n"
           " m[\"to\"] = \"first@example.org\";\n m[\"body\"] = \"Hei\";\n"
           " m[\"server.host\"] = \"mail.invalid\";\n m[\"server.user\"] = \"u\";\n"
           " m[\"server.password\"] = \"p\";\n m[\"debugg\"] = " + quoted(file) + ";\n m[\"" + key + "\"] = " +
           quoted(value) + ";\n return send_email(m);";
  };
  struct Listed {
    const char* key;
    const char* written;
    const char* header;  // as python's email parser reads the To or Cc header
  } listed[] = {
      {"to", "a@example.org; b@example.org", "a@example.org, b@example.org"},
      {"to", "a@example.org;b@example.org; ", "a@example.org, b@example.org"},
      // Blanks and tabs around a separator belong to it.
      {"to", "a@example.org ; b@example.org", "a@example.org, b@example.org"},
      {"cc", " Ann <ann@example.org> ,\tBob <bob@example.org>\t; c@example.org ",
       "Ann <ann@example.org>, Bob <bob@example.org>, c@example.org"},
      {"to", "\"Doe; Jane\" <jane@example.org>; Bo <bo@example.org>, c@example.org",
       "\"Doe; Jane\" <jane@example.org>, Bo <bo@example.org>, c@example.org"},
      {"cc", "<x;y@example.org>", nullptr},
      {"cc", "Ann <ann@example.org>;Bob <bob@example.org>", "Ann <ann@example.org>, Bob <bob@example.org>"},
  };
  for (const Listed& l : listed) {
    SCOPED_TRACE(l.written);
    const std::string result = outcome(request(l.key, l.written));
    if (!l.header) {  // a semicolon inside angle brackets does not split: one bad address
      EXPECT_EQ(result, std::string("error:Invalid e-mail address: ") + l.written);
      continue;
    }
    ASSERT_EQ(result, "text:OK");
    const std::optional<nlohmann::json> parsed = mail_test::python_parse(mail_test::read_file(file), folder);
    ASSERT_TRUE(parsed);
    EXPECT_EQ((*parsed)[l.key], l.header);
  }
  // Texts that hold more than one address without a separator the list reads.
  for (const std::string bad : {"\"Anna <anna@example.org>, bob@example.org", "a@example.org b@example.org",
                                "Ann <a@example.org> <b@example.org>", "a@example.org@example.net"}) {
    SCOPED_TRACE(bad);
    EXPECT_EQ(outcome(request("to", bad)), "error:Invalid e-mail address: " + bad);
    EXPECT_EQ(outcome(request("from", bad)), "error:Invalid e-mail address: " + bad);
  }
  // An array element is one address: a list in it is refused, not shortened.
  EXPECT_EQ(outcome(request("bcc[]", "a@example.org; b@example.org")),
            "error:Invalid e-mail address: a@example.org; b@example.org");
}

// The SMTP envelope of such a list, as the test services' sink received it.
TEST_F(SendEmailVm, SemicolonListsReachTheEnvelope) {
  const std::optional<mail_test::SmtpSink> sink = sink_or_skip();
  if (!sink) GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                             "and set ZYL_TEST_SERVICES_ENV";
  const std::string token = "semicolons-" + zyl::generate_uuid();
  const std::string script =
      " json m;\n"
      " m[\"subject\"] = \"" + token + "\";\n"
      " m[\"from\"] = \"Avsender <sender@example.org>\";\n"
      " m[\"to\"] = \"a@example.org; b@example.org\";\n"
      " m[\"cc\"] = \"\\\"Doe; Jane\\\" <jane@example.org>;c@example.org; \";\n"
      " m[\"bcc\"] = \"hidden@example.org; also.hidden@example.org\";\n"
      " m[\"body\"] = \"Hei\";\n"
      + server_keys(*sink);
  ASSERT_EQ(outcome(script + " return send_email(m);"), "text:OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink->find(token);
  ASSERT_TRUE(received) << "nothing arrived for " << token;
  EXPECT_EQ(received->envelope["rcpt_tos"],
            nlohmann::json::array({"a@example.org", "b@example.org", "jane@example.org", "c@example.org",
                                   "hidden@example.org", "also.hidden@example.org"}));
  const std::optional<nlohmann::json> parsed = mail_test::python_parse(received->data, folder);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["to"], "a@example.org, b@example.org");
  EXPECT_EQ((*parsed)["cc"], "\"Doe; Jane\" <jane@example.org>, c@example.org");
}

// Many recipients: as many as a message may have, listed in a text and as an array, reach the header of the dry-run message whole and in
// order. Each costs the same however many came before it (when every recipient was
// appended by walking the list, this took seconds); one more is refused before
// anything is written.
TEST_F(SendEmailVm, RecipientsUpToTheBoundReachTheHeader) {
  const std::string file = (folder.path() / "many.eml").string();
  const std::string script =
      " json m;\n string to = \"\";\n int i;\n"
      " for (i = 1, 60000)\n  to += \"r\" + string(i) + \"@example.org; \";\n endfor\n"
      " for (i = 1, 40000)\n  m[\"cc[]\"] = \"c\" + string(i) + \"@example.org\";\n endfor\n"
      " m[\"to\"] = to;\n m[\"subject\"] = \"Mange\";\n m[\"from\"] = \"sender@example.org\";\n"
      " m[\"body\"] = \"Hei\";\n m[\"server.host\"] = \"mail.invalid\";\n m[\"server.user\"] = \"u\";\n"
      " m[\"server.password\"] = \"p\";\n m[\"debugg\"] = " + quoted(file) + ";\n";
  ASSERT_EQ(outcome(script + " return send_email(m);"), "text:OK");
  std::string header = mail_test::read_file(file);
  header.erase(header.find("\r\n\r\n") + 2);
  std::string unfolded;  // continuation lines joined to their field, the fold a blank
  for (size_t i = 0; i < header.size(); ++i) {
    if (header.compare(i, 3, "\r\n\t") == 0) {
      if (unfolded.back() != ' ') unfolded += ' ';
      i += 2;
    } else {
      unfolded += header[i];
    }
  }
  std::string fields = "\r\nTo: ";
  for (int i = 1; i <= 60000; ++i) fields.append(i > 1 ? ", <r" : "<r").append(std::to_string(i)).append("@example.org>");
  fields += "\r\nCc: ";
  for (int i = 1; i <= 40000; ++i) fields.append(i > 1 ? ", <c" : "<c").append(std::to_string(i)).append("@example.org>");
  EXPECT_NE(unfolded.find(fields + "\r\n"), std::string::npos);

  std::filesystem::remove(file);
  EXPECT_EQ(outcome(script + " m[\"bcc\"] = \"one.more@example.org\";\n return send_email(m);"),
            "error:Too many recipients: 100001 (at most 100000 in to, cc and bcc together)");
  EXPECT_FALSE(std::filesystem::exists(file));
}

// Many recipients through the SMTP sink: every one reaches the envelope, in order, and
// those of to and cc the header, as python's email parser reads it.
TEST_F(SendEmailVm, ManyRecipientsReachTheEnvelopeAndTheHeader) {
  const std::optional<mail_test::SmtpSink> sink = sink_or_skip();
  if (!sink) GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                             "and set ZYL_TEST_SERVICES_ENV";
  const std::string token = "many-" + zyl::generate_uuid();
  const std::string script =
      " json m;\n string to = \"\";\n string bcc = \"\";\n int i;\n"
      " for (i = 1, 600)\n  to += \"t\" + string(i) + \"@example.org, \";\n endfor\n"
      " for (i = 1, 300)\n  m[\"cc[]\"] = \"C \" + string(i) + \" <c\" + string(i) + \"@example.org>\";\n"
      "  bcc += \"b\" + string(i) + \"@example.org;\";\n endfor\n"
      " m[\"to\"] = to;\n m[\"bcc\"] = bcc;\n m[\"subject\"] = \"" + token + "\";\n"
      " m[\"from\"] = \"sender@example.org\";\n m[\"body\"] = \"Hei\";\n" + server_keys(*sink);
  ASSERT_EQ(outcome(script + " return send_email(m);"), "text:OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink->find(token);
  ASSERT_TRUE(received) << "nothing arrived for " << token;
  nlohmann::json envelope = nlohmann::json::array();
  std::string to, cc;
  const auto at = [](char letter, int i) { return std::string(1, letter).append(std::to_string(i)).append("@example.org"); };
  for (int i = 1; i <= 600; ++i) {
    envelope.push_back(at('t', i));
    to.append(i > 1 ? ", " : "").append(at('t', i));
  }
  for (int i = 1; i <= 300; ++i) {
    envelope.push_back(at('c', i));
    cc.append(i > 1 ? ", C " : "C ").append(std::to_string(i)).append(" <").append(at('c', i)).append(">");
  }
  for (int i = 1; i <= 300; ++i) envelope.push_back(at('b', i));
  EXPECT_EQ(received->envelope["rcpt_tos"], envelope);
  const std::optional<nlohmann::json> parsed = mail_test::python_parse(received->data, folder);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["to"], to);
  EXPECT_EQ((*parsed)["cc"], cc);
}

// Long addresses through the SMTP sink, which refuses an over-long message line as
// servers do (aiosmtpd: over 999 characters): the header is folded before an address
// whose line would be too long (an address itself cannot be folded), and an address
// that no header line can hold stops the call before anything is sent.
TEST_F(SendEmailVm, LongAddressesAreFoldedOrRefusedBeforeSending) {
  const std::optional<mail_test::SmtpSink> sink = sink_or_skip();
  if (!sink) GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                             "and set ZYL_TEST_SERVICES_ENV";
  const auto address = [](char c, size_t length) { return std::string(length - 12, c) + "@example.org"; };
  std::string name;  // an encoded word of three times its 20 bytes
  for (int i = 0; i < 10; ++i) name += "\xC3\x98";
  const std::string refused = "refused-" + zyl::generate_uuid();
  const std::string too_long = address('x', 997);
  EXPECT_EQ(outcome(" json m;\n m[\"subject\"] = \"" + refused + "\";\n m[\"from\"] = \"a@example.org\";\n"
                    " m[\"to\"] = \"" + too_long + "\";\n" + server_keys(*sink) + " return send_email(m);"),
            "error:Invalid e-mail address: " + too_long.substr(0, 64) +
                "... (an address longer than 994 bytes does not fit a header line)");

  const std::string token = "long-" + zyl::generate_uuid();
  const std::string from = name + " <" + address('f', 960) + ">";
  const std::string to = name + " <" + address('t', 975) + ">, b@example.org";
  const std::string cc = "\\\"Doe, Jane\\\" <" + address('c', 984) + ">";
  ASSERT_EQ(outcome(" json m;\n m[\"subject\"] = \"" + token + "\";\n m[\"from\"] = \"" + from + "\";\n"
                    " m[\"to\"] = \"" + to + "\";\n m[\"cc\"] = \"" + cc + "\";\n m[\"body\"] = \"Hei\";\n" +
                    server_keys(*sink) + " return send_email(m);"),
            "text:OK");
  const std::optional<mail_test::SmtpSink::Received> received = sink->find(token);
  ASSERT_TRUE(received) << "nothing arrived for " << token;
  EXPECT_EQ(received->envelope["rcpt_tos"],
            nlohmann::json::array({address('t', 975), "b@example.org", address('c', 984)}));
  const std::optional<nlohmann::json> parsed = mail_test::python_parse(received->data, folder);
  ASSERT_TRUE(parsed);
  EXPECT_EQ((*parsed)["from"], from);
  EXPECT_EQ((*parsed)["to"], to);
  EXPECT_EQ((*parsed)["cc"], "\"Doe, Jane\" <" + address('c', 984) + ">");
  // Sent one after the other: had the refused message been sent, it would be there.
  EXPECT_FALSE(sink->find(refused, std::chrono::milliseconds(0)));
}
