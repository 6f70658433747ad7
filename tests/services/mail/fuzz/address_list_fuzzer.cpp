// libFuzzer entry for recipient lists: the input is the text of a "to" list. It is
// split as the mail composer splits it and every piece is normalised for the header and
// for the envelope; when every piece is an address, the whole message is composed.
// Errors the script would see (std::exception) are answers, not findings; a crash, a
// sanitizer report, a hang, runaway memory, or an address that is accepted but lost
// (an "@" outside double quotes that reaches no envelope address) is a finding.
#include <cstddef>
#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "services/mail_message.h"

namespace {

// The "@" signs of a list text outside double quotes (a backslash inside quotes
// escapes the next character), as the list is read.
std::size_t at_signs_outside_quotes(std::string_view text) {
  std::size_t count = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"')
      quoted = !quoted;
    else if (quoted && text[i] == '\\')
      ++i;
    else if (!quoted && text[i] == '@')
      ++count;
  }
  return count;
}

// An envelope address: "<", one address of one "@" and no blank, separator or quote, ">".
bool one_mailbox(std::string_view washed) {
  if (washed.size() < 3 || washed.front() != '<' || washed.back() != '>') return false;
  const std::string_view inner = washed.substr(1, washed.size() - 2);
  return inner.find_first_of(" \t\r\n,;<>\"") == std::string_view::npos && inner.find('@') != std::string_view::npos &&
         inner.find('@') == inner.rfind('@');
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string> envelopes;
  try {
    for (const std::string& piece : zyl::split_address_list(text)) {
      const std::string envelope = zyl::wash_email(piece, false);
      if (!one_mailbox(envelope)) __builtin_trap();
      const std::string header = zyl::wash_email(piece, true);
      if (!header.ends_with(envelope)) __builtin_trap();
      envelopes.push_back(envelope);
    }
  } catch (const std::exception&) {
    return 0;  // refused: nothing is sent
  }
  if (envelopes.size() != at_signs_outside_quotes(text)) __builtin_trap();
  if (envelopes.empty()) return 0;
  const nlohmann::json request = {{"subject", "s"}, {"from", "a@example.org"}, {"to", text}, {"cc", text}};
  zyl::MailAddresses addresses;
  try {
    addresses = zyl::read_mail_addresses(request);
  } catch (const std::exception&) {
    return 0;  // more recipients than one message takes: refused, nothing is sent
  }
  std::string message;
  try {
    message = zyl::compose_mail_message(addresses, request);
  } catch (const std::exception&) {
    __builtin_trap();  // every piece was an address above
  }
  for (const std::string& envelope : envelopes)
    if (message.find(envelope) == std::string::npos) __builtin_trap();
  return 0;
}
