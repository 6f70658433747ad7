// FileMaker SQL instructions through assembled code on the simulator's SQLite file:
// text results and separators, placeholders bound from the function's locals, INTO
// into scalars and arrays, and query ids.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/instruction_set.h"
#include "tests/vm/sql/sql_test_support.h"
#include "vm/dispatch.h"

namespace {

// Dates are stored as ISO text, and the three rows differ in every column, so a filter on one
// value picks one person.
class FileMakerSql : public SqlVmTest {
 protected:
  void SetUp() override {
    SqlVmTest::SetUp();
    host.file.run_script(
        "CREATE TABLE people (name TEXT, age INTEGER, born TEXT);"
        "INSERT INTO people VALUES ('Ann', 30, '1994-05-01');"
        "INSERT INTO people VALUES ('Bob', 25, '1999-01-31');"
        "INSERT INTO people VALUES ('O''Neil', 40, '1984-12-24');");
  }
};

// The first operand 1 asks for the result as text, where 0 asks for a query id. The second is the
// number of cells taken from the stack: 1 for the statement alone, up to 3 with separators.
std::string executesql(const std::string& sql) { return ldstr(sql) + "SQL_EXECUTE 1 1\n"; }

TEST(SqlHandlersWired, EverySqlInstructionHasAHandler) {
  for (const mnemoinic op : {mnemoinic::SQL_EXECUTE, mnemoinic::SQL_GETROW, mnemoinic::SQL_GETPAR,
                             mnemoinic::SQL_SETPAR, mnemoinic::MYSQL_CONNECT, mnemoinic::MYSQL_EXECUTE,
                             mnemoinic::MYSQL_GETROW, mnemoinic::MYSQL_GETPAR, mnemoinic::MYSQL_SETPAR}) {
    // The mnemonic is printed on failure, since all the opcodes share this one assertion.
    EXPECT_TRUE(has_handler(opcodeNumber(op))) << getMnemonic(opcodeNumber(op));
  }
}

// Without separators, columns are split by a tab and rows by a carriage return. The first
// separator given is the one for rows, the second the one for columns, and neither is added after
// the last value.
TEST_F(FileMakerSql, RowsWithDefaultAndGivenSeparators) {
  const std::string select = ldstr("SELECT name, age FROM people ORDER BY age");
  EXPECT_EQ(shown(select + "SQL_EXECUTE 1 1"), "text:Bob\t25\rAnn\t30\rO'Neil\t40");
  EXPECT_EQ(shown(select + ldstr(";") + "SQL_EXECUTE 1 2"), "text:Bob\t25;Ann\t30;O'Neil\t40");
  EXPECT_EQ(shown(select + ldstr("|") + ldstr(",") + "SQL_EXECUTE 1 3"), "text:Bob,25|Ann,30|O'Neil,40");
  // The 7 lies under the three operands. CONC can join it to the rows only if the instruction
  // removed exactly those three cells and pushed one.
  EXPECT_EQ(shown(ldstr("7") + select + ldstr("|") + ldstr(",") + "SQL_EXECUTE 1 3\nCONC"),
            "text:7Bob,25|Ann,30|O'Neil,40");  // the cells below stay
}

TEST_F(FileMakerSql, PlaceholdersTakeTheFunctionsLocals) {
  const std::string locals = declare_locals({{"who", TYPE_STRING}, {"min", TYPE_INT}, {"day", TYPE_DATE},
                                             {"ref", TYPE_STRING}});
  // Slots follow the order of declaration: who 0, min 1, day 2, ref 3. The date is in seconds
  // since 1970, and 767750400 is 8886 days, which is 1994-05-01.
  const std::string set = ldstr("O'Neil") + "STOREL 0\nLDINT 26\nSTOREL 1\nLDNUM num:767750400\nSTOREL 2\n" +
                          ldstr(":who") + "STOREL 3\n";
  struct Case {
    std::string sql;
    std::string result;
    std::string sent;
  };
  // The type of the local decides the literal: text is quoted with inner quotes doubled, an
  // integer stays bare, and a date becomes DATE '...'. With min at 26, Bob at 25 drops out. In the
  // last case the colon is inside a string literal, so the statement is sent unchanged and matches
  // nobody.
  const Case cases[] = {
      {"SELECT age FROM people WHERE name = :who", "text:40", "SELECT age FROM people WHERE name = 'O''Neil'"},
      {"SELECT name FROM people WHERE age > :MIN ORDER BY age", "text:Ann\rO'Neil",
       "SELECT name FROM people WHERE age > 26 ORDER BY age"},
      {"SELECT name FROM people WHERE born = :day", "text:Ann",
       "SELECT name FROM people WHERE born = DATE '1994-05-01'"},
      {"SELECT :ref", "text::who", "SELECT ':who'"},  // a value is never read again
      {"SELECT name FROM people WHERE name = ':who'", "text:", "SELECT name FROM people WHERE name = ':who'"},
  };
  // Each case declares and sets the locals again because every run starts with a new runtime. The
  // log in host.sent keeps growing, so the newest entry is the one to compare.
  for (const Case& c : cases) {
    EXPECT_EQ(shown(locals + set + executesql(c.sql)), c.result) << c.sql;
    EXPECT_EQ(host.sent.back(), c.sent);
  }
  EXPECT_EQ(error_of(run_main(locals + executesql("SELECT :nobody"))),
            "ERROR: SQL placeholder :nobody refering to variable name: nobody is not found in the current "
            "ZYL-Function: main");
}

TEST_F(FileMakerSql, IntoScalarsAndArrays) {
  const std::string locals = declare_locals(
      {{"n", TYPE_STRING}, {"a", TYPE_INT}, {"names", TYPE_ARRAY, TYPE_STRING}, {"ages", TYPE_ARRAY, TYPE_INT}});
  // POP 1 removes the cell that the INTO statement itself leaves. The two locals are then loaded,
  // and I2A turns 25 into text so that CONC can give Bob25.
  EXPECT_EQ(shown(locals + executesql("SELECT name, age FROM people WHERE age = 25\nINTO :n, :a") +
                  "POP 1\nLDVARL 0\nLDVARL 1\nI2A\nCONC"),
            "text:Bob25");
  // The INTO list runs over a line break and is followed by ORDER BY, which still sorts the rows
  // before they go into the arrays.
  const vstack names = run_main(locals + executesql("SELECT name, age FROM people\nINTO :names,\n :ages\nORDER BY name") +
                                "POP 1\nLDVARL 2");
  EXPECT_EQ(array_texts(names), (std::vector<std::string>{"Ann", "Bob", "O'Neil"}));
  // Index 1 counts arrays and not locals, although ages sits in slot 3. The runtime is still the
  // one of the run just above.
  const arrdefs& ages = runtime->user_arrays.at(1);  // the second array declared
  ASSERT_EQ(ages.cells().size(), 3u);
  // Both arrays are filled row by row, so position 2 holds O'Neil's age next to his name.
  EXPECT_EQ(show(ages.cells()[2].value), "int:40");
  // Three rows can't fit into a scalar, and the statement fails instead of keeping one of them.
  EXPECT_EQ(error_of(run_main(locals + executesql("SELECT name FROM people\nINTO :n"))),
            "ERROR: SQL-Into list item is not an array, but the result set has more than one record\n"
            "Variable: n\n");
}

// The steps build on each other: two queries are opened, read, one is closed, and the error cases
// need id 0 closed while id 1 is still open.
TEST_F(FileMakerSql, QueryIdsRowsCountsAndClose) {
  const std::string query = ldstr("SELECT name, age FROM people ORDER BY name") + "SQL_EXECUTE 0\n";
  EXPECT_EQ(shown(query), "int:0");
  EXPECT_EQ(shown(query), "int:1");  // ids outlive the run
  // Mode 0 returns the number of rows and mode 1 the number of columns.
  EXPECT_EQ(shown("LDINT 0\nSQL_GETPAR 0"), "int:3");
  EXPECT_EQ(shown("LDINT 1\nSQL_GETPAR 1"), "int:2");
  // Rows are counted from 0, so 2 is the last of three. Row 3 gives an empty array and not an
  // error.
  EXPECT_EQ(array_texts(run_main("LDINT 0\nLDINT 2\nSQL_GETROW")), (std::vector<std::string>{"O'Neil", "40"}));
  EXPECT_EQ(array_texts(run_main("LDINT 0\nLDINT 3\nSQL_GETROW")), std::vector<std::string>{});
  EXPECT_EQ(shown("LDINT 0\nSQL_SETPAR 0"), "int:0");
  struct Case {
    std::string body;
    std::string message;
  };
  // A closed id is reported as not active, an id that was not handed out as not valid. The mode
  // cases use id 1 because it is open, so the mode is what fails.
  const Case cases[] = {
      {"LDINT 0\nSQL_GETPAR 0", "SQL ident id is not active:0"},
      {"LDINT 7\nSQL_GETPAR 0", "SQL ident id is not valid:7"},
      {"LDINT 1\nSQL_GETPAR 4", "SQL getpar invalid mode:4"},
      {"LDINT 1\nSQL_SETPAR 1", "SQL getpar invalid mode:1"},
      {"LDINT 0\nLDINT 0\nSQL_GETROW", "SQL ident id is not active:0"},
  };
  for (const Case& c : cases) EXPECT_EQ(error_of(run_main(c.body)), c.message) << c.body;
  EXPECT_EQ(shown(query), "int:0");  // the free id first
}

// After the shutdown, id 0 is not valid, where a closed one would be not active: the table of
// queries itself is emptied.
TEST_F(FileMakerSql, ShutdownClearsTheQueries) {
  EXPECT_EQ(shown(ldstr("SELECT 1") + "SQL_EXECUTE 0"), "int:0");
  clearGlobalRuntimeData();
  EXPECT_EQ(error_of(run_main("LDINT 0\nSQL_GETPAR 0")), "SQL ident id is not valid:0");
}

// This test uses run and not run_main, which passes env to the function. Without a calculation
// there is no host to send the statement to.
TEST_F(FileMakerSql, NeedsTheCallingCalculation) {
  install_source("test", "func main 0\n" + executesql("SELECT 1") + "RETURN 1\n");
  EXPECT_EQ(error_of(run("main")), "SQL needs a FileMaker calculation to run in");
}

}  // namespace
