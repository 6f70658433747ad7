// Text, regex and date operations written in ZYL source, compiled, installed and run:
// the built-ins and operator forms that reach this family's instructions (text
// functions, regex, clock, text repetition, date and time literals and arithmetic, collation).
#include <gtest/gtest.h>

#include <malloc.h>

#include <algorithm>
#include <streambuf>
#include <string>
#include <vector>

#include "core/consolle.h"
#include "library/date_time.h"
#include "vm/runtime_state.h"
#include "tests/vm/text/text_vm_fixture.h"

namespace {

class CompiledText : public TextVm {
 protected:
  // Compiles `source` (which must compile without errors), runs function `name` and
  // returns the package's first global afterwards; the run's own result is kept in
  // `run_result`.
  vstack compile_and_run(const std::string& source, const std::string& name) {
    FunctionInfo fi = compile_function(source, name);
    ZYL_Runtime& rt = fresh_runtime();
    if (fi.package_index < 0) return {};
    run_result = rt.execute_Function(fi);
    const std::vector<vstack>& globals = globals_of(fi);
    if (globals.empty()) return run_result;
    return globals[0];
  }

  // Source of a package whose function f assigns `expression` to its global g of `type`.
  static std::string assigning(const std::string& type, const std::string& expression) {
    return "package t;\n" + type + " g;\nfunction f()\n  g = " + expression + ";\nend\n";
  }

  struct Case {
    const char* expression;  // assigned to a global of the type
    const char* type;
    const char* result;
  };
  void check(std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
      const std::string source = assigning(c.type, c.expression);
      EXPECT_EQ(show(compile_and_run(source, "f")), c.result) << source;
    }
  }

  vstack run_result;
};

TEST_F(CompiledText, Operators) {
  check({
      {"\"ab\" * 3", "string", "text:ababab"},
      {"\"\xC3\xA4\" * 2", "string", "text:\xC3\xA4\xC3\xA4"},
      {"!2024-02-29! + 1", "date", "date:1709251200"},
      {"!2024-03-01! - 1", "date", "date:1709164800"},
      {"!2024-03-01! - !2024-02-01!", "long", "long:29"},
      {"!2024-02-29T13:45:00!", "timestamp", "timestamp:1709214300"},
      {"!01:30:00! + 60", "time", "time:5460"},
      {"!01:30:00! + !00:30:00!", "time", "time:7200"},
      {"\"B\" < \"a\"", "bool", "bool:1"},
      {"\"\xC3\x89" "cole\" == \"\xC3\xA9" "cole\"", "bool", "bool:1"},
      {"\"e\" < \"\xC3\xA9\"", "bool", "bool:1"},
  });
}

TEST_F(CompiledText, TextResultsBeyond256MegabytesAreRefusedBeforeTheyAreMade) {
  struct Case {
    const char* expression;
    const char* error;
  } cases[] = {
      {"\"ab\" * 2000000000", "Text result too long: 4000000000 bytes (limit 268435456)"},
      {"\"a\" * 268435457", "Text result too long: 268435457 bytes (limit 268435456)"},
      {"substitute(\"x\" * 1000, \"x\", \"y\" * 300000)", "Text result too long: 300000000 bytes (limit 268435456)"},
      // Encoders: three bytes for each line feed, eight for every five bytes.
      {"url_encode(char(10) * 89478486)", "Text result too long: 268435458 bytes (limit 268435456)"},
      {"base32_encode(\"a\" * 167772161)", "Text result too long: 268435464 bytes (limit 268435456)"},
  };
  for (const Case& c : cases) {
    compile_and_run(assigning("string", c.expression), "f");
    EXPECT_EQ(run_result.text.rfind(std::string("ERROR - Exception: ") + c.error + "(pc:", 0), 0u)
        << c.expression << ": " << run_result.text.substr(0, 200);
  }
  check({{"length(\"ab\" * 1000000)", "int", "int:2000000"}});
}

// `+=` extends a text in place; past the limit it raises the same error, which a TRY
// catches, and the text keeps what it held (16 appends of 16 MB fit, the 17th does not).
TEST_F(CompiledText, AppendsInPlaceStopAtTheTextSizeLimit) {
  const std::string source =
      "package t;\nstring g;\nfunction f()\n  string f;\n  string r = \"\";\n  string s = \"\";\n"
      "  string chunk = \"y\" * 16777216;\n  int n = 0;\n"
      "  try\n    while (n < 100)\n      s += chunk;\n      g += chunk;\n      n = n + 1;\n"
      "    endwhile\n  catch\n    r = last_error;\n  endtry\n"
      "  g = \"\";\n  return r + \" \" + n + \" \" + length(s);\nend\n";
  compile_and_run(source, "f");
  EXPECT_NE(run_result.text.find("Text result too long: 285212672 bytes (limit 268435456)"), std::string::npos)
      << run_result.text.substr(0, 200);
  EXPECT_TRUE(run_result.text.ends_with(" 16 268435456")) << run_result.text.substr(0, 200);
}

TEST_F(CompiledText, DateArithmeticOutsideYears1To9999IsAnError) {
  for (const char* expression :
       {"!2024-01-01! + 3000000", "!2024-01-01! - 800000", "!9999-12-31! + 1", "date(1, 1, 10000)",
        "date(12, 32, 9999)", "timestamp(1, 1, 10000, 0, 0)", "timestamp(12, 31, 9999, 24, 0)"}) {
    const std::string type = std::string(expression).rfind("timestamp", 0) == 0 ? "timestamp" : "date";
    compile_and_run(assigning(type, expression), "f");
    EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Date out of range(pc:", 0), 0u)
        << expression << ": " << run_result.text;
  }
  compile_and_run(assigning("timestamp", "now(1000000000.0)"), "f");
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Date out of range(pc:", 0), 0u) << run_result.text;
  // The first and last days of the range are fine.
  check({
      {"!2024-01-01! + 2913173", "date", "date:253402214400"},
      {"date(12, 31, 9999)", "date", "date:253402214400"},
      {"timestamp(12, 31, 9999, 23, 59, 59)", "timestamp", "timestamp:253402300799"},
      {"!1970-01-01! - 719162", "date", "date:-62135596800"},
  });
}

TEST_F(CompiledText, TimestampArithmeticOutsideYears1To9999IsAnError) {
  // Seconds added to a timestamp in each form the compiler emits: a constant, a long or a
  // double operand, +=, -=, and sums inside loops that run on the fast paths.
  const std::string start = "  timestamp t = !2024-01-01T00:00:00!;\n  long big = 1000000000000000;\n  int i = 0;\n";
  for (const std::string body :
       {"  g = t + 1e15;\n", "  g = t + 1e18;\n", "  g = t + big;\n", "  g = t + 1e15 * 1.5;\n",
        "  t += big;\n  g = t;\n", "  t -= big;\n  g = t;\n", "  g = t + -100000000000000;\n",
        "  string s = string(t + big);\n",
        "  while (i < 3)\n    t = t + big;\n    i = i + 1;\n  endwhile\n  g = t;\n",
        "  while (i < 3)\n    g = t + big;\n    i++;\n  endwhile\n",
        "  for (i = 1, 3)\n    t += 90000000000;\n  endfor\n  g = t;\n"}) {
    compile_and_run("package t;\ntimestamp g;\nfunction f()\n" + start + body + "end\n", "f");
    EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Date out of range(pc:", 0), 0u)
        << body << ": " << run_result.text;
  }
  check({
      {"timestamp(12, 31, 9999, 23, 59, 58) + 1", "timestamp", "timestamp:253402300799"},
      {"timestamp(1, 1, 2024, 0, 0) + 86400.5", "timestamp", "timestamp:1704153600"},
  });
  compile_and_run(assigning("timestamp", "timestamp(12, 31, 9999, 23, 59, 59) + 1"), "f");
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Date out of range(pc:", 0), 0u) << run_result.text;
}

TEST_F(CompiledText, TextBuiltIns) {
  check({
      {"length(\"\xC3\xA9" "a\")", "int", "int:2"},
      {"bytes(\"\xC3\xA9" "a\")", "int", "int:3"},
      {"left(\"abc\", -1)", "string", "text:abc"},
      {"left(\"abc\", -2)", "string", "text:"},
      {"right(\"abc\", 5)", "string", "text:"},
      {"mid(\"abc\", 1, -1)", "string", "text:bc"},
      {"pos(\"\xC3\xA4" "bc\", \"c\")", "int", "int:3"},
      {"substring(\"\xC3\xA4" "bc\", 1)", "string", "text:bc"},
      {"between(\"<a>x</a>\", \"<a>\", \"</a>\")", "string", "text:x"},
      {"substitute(\"a.b\", \".\", \"--\")", "string", "text:a--b"},
      {"trimboth(\"  \xC2\xA0 word\xC2\xA0\")", "string", "text:word"},
      {"trimleft(\" a \")", "string", "text:a "},
      {"trimright(\" a \")", "string", "text: a"},
      {"proper(\"hello WORLD o'neil\")", "string", "text:Hello World O'Neil"},
      {"proper(\"m\xC3\xBCller \xC3\xA9lan \xC3\x89" "COLE\")", "string", "text:M\xC3\xBCller \xC3\x89lan \xC3\x89" "cole"},
      {"proper(\"\xCE\xB1\xCE\xB8\xCE\x97\xCE\x9D\xCE\x91 stra\xC3\x9F" "e\")", "string",
       "text:\xCE\x91\xCE\xB8\xCE\xB7\xCE\xBD\xCE\xB1 Stra\xC3\x9F" "e"},
      // A combining accent belongs to its word.
      {"proper(\"e\xCC\x81lan\")", "string", "text:E\xCC\x81lan"},
      {"upper(\"stra\xC3\x9F" "e\")", "string", "text:STRASSE"},
      {"lower(\"\xC3\x89" "COLE\")", "string", "text:\xC3\xA9" "cole"},
      {"valuecount(\"a\" + char(10) + \"b\" + char(10))", "int", "int:2"},
      {"getvalue(\"a\" + char(10) + \"b\" + char(10), 2)", "string", "text:b"},
      {"getvalue(\"a\", 0)", "string", "text:"},
      {"implode(\"|\", explode(\"a,,b,\", \",\"))", "string", "text:a||b|"},
      {"implode(\",\", explode(\",a,,b\", \",\"))", "string", "text:,a,,b"},
      {"implode(\";\", explode(\";Smith;12\", \";\"))", "string", "text:;Smith;12"},
      {"implode(\";\", explode(\";;\", \";\"))", "string", "text:;;"},
      {"char(228)", "string", "text:\xC3\xA4"},
      {"char(1114112)", "string", "text:"},
      {"ascii(\"\xE2\x82\xAC\")", "int", "int:8364"},
      {"format(\"%5s|\", \"\xC3\xA4\xC3\xB6\xC3\xBC\")", "string", "text:  \xC3\xA4\xC3\xB6\xC3\xBC|"},
      {"format(\"%d-%d\", 7)", "string", "text:7-%d"},
      {"format(\"%s: %.1f\", \"pi\", 3.14159)", "string", "text:pi: 3.1"},
      {"from_utf(\"\xC3\xA4\", \"ISO-8859-1\")", "string", "text:\xE4"},
  });
  // A text conversion with a precision but no width fails as the integer conversion does.
  compile_and_run(assigning("string", "format(\"%.2s\", \"abc\")"), "f");
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: stoi", 0), 0u) << run_result.text;
}

// set_locale takes any name of a locale: texts are mapped as UTF-8 whatever encoding
// it names, and the Turkish and Azeri i however the name is written, in ASCII texts as
// in texts with other letters.
TEST_F(CompiledText, CaseMappingUnderEveryLocaleName) {
  struct LocaleCase {
    const char* name;
    const char* result;
  };
  const std::string plain = "STRASSE|\xC3\xA4\xC3\xB6\xC3\xBC|\xCE\xB1\xCE\xB2\xCE\xB3|IA|I\xC3\x84|isparta";
  const std::string turkic = "STRASSE|\xC3\xA4\xC3\xB6\xC3\xBC|\xCE\xB1\xCE\xB2\xCE\xB3|\xC4\xB0" "A|\xC4\xB0\xC3\x84|\xC4\xB1sparta";
  const LocaleCase cases[] = {
      {"de_DE", plain.c_str()},        {"de_DE.UTF-8", plain.c_str()},  {"de_DE.ISO-8859-15", plain.c_str()},
      {"el_GR", plain.c_str()},        {"en_US.UTF8", plain.c_str()},   {"tr_TR.UTF-8", turkic.c_str()},
      {"TR_tr.UTF-8", turkic.c_str()}, {"tur_TR.UTF-8", turkic.c_str()}, {"tr_TR", turkic.c_str()},
      {"AZ_az.UTF-8", turkic.c_str()}, {"az_AZ", turkic.c_str()},
  };
  const std::string saved = currentLocale;
  for (const LocaleCase& c : cases) {
    const std::string source = std::string("package t;\nstring g;\nfunction f()\n  set_locale(\"") + c.name +
                               "\");\n  g = upper(\"stra\xC3\x9F" "e\") + \"|\" + lower(\"\xC3\x84\xC3\x96\xC3\x9C\") + \"|\" + "
                               "lower(\"\xCE\x91\xCE\x92\xCE\x93\") + \"|\" + upper(\"ia\") + \"|\" + upper(\"i\xC3\xA4\") + "
                               "\"|\" + lower(\"ISPARTA\");\nend\n";
    EXPECT_EQ(show(compile_and_run(source, "f")), std::string("text:") + c.result) << c.name;
  }
  currentLocale = saved;
}

TEST_F(CompiledText, RegexBuiltIns) {
  check({
      {"regex_match(\"b\", \"abc\")", "bool", "bool:0"},
      {"regex_search(\"b\", \"abc\")", "int", "int:1"},
      {"regex_search(\"x\", \"abc\")", "int", "int:-1"},
      {"implode(\";\", regex_extract(\"([0-9]+)-([0-9]+)\", \"1-2 and 30-40\", \"|\"))", "string",
       "text:1-2|1|2;30-40|30|40"},
      {"regex_replace(\"([a-z]+)@\", \"ab@\", \"$1 \")", "string", "text:ab "},
  });
  compile_and_run(assigning("int", "regex_search(\"(\", \"abc\")"), "f");
  EXPECT_EQ(run_result.type, TYPE_STRING);
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: ", 0), 0u) << run_result.text;
}

TEST_F(CompiledText, NowWithAnOffset) {
  const int64_t before = zyl::current_time_seconds();
  const vstack later = compile_and_run(assigning("timestamp", "now(2)"), "f");
  const int64_t after = zyl::current_time_seconds();
  ASSERT_EQ(later.type, TYPE_TIMESTAMP);
  EXPECT_GE(later.lval, before + 7200);
  EXPECT_LE(later.lval, after + 7200);
}

TEST_F(CompiledText, DateConversions) {
  check({
      {"date(2, 30, 24)", "date", "date:1709251200"},
      {"date(13, 1, 2023)", "date", "date:1704067200"},
      {"timestamp(1, 2, 24, 10, 30)", "timestamp", "timestamp:1704191400"},
      {"date(1, 1, 69)", "date", "date:3124224000"},
      {"date(1, 1, 70)", "date", "date:0"},
      {"timestamp(12, 31, 69, 23, 59, 59)", "timestamp", "timestamp:3155759999"},
      {"timestamp(1, 2, 70, 10, 30)", "timestamp", "timestamp:124200"},
      {"time(1, 30, 15)", "time", "time:5415"},
      {"date(3)", "date", "date:259200"},
      {"time(3600)", "time", "time:3600"},
      {"string(!2024-03-01!)", "string", "text:01.03.2024"},
      {"string(!2024-03-01!, \"%d/%m/%Y\")", "string", "text:01/03/2024"},
      {"string(!2024-02-29T13:45:00!)", "string", "text:29.02.2024 13:45:00"},
      {"string(!2024-02-29T13:45:00!, \"%H:%M\")", "string", "text:13:45"},
      {"string(!01:30:00!)", "string", "text:01:30:00"},
      {"date(\"2024-02-29\")", "date", "date:1709164800"},
      {"date(\"29.02.2024\")", "date", "date:1709164800"},
      {"date(\"1969-12-31\")", "date", "date:-86400"},
      {"date(\"12.05.2024\", \"%d.%m.%Y\")", "date", "date:1715472000"},
      {"timestamp(\"2024-02-29T13:45:00\")", "timestamp", "timestamp:1709214300"},
      {"timestamp(\"12.05.2024 08:00\", \"%d.%m.%Y %H:%M\")", "timestamp", "timestamp:1715500800"},
      {"time(\"01:30:00\")", "time", "time:5400"},
      {"date(\"29.02.2024\", \"%d.%m.%Y\")", "date", "date:1709164800"},
      // A day the calendar does not have is a failed read, like text that is no date.
      {"date(\"abc\")", "date", "date:-1"},
      {"date(\"31.02.2024\")", "date", "date:-1"},
      {"date(\"29.02.2023\")", "date", "date:-1"},
      {"date(\"2024-13-01\")", "date", "date:-1"},
      {"date(\"2024-04-31\")", "date", "date:-1"},
      {"date(\"31.04.2024\", \"%d.%m.%Y\")", "date", "date:-1"},
      {"timestamp(\"2024-02-30T10:00:00\")", "timestamp", "timestamp:-1"},
      {"timestamp(\"2023-02-29 10:00:00\")", "timestamp", "timestamp:-1"},
      {"timestamp(\"31.02.2024 10:00:00\")", "timestamp", "timestamp:-1"},
      {"timestamp(\"2024-13-01\")", "timestamp", "timestamp:-1"},
      {"timestamp(\"30.04.2024 08:00\", \"%d.%m.%Y %H:%M\")", "timestamp", "timestamp:1714464000"},
      {"timestamp(\"31.04.2024 08:00\", \"%d.%m.%Y %H:%M\")", "timestamp", "timestamp:-1"},
  });
  compile_and_run(assigning("string", "string(!2024-03-01!, \"%Q\")"), "f");
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Invalid date format string: %Q", 0), 0u)
      << run_result.text;
}

// Dates of every year from 1 to 9999 show as themselves wherever a date becomes text,
// compare by their true values and read back; leap years follow the Gregorian rule.
TEST_F(CompiledText, DatesOfEveryYearShowReadAndCompare) {
  check({
      {"string(!1899-12-31!)", "string", "text:31.12.1899"},
      {"string(!1600-03-01!)", "string", "text:01.03.1600"},
      {"string(!9999-12-30!)", "string", "text:30.12.9999"},
      {"string(!0001-01-01!)", "string", "text:01.01.0001"},
      {"string(!2100-01-02!)", "string", "text:02.01.2100"},
      {"string(!0692-07-04!, \"%Y-%m-%d\")", "string", "text:0692-07-04"},
      {"\"\" + !1600-03-01! + \"/\" + string(!1899-12-31T23:59:59!) + \"/\" + string(!9999-12-31T23:59:59!)", "string",
       "text:01.03.1600/31.12.1899 23:59:59/31.12.9999 23:59:59"},
      {"string(!0001-01-01T00:00:00!, \"%Y-%m-%dT%H:%M:%S\")", "string", "text:0001-01-01T00:00:00"},
      {"!1899-12-31! < !1900-01-01!", "bool", "bool:1"},
      {"!9999-12-30! > !2100-01-01!", "bool", "bool:1"},
      {"!1600-03-01! - !1600-02-28!", "long", "long:2"},
      {"!2000-03-01! - !2000-02-28!", "long", "long:2"},
      {"!1900-03-01! - !1900-02-28!", "long", "long:1"},
      {"!2000-02-29!", "date", "date:951782400"},
      {"date(\"29.02.2000\")", "date", "date:951782400"},
      {"date(\"29.02.1900\")", "date", "date:-1"},
      {"date(\"29.02.2100\")", "date", "date:-1"},
      {"date(\"1900-02-29\")", "date", "date:-1"},
      {"date(\"2100-02-29\")", "date", "date:-1"},
      {"timestamp(\"29.02.2100 10:00:00\")", "timestamp", "timestamp:-1"},
      {"date(\"01.01.0000\")", "date", "date:-1"},
      {"date(\"31.12.1899\")", "date", "date:-2209075200"},
      {"date(\"01.01.0001\")", "date", "date:-62135596800"},
      {"date(string(!1600-03-01!)) == !1600-03-01!", "bool", "bool:1"},
      {"date(string(!0692-07-04!)) == !0692-07-04!", "bool", "bool:1"},
      {"timestamp(string(!9999-12-31T23:59:59!)) == !9999-12-31T23:59:59!", "bool", "bool:1"},
  });
  // An array of dates joins them as string() writes them.
  const vstack joined = compile_and_run(
      "package t;\nstring g;\nfunction f()\n  array date days = {!1600-03-01!, !1899-12-31!, !9999-12-30!};\n"
      "  g = implode(\",\", days);\nend\n",
      "f");
  EXPECT_EQ(show(joined), "text:01.03.1600,31.12.1899,30.12.9999") << show(run_result);
}

// print writes a date as string() writes it: a date of years 1 to 9999 as itself, a
// number taken as a date beyond them as 01.01.1970.
TEST_F(CompiledText, PrintWritesADateAsStringDoes) {
  consolle_clear();
  const vstack shown = compile_and_run("package t;\nstring g;\nfunction f()\n"
                  "  array long values = {-11676096000, 253402214400, 253402300800, -62135596801, 4611686018427387904};\n"
                  "  int i;\n  date d;\n"
                  "  for (i = 1, sizeof(values))\n    d = values[i];\n    print d;\n    print \"|\";\n"
                  "    g += string(d) + \"|\";\n  endfor\nend\n",
                  "f");
  const std::string expected = "01.01.1600|31.12.9999|01.01.1970|01.01.1970|01.01.1970|";
  EXPECT_EQ(consolle_take(), expected) << show(run_result);
  EXPECT_EQ(show(shown), "text:" + expected);
}

TEST_F(CompiledText, ExplodeSortAndImplodeOfEmptyAndNonAsciiItems) {
  // A text without the separator is its own only part: the part and the text change
  // apart afterwards.
  const vstack joined = compile_and_run(
      "package t;\nstring g;\nfunction f()\n"
      "  array string parts = explode(\",\xC3\xA9t\xC3\xA9,,B,b,\", \",\");\n"
      "  string whole = \"no separator\";\n"
      "  array string alone = explode(whole, \",\");\n"
      "  array string none = explode(\"\", \",\");\n"
      "  array string three = explode(\"a--b--\", \"--\");\n"
      "  alone[1] = alone[1] + \"!\";\n"
      "  whole += \"?\";\n"
      "  sort_array(parts);\n"
      "  g = sizeof(parts) + \"|\" + implode(\"/\", parts) + \"|\" + alone[1] + \"|\" + whole + \"|\" + sizeof(none)"
      " + \"|\" + implode(\"--\", none) + \"|\" + sizeof(three) + implode(\"+\", three);\n"
      "end\n",
      "f");
  EXPECT_EQ(show(joined), "text:6|///B/b/\xC3\xA9t\xC3\xA9|no separator!|no separator?|1||3a+b+") << show(run_result);
}

// explode's short parts are slices of the text's buffer and a long one a copy: each
// reads, cuts by characters, keys, changes and sorts as a text of its own, and the text
// changes apart from them.
TEST_F(CompiledText, ExplodedPartsAreTextsOfTheirOwn) {
  const vstack joined = compile_and_run(
      "package t;\nstring g;\nfunction f()\n"
      "  string big = \"\";\n"
      "  int i;\n"
      "  for (i = 1, 60)\n"
      "    big += \"L\xC3\xA9ng\";\n"
      "  endfor\n"
      "  string text = \"ab,\xC3\xA9t\xC3\xA9x,,\" + big + \",k1,k2,k1\";\n"
      "  array string parts = explode(text, \",\");\n"
      "  array string index;\n"
      "  string p;\n"
      "  text += \",more\";\n"
      "  for (i = 1, sizeof(parts))\n"
      "    p = parts[i];\n"
      "    index[p] = \"\" + i;\n"
      "  endfor\n"
      "  p = parts[2];\n"
      "  parts[1] = parts[1] + \"c\";\n"
      "  g = sizeof(parts) + \"|\" + length(p) + mid(p, 1, 2) + right(p, 2) + left(p, 1) + \"|\" + length(parts[4])"
      " + mid(parts[4], 237, 3) + \"|\" + index[\"k1\"] + index[\"\xC3\xA9t\xC3\xA9x\"] + \"|\" + right(text, 8);\n"
      "  parts[4] = \"z\";\n"
      "  sort_array(parts);\n"
      "  g += \"|\" + implode(\"/\", parts) + \"|\" + p;\n"
      "end\n",
      "f");
  EXPECT_EQ(show(joined),
            "text:7|4t\xC3\xA9\xC3\xA9x\xC3\xA9|240\xC3\xA9ng|72|,k1,more|/abc/\xC3\xA9t\xC3\xA9x/k1/k1/k2/z|"
            "\xC3\xA9t\xC3\xA9x")
      << show(run_result);
}

// The bytes the allocator has handed out and not taken back.
size_t bytes_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return info.uordblks + info.hblkhd;
}

// Takes the place of the console's text while a run prints, and notes the bytes in use
// at each print.
class NotingConsole : public std::streambuf {
 public:
  NotingConsole() { noted.reserve(16); }
  std::vector<size_t> noted;

 protected:
  int_type overflow(int_type c) override { return c; }
  std::streamsize xsputn(const char*, std::streamsize count) override {
    if (noted.size() < noted.capacity()) noted.push_back(bytes_in_use());
    return count;
  }
};

// Lines kept from a text of 10 MB after the text and its parts are dropped (in a local,
// a global and an array, then the global alone after the call) hold about what copies of
// them hold, not the text: each keeps at most a short block of it.
TEST_F(CompiledText, KeptPartsOfADroppedTextHoldLittleOfIt) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports no bytes in use";
#endif
  // `keep` wraps the part kept: the part itself, or a copy of it.
  const auto source = [](const std::string& keep_open, const std::string& keep_close) {
    const auto kept = [&](const std::string& part) { return keep_open + part + keep_close; };
    return "package t;\nstring g;\nfunction f()\n  int f;\n"
           "  string big = (\"0123456789\" * 9 + \"abcdefgh\" + char(10)) * 100000;\n"
           "  array string lines = explode(big, char(10));\n  array string kept;\n  int i;\n"
           "  string one = " + kept("lines[5]") + ";\n"
           "  for (i = 1, 1000)\n    kept[] = " + kept("lines[i * 97]") + ";\n  endfor\n"
           "  g = " + kept("lines[7]") + ";\n"
           "  big = \"\";\n  clear(lines);\n  print(\"kept\");\n"
           "  return sizeof(kept) + length(one) + length(g);\nend\n";
  };
  struct Held {
    size_t in_call = 0;     // bytes in use at the print, above those before the run
    size_t after_call = 0;  // bytes in use after the run, above those before it
    size_t global = 0;      // bytes the global's text keeps allocated
  };
  const auto held = [&](const std::string& program) {
    Held figures;
    FunctionInfo fi = compile_function(program, "f");
    EXPECT_GE(fi.package_index, 0);
    if (fi.package_index < 0) return figures;
    NotingConsole noting;
    std::streambuf* const console = consolle.rdbuf(&noting);
    // The first round makes what the first run of anything makes; the second is measured.
    for (int round = 0; round < 2; ++round) {
      noting.noted.clear();
      globals_of(fi).at(0).text.clear();
      ZYL_Runtime& rt = fresh_runtime();
      const size_t before = bytes_in_use();
      const vstack result = rt.execute_Function(fi);
      runtime.reset();
      EXPECT_EQ(show(result).substr(0, 6), "int:11") << show(result);
      EXPECT_EQ(noting.noted.size(), 1u);
      if (noting.noted.size() != 1) break;
      figures.in_call = noting.noted[0] - std::min(noting.noted[0], before);
      const size_t after = bytes_in_use();
      figures.after_call = after - std::min(after, before);
    }
    consolle.rdbuf(console);
    figures.global = globals_of(fi).at(0).text.held_bytes();
    return figures;
  };
  const Held parts = held(source("", ""));
  const Held copies = held(source("mid(", ", 1, 200)"));
  // 1,000 kept lines of 99 bytes: their blocks take under 1 MB more than copies; the
  // text was 9.9 MB.
  EXPECT_GT(copies.in_call, 0u);
  EXPECT_LT(parts.in_call, copies.in_call + 1'000'000) << copies.in_call;
  EXPECT_LT(parts.after_call, copies.after_call + 10'000) << copies.after_call;
  EXPECT_LE(parts.global, SharedText::kBlockBytes);
  EXPECT_LE(copies.global, 200u);
}

// The parts of a text of 10 MB, while the text and its parts are alive, take their cells
// and little more: their blocks are lent from the text, not copied. Once all is dropped,
// the free memory the allocator holds outside the top of its heap (the part it gives
// back) grew by far less than the text: no small pieces are left among it that keep it.
TEST_F(CompiledText, ExplodedPartsTakeLittleBesideTheirText) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports no bytes in use";
#endif
  constexpr size_t kLines = 100000;
  constexpr size_t kTextBytes = kLines * 99;
  FunctionInfo fi = compile_function(
      "package t;\nfunction f()\n  int f;\n"
      "  string big = (\"0123456789\" * 9 + \"abcdefgh\" + char(10)) * " + std::to_string(kLines) + ";\n"
      "  array string lines = explode(big, char(10));\n"
      "  print(\"split\");\n  big = \"\";\n"
      "  return sizeof(lines) + length(lines[5]);\nend\n", "f");
  ASSERT_GE(fi.package_index, 0);
  NotingConsole noting;
  std::streambuf* const console = consolle.rdbuf(&noting);
  size_t in_call = 0;
  // Free memory outside the top of the allocator's heap, before the first run and after
  // the second.
  const auto stuck = [] {
    const struct mallinfo2 info = mallinfo2();
    return info.fordblks - std::min(info.fordblks, info.keepcost);
  };
  const size_t stuck_before = stuck();
  size_t stuck_after = 0;
  // The first round makes what the first run of anything makes; the second is measured.
  for (int round = 0; round < 2; ++round) {
    noting.noted.clear();
    ZYL_Runtime& rt = fresh_runtime();
    const size_t before = bytes_in_use();
    const vstack result = rt.execute_Function(fi);
    runtime.reset();
    EXPECT_EQ(show(result), "int:" + std::to_string(kLines + 1 + 98)) << show(result);
    ASSERT_EQ(noting.noted.size(), 1u);
    in_call = noting.noted[0] - std::min(noting.noted[0], before);
    stuck_after = stuck();
  }
  consolle.rdbuf(console);
  EXPECT_LT(in_call, kTextBytes + (kLines + 1) * sizeof(arr_cell) + kTextBytes / 8) << in_call;
  EXPECT_LT(stuck_after, stuck_before + kTextBytes / 4) << stuck_before;
}

// A text of 18 KB exploded again and again, each time while the parts of the explode
// before are held, takes no more memory after 80,000 explodes than after 20,000: what a
// text keeps of the blocks it lent is for the parts that live, not for every explode.
TEST_F(CompiledText, ExplodingATextAgainAndAgainTakesNoMoreMemory) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports no bytes in use";
#endif
  // 72 parts of 256 bytes: each a block of its own, nine runs of blocks an explode.
  FunctionInfo fi = compile_function(
      "package t;\nfunction f()\n  int f;\n"
      "  string text = (\"x\" * 256 + \",\") * 72;\n"
      "  array string parts;\n  int i;\n"
      "  for (i = 1, 20000)\n    parts = explode(text, \",\");\n  endfor\n"
      "  print(\"20000\");\n"
      "  for (i = 1, 60000)\n    parts = explode(text, \",\");\n  endfor\n"
      "  print(\"80000\");\n"
      "  return sizeof(parts) + length(parts[72]);\nend\n", "f");
  ASSERT_GE(fi.package_index, 0);
  NotingConsole noting;
  std::streambuf* const console = consolle.rdbuf(&noting);
  const vstack result = fresh_runtime().execute_Function(fi);
  consolle.rdbuf(console);
  EXPECT_EQ(show(result), "int:329") << show(result);
  ASSERT_EQ(noting.noted.size(), 2u);
  EXPECT_LT(noting.noted[1], noting.noted[0] + 1'000'000) << noting.noted[0];
}

// A text whose parts are all gone is written again: a million bytes exploded into
// 200,001 parts, the parts dropped, then 20,000 appends to the text.
TEST_F(CompiledText, ATextIsWrittenAgainOnceItsPartsAreGone) {
  const vstack result = compile_and_run(
      "package t;\nfunction f()\n  string f;\n"
      "  string text = \"abcd,\" * 200000;\n"
      "  array string parts = explode(text, \",\");\n"
      "  int count = sizeof(parts);\n  int i;\n"
      "  clear(parts);\n"
      "  for (i = 1, 20000)\n    text += \"y\";\n  endfor\n"
      "  return count + \"|\" + length(text) + \"|\" + mid(text, 999995, 7);\nend\n",
      "f");
  EXPECT_EQ(show(result), "text:200001|1020000|abcd,yy") << show(run_result);
}

TEST_F(CompiledText, SortArrayStatement) {
  const vstack sorted = compile_and_run(
      "package t;\nstring g;\nfunction f()\n"
      "  array string names = {\"b\", \"a\", \"c\", \"a\"};\n"
      "  array int ages = {1, 2, 3, 4};\n"
      "  array double amounts = {1.5, 2.25, 3.125, 4.0625};\n"
      "  sort_array(<names, >ages, amounts);\n"
      "  g = implode(\",\", names) + \"/\" + implode(\",\", ages) + \"/\" + implode(\",\", amounts);\n"
      "end\n",
      "f");
  EXPECT_EQ(show(sorted), "text:a,a,b,c/4,2,1,3/4.062500,2.250000,1.500000,3.125000") << show(run_result);

  compile_and_run(
      "package t;\nstring g;\nfunction f()\n"
      "  array string names = {\"b\", \"a\", \"c\"};\n"
      "  array int ages = {1, 2};\n"
      "  sort_array(names, ages);\n"
      "end\n",
      "f");
  EXPECT_EQ(run_result.text.rfind("ERROR - Exception: Arrays in multisort do not have the same size", 0), 0u)
      << run_result.text;
}

}  // namespace
