// The translation plug-in functions called directly with host values: usage texts,
// substitution, plural choice, container streams, POT updates, and the catalogue they
// share with the language's instructions.
#include "plugin/translation_functions.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <string>

#include "plugin_base/plugin_state.h"
#include "services/translations.h"
#include "tests/services/translations/gettext_tools.h"
#include "tests/vm/vm_test_support.h"

namespace {

using gettext_tools::read_file;
using gettext_tools::write_file;

fmx::Data text(std::string_view value) { return fmx::Data::host_text(value); }
fmx::Data number(double value) { return fmx::Data::host_number(value); }

// A container of the given streams, in order.
fmx::Data container(std::initializer_list<std::pair<fmx::QuadChar, std::string>> streams) {
  // Streams are added in list order, so a case can put one stream before another and show whether
  // order or type decides which is read. The size is passed separately from the bytes, so an empty
  // string becomes a stream that is present with length zero.
  fmx::BinaryData data;
  for (const auto& [type, bytes] : streams) data.add(type, static_cast<std::uint32_t>(bytes.size()), bytes.data());
  return fmx::Data::host_binary(data);
}

// Stream types are exactly four characters, which is why the last one is padded with a blank.
constexpr fmx::QuadChar kText{'T', 'E', 'X', 'T'};
constexpr fmx::QuadChar kFile{'F', 'I', 'L', 'E'};
constexpr fmx::QuadChar kName{'F', 'N', 'A', 'M'};
constexpr fmx::QuadChar kPdf{'P', 'D', 'F', ' '};

// There is no header and no msgid_plural here: the singular and plural texts are two separate
// entries. _n therefore has to work without a plural rule, translating whichever of its two texts
// the count selects.
const char* const kCatalogue =
    "msgid \"Hello %1\"\nmsgstr \"Hei %1\"\n\n"
    "msgid \"one file\"\nmsgstr \"en fil\"\n\n"
    "msgid \"%1 files\"\nmsgstr \"%1 filer\"\n";

// The catalogue and the record of looked-up messages live in the shared object behind GetI18n(),
// not in the fixture. Clearing before and after each test keeps loaded translations and recorded
// messages from leaking into another test, including tests outside this fixture.
class TranslationFunctions : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    zyl::GetI18n().clear();
  }
  void TearDown() override {
    zyl::GetI18n().clear();
    g_last_error = 0;
    VmTest::TearDown();
  }

  // Calls the function; the error code must be 0. Answers the result text.
  std::string call(PluginFunction& function, std::initializer_list<fmx::Data> values) {
    // Failures and usage messages also come back as result text with error code 0, so callers
    // compare the text alone. The check on the code is non-fatal, and the text is returned even if
    // it fails.
    fmx::DataVect args;
    for (const fmx::Data& value : values) args.push_back(value);
    fmx::Data result;
    EXPECT_EQ(function(0, env, args, result), 0);
    return result.get_as_text().utf8();
  }

  fmx::ExprEnv env;
  gettext_tools::ScratchFolder folder;
};

// With too few arguments the functions answer their own usage line. The escaped bytes are the
// UTF-8 ellipsis; the brace after them is no hex digit, so it ends the last escape.
TEST_F(TranslationFunctions, UsageTexts) {
  EXPECT_EQ(call(ZYL_T, {}), "_( text {; arg\xE2\x80\xA6} ) requires at least 1 parameter");
  EXPECT_EQ(call(ZYL_TN, {text("a"), text("b")}),
            "_n( singular ; plural ; count {; arg\xE2\x80\xA6} ) requires at least 3 parameters");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {}),
            "ZYL_Load_TranslationPO( pathOrContainer {; options\xE2\x80\xA6} ) requires a parameter");
  EXPECT_EQ(call(ZYL_UpdatePOT, {}), "ZYL_UpdatePOT( sourcePOT {; options\xE2\x80\xA6} ) requires a path");
}

TEST_F(TranslationFunctions, TranslateAndSubstitute) {
  EXPECT_EQ(call(ZYL_T, {text("Hello %1")}), "Hello %1");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(kCatalogue)}), "OK");
  EXPECT_EQ(call(ZYL_T, {text("Hello %1"), text("Ann")}), "Hei Ann");
  EXPECT_EQ(call(ZYL_T, {text("%1 and %2"), text("x"), number(2)}), "x and 2");
  // %1 is replaced first, giving "<%2> %2", and the pass for %2 then also fills the marker that
  // came in with the first argument. Descending order would leave "<%2> two".
  EXPECT_EQ(call(ZYL_T, {text("%1 %2"), text("<%2>"), text("two")}), "<two> two");  // ascending order
  // Markers have a single digit: %10 is %1 followed by a literal 0, so "a" gives "a0", %9 gives
  // "i", and the tenth argument is unused.
  EXPECT_EQ(call(ZYL_T, {text("%10|%9"), text("a"), text("b"), text("c"), text("d"), text("e"), text("f"),
                         text("g"), text("h"), text("i"), text("j")}),
            "a0|i");

  struct Case {
    double count;
    const char* result;
  };
  // Without a plural rule only a count of exactly 1 takes the singular; zero and negative counts
  // take the plural. With no further arguments, %1 is filled with the count itself.
  for (const Case& c : {Case{1, "en fil"}, Case{0, "0 filer"}, Case{2, "2 filer"}, Case{-3, "-3 filer"}})
    EXPECT_EQ(call(ZYL_TN, {text("one file"), text("%1 files"), number(c.count)}), c.result) << c.count;
  // Text that is not a number counts as 0, which selects the plural.
  EXPECT_EQ(call(ZYL_TN, {text("one file"), text("%1 files"), text("not a number")}), "0 filer");
  // An argument after the count takes over %1, so 7 only selects the form and does not appear in
  // the result.
  EXPECT_EQ(call(ZYL_TN, {text("one file"), text("%1 files"), number(7), text("seven")}), "seven filer");

  EXPECT_EQ(call(ZYL_Clear_Translation, {}), "OK");
  EXPECT_EQ(call(ZYL_T, {text("Hello %1"), text("Ann")}), "Hello Ann");

  // A plural entry's forms, chosen by the catalogue's rule; a malformed rule fails the load.
  const std::string russian =
      "msgid \"\"\nmsgstr \"Plural-Forms: nplurals=3; plural=(n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && "
      "(n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n\n"
      "msgid \"%1 day\"\nmsgid_plural \"%1 days\"\n"
      "msgstr[0] \"%1 den\"\nmsgstr[1] \"%1 dnya\"\nmsgstr[2] \"%1 dney\"\n";
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(russian)}), "OK");
  // 21 ends in 1 and is not 11 modulo 100, so it takes form 0; 11 fails both conditions and takes
  // form 2; 3 takes form 1. For -2 the form is that of 2, while the text keeps the sign.
  for (const Case& c : {Case{21, "21 den"}, Case{11, "11 dney"}, Case{3, "3 dnya"}, Case{-2, "-2 dnya"}})
    EXPECT_EQ(call(ZYL_TN, {text("%1 day"), text("%1 days"), number(c.count)}), c.result) << c.count;
  std::string broken = russian;
  // The search text is eight characters long and cannot match inside "nplurals=". The added
  // parenthesis is never closed, so the parser reaches the semicolon, character 84 counted from 1,
  // still expecting ')'.
  broken.replace(broken.find("plural=("), 8, "plural=((");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(broken)}),
            "ZYL_Load_TranslationPO: failed: Invalid Plural-Forms in the translation catalogue: \"nplurals=3; "
            "plural=((n%10==1 && n%100!=11 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);\": ')' "
            "missing at character 84 of the plural expression");
}

TEST_F(TranslationFunctions, LoadFromPathsTextsAndContainers) {
  write_file(folder.file("nb.po"), "msgid \"Save\"\nmsgstr \"Lagre\"\n");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(folder.file("nb.po")), text("ignored option")}), "OK");
  EXPECT_EQ(call(ZYL_T, {text("Save")}), "Lagre");
  // A single line that names no readable file is a mistyped path, not an empty catalogue.
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(folder.file("missing.po"))}),
            "ZYL_Load_TranslationPO: failed: No such file or directory");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(folder.path().string())}),
            "ZYL_Load_TranslationPO: failed: it is a folder");
  // The line break marks this as catalogue text rather than a path, and text without entries loads
  // successfully.
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text("not a catalogue\nat all")}), "OK");

  struct Case {
    const char* what;
    fmx::Data value;
    const char* result;
    const char* translated;  // of "Open" afterwards
  };
  // The byte order mark and the CRLF line ends must not keep the first entry from being found.
  const std::string po = "\xEF\xBB\xBFmsgid \"Open\"\r\nmsgstr \"Apne\"\r\n";
  // A text stream wins even when a file stream comes first, and an empty one still wins, loading
  // nothing although the file stream has the entry. A stream holding only the file name does not
  // count as content.
  const Case cases[] = {
      {"text stream first", container({{kFile, "msgid \"Open\"\nmsgstr \"wrong\"\n"}, {kText, po}}), "OK", "Apne"},
      {"file stream", container({{kName, "nb.po"}, {kFile, po}}), "OK", "Apne"},
      {"other stream after the name", container({{kName, "nb.pdf"}, {kPdf, po}}), "OK", "Apne"},
      {"empty text stream", container({{kText, ""}, {kFile, po}}), "OK", "Open"},
      {"only a name", container({{kName, "nb.po"}}), "ZYL_Load_TranslationPO: failed: the container holds no catalogue",
       "Open"},
      {"no streams", container({}), "ZYL_Load_TranslationPO: failed: the container holds no catalogue", "Open"},
  };
  for (const Case& c : cases) {
    // Without this, "Apne" from an earlier case could still answer the cases that expect "Open"
    // untranslated.
    zyl::GetI18n().clear();
    EXPECT_EQ(call(ZYL_Load_TranslationPO, {c.value}), c.result) << c.what;
    EXPECT_EQ(call(ZYL_T, {text("Open")}), c.translated) << c.what;
  }
}

TEST_F(TranslationFunctions, UpdatePotWritesEvenWithNothingRecorded) {
  const std::string pot = folder.file("messages.pot");
  EXPECT_EQ(call(ZYL_UpdatePOT, {text(pot)}), "OK");
  EXPECT_NE(read_file(pot).find("\"X-Generator: PoCatalog\\n\"\n\n"), std::string::npos);

  // Looking up a text that has no translation records it, and the next update writes it with an
  // empty msgstr.
  EXPECT_EQ(call(ZYL_T, {text("Hello")}), "Hello");
  EXPECT_EQ(call(ZYL_UpdatePOT, {text(pot)}), "OK");
  const std::string written = read_file(pot);
  EXPECT_TRUE(written.ends_with("\"X-Generator: PoCatalog\\n\"\n\nmsgid \"Hello\"\nmsgstr \"\"\n\n")) << written;
  // The syntax check by the gettext tool runs only where that tool is installed; the comparisons
  // above do not depend on it.
  if (gettext_tools::available("msgfmt")) {
    std::string errors;
    EXPECT_TRUE(gettext_tools::run("msgfmt --check -o /dev/null " + gettext_tools::shell_quoted(pot), &errors))
        << errors;
  }

  // A failed write keeps what was recorded.
  call(ZYL_T, {text("Pending")});
  EXPECT_EQ(call(ZYL_UpdatePOT, {text(folder.path().string())}), "ZYL_UpdatePOT: failed");
  EXPECT_EQ(call(ZYL_UpdatePOT, {text("")}), "ZYL_UpdatePOT: failed");
  // Only this write succeeds after "Pending" was looked up, so finding the entry shows that the
  // two failures did not empty the record.
  EXPECT_EQ(call(ZYL_UpdatePOT, {text(pot)}), "OK");
  EXPECT_NE(read_file(pot).find("msgid \"Pending\""), std::string::npos);
}

// The plug-in functions and the language's _() use one catalogue and one record.
TEST_F(TranslationFunctions, SharedWithTheInstructions) {
  // Both script functions are compiled together, so the test can cross the boundary each way: load
  // by plug-in and translate by script, then load by script and translate by plug-in.
  compile_function("package shared;\nfunction tr(string s)\n  return _(s);\nend\n"
                   "function load(string s)\n  return zyl_load_translationpo(s);\nend\n",
                   "tr");
  EXPECT_EQ(call(ZYL_Load_TranslationPO, {text(kCatalogue)}), "OK");
  EXPECT_EQ(show(run("tr", {text_cell("one file")})), "text:en fil");
  EXPECT_EQ(show(run("load", {text_cell("msgid \"Bye\"\nmsgstr \"Ha det\"\n")})), "text:OK");
  EXPECT_EQ(call(ZYL_T, {text("Bye")}), "Ha det");
  // The text has no translation, so it comes back unchanged and is recorded; the plug-in's update
  // below must then write it.
  EXPECT_EQ(show(run("tr", {text_cell("Recorded by the language")})), "text:Recorded by the language");
  const std::string pot = folder.file("shared.pot");
  EXPECT_EQ(call(ZYL_UpdatePOT, {text(pot)}), "OK");
  EXPECT_NE(read_file(pot).find("msgid \"Recorded by the language\""), std::string::npos);
}

}  // namespace
