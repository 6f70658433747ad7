// Built-ins on files, folders and their dialogs.
#include "builtin_harness.h"

#include <gtest/gtest.h>

#include "core/value_types.h"

namespace {

// The first operand of FILEINFO selects the query and the second is the number of arguments. For
// file_size and modified_date the argument type also takes part in the choice: a text path gives 1
// and 5, an int gives 2 and 6. SELECTFILEFOLDER has the opposite order, first the number of
// arguments and then 1 for a file or 0 for a directory.
TEST(FolderBuiltins, Calls) {
  expectCalls({
      {"select_file(\"Choose\")", "LDSTR 0, SELECTFILEFOLDER 1 1", TYPE_STRING},
      {"select_directory(\"Choose\", \"/tmp\")", "LDSTR 0, LDSTR 1, SELECTFILEFOLDER 2 0",
       TYPE_STRING},
      {"save_file_dialogue(\"Save\", \"a.txt\", \"/tmp\")", "LDSTR 0, LDSTR 1, LDSTR 2, SAVE_FILE_DIA 3",
       TYPE_STRING},
      {"file_exists(s)", "LDVARL 3, FILEINFO 100 1", TYPE_BOOL},
      {"directory_exists(s)", "LDVARL 3, FILEINFO 101 1", TYPE_BOOL},
      {"list_files(\"/tmp\", 2)", "LDSTR 0, LDINT 2, FILEINFO 102 2", TYPE_STRING},
      {"list_files(\"/tmp\")", "LDSTR 0, FILEINFO 102 1", TYPE_STRING},
      {"file_size(i)", "LDVARL 0, FILEINFO 2 1", TYPE_LONG},
      {"file_size(\"a.txt\")", "LDSTR 0, FILEINFO 1 1", TYPE_LONG},
      {"modified_date(\"a.txt\")", "LDSTR 0, FILEINFO 5 1", TYPE_TIMESTAMP},
      {"modified_date(i)", "LDVARL 0, FILEINFO 6 1", TYPE_TIMESTAMP},
      {"temporary_directory()", "FILEINFO 50 0", TYPE_STRING},
      {"desktop_directory()", "FILEINFO 51 0", TYPE_STRING},
      {"documents_directory()", "FILEINFO 52 0", TYPE_STRING},
      {"home_directory()", "FILEINFO 53 0", TYPE_STRING},
      {"applicationsupport_directory()", "FILEINFO 54 0", TYPE_STRING},
      // These leave the instruction's text result, not a bool.
      {"delete_file(s)", "LDVARL 3, DELETEFILE", TYPE_STRING},
      {"create_directory(s)", "LDVARL 3, CREDIRS", TYPE_STRING},
      {"delete_directory(s)", "LDVARL 3, DELETEDIR", TYPE_STRING},
      {"move_file(s, \"b\")", "LDVARL 3, LDSTR 0, FILEMOVE", TYPE_STRING},
      {"copy_file(s, \"b\")", "LDVARL 3, LDSTR 0, FILECOPY", TYPE_STRING},
  });
}

// Every row still ends with its instruction and result type, whatever was reported. The operand
// follows the arguments given for list_files and the dialogs, but it is fixed for home_directory:
// with one surplus argument the code still says FILEINFO 53 0, and that argument's type is popped.
TEST(FolderBuiltins, Messages) {
  // The dialogs name all argument types in one message, even when only one is wrong:
  // save_file_dialogue(s, s, b) lists STRING, STRING, BOOL. list_files and move_file report each
  // wrong argument on its own, starting with the last, so move_file(1, d) names DOUBLE before
  // INTEGER. Without arguments select_directory reports only the count.
  expectCalls({
      {"select_file(1, 2)", "LDINT 1, LDINT 2, SELECTFILEFOLDER 2 1", TYPE_STRING,
       {"'select_file' with wrong datatypes: INTEGER, INTEGER"}},
      {"select_file(1)", "LDINT 1, SELECTFILEFOLDER 1 1", TYPE_STRING,
       {"'select_file' with wrong datatype: INTEGER"}},
      {"save_file_dialogue(s, s, b)", "LDVARL 3, LDVARL 3, LDVARL 4, SAVE_FILE_DIA 3", TYPE_STRING,
       {"'save_file_dialogue' with wrong datatypes: STRING, STRING, BOOL"}},
      {"file_exists(5)", "LDINT 5, FILEINFO 100 1", TYPE_BOOL,
       {"'file_exists' with wrong datatype: INTEGER"}},
      {"home_directory(\"x\")", "LDSTR 0, FILEINFO 53 0", TYPE_STRING,
       {"'home_directory' Wrong number of parameters: Required: 0 given: 1"}},
      {"list_files(\"/tmp\", \"x\")", "LDSTR 0, LDSTR 1, FILEINFO 102 2", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: STRING"}},
      // The option is reported before the folder.
      {"list_files(1, \"x\")", "LDINT 1, LDSTR 0, FILEINFO 102 2", TYPE_STRING,
       {"Expected parameter to be INTEGER, is: STRING", "Expected parameter to be STRING, is: INTEGER"}},
      {"move_file(1, d)", "LDINT 1, LDVARL 2, FILEMOVE", TYPE_STRING,
       {"Expected parameter to be STRING, is: DOUBLE", "Expected parameter to be STRING, is: INTEGER"}},
      {"select_directory()", "SELECTFILEFOLDER 0 0", TYPE_STRING,
       {"'select_directory' Wrong number of parameters: Required: 1-2 given: 0"}},
  });
}

} // namespace
