// SENDEMAIL from compiled ZYL source: a json variable sent through the debug file, the
// errors a script sees, and the instruction's own type check.
#include <gtest/gtest.h>

#include <string>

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
