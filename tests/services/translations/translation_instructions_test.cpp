// _(), _n() and the catalogue built-ins written in ZYL source, compiled, installed and
// run on the virtual machine, plus the argument counts the compiler never emits.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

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
