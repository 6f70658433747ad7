// _(), _n() and the catalogue built-ins written in ZYL source, compiled, installed and
// run on the virtual machine, plus the argument counts the compiler never emits.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/translations.h"
#include "tests/services/translations/gettext_tools.h"
#include "tests/vm/vm_test_support.h"

namespace {

using gettext_tools::read_file;
using gettext_tools::write_file;

const char* const kSource =
    "package translations;\n"
    "function load(string catalogue)\n  return zyl_load_translationpo(catalogue);\nend\n"
    "function load_file_container(string path)\n"
    "  container c;\n  container_loadfile(c, path);\n  return zyl_load_translationpo(c);\nend\n"
    "function clear_all()\n  return zyl_clear_translation();\nend\n"
    "function update(string path)\n  return zyl_updatepot(path);\nend\n"
    "function tr(string text)\n  return _(text);\nend\n"
    "function tr2(string text, string a, string b)\n  return _(text, a, b);\nend\n"
    "function tr_number(string text, int value)\n  return _(text, value);\nend\n"
    "function tr10(string text)\n"
    "  return _(text, \"a\", \"b\", \"c\", \"d\", \"e\", \"f\", \"g\", \"h\", \"i\", \"j\");\nend\n"
    "function trn(string one, string many, int count)\n  return _n(one, many, count);\nend\n"
    "function trn_with(string one, string many, int count, string value)\n"
    "  return _n(one, many, count, value);\nend\n"
    "function load_caught(string catalogue)\n"
    "  try\n    return zyl_load_translationpo(catalogue);\n  catch\n    return \"caught: \" + last_error;\n"
    "  endtry\nend\n"
    "function literal()\n  return _(\"Save\") + \"|\" + _n(\"one file\", \"%1 files\", 3);\nend\n";

const char* const kCatalogue =
    "msgid \"Hello %1\"\nmsgstr \"Hei %1\"\n\n"
    "msgid \"one file\"\nmsgstr \"en fil\"\n\n"
    "msgid \"%1 files\"\nmsgstr \"%1 filer\"\n\n"
    "msgid \"Save\"\nmsgstr \"Lagre\"\n";

class TranslationInstructions : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zyl::GetI18n().clear();
    compile_function(kSource, "tr");
  }
  void TearDown() override {
    zyl::GetI18n().clear();
    VmTest::TearDown();
  }

  // The function's result shown; an error result as "error:" + its own text.
  std::string call(const std::string& name, const std::vector<vstack>& args = {}) {
    const vstack result = run(name, args);
    if (const auto error = error_text(result)) return "error:" + *error;
    return show(result);
  }
  std::string call(const std::string& name, std::initializer_list<std::string> texts) {
    std::vector<vstack> args;
    for (const std::string& text : texts) args.push_back(text_cell(text));
    return call(name, args);
  }

  gettext_tools::ScratchFolder folder;
};

TEST_F(TranslationInstructions, TranslateWithAndWithoutCatalogue) {
  EXPECT_EQ(call("tr", {"Hello %1"}), "text:Hello %1");
  EXPECT_EQ(call("literal"), "text:Save|3 files");
  EXPECT_EQ(call("load", {kCatalogue}), "text:OK");
  EXPECT_EQ(call("tr", {"Save"}), "text:Lagre");
  EXPECT_EQ(call("tr", {""}), "text:");
  EXPECT_EQ(call("literal"), "text:Lagre|3 filer");
  EXPECT_EQ(call("tr2", {"Hello %1", "Ann", "x"}), "text:Hei Ann");
  EXPECT_EQ(call("tr2", {"%1 %2", "<%2>", "two"}), "text:<%2> two");  // no second expansion
  EXPECT_EQ(call("tr10", {"%10|%1"}), "text:j|a");
  EXPECT_EQ(call("tr_number", {text_cell("n=%1"), int_cell(42)}), "text:n=42");
  EXPECT_EQ(call("clear_all"), "text:OK");
  EXPECT_EQ(call("tr", {"Save"}), "text:Save");
}

TEST_F(TranslationInstructions, PluralForms) {
  call("load", {kCatalogue});
  struct Case {
    int count;
    const char* result;
  };
  for (const Case& c : {Case{1, "text:en fil"}, Case{0, "text:0 filer"}, Case{2, "text:2 filer"},
                        Case{-1, "text:-1 filer"}})
    EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(c.count)}), c.result) << c.count;
  EXPECT_EQ(call("trn_with", {text_cell("one file"), text_cell("%1 files"), int_cell(5), text_cell("many")}),
            "text:many filer");
  EXPECT_EQ(call("trn", {text_cell(""), text_cell("x"), int_cell(1)}), "text:");
}

// A Polish catalogue: three forms chosen by its Plural-Forms rule.
const char* const kPolishPo =
    "msgid \"\"\nmsgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n\n"
    "msgid \"one file\"\nmsgid_plural \"%1 files\"\n"
    "msgstr[0] \"%1 plik\"\nmsgstr[1] \"%1 pliki\"\nmsgstr[2] \"%1 plik\xC3\xB3w\"\n\n"
    "msgid \"one row\"\nmsgid_plural \"%1 rows\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\nmsgstr[2] \"\"\n";

// What python's gettext module (an independent reader of MO files and plural rules)
// answers for ngettext(singular, plural, n) of the MO file, for each count.
std::optional<std::vector<std::string>> python_ngettext(const std::string& mo, const std::string& singular,
                                                         const std::string& plural, const std::vector<int>& counts) {
  std::string list;
  for (const int count : counts) {
    if (!list.empty()) list += ',';
    list += std::to_string(count);
  }
  const auto out = gettext_tools::run(
      "python3 -c 'import gettext,sys\n"
      "t = gettext.GNUTranslations(open(sys.argv[1], \"rb\"))\n"
      "for n in [" + list + "]: print(t.ngettext(sys.argv[2], sys.argv[3], n))' " +
      gettext_tools::shell_quoted(mo) + " " + gettext_tools::shell_quoted(singular) + " " +
      gettext_tools::shell_quoted(plural));
  if (!out) return std::nullopt;
  std::vector<std::string> lines;
  std::size_t start = 0;
  for (std::size_t end; (end = out->find('\n', start)) != std::string::npos; start = end + 1)
    lines.push_back(out->substr(start, end - start));
  return lines;
}

TEST_F(TranslationInstructions, PluralEntriesFollowTheCataloguesRule) {
  REQUIRE_GETTEXT_TOOL("msgfmt");
  write_file(folder.file("pl.po"), kPolishPo);
  ASSERT_TRUE(gettext_tools::run("msgfmt -c -o " + gettext_tools::shell_quoted(folder.file("pl.mo")) + " " +
                                 gettext_tools::shell_quoted(folder.file("pl.po"))));
  const std::vector<int> counts = {0, 1, 2, 3, 4, 5, 11, 12, 14, 21, 22, 25, 101, 102, 112, 122, 1000, 1002};
  const auto expected = python_ngettext(folder.file("pl.mo"), "one file", "%1 files", counts);
  ASSERT_TRUE(expected && expected->size() == counts.size());
  EXPECT_EQ((*expected)[1], "%1 plik");
  EXPECT_EQ((*expected)[2], "%1 pliki");
  EXPECT_EQ((*expected)[5], "%1 plik\xC3\xB3w");
  // The same forms from the MO image msgfmt made, from its PO source and from PO text.
  for (const std::string& source : {folder.file("pl.mo"), folder.file("pl.po"), std::string(kPolishPo)}) {
    SCOPED_TRACE(source.substr(0, 40));
    call("clear_all");
    ASSERT_EQ(call("load", {source}), "text:OK");
    for (std::size_t i = 0; i < counts.size(); ++i) {
      std::string form = (*expected)[i];
      form.replace(form.find("%1"), 2, std::to_string(counts[i]));
      EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(counts[i])}), "text:" + form)
          << counts[i];
    }
    // A negative count takes the form of its magnitude; _ of the singular gives form 0.
    EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(-22)}), "text:-22 pliki");
    EXPECT_EQ(call("tr", {"one file"}), "text:%1 plik");
    // Untranslated forms show the source texts, chosen by n != 1.
    EXPECT_EQ(call("trn", {text_cell("one row"), text_cell("%1 rows"), int_cell(1)}), "text:one row");
    EXPECT_EQ(call("trn", {text_cell("one row"), text_cell("%1 rows"), int_cell(5)}), "text:5 rows");
  }
}

TEST_F(TranslationInstructions, PluralRuleDefaultsAndMalformedRules) {
  REQUIRE_GETTEXT_TOOL("msgfmt");
  // Without a Plural-Forms field the rule is n != 1.
  write_file(folder.file("de.po"),
             "msgid \"one file\"\nmsgid_plural \"%1 files\"\nmsgstr[0] \"eine Datei\"\nmsgstr[1] \"%1 Dateien\"\n");
  ASSERT_TRUE(gettext_tools::run("msgfmt -o " + gettext_tools::shell_quoted(folder.file("de.mo")) + " " +
                                 gettext_tools::shell_quoted(folder.file("de.po"))));
  ASSERT_EQ(call("load", {folder.file("de.mo")}), "text:OK");
  EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(1)}), "text:eine Datei");
  EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(0)}), "text:0 Dateien");
  EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(7)}), "text:7 Dateien");

  // A malformed rule where there are forms to choose from fails the load, which adds
  // nothing; a template's placeholder rule, with no forms yet, loads.
  const std::string broken =
      "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=3; plural=n%10==1 ? 0 : (n > 4;\\n\"\n\n"
      "msgid \"Quit\"\nmsgstr \"Zamknij\"\n\n"
      "msgid \"one day\"\nmsgid_plural \"%1 days\"\n"
      "msgstr[0] \"dzie\xC5\x84\"\nmsgstr[1] \"%1 dni\"\nmsgstr[2] \"%1 dni\"\n";
  EXPECT_EQ(call("load_caught", {broken}),
            "text:caught: Invalid Plural-Forms in the translation catalogue: \"nplurals=3; plural=n%10==1 ? 0 : (n > "
            "4;\": ')' missing at character 21 of the plural expression");
  EXPECT_EQ(call("tr", {"Quit"}), "text:Quit");
  write_file(folder.file("broken.po"), broken);
  EXPECT_FALSE(gettext_tools::run("msgfmt -c -o /dev/null " + gettext_tools::shell_quoted(folder.file("broken.po")) +
                                  " 2>/dev/null"));
  EXPECT_EQ(call("load", {"msgid \"\"\nmsgstr \"Plural-Forms: nplurals=INTEGER; plural=EXPRESSION;\\n\"\n\n"
                          "msgid \"one day\"\nmsgid_plural \"%1 days\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n"}),
            "text:OK");
  EXPECT_EQ(call("trn", {text_cell("one day"), text_cell("%1 days"), int_cell(3)}), "text:3 days");
}

TEST_F(TranslationInstructions, ArgumentCountsTheCompilerNeverEmits) {
  EXPECT_EQ(show(run_body("LDSTR \"a\"\nLDSTR \"b\"\nZYL_TRN 2")), "text:_n called with insufficient parameters");
  EXPECT_EQ(show(run_body("ZYL_TRN 0")), "text:_n called with insufficient parameters");
  EXPECT_EQ(show(run_body("ZYL_UPDATEPOT 0")), "text:ZYL_UpdatePOT: missing path");
  EXPECT_EQ(show(run_body("ZYL_TR 0")), "text:");
  EXPECT_NE(show(run_body("ZYL_TR 2")).find("Stack underflow"), std::string::npos);
}

TEST_F(TranslationInstructions, UpdatePot) {
  const std::string pot = folder.file("messages.pot");
  EXPECT_EQ(call("update", {pot}), "text:OK");  // nothing recorded: no file
  EXPECT_FALSE(std::filesystem::exists(pot));
  EXPECT_EQ(call("update", {""}), "text:ZYL_UpdatePOT: missing path");

  call("tr", {"Zebra"});
  call("tr", {"apple"});
  call("trn", {text_cell("one"), text_cell("many"), int_cell(2)});
  EXPECT_EQ(call("update", {pot}), "text:OK");
  const std::string written = read_file(pot);
  EXPECT_NE(written.find("\"X-Generator: PoCatalog\\n\"\n\nmsgid \"Zebra\"\nmsgstr \"\"\n\n"
                         "msgid \"apple\"\nmsgstr \"\"\n\nmsgid \"many\"\nmsgstr \"\"\n\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("\"one\""), std::string::npos);

  // A second update adds only what was recorded since; existing entries stay.
  write_file(pot, written + "msgid \"kept\"\nmsgstr \"beholdt\"\n");
  call("tr", {"later"});
  EXPECT_EQ(call("update", {pot}), "text:OK");
  const std::string merged = read_file(pot);
  EXPECT_NE(merged.find("msgid \"kept\"\nmsgstr \"beholdt\"\n\nmsgid \"later\"\nmsgstr \"\"\n"), std::string::npos)
      << merged;

  // A POT that cannot be written keeps the recorded msgids for the next update.
  call("tr", {"pending"});
  EXPECT_EQ(call("update", {folder.path().string()}), "text:ZYL_UpdatePOT: failed");
  EXPECT_EQ(call("update", {pot}), "text:OK");
  EXPECT_NE(read_file(pot).find("msgid \"pending\""), std::string::npos);
}

TEST_F(TranslationInstructions, LoadFromPathsTextsAndContainers) {
  const std::string missing = folder.file("missing.po");
  EXPECT_EQ(call("load", {missing}), "error:ZYL_Load_TranslationPO: failed to load PO from path: " + missing);

  write_file(folder.file("nb.po"), "\xEF\xBB\xBFmsgid \"Save\"\r\nmsgstr \"Lagre\"\r\n");
  EXPECT_EQ(call("load", {folder.file("nb.po")}), "text:OK");
  EXPECT_EQ(call("tr", {"Save"}), "text:Lagre");

  EXPECT_EQ(call("load", {"\xEF\xBB\xBFmsgid \"Open\"\rmsgstr \"Apne\""}), "text:OK");
  EXPECT_EQ(call("tr", {"Open"}), "text:Apne");

  write_file(folder.file("container.po"), "msgid \"Close\"\nmsgstr \"Lukk\"\n");
  EXPECT_EQ(call("load_file_container", {folder.file("container.po")}), "text:OK");
  EXPECT_EQ(call("tr", {"Close"}), "text:Lukk");
  write_file(folder.file("empty.po"), "");
  EXPECT_EQ(call("load_file_container", {folder.file("empty.po")}), "text:ZYL_Load_TranslationPO: failed");
  // A container whose only data stream is neither TEXT nor FILE.
  write_file(folder.file("catalogue.pdf"), "msgid \"Print\"\nmsgstr \"Skriv ut\"\n");
  EXPECT_EQ(call("load_file_container", {folder.file("catalogue.pdf")}), "text:ZYL_Load_TranslationPO: failed");
  EXPECT_EQ(call("tr", {"Print"}), "text:Print");

  if (gettext_tools::available("msgfmt")) {
    write_file(folder.file("src.po"), "msgid \"Quit\"\nmsgstr \"Avslutt\"\n");
    ASSERT_TRUE(gettext_tools::run("msgfmt -o " + gettext_tools::shell_quoted(folder.file("nb.mo")) + " " +
                                   gettext_tools::shell_quoted(folder.file("src.po"))));
    EXPECT_EQ(call("load", {folder.file("nb.mo")}), "text:OK");
    EXPECT_EQ(call("tr", {"Quit"}), "text:Avslutt");
  }
}

}  // namespace
