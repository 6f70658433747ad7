// Built-ins on file handles, archives and question dialogs.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// A handle may be an int or a long, as read(i) and readline(l) show. Both use READ, and the
// operand 0 marks the line variant. CONFIRM and REQUEST carry the number of arguments given, since
// theirs varies.
TEST(FileHandleBuiltins, Calls) {
  expectCalls({
      {"open(\"/tmp/a.txt\", \"r\")", "LDSTR 0, LDSTR 1, OPEN_FILE", TYPE_INT},
      {"open_zip(\"/tmp/a.zip\")", "LDSTR 0, ZIPFUNCTION 0", TYPE_STRING},
      // The first argument stays as the value of the call.
      {"close(0, i)", "LDINT 0, LDVARL 0, CLOSE_FILE", TYPE_INT},
      {"read(i)", "LDVARL 0, READ", TYPE_STRING},
      {"readline(l)", "LDVARL 1, READ 0", TYPE_STRING},
      {"write(i, s)", "LDVARL 0, LDVARL 3, WRITE", TYPE_BOOL},
      {"confirm(\"Sure?\")", "LDSTR 0, CONFIRM 1", TYPE_BOOL},
      {"request(\"Name\", s, s, s)", "LDSTR 0, LDVARL 3, LDVARL 3, LDVARL 3, REQUEST 4", TYPE_STRING},
  });
}

// The checks report in two styles. open and write name all their argument types in one message, in
// source order, while confirm reports each wrong argument separately, so confirm("a", 2, 3) gives
// the same text twice.
TEST(FileHandleBuiltins, Messages) {
  // close pushes no type of its own. close(0, s) pops the STRING and keeps the INTEGER of the 0,
  // but close(i) has only one type to pop and ends with an empty stack, hence the -1.
  expectCalls({
      {"open(1, \"r\")", "LDINT 1, LDSTR 0, OPEN_FILE", TYPE_INT,
       {"'open' with wrong datatypes: INTEGER, STRING"}},
      {"open_zip(c)", "LDVARL 11, ZIPFUNCTION 0", TYPE_STRING,
       {"'open_zip' with wrong datatypes: CONTAINER"}},
      // close with one argument pops its type and leaves none.
      {"close(i)", "LDVARL 0, CLOSE_FILE", -1,
       {"'close' Wrong number of parameters: Required: 2 given: 1"}},
      {"close(0, s)", "LDINT 0, LDVARL 3, CLOSE_FILE", TYPE_INT,
       {"'close' with wrong datatype, STRING"}},
      {"read(s)", "LDVARL 3, READ", TYPE_STRING, {"'read' with wrong datatype, STRING"}},
      {"write(\"a\", i)", "LDSTR 0, LDVARL 0, WRITE", TYPE_BOOL,
       {"'write' with wrong datatypes, STRING, INTEGER"}},
      {"confirm(\"a\", 2, 3)", "LDSTR 0, LDINT 2, LDINT 3, CONFIRM 3", TYPE_BOOL,
       {"'confirm' with wrong datatype, INTEGER", "'confirm' with wrong datatype, INTEGER"}},
      {"confirm()", "CONFIRM 0", TYPE_BOOL,
       {"'confirm' Wrong number of parameters: Required: 1-3 given: 0"}},
      {"request()", "REQUEST 0", TYPE_STRING,
       {"'request' Wrong number of parameters: Required: 1-4 given: 0"}},
  });
}

} // namespace
