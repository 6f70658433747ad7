// HTTP built-ins written in ZYL source, compiled, installed and run against the loopback
// test servers: the compiler's argument order meets the handlers, the response body is
// the built-in's value, and http_status_code / http_headers read what the last request
// left.
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>

#include <string>
#include <vector>

#include "services/http_client.h"
#include "tests/services/http/http_test_server.h"
#include "tests/vm/vm_test_support.h"
#include "vm/dispatch.h"

namespace {

class CompiledHttp : public zyl::testing::HttpServerTest {
 protected:
  void SetUp() override {
    HttpServerTest::SetUp();
    install_vm_package_hooks();
    clear_all_packages();
  }
  void TearDown() override {
    clear_all_packages();
    HttpServerTest::TearDown();
  }

  // Compiles a package with the globals `declarations` and function f(string url) whose
  // body is `body`, runs it with `url` and returns the globals, shown; the run's own
  // result is kept in `run_result`.
  std::vector<std::string> run(const std::string& declarations, const std::string& body,
                               const std::string& url) {
    const std::string source = "package t;\n" + declarations + "function f(string url)\n" + body + "end\n";
    FunctionInfo fi = compile_function(source, "f");
    if (fi.package_index < 0) return {};
    ZYL_Runtime runtime;
    runtime.initRuntime();
    runtime.push(text_cell(url));
    run_result = show(runtime.execute_Function(fi));
    return shown_globals(fi);
  }

  static nlohmann::json echo(const std::string& shown) {
    if (shown.rfind("text:", 0) != 0) return nlohmann::json::object();
    return nlohmann::json::parse(shown.substr(5), nullptr, false);
  }

  static std::vector<std::string> request_headers(const nlohmann::json& echo, const std::string& prefix) {
    std::vector<std::string> lines;
    if (!echo.is_object() || !echo.contains("headers")) return lines;
    for (const auto& pair : echo["headers"]) {
      const std::string name = pair[0];
      if (name.rfind(prefix, 0) == 0) lines.push_back(name + ": " + pair[1].get<std::string>());
    }
    return lines;
  }

  std::string run_result;
};

TEST_F(CompiledHttp, StatusAndHeadersBeforeAnyRequest) {
  EXPECT_EQ(run("int s;\nstring h;\n", "  s = http_status_code;\n  h = http_headers;\n", ""),
            (std::vector<std::string>{"int:0", "text:"}));
}

TEST_F(CompiledHttp, GetWithHeaderTextAndExtraLine) {
  const std::vector<std::string> globals =
      run("string g;\nint s;\nstring h;\n",
          "  g = http_get(url + \"/echo\", \"X-A: 1\\rX-B: 2\\r\", \"X-C: 3\");\n"
          "  s = http_status_code;\n  h = http_headers;\n",
          server.http_url);
  ASSERT_EQ(globals.size(), 3u) << run_result;
  const nlohmann::json answer = echo(globals[0]);
  EXPECT_EQ(answer.value("method", ""), "GET");
  EXPECT_EQ(request_headers(answer, "X-"), (std::vector<std::string>{"X-A: 1", "X-B: 2", "X-C: 3"}));
  EXPECT_EQ(globals[1], "int:200");
  EXPECT_EQ(globals[2].rfind("text:HTTP/1.1 200 OK\r\n", 0), 0u);
  EXPECT_NE(globals[2].find("Content-Type: application/json\r\n"), std::string::npos);
}

TEST_F(CompiledHttp, HeaderTextWithCrLfLineEnds) {
  // Each line reaches the server; none starts with the LF of the line end before it.
  const std::vector<std::string> globals =
      run("string g;\n", "  g = http_get(url + \"/echo\", \"X-A: 1\\r\\nX-B: 2\\r\\n\", \"X-C: 3\");\n",
          server.http_url);
  ASSERT_EQ(globals.size(), 1u) << run_result;
  EXPECT_EQ(request_headers(echo(globals[0]), "X-"), (std::vector<std::string>{"X-A: 1", "X-B: 2", "X-C: 3"}));
}

TEST_F(CompiledHttp, BodyMethodsSendUrlBodyAndHeadersInOrder) {
  struct Case {
    const char* builtin;
    const char* method;
  };
  for (const Case& c : {Case{"http_post", "POST"}, Case{"http_put", "PUT"}, Case{"http_patch", "PATCH"},
                        Case{"http_delete", "DELETE"}}) {
    const std::vector<std::string> globals =
        run("string g;\nint s;\n",
            std::string("  g = ") + c.builtin +
                "(url + \"/echo\", \"{\\\"k\\\":1}\", \"Content-Type: application/json\\rX-A: 1\", \"X-Z: z\");\n"
                "  s = http_status_code;\n",
            server.http_url);
    ASSERT_EQ(globals.size(), 2u) << c.builtin << " " << run_result;
    const nlohmann::json answer = echo(globals[0]);
    EXPECT_EQ(answer.value("method", ""), c.method);
    EXPECT_EQ(answer.value("body", ""), "{\"k\":1}");
    EXPECT_EQ(request_headers(answer, "X-"), (std::vector<std::string>{"X-A: 1", "X-Z: z"}));
    EXPECT_EQ(request_headers(answer, "Content-Type"),
              (std::vector<std::string>{"Content-Type: application/json"}));
    EXPECT_EQ(globals[1], "int:200");
  }
}

TEST_F(CompiledHttp, ErrorStatusesAndTheLastRequestsHeaders) {
  EXPECT_EQ(run("string g;\nint s;\nstring h;\n",
                "  g = http_post(url + \"/headers?X-Early=1\", \"\");\n"
                "  g = http_put(url + \"/status/404\", \"x\");\n"
                "  s = http_status_code;\n  h = http_headers;\n",
                server.http_url)[0],
            "text:status 404");
  EXPECT_EQ(run("string g;\nstring h;\n", "  g = http_get(url + \"/raw\");\n  h = http_headers;\n",
                server.http_url),
            (std::vector<std::string>{
                "text:raw", "text:HTTP/1.1 200 OK\r\nX-Raw: one\r\nContent-Length: 3\r\nConnection: close\r\n\r\n"}));
}

TEST_F(CompiledHttp, BasicAuthenticationBothModes) {
  EXPECT_EQ(run("string g;\nint s;\nstring entry;\n",
                "  g = http_get(url + \"/auth/bob/s3cret\", \"\", http_basic_auth(\"bob\", \"s3cret\"));\n"
                "  s = http_status_code;\n"
                "  entry = http_basic_auth(\"user\", \"password\", \"sha\");\n",
                server.http_url),
            (std::vector<std::string>{"text:welcome bob", "int:200", "text:user:{SHA}W6ph5Mm5Pz8GgiULbPgzG37mj9g=\n"}));
}

TEST_F(CompiledHttp, HttpsAndFailuresAsResults) {
  setenv("CURL_CA_BUNDLE", server.ca_file.c_str(), 1);
  EXPECT_EQ(run("string g;\nint s;\n", "  g = http_get(url + \"/status/202\");\n  s = http_status_code;\n",
                server.https_url),
            (std::vector<std::string>{"text:status 202", "int:202"}));

  unsetenv("CURL_CA_BUNDLE");
  EXPECT_EQ(run("string g;\nint s;\n", "  g = http_get(url + \"/status/202\");\n  s = http_status_code;\n",
                server.https_url),
            (std::vector<std::string>{"text:SSL peer certificate or SSH remote key was not OK", "int:-1"}));

  const std::string refused = "http://127.0.0.1:" + std::to_string(zyl::testing::unused_port());
  EXPECT_EQ(run("string g;\nint s;\nstring h;\n",
                "  g = http_post(url, \"x\");\n  s = http_status_code;\n  h = http_headers;\n", refused),
            (std::vector<std::string>{"text:Couldn't connect to server", "int:-1", "text:"}));
}

TEST_F(CompiledHttp, SchemesAndHeaderLinesAreCatchableErrors) {
  const std::string body =
      "  try\n    g = http_get(url);\n  catch\n    g = \"caught: \" + last_error;\n  endtry\n"
      "  try\n    g2 = http_get(\"" + server.http_url + "/echo\", \"\", \"X-A: 1\\nX-B: 2\");\n"
      "  catch\n    g2 = \"caught: \" + last_error;\n  endtry\n";
  EXPECT_EQ(run("string g;\nstring g2;\n", body, "file:///etc/hostname"),
            (std::vector<std::string>{"text:caught: Unsupported URL scheme: file",
                                      "text:caught: Header line 1 holds a line break (CR or LF)"}));
  // File URLs libcurl cannot parse name their scheme as well.
  for (const char* url : {"file:/etc/hostname", "file://etc/hostname", "FILE:////etc/hostname"})
    EXPECT_EQ(run("string g;\n", "  try\n    g = http_get(url);\n  catch\n    g = \"caught: \" + last_error;\n  endtry\n",
                  url),
              (std::vector<std::string>{"text:caught: Unsupported URL scheme: file"}))
        << url;
}

TEST_F(CompiledHttp, ARequestEndsAtTheOverallTimeLimitHoweverSteadilyDataTrickles) {
  // A byte every half second never trips the stall limit; the overall limit ends it.
  set_http_time_limits({.connect_seconds = 5, .stall_seconds = 5, .total_seconds = 2});
  EXPECT_EQ(run("string g;\nint s;\n", "  g = http_get(url);\n  s = http_status_code;\n",
                server.http_url + "/trickle/12"),
            (std::vector<std::string>{"text:Timeout was reached", "int:-1"}));
  set_http_time_limits({.connect_seconds = 5, .stall_seconds = 5, .total_seconds = 10});
  EXPECT_EQ(run("string g;\n", "  g = http_get(url);\n", server.http_url + "/trickle/2"),
            (std::vector<std::string>{"text:.."}));
}

class HttpInstructions : public VmTest {};

TEST_F(HttpInstructions, HaveHandlersAndCheckTheirArgumentCounts) {
  for (int opcode : {198, 199, 200, 238, 239, 240, 241, 242}) EXPECT_TRUE(has_handler(opcode)) << opcode;
  struct Case {
    const char* body;
    const char* error;
  };
  const Case cases[] = {
      {"LDSTR \"u\"\nLDSTR \"h\"\nLDSTR \"x\"\nLDSTR \"y\"\nHTTP_GET 4",
       "HTTP_GET: argument count 4 outside 1 to 3"},
      {"LDSTR \"u\"\nHTTP_POST 1", "HTTP_POST: argument count 1 outside 2 to 4"},
      {"LDSTR \"u\"\nHTTP_PATCH 3", "Stack underflow: 3 pc: 6"},
      {"LDSTR \"u\"\nHTTP_BASIC_AUTH 1", "HTTP_BASIC_AUTH: argument count 1 outside 2 to 3"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_text(run_body(c.body)).value_or("no error"), c.error) << c.body;
  EXPECT_EQ(show(run_body("LDSTR \"Aladdin\"\nLDSTR \"open sesame\"\nHTTP_BASIC_AUTH 2\nRETURN 1")),
            "text:Authorization: Basic QWxhZGRpbjpvcGVuIHNlc2FtZQ==");
}

}  // namespace
