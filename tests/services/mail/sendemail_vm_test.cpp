// SENDEMAIL from compiled ZYL source: a json variable sent through the debug file, the
// errors a script sees, and the instruction's own type check.
#include <gtest/gtest.h>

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
  const std::optional<mail_test::SmtpSink> sink = mail_test::find_smtp_sink();
  if (!sink) {
    if (test_services::under_make_test()) FAIL() << "SMTP sink missing (did scripts/test-services start fail?)";
    GTEST_SKIP() << "no SMTP sink: run under `make test`, or run scripts/test-services start BUILD "
                    "and set ZYL_TEST_SERVICES_ENV";
  }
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
      " m[\"server.host\"] = " + quoted(sink->get("SMTP_HOST")) + ";\n"
      " m[\"server.port\"] = " + quoted(sink->get("SMTP_PORT")) + ";\n"
      " m[\"server.user\"] = " + quoted(sink->get("SMTP_USER")) + ";\n"
      " m[\"server.password\"] = " + quoted(sink->get("SMTP_PASSWORD")) + ";\n"
      " m[\"server.useSSL\"] = \"No\";\n";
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
