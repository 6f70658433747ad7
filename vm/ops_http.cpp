// HTTP requests from ZYL code: the stack work around the HTTP client. The header text
// argument is split into header lines at every CR; the extra header line is sent as
// one more line after them. Every request leaves its status and response headers in
// the runtime for HTTPSTATUS and HTTPHEADERS. Request failures are results (status -1
// or -2 and a text), never errors of the run; a URL of another scheme than http or
// https and a header line holding CR or LF are (see services/http_client.h).
#include <stdexcept>
#include <string>
#include <vector>

#include "library/text_functions.h"
#include "services/http_client.h"
#include "vm/handlers_http.h"
#include "vm/host_state.h"
#include "vm/runtime.h"

using H = HttpHandlers;

namespace {

// The argument count of a request instruction (its operand word), checked against the
// counts the instruction takes and against the stack.
int request_argument_count(ZYL_Runtime& rt, int fewest, int most, const char* instruction) {
  const int n = rt.operand(1);
  if (n < fewest || n > most)
    throw std::invalid_argument(std::string(instruction) + ": argument count " + std::to_string(n) +
                                " outside " + std::to_string(fewest) + " to " + std::to_string(most));
  rt.__stackcheck(n, rt.pc);
  return n;
}

// Header lines from the arguments at stack offsets `first` (header text, split at CR)
// and `first` + 1 (one more line), as far as the n arguments reach. The LF of a CR LF
// line end is dropped with the CR: left at the start of the next line it would reach
// the server as an empty line, which ends the request's headers there.
std::vector<std::string> header_lines(ZYL_Runtime& rt, int n, int first) {
  std::vector<std::string> lines;
  const int base = rt.sp - n + 1;
  if (n > first) {
    lines = zyl::explode(rt.getstringfromstack(base + first), '\r');
    for (std::string& line : lines)
      if (!line.empty() && line.front() == '\n') line.erase(0, 1);
  }
  if (n > first + 1) lines.push_back(rt.getstringfromstack(base + first + 1));
  return lines;
}

// The result of a request replaces its n arguments; status and headers stay for
// HTTPSTATUS and HTTPHEADERS.
void finish_request(ZYL_Runtime& rt, int n, HTTPresponse response) {
  RunHostState& host = host_state(rt);
  host.response_status = response.status;
  host.response_headers = getReponseHeaders();
  rt.set_result_text(n, std::move(response.body));
}

void send_with_body(ZYL_Runtime& rt, const char* method, const char* instruction) {
  const int n = request_argument_count(rt, 2, 4, instruction);
  const int base = rt.sp - n + 1;
  const std::string url = rt.getstringfromstack(base);
  const std::string body = rt.getstringfromstack(base + 1);
  const std::vector<std::string> headers = header_lines(rt, n, 2);
  finish_request(rt, n, SendHTTP_PostRequest(url, body, headers, method));
}

}  // namespace

void H::op_HTTP_GET(R& rt, int) {
  const int n = request_argument_count(rt, 1, 3, "HTTP_GET");
  const std::string url = rt.getstringfromstack(rt.sp - n + 1);
  const std::vector<std::string> headers = header_lines(rt, n, 1);
  finish_request(rt, n, SendHTTP_GetRequest(url, headers));
}

void H::op_HTTP_POST(R& rt, int) { send_with_body(rt, "POST", "HTTP_POST"); }
void H::op_HTTP_PUT(R& rt, int) { send_with_body(rt, "PUT", "HTTP_PUT"); }
void H::op_HTTP_DELETE(R& rt, int) { send_with_body(rt, "DELETE", "HTTP_DELETE"); }
void H::op_HTTP_PATCH(R& rt, int) { send_with_body(rt, "PATCH", "HTTP_PATCH"); }

void H::op_HTTP_BASIC_AUTH(R& rt, int) {
  const int n = request_argument_count(rt, 2, 3, "HTTP_BASIC_AUTH");
  const int base = rt.sp - n + 1;
  const std::string mode = n > 2 ? rt.getstringfromstack(base + 2) : std::string();
  rt.set_result_text(n, GetHTTP_BasicAuthHdr(rt.getstringfromstack(base),
                                             rt.getstringfromstack(base + 1), mode));
}
