// Instructions of the http family. HTTP requests: HTTP_GET, HTTP_POST, HTTP_PUT, HTTP_DELETE, HTTP_PATCH and HTTP_BASIC_AUTH.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_http.cpp.
#pragma once

class ZYL_Runtime;

struct HttpHandlers {
  using R = ZYL_Runtime;
};
