// _(), _n() and the catalogue built-ins written in ZYL source, compiled, installed and
// run on the virtual machine, plus the argument counts the compiler never emits.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "services/translations.h"
#include "tests/services/translations/gettext_tools.h"
#include "tests/support/allocator_bytes.h"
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
    "function trn_long(string one, string many, long count)\n  return _n(one, many, count);\nend\n"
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
                                                         const std::string& plural,
                                                         const std::vector<std::int64_t>& counts) {
  std::string list;
  for (const std::int64_t count : counts) {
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
  const std::vector<std::int64_t> counts = {0, 1, 2, 3, 4, 5, 11, 12, 14, 21, 22, 25, 101, 102, 112, 122, 1000, 1002};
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
      EXPECT_EQ(call("trn", {text_cell("one file"), text_cell("%1 files"), int_cell(static_cast<int>(counts[i]))}),
                "text:" + form)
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

// The msgfmt image of the Polish catalogue in the scratch folder.
std::string polish_mo(const gettext_tools::ScratchFolder& folder) {
  write_file(folder.file("pl.po"), kPolishPo);
  const std::string mo = folder.file("pl.mo");
  EXPECT_TRUE(gettext_tools::run("msgfmt -c -o " + gettext_tools::shell_quoted(mo) + " " +
                                 gettext_tools::shell_quoted(folder.file("pl.po"))));
  return mo;
}

// A long count is the whole value, in the plural rule and in %1: the forms are those
// python's gettext chooses from the same MO file (counts whose low 32 bits would choose
// another form), and untranslated texts follow n != 1 on the whole value.
TEST_F(TranslationInstructions, LongCountsAreWhole) {
  REQUIRE_GETTEXT_TOOL("msgfmt");
  const std::string mo = polish_mo(folder);
  const std::vector<std::int64_t> counts = {4294967297,          4294967298,         4294967300, 4294967318,
                                            9223372036854775802, 9223372036854775807};
  const auto expected = python_ngettext(mo, "one file", "%1 files", counts);
  ASSERT_TRUE(expected && expected->size() == counts.size());
  EXPECT_EQ((*expected)[0], "%1 plik\xC3\xB3w");
  EXPECT_EQ((*expected)[4], "%1 pliki");
  ASSERT_EQ(call("load", {mo}), "text:OK");
  for (std::size_t i = 0; i < counts.size(); ++i) {
    std::string form = (*expected)[i];
    form.replace(form.find("%1"), 2, std::to_string(counts[i]));
    EXPECT_EQ(call("trn_long", {text_cell("one file"), text_cell("%1 files"), long_cell(counts[i])}), "text:" + form)
        << counts[i];
  }
  // A negative count takes the form of its whole magnitude.
  EXPECT_EQ(call("trn_long", {text_cell("one file"), text_cell("%1 files"), long_cell(-4294967297)}),
            "text:-4294967297 plik\xC3\xB3w");
  for (const std::int64_t count : {std::int64_t{4294967297}, std::int64_t{-4294967295}, INT64_MAX})
    EXPECT_EQ(call("trn_long", {text_cell("one row"), text_cell("%1 rows"), long_cell(count)}),
              "text:" + std::to_string(count) + " rows");
  EXPECT_EQ(call("trn_long", {text_cell("one row"), text_cell("%1 rows"), long_cell(1)}), "text:one row");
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
                         "msgid \"apple\"\nmsgstr \"\"\n\n"
                         "msgid \"one\"\nmsgid_plural \"many\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n\n"),
            std::string::npos)
      << written;
  EXPECT_EQ(written.find("msgid \"many\""), std::string::npos);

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
  EXPECT_EQ(call("load", {missing}),
            "error:ZYL_Load_TranslationPO: failed to load PO from path: " + missing + ": No such file or directory");

  write_file(folder.file("nb.po"), "\xEF\xBB\xBFmsgid \"Save\"\r\nmsgstr \"Lagre\"\r\n");
  EXPECT_EQ(call("load", {folder.file("nb.po")}), "text:OK");
  EXPECT_EQ(call("tr", {"Save"}), "text:Lagre");

  EXPECT_EQ(call("load", {"\xEF\xBB\xBFmsgid \"Open\"\rmsgstr \"Apne\""}), "text:OK");
  EXPECT_EQ(call("tr", {"Open"}), "text:Apne");

  write_file(folder.file("container.po"), "msgid \"Close\"\nmsgstr \"Lukk\"\n");
  EXPECT_EQ(call("load_file_container", {folder.file("container.po")}), "text:OK");
  EXPECT_EQ(call("tr", {"Close"}), "text:Lukk");
  write_file(folder.file("empty.po"), "");
  EXPECT_EQ(call("load_file_container", {folder.file("empty.po")}),
            "text:ZYL_Load_TranslationPO: failed: the container holds no catalogue");
  // A container whose only data stream is neither TEXT nor FILE.
  write_file(folder.file("catalogue.pdf"), "msgid \"Print\"\nmsgstr \"Skriv ut\"\n");
  EXPECT_EQ(call("load_file_container", {folder.file("catalogue.pdf")}),
            "text:ZYL_Load_TranslationPO: failed: the container holds no catalogue");
  EXPECT_EQ(call("tr", {"Print"}), "text:Print");

  if (gettext_tools::available("msgfmt")) {
    write_file(folder.file("src.po"), "msgid \"Quit\"\nmsgstr \"Avslutt\"\n");
    ASSERT_TRUE(gettext_tools::run("msgfmt -o " + gettext_tools::shell_quoted(folder.file("nb.mo")) + " " +
                                   gettext_tools::shell_quoted(folder.file("src.po"))));
    EXPECT_EQ(call("load", {folder.file("nb.mo")}), "text:OK");
    EXPECT_EQ(call("tr", {"Quit"}), "text:Avslutt");
  }
}

// A C string literal of the text, for xgettext.
std::string c_literal(const std::string& text) {
  std::string literal = "\"";
  for (const char c : text) {
    switch (c) {
      case '\n': literal += "\\n"; break;
      case '\t': literal += "\\t"; break;
      case '"': literal += "\\\""; break;
      case '\\': literal += "\\\\"; break;
      default: literal += c;
    }
  }
  return literal + "\"";
}

// The entries of a PO or POT file as msgcat writes them (sorted, unwrapped, without
// comments), after the header entry.
std::string entries_through_msgcat(const std::string& path) {
  std::string errors;
  const auto written =
      gettext_tools::run("msgcat --no-wrap --sort-output --no-location " + gettext_tools::shell_quoted(path), &errors);
  EXPECT_TRUE(written.has_value()) << errors;
  if (!written) return {};
  std::string entries;
  bool in_header = true;
  for (const std::string& line : zyl::PoCatalog::splitKeepBlanks(*written)) {
    if (in_header) {
      in_header = !line.empty();
      continue;
    }
    if (line.empty() || line[0] != '#') entries += line + "\n";
  }
  return entries;
}

// The template zyl_updatepot writes holds the entries xgettext writes for the same
// calls in C: the texts of _n as one entry with msgid_plural and two empty forms (also
// for a text met by both _ and _n), escapes and UTF-8 alike. Both files go through
// msgcat, so that entries are compared and not line wrapping.
TEST_F(TranslationInstructions, UpdatePotWritesTheEntriesXgettextWrites) {
  REQUIRE_GETTEXT_TOOL("xgettext");
  REQUIRE_GETTEXT_TOOL("msgcat");
  struct Call {
    const char* singular;
    const char* plural;  // null: a call of _
    int count;
  };
  const Call calls[] = {
      {"%1 apple", "%1 apples", 3},
      {"%1 pear", "%1 pears", 1},
      {"Zebra", nullptr, 0},
      {"one day", nullptr, 0},
      {"one day", "%1 days", 2},
      {"%1 week", "%1 weeks", 2},
      {"%1 week", nullptr, 0},
      {"tab\t\"quoted\" \\ back", nullptr, 0},
      {"line\nbreak", "lines\nbreaks", 0},
      {"\xC3\x86rlig", nullptr, 0},
  };
  std::string c_source = "void f(int n) {\n";
  for (const Call& c : calls) {
    if (c.plural == nullptr) {
      call("tr", {c.singular});
      c_source += "  _(" + c_literal(c.singular) + ");\n";
    } else {
      call("trn", {text_cell(c.singular), text_cell(c.plural), int_cell(c.count)});
      c_source += "  _n(" + c_literal(c.singular) + ", " + c_literal(c.plural) + ", n);\n";
    }
  }
  const std::string pot = folder.file("texts.pot");
  ASSERT_EQ(call("update", {pot}), "text:OK");
  write_file(folder.file("calls.c"), c_source + "}\n");
  const std::string reference = folder.file("reference.pot");
  std::string errors;
  ASSERT_TRUE(gettext_tools::run("xgettext -k_ -k_n:1,2 -L C --from-code=UTF-8 -o " +
                                     gettext_tools::shell_quoted(reference) + " " +
                                     gettext_tools::shell_quoted(folder.file("calls.c")),
                                 &errors))
      << errors;
  const std::string ours = entries_through_msgcat(pot);
  EXPECT_NE(ours.find("msgid \"%1 apple\"\nmsgid_plural \"%1 apples\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n"),
            std::string::npos)
      << ours;
  EXPECT_EQ(ours, entries_through_msgcat(reference)) << read_file(pot);
}

// The start of a little-endian MO image of `count` records: its head, naming the tables
// of originals and translations at the offsets given, and the tables, zero-filled up to
// the end of the later one. `put` writes a 32-bit field.
struct MoImage {
  std::string image;
  MoImage(std::uint32_t count, std::uint32_t originals, std::uint32_t translations)
      : image(std::max(originals, translations) + 8 * count, '\0') {
    put(0, 0x950412DE);
    put(8, count);
    put(12, originals);
    put(16, translations);
  }
  void put(std::size_t at, std::size_t value) {
    for (std::size_t i = 0; i < 4; ++i) image[at + i] = static_cast<char>(value >> (8 * i));
  }
};

// An MO image of `count` records whose originals are texts of their own and whose
// translations all point at one text of `length` bytes.
std::string mo_sharing_one_translation(std::uint32_t count, std::uint32_t length) {
  const std::uint32_t originals = 28;
  const std::uint32_t translations = originals + 8 * count;
  MoImage mo(count, originals, translations);
  std::string& image = mo.image;
  const auto put = [&](std::size_t at, std::size_t value) { mo.put(at, value); };
  const std::size_t shared = image.size();
  image.append(length, 'x');
  image += '\0';
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string original = "record " + std::to_string(i);
    put(originals + 8 * i, original.size());
    put(originals + 8 * i + 4, image.size());
    image += original;
    image += '\0';
    put(translations + 8 * i, length);
    put(translations + 8 * i + 4, shared);
  }
  return image;
}

// A catalogue holds memory in proportion to its file. An MO image whose records all
// point at one long translation is refused with the reason before it takes memory; a
// PO whose entries hold only "msgstr[99]" lines keeps its entries, not room for a
// hundred forms each.
TEST_F(TranslationInstructions, CatalogueMemoryFollowsTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports no bytes in use";
#endif
  const std::string mo = folder.file("shared.mo");
  const std::string image = mo_sharing_one_translation(1000, 64 * 1024);
  write_file(mo, image);
  std::size_t before = test_support::bytes_in_use();
  const std::string refused = call("load_caught", {mo});
  EXPECT_NE(refused.find("ZYL_Load_TranslationPO: failed to load PO from path: " + mo +
                         ": MO records point at 65545890 bytes of text and take 16000 bytes of tables, more than "
                         "the 92455 bytes of the image (records share their bytes)"),
            std::string::npos)
      << refused;
  EXPECT_LT(test_support::bytes_grown_since(before), 2 * image.size());
  EXPECT_EQ(call("tr", {"record 5"}), "text:record 5");

  std::string po;
  for (int i = 0; i < 20000; ++i) po += "msgid \"entry " + std::to_string(i) + "\"\nmsgstr[99] \"\"\n\n";
  write_file(folder.file("forms.po"), po);
  before = test_support::bytes_in_use();
  EXPECT_EQ(call("load", {folder.file("forms.po")}), "text:OK");
  EXPECT_LT(test_support::bytes_grown_since(before), 10 * po.size());
  EXPECT_EQ(call("tr", {"entry 7"}), "text:entry 7");
}


// MO images of `count` tiny entries ("<i>" translated as "x"). Laid out as msgfmt does:
// the two tables apart, each text its own and ended by a NUL (24 bytes an entry for six
// digits). Overlaid: one table for originals and translations, whose records point at
// overlapping 4-byte windows of the digits (9 bytes a record).
std::string tiny_entries_mo(std::uint32_t count, bool overlaid) {
  const std::uint32_t originals = 28;
  const std::uint32_t translations = overlaid ? originals : originals + 8 * count;
  MoImage mo(count, originals, translations);
  std::string& image = mo.image;
  const auto put = [&](std::size_t at, std::size_t value) { mo.put(at, value); };
  if (overlaid) {
    for (std::uint32_t i = 0; i < count; ++i) {
      put(originals + 8 * i, 4);
      put(originals + 8 * i + 4, image.size() + i);
    }
    for (std::uint32_t i = 0; i < count + 3; ++i) image += static_cast<char>('0' + i % 7);
    return image;
  }
  for (std::uint32_t i = 0; i < count; ++i) {
    const std::string original = std::to_string(100000 + i);
    put(originals + 8 * i, original.size());
    put(originals + 8 * i + 4, image.size());
    image += original;
    image += '\0';
    put(translations + 8 * i, 1);
    put(translations + 8 * i + 4, image.size());
    image += "x";
    image += '\0';
  }
  return image;
}

// A catalogue of tiny entries holds a few times its file, not a few hundred bytes an
// entry; an MO image whose records overlay each other is refused with the reason. A
// catalogue loaded again replaces its entries without keeping the old ones.
TEST_F(TranslationInstructions, CatalogueOfTinyEntriesFollowsTheFile) {
#if defined(__SANITIZE_ADDRESS__)
  GTEST_SKIP() << "the sanitizer's allocator reports no bytes in use";
#endif
  constexpr std::uint32_t kEntries = 150000;
  const std::string overlaid = folder.file("overlaid.mo");
  const std::string overlaid_image = tiny_entries_mo(kEntries, true);
  write_file(overlaid, overlaid_image);
  std::size_t before = test_support::bytes_in_use();
  const std::string refused = call("load_caught", {overlaid});
  EXPECT_NE(refused.find("ZYL_Load_TranslationPO: failed to load PO from path: " + overlaid +
                         ": MO records point at 1200000 bytes of text and take 2400000 bytes of tables, more than "
                         "the 1350031 bytes of the image (records share their bytes)"),
            std::string::npos)
      << refused;
  EXPECT_LT(test_support::bytes_grown_since(before), overlaid_image.size());

  const std::string mo = folder.file("tiny.mo");
  const std::string image = tiny_entries_mo(kEntries, false);
  write_file(mo, image);
  before = test_support::bytes_in_use();
  EXPECT_EQ(call("load", {mo}), "text:OK");
  EXPECT_LT(test_support::bytes_grown_since(before), 2 * image.size());
  EXPECT_EQ(call("tr", {"100007"}), "text:x");
  EXPECT_EQ(call("clear_all"), "text:OK");

  std::string po;
  for (std::uint32_t i = 0; i < kEntries; ++i) po += "msgid \"" + std::to_string(100000 + i) + "\"\nmsgstr \"x\"\n\n";
  write_file(folder.file("tiny.po"), po);
  before = test_support::bytes_in_use();
  EXPECT_EQ(call("load", {folder.file("tiny.po")}), "text:OK");
  EXPECT_EQ(call("load", {folder.file("tiny.po")}), "text:OK");
  EXPECT_EQ(call("load", {folder.file("tiny.po")}), "text:OK");
  EXPECT_LT(test_support::bytes_grown_since(before), 2 * po.size());
  EXPECT_EQ(call("tr", {"249999"}), "text:x");
}

}  // namespace
