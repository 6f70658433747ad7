// SENDEMAIL: the stack work around the mail submission of the integration services.
#include <nlohmann/json.hpp>

#include <stdexcept>

#include "library/json_values.h"
#include "services/smtp.h"
#include "vm/handlers_data.h"
#include "vm/handlers_mail.h"
#include "vm/runtime.h"

using H = MailHandlers;

// Replaces the JSON request on top of the stack with the text the mail function returns; a cell
// that is neither json nor jsonref throws before the mail function is called.
void H::op_SENDEMAIL(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  const vstack& request = rt.top();
  if (request.type != TYPE_JSON && request.type != TYPE_JSONREF)
    throw std::runtime_error("Send e_mail with wrong datatype, should be JSON");
  nlohmann::json scratch;
  const nlohmann::json value = zyl::vstackToJson(viewOfCell(rt, request, scratch));
  rt.set_result_text(1, zyl::SendMailFunction(value));
}
