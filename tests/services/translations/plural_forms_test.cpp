// The plural rules of catalogues: the expressions of many languages checked against
// python's gettext module, the bounds, and the reasons given for malformed rules.
#include "services/plural_forms.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "tests/services/translations/gettext_tools.h"

namespace {

using zyl::PluralRule;

// The name only labels failures. The rule must end with a semicolon, because the comparison with
// python cuts the expression out between "plural=" and the last semicolon.
struct Language {
  const char* name;
  const char* rule;
};

// Plural-Forms of languages with one to six forms, written as catalogues write them.
constexpr Language kLanguages[] = {
    {"ja", "nplurals=1; plural=0;"},
    {"de", "nplurals=2; plural=(n != 1);"},
    {"fr", "nplurals=2; plural=(n > 1);"},
    {"pl", "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"ru", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);"},
    {"cs", "nplurals=3; plural=(n==1) ? 0 : (n>=2 && n<=4) ? 1 : 2;"},
    {"lv", "nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n != 0 ? 1 : 2);"},
    {"ro", "nplurals=3; plural=(n==1 ? 0 : (n==0 || (n%100 > 0 && n%100 < 20)) ? 1 : 2);"},
    {"sl", "nplurals=4; plural=(n%100==1 ? 0 : n%100==2 ? 1 : n%100==3 || n%100==4 ? 2 : 3);"},
    {"ga", "nplurals=5; plural=n==1 ? 0 : n==2 ? 1 : (n>2 && n<7) ? 2 :(n>6 && n<11) ? 3 : 4;"},
    {"ar", "nplurals=6; plural=n==0 ? 0 : n==1 ? 1 : n==2 ? 2 : n%100>=3 && n%100<=10 ? 3 : n%100>=11 ? 4 : 5;"},
    {"arith", "nplurals=100; plural=(n*3+7)/2%90 + (!(n-5)) + (n<=3) * 2;"},
    // && binds tighter than ||: form 1 for n=1, where left to right would give 0.
    {"and-or", "nplurals=2; plural=n==1 || n==2 && n==3;"},
};

// Python evaluates all the expressions in one run and prints a line for each, in table order; the
// second loop walks the table and those lines in step.
TEST(PluralRules, LanguagesAgreeWithPythonsGettext) {
  REQUIRE_GETTEXT_TOOL("python3");
  // One line per expression: its value for n = 0 .. 259.
  std::string command =
      "python3 -c 'import gettext,sys\nfor e in sys.argv[1:]:\n f = gettext.c2py(e)\n"
      " print(\" \".join(str(f(n)) for n in range(0, 260)))'";
  for (const Language& language : kLanguages) {
    const std::string rule(language.rule);
    // Searching for "plural=" passes over "nplurals=", where an s comes before the equals sign.
    // For "nplurals=1; plural=0;" it is found at 12, so the expression starts at 19 and ends
    // before the semicolon at 20.
    const std::size_t at = rule.find("plural=") + 7;
    command += ' ';
    command += gettext_tools::shell_quoted(rule.substr(at, rule.rfind(';') - at));
  }
  const auto reference = gettext_tools::run(command);
  // Stops here when python failed, since the loop below reads through the optional.
  ASSERT_TRUE(reference);
  std::size_t line_start = 0;
  for (const Language& language : kLanguages) {
    const std::size_t line_end = reference->find('\n', line_start);
    ASSERT_NE(line_end, std::string::npos);
    const PluralRule parsed = PluralRule::parse(language.rule);
    std::string ours;
    // The range must stay the same as in the python command, or the lines differ in length.
    for (int n = 0; n < 260; ++n) {
      const auto form = parsed.form_for(n);
      if (n != 0) ours += ' ';
      // A dash never matches python's number, so a missing form shows as a difference. The "arith"
      // row stays in range: at most 89 + 1 + 2 = 92, below its 100 forms.
      ours += form ? std::to_string(*form) : std::string("-");
    }
    EXPECT_EQ(ours, reference->substr(line_start, line_end - line_start)) << language.name;
    line_start = line_end + 1;
  }
}

TEST(PluralRules, DefaultsRangesAndDivisionByZero) {
  const PluralRule germanic = PluralRule::germanic();
  EXPECT_EQ(germanic.nplurals(), 2u);
  // An empty optional is not equal to 0u, so this also checks that there is a form.
  EXPECT_EQ(germanic.form_for(1), 0u);
  EXPECT_EQ(germanic.form_for(0), 1u);
  EXPECT_EQ(germanic.form_for(-1), 0u);  // the magnitude counts
  // The magnitude of INT64_MIN is one more than INT64_MAX, so it fits only an unsigned type; it is
  // not 1, hence form 1.
  EXPECT_EQ(germanic.form_for(INT64_MIN), 1u);
  // An index past nplurals, and a division by zero, give no form.
  EXPECT_FALSE(PluralRule::parse("nplurals=2; plural=n;").form_for(2));
  EXPECT_FALSE(PluralRule::parse("nplurals=2; plural=1/(n-3);").form_for(3));
  EXPECT_FALSE(PluralRule::parse("nplurals=2; plural=n%(n-3);").form_for(3));
  // The right side of && and || is not evaluated when the left decides, as in C.
  EXPECT_EQ(PluralRule::parse("nplurals=2; plural=n==3 && 1/(n-3);").form_for(2), 0u);
  // The two fields may come in either order, and the last needs no semicolon.
  EXPECT_EQ(PluralRule::parse("plural=n != 1; nplurals=2").form_for(5), 1u);
}

TEST(PluralRules, MalformedRulesSayWhatIsWrong) {
  // The refusal comes at character 51, which fits two levels for each parenthesis: fifty reach the
  // limit of 100 and the next one passes it.
  const std::string deep = std::string(70, '(') + "n" + std::string(70, ')');
  // Positions count from 1 at the first character after "plural=": in "n !=" the missing operand
  // is at 5, just past the end. The length limit covers the whole value, since the padded
  // expression alone has only 991 characters.
  const struct {
    std::string rule;
    const char* reason;
  } cases[] = {
      {"plural=n != 1;", "nplurals missing"},
      {"nplurals=INTEGER; plural=EXPRESSION;", "nplurals is not a number from 1 to 100"},
      {"nplurals=0; plural=0;", "nplurals is not a number from 1 to 100"},
      {"nplurals=101; plural=0;", "nplurals is not a number from 1 to 100"},
      {"nplurals=2;", "plural expression missing"},
      {"nplurals=2; plural=;", "plural expression missing"},
      {"nplurals=2; plural=n !=;", "operand missing at character 5 of the plural expression"},
      {"nplurals=2; plural=(n != 1;", "')' missing at character 8 of the plural expression"},
      {"nplurals=2; plural=n ? 1;", "':' missing after '?' at character 6 of the plural expression"},
      {"nplurals=2; plural=n = 1;", "unexpected '=' at character 3 of the plural expression"},
      {"nplurals=2; plural=n & 1;", "unexpected '&' at character 3 of the plural expression"},
      {"nplurals=2; plural=m != 1;", "unexpected 'm' at character 1 of the plural expression"},
      {"nplurals=2; plural=-n;", "unexpected '-' at character 1 of the plural expression"},
      {"nplurals=2; plural=n > 99999999999999999999;", "number too large at character 24 of the plural expression"},
      {"nplurals=2; plural=" + deep + ";", "nested more than 100 deep at character 51 of the plural expression"},
      {"nplurals=2; plural=" + std::string(990, ' ') + "n;", "longer than 1000 characters"},
  };
  for (const auto& c : cases) {
    try {
      PluralRule::parse(c.rule);
      // Reached only when nothing was thrown. It does not end the test, so the remaining rules are
      // still checked.
      ADD_FAILURE() << c.rule;
    } catch (const std::invalid_argument& error) {
      EXPECT_STREQ(error.what(), c.reason) << c.rule;
    }
  }
}

TEST(PluralRules, FieldOfTheHeader) {
  // The value comes back without the blanks before it and without the line end.
  EXPECT_EQ(zyl::plural_forms_field("Content-Type: text/plain\nPlural-Forms:  nplurals=1; plural=0;\n"),
            "nplurals=1; plural=0;");
  // A header without the field gives no value, which a caller can tell from an empty one.
  EXPECT_FALSE(zyl::plural_forms_field("Content-Type: text/plain\n"));
}

}  // namespace
