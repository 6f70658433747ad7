// Instructions of the mail family. Mail: SENDEMAIL.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_mail.cpp.
#pragma once

class ZYL_Runtime;

struct MailHandlers {
  using R = ZYL_Runtime;

  // SENDEMAIL: the JSON request on top is sent (services/smtp.h); its result text
  // replaces it.
  static void op_SENDEMAIL(R&, int);
};
