// Built-ins for HTTP requests and the system command.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// The operand is the number of arguments given, which tells apart the forms with and without the
// optional ones. The second argument of http_post may be JSON as well as text.
TEST(HttpBuiltins, Calls) {
  expectCalls({
      {"http_get(s)", "LDVARL 3, HTTP_GET 1", TYPE_STRING},
      {"http_get(s, s, s)", "LDVARL 3, LDVARL 3, LDVARL 3, HTTP_GET 3", TYPE_STRING},
      {"http_post(s, j)", "LDVARL 3, LDVARL 10, HTTP_POST 2", TYPE_STRING},
      // Arguments after the first are not checked.
      {"http_post(s, s, 7)", "LDVARL 3, LDVARL 3, LDINT 7, HTTP_POST 3", TYPE_STRING},
      {"http_put(s, s)", "LDVARL 3, LDVARL 3, HTTP_PUT 2", TYPE_STRING},
      {"http_patch(s, s, s, s)", "LDVARL 3, LDVARL 3, LDVARL 3, LDVARL 3, HTTP_PATCH 4", TYPE_STRING},
      {"http_delete(s, s)", "LDVARL 3, LDVARL 3, HTTP_DELETE 2", TYPE_STRING},
      {"systemcommand(\"ls -l\", \"/tmp\")", "LDSTR 0, LDSTR 1, EXECSYS 2", TYPE_STRING},
  });
}

// The checks run in a fixed order and do not stop at the first failure: a missing argument list,
// then the count, then the type of the first argument. An empty call fails all three, so
// http_get() gives three messages. http_post(s) fails only the count, because its one argument is
// a string.
TEST(HttpBuiltins, Messages) {
  // The instruction is emitted and a STRING pushed in every row. The operand repeats the number
  // given even when it is out of range, so http_get(1, s, s, s) ends in HTTP_GET 4 and an empty
  // call in 0. Each request word has its own message texts, while a wrong type in systemcommand is
  // reported without the word's name.
  expectCalls({
      {"http_get()", "HTTP_GET 0", TYPE_STRING,
       {"HTTP_GET needs at least an UTL", "'http_get' Wrong number of parameters: Required: 1-3 given: 0",
        "First argument of HTTP_GET must be a string"}},
      {"http_post(s)", "LDVARL 3, HTTP_POST 1", TYPE_STRING,
       {"'http_post' Wrong number of parameters: Required: 2-4 given: 1"}},
      {"http_post(42, s)", "LDINT 42, LDVARL 3, HTTP_POST 2", TYPE_STRING,
       {"First argument of HTTP_POST must be a string"}},
      {"http_put()", "HTTP_PUT 0", TYPE_STRING,
       {"HTTP_PUT needs at least an URL and some data",
        "'http_put' Wrong number of parameters: Required: 2-4 given: 0",
        "First argument of HTTP_PUT must be a string"}},
      {"http_patch(i, s)", "LDVARL 0, LDVARL 3, HTTP_PATCH 2", TYPE_STRING,
       {"First argument of HTTP_PATCH must be a string"}},
      {"http_delete()", "HTTP_DELETE 0", TYPE_STRING,
       {"HTTP_DELETE needs at least an URL and some data",
        "'http_delete' Wrong number of parameters: Required: 2-4 given: 0",
        "First argument of HTTP_DELETE must be a string"}},
      {"systemcommand(5)", "LDINT 5, EXECSYS 1", TYPE_STRING, {"Parameters must be string type"}},
      {"systemcommand()", "EXECSYS 0", TYPE_STRING,
       {"SystemCommand needs at least the command",
        "'systemcommand' Wrong number of parameters: Required: 1-3 given: 0",
        "Parameters must be string type"}},
      // Too many arguments: the first argument is still the one judged.
      {"http_get(1, s, s, s)", "LDINT 1, LDVARL 3, LDVARL 3, LDVARL 3, HTTP_GET 4", TYPE_STRING,
       {"'http_get' Wrong number of parameters: Required: 1-3 given: 4",
        "First argument of HTTP_GET must be a string"}},
  });
}

} // namespace
