// The translation functions through the real plug-in in the host simulator: FileMaker's
// calls and the language's _() and catalogue built-ins share one catalogue.
#include "e2e_support.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "tests/support/files.h"
#include "tests/support/process.h"

namespace {

// The stream is a temporary, so the file is flushed and closed when the statement ends and can be
// read at once.
void write_file(const std::filesystem::path& path, const std::string& content) {
  std::ofstream(path, std::ios::binary) << content;
}

const char* const kPackage = R"(package words "Translated words";
function tr(string text)
  return _(text);
end
function files(int count)
  return _n("one file", "%1 files", count);
end
function load(string catalogue)
  return zyl_load_translationpo(catalogue);
end
)";

// The plug-in stays loaded for the whole process, so the catalogue is cleared before and after
// each test to keep translations from leaking between them. Members are built in order: home sets
// HOME before host runs init, and host shuts down before HOME is restored.
class TranslationFunctions : public testing::Test {
 protected:
  void SetUp() override { host.text("ZYL_Clear_Translation"); }
  void TearDown() override { host.text("ZYL_Clear_Translation"); }

  e2e::ScratchHome home;
  e2e::Host host;
};

TEST_F(TranslationFunctions, UntranslatedTextsEndInTheTemplate) {
  // Asking for a text without a translation returns it unchanged and also records it, which is how
  // "Hello" gets into the template written next.
  EXPECT_EQ(host.text("ZYL_T", {"Hello"}), "Hello");
  const std::filesystem::path pot = home.path() / "messages.pot";
  EXPECT_EQ(host.text("ZYL_UpdatePOT", {pot.string()}), "OK");
  const std::string written = test_support::read_file(pot);
  EXPECT_EQ(written.rfind("msgid \"\"\nmsgstr \"\"\n\"Project-Id-Version: Brivaloom i18n\\n\"\n", 0), 0u) << written;
  EXPECT_TRUE(written.ends_with("\"X-Generator: PoCatalog\\n\"\n\nmsgid \"Hello\"\nmsgstr \"\"\n\n")) << written;
  // Where msgfmt is installed, it also checks that the template is a valid PO file; elsewhere the
  // text comparisons above stand alone.
  if (test_support::have_command("msgfmt")) {
    EXPECT_TRUE(test_support::run_command("msgfmt --check -o /dev/null " + test_support::shell_quoted(pot.string()))
                    .succeeded());
  }
}

TEST_F(TranslationFunctions, CatalogueFromAContainerSharedWithTheLanguage) {
  const std::filesystem::path po = home.path() / "nb.po";
  write_file(po, "msgid \"Hello %1\"\nmsgstr \"Hei %1\"\n\nmsgid \"one file\"\nmsgstr \"en fil\"\n\n"
                 "msgid \"%1 files\"\nmsgstr \"%1 filer\"\n");
  // The "file:" prefix passes the file as a container; the plain path used in the other tests goes
  // as text.
  EXPECT_EQ(host.text("ZYL_Load_TranslationPO", {"file:" + po.string()}), "OK");
  EXPECT_EQ(host.text("ZYL_T", {"Hello %1", "Ann"}), "Hei Ann");
  // The count picks the form: 1 takes the first text, 4 the second, with %1 replaced by the count.
  EXPECT_EQ(host.text("ZYL_TN", {"one file", "%1 files", "num:1"}), "en fil");
  EXPECT_EQ(host.text("ZYL_TN", {"one file", "%1 files", "num:4"}), "4 filer");

  host.text("ZYL_CompileText", {kPackage});
  // tr hands _() the text alone, so %1 stays in the translation, unlike the ZYL_T call above that
  // supplied "Ann".
  EXPECT_EQ(host.text("ZYL_run", {"tr", "Hello %1"}), "Hei %1");
  EXPECT_EQ(host.text("ZYL_run", {"files", "num:0"}), "0 filer");
  // The argument here is PO text itself, not a path. The entry loaded from the language is then
  // found by ZYL_T, which shows that both use one catalogue.
  EXPECT_EQ(host.text("ZYL_run", {"load", "msgid \"Bye\"\nmsgstr \"Ha det\"\n"}), "OK");
  EXPECT_EQ(host.text("ZYL_T", {"Bye"}), "Ha det");

  EXPECT_EQ(host.text("ZYL_Clear_Translation"), "OK");
  EXPECT_EQ(host.text("ZYL_T", {"Bye"}), "Bye");
}

TEST_F(TranslationFunctions, MissingCatalogueFiles) {
  const std::string missing = (home.path() / "missing.po").string();
  EXPECT_EQ(host.text("ZYL_Load_TranslationPO", {missing}), "ZYL_Load_TranslationPO: failed: No such file or directory");
  host.text("ZYL_CompileText", {kPackage});
  const std::string answer = host.text("ZYL_run", {"load", missing});
  // Through the language the message also names the path, and only this part of the answer is
  // compared.
  EXPECT_NE(answer.find("ZYL_Load_TranslationPO: failed to load PO from path: " + missing + ": No such file or directory"),
            std::string::npos)
      << answer;
  // The count argument is left out. This uses call() because text() would report any status but
  // kCalled as a failure.
  EXPECT_EQ(host.call("ZYL_TN", {"a", "b"}).status, fmhost::CallStatus::kWrongArgumentCount);
}

// A catalogue cut short loads nothing and says why, from FileMaker and from the
// language alike: an MO file cut inside its texts, and PO text cut inside a msgstr.
TEST_F(TranslationFunctions, CataloguesCutShortAreRefused) {
  if (!test_support::have_command("msgfmt")) GTEST_SKIP() << "msgfmt missing (scripts/install-deps --with-tests)";
  const std::filesystem::path po = home.path() / "nb.po";
  const std::filesystem::path mo = home.path() / "nb.mo";
  write_file(po, "msgid \"a\"\nmsgstr \"w\"\n\nmsgid \"b\"\nmsgstr \"x\"\n");
  ASSERT_TRUE(test_support::run_command("msgfmt -o " + test_support::shell_quoted(mo.string()) + " " +
                                        test_support::shell_quoted(po.string()))
                  .succeeded());
  const std::string image = test_support::read_file(mo);
  const std::filesystem::path cut = home.path() / "cut.mo";
  // The translations lie at the end of the MO file, so losing three bytes damages the second one,
  // "x", and the message names string 2 of 2.
  write_file(cut, image.substr(0, image.size() - 3));
  const std::string answer = host.text("ZYL_Load_TranslationPO", {cut.string()});
  EXPECT_EQ(answer.rfind("ZYL_Load_TranslationPO: failed: MO image cut short: translated string 2 of 2 ", 0), 0u)
      << answer;
  EXPECT_EQ(host.text("ZYL_T", {"b"}), "b");
  EXPECT_EQ(host.text("ZYL_Load_TranslationPO", {"msgid \"a\"\nmsgstr \"w\"\n\nmsgid \"b\"\nmsgstr \"x"}),
            "ZYL_Load_TranslationPO: failed: PO text cut short: it ends inside the quoted string of line 5");
  EXPECT_EQ(host.text("ZYL_T", {"a"}), "a");

  host.text("ZYL_CompileText", {kPackage});
  const std::string raised = host.text("ZYL_run", {"load", cut.string()});
  EXPECT_NE(raised.find("ZYL_Load_TranslationPO: failed to load PO from path: " + cut.string() + ": MO image cut short: "),
            std::string::npos)
      << raised;
  // "b" is still untranslated after the refused load. The uncut file then loads through the same
  // function and gives "x", so the cut alone caused the refusal.
  EXPECT_EQ(host.text("ZYL_run", {"tr", "b"}), "b");
  EXPECT_EQ(host.text("ZYL_run", {"load", mo.string()}), "OK");
  EXPECT_EQ(host.text("ZYL_run", {"tr", "b"}), "x");
}

}  // namespace
