// Instructions of the http family. HTTP requests: HTTP_GET, HTTP_POST, HTTP_PUT, HTTP_DELETE, HTTP_PATCH and HTTP_BASIC_AUTH.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_http.cpp.
#pragma once

class ZYL_Runtime;

struct HttpHandlers {
  using R = ZYL_Runtime;

  // URL [, header text [, extra header line]]: the response body replaces the URL.
  static void op_HTTP_GET(R&, int);
  // URL, body [, header text [, extra header line]] with the method of the instruction.
  static void op_HTTP_POST(R&, int);
  static void op_HTTP_PUT(R&, int);
  static void op_HTTP_DELETE(R&, int);
  static void op_HTTP_PATCH(R&, int);
  // user, password [, mode]: the basic-authentication header or password-file entry.
  static void op_HTTP_BASIC_AUTH(R&, int);
};
