// The catalogue: PO reading, MO images made by msgfmt, PO writing checked by msgfmt and
// msgunfmt, translation, and msgid extraction.
#include "services/po_catalog.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <boost/regex.hpp>

#include "tests/services/translations/gettext_tools.h"

namespace {

using zyl::PoCatalog;
using gettext_tools::shell_quoted;
using gettext_tools::ScratchFolder;

// The entries as an ordered map, for whole-catalogue comparisons; each msgid once.
std::map<std::string, std::string> entries_of(const PoCatalog& catalog) {
  std::map<std::string, std::string> out;
  for (const PoCatalog::Entry& entry : catalog.getEntries())
    EXPECT_TRUE(out.emplace(entry.msgid, entry.msgstr).second) << entry.msgid;
  return out;
}

// The plural forms of an entry, in index order.
std::vector<std::string> forms_of(const PoCatalog::Entry& entry) {
  std::vector<std::string> forms;
  for (std::size_t i = 0; i < entry.form_count(); ++i) forms.emplace_back(entry.form(i));
  return forms;
}

std::map<std::string, std::string> loaded(const std::string& text) {
  PoCatalog catalog;
  EXPECT_TRUE(catalog.loadPOtext(text));
  return entries_of(catalog);
}

// A PO source for msgfmt with a header, a context, a plural entry, escapes, a fuzzy
// entry and an obsolete one.
const char* const kRichPo =
    "# translator comment\n"
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Plural-Forms: nplurals=2; plural=(n != 1);\\n\"\n"
    "\n"
    "#: src/a.zyl:3\n"
    "msgid \"Save\"\n"
    "msgstr \"Lagre\"\n"
    "\n"
    "msgctxt \"menu\"\n"
    "msgid \"Open\"\n"
    "msgstr \"\xC3\x85pne\"\n"
    "\n"
    "msgid \"one file\"\n"
    "msgid_plural \"%1 files\"\n"
    "msgstr[0] \"en fil\"\n"
    "msgstr[1] \"%1 filer\"\n"
    "\n"
    "msgid \"Tab\\there \\\"quoted\\\"\\n\"\n"
    "msgstr \"Fane\\tder \\\"sitert\\\"\\n\"\n"
    "\n"
    "#~ msgid \"Gone\"\n"
    "#~ msgstr \"Borte\"\n";

TEST(PoReading, EntriesFieldsAndContinuations) {
  const auto entries = loaded(
      "msgid \"\"\nmsgstr \"\"\n\"Language: nb\\n\"\n\n"
      "msgid \"\"\n\"Hello \"\n\"world\"\nmsgstr \"Hei \"\n  \"verden\"\n\n"
      "msgid \"Blank line\"\n   \nmsgstr \"kept\"\n\n"
      "msgid \"Next msgid ends me\"\nmsgstr \"a\"\nmsgid \"second\"\nmsgstr \"b\" trailing text ignored\n"
      "msgctxt \"menu\"\nmsgid \"ctx\"\nmsgstr \"med kontekst\"\n\n"
      "msgid \"plural\"\nmsgid_plural \"plurals\"\nmsgstr[0] \"flertall\"\n\n"
      "# msgid \"commented\"\n#~ msgid \"obsolete\"\n#~ msgstr \"x\"\n\n"
      "msgid \"escapes\"\nmsgstr \"\\a\\'\\\\\\q\"\n\n"
      "garbage line\nmsgid \"Last\"\nmsgstr \"Sist\"");
  const std::map<std::string, std::string> expected = {
      {"Hello world", "Hei verden"}, {"Blank line", "kept"}, {"Next msgid ends me", "a"},
      {"second", "b"},               {"ctx", "med kontekst"}, {"plural", "flertall"},
      {"escapes", "a'\\q"},          {"Last", "Sist"}};
  EXPECT_EQ(entries, expected);
}

TEST(PoReading, QuotedStrings) {
  struct Case {
    const char* text;
    const char* content;
  };
  const Case cases[] = {
      {"  \"a\\tb\"", "a\tb"}, {"\"a\" x \"b\"", "a\" x \"b"}, {"\"", ""},  {"no quote", ""},
      {"", ""},                {"\"\\\"\"", "\""},               {"\"tail\\\\\"", "tail\\"},
  };
  for (const Case& c : cases) EXPECT_EQ(PoCatalog::parsePoQuoted(c.text), c.content) << c.text;
  EXPECT_EQ(PoCatalog::unescapeC("x\\"), "x\\");
  EXPECT_EQ(PoCatalog::unescapeC("\\n\\r\\t\\\"\\'\\\\\\z"), "\n\r\t\"'\\z");
}

TEST(PoReading, LineEndsAndByteOrderMarkLoadAlike) {
  const std::string lf = "msgid \"a\"\nmsgstr \"b\"\n\nmsgid \"c\"\nmsgstr \"d\"\n";
  std::string crlf;
  std::string cr;
  for (const char ch : lf) {
    crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    cr += ch == '\n' ? '\r' : ch;
  }
  const auto expected = loaded(lf);
  EXPECT_EQ(expected.size(), 2u);
  for (const std::string& variant : {crlf, cr, "\xEF\xBB\xBF" + lf, "\xEF\xBB\xBF" + crlf})
    EXPECT_EQ(loaded(variant), expected);

  ScratchFolder folder;
  for (const char* name : {"x.po", "x.POT", "x.txt", "noextension"}) {
    gettext_tools::write_file(folder.file(name), "\xEF\xBB\xBF" + crlf);
    PoCatalog catalog;
    EXPECT_TRUE(catalog.loadPOfile(folder.file(name))) << name;
    EXPECT_EQ(entries_of(catalog), expected) << name;
  }
  PoCatalog catalog;
  const struct {
    std::string path;
    const char* reason;
  } unreadable[] = {
      {folder.file("missing.po"), "No such file or directory"},
      {folder.path().string(), "it is a folder"},
  };
  for (const auto& c : unreadable) {
    std::string why;
    EXPECT_FALSE(catalog.loadPOfile(c.path, &why));
    EXPECT_EQ(why, c.reason);
  }
}

// Forms come in index order: a msgstr[N] line that skips ahead is ignored with its
// continuation lines (gettext's tools refuse it), so no line makes room for forms that
// are not there; a form given again replaces the earlier one.
TEST(PoReading, PluralFormsComeInIndexOrder) {
  PoCatalog catalog;
  EXPECT_TRUE(catalog.loadPOtext(
      "msgid \"day\"\nmsgid_plural \"days\"\nmsgstr[0] \"dag\"\nmsgstr[2] \"skipped\"\n\"and continued\"\n"
      "msgstr[1] \"dage\"\n\"r\"\nmsgstr[0] \"en dag\"\n\n"
      "msgid \"x\"\nmsgid_plural \"xs\"\nmsgstr[99] \"\"\n"));
  ASSERT_TRUE(catalog.find("day"));
  EXPECT_EQ(forms_of(*catalog.find("day")), (std::vector<std::string>{"en dag", "dager"}));
  EXPECT_EQ(catalog.find("day")->msgstr, "en dag");
  ASSERT_TRUE(catalog.find("x"));
  EXPECT_EQ(catalog.find("x")->form_count(), 0u);
  EXPECT_EQ(catalog.translatePlural("x", 5), std::nullopt);
}

TEST(PoReading, LaterEntriesReplaceEarlierOnesAndCleanEmpties) {
  PoCatalog catalog;
  catalog.loadPOtext("msgid \"a\"\nmsgstr \"1\"\n\nmsgid \"b\"\nmsgstr \"2\"\n");
  catalog.loadPOtext("msgid \"a\"\nmsgstr \"3\"\n");
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"a", "3"}, {"b", "2"}}));
  catalog.setTargetLanguage("nb");
  catalog.setBaseLanguage("en");
  catalog.clean();
  EXPECT_EQ(catalog.size(), 0u);
  EXPECT_EQ(catalog.getTargetLanguage(), "");
  EXPECT_EQ(catalog.getBaseLanguage(), "");
}

// Entries that later loads replace leave the catalogue's buffer once they make up half
// of it; the entries left keep their texts, their forms and the rule of the catalogue
// they came from.
TEST(PoReading, ReplacedEntriesGoAndTheRestKeepTheirRules) {
  const std::string polish =
      "msgid \"\"\nmsgstr \"\"\n\"Plural-Forms: nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && "
      "(n%100<10 || n%100>=20) ? 1 : 2);\\n\"\n\n"
      "msgid \"one file\"\nmsgid_plural \"%1 files\"\nmsgstr[0] \"%1 plik\"\nmsgstr[1] \"%1 pliki\"\n"
      "msgstr[2] \"%1 plik\xC3\xB3w\"\n\nmsgid \"Save\"\nmsgstr \"Zapisz\"\n";
  const std::string french =
      "msgid \"\"\nmsgstr \"\"\n\"Plural-Forms: nplurals=2; plural=(n > 1);\\n\"\n\n"
      "msgid \"one day\"\nmsgid_plural \"%1 days\"\nmsgstr[0] \"%1 jour\"\nmsgstr[1] \"%1 jours\"\n\n"
      "msgid \"Save\"\nmsgstr \"Enregistrer\"\n";
  PoCatalog catalog;
  catalog.loadPOtext(french);
  for (int i = 0; i < 5; ++i) catalog.loadPOtext(polish);
  catalog.addMsgid("Extra");
  catalog.add_plural_msgid("Extra", "Extras");
  catalog.add_plural_msgid("Save", "Saves");  // translated: kept as it is
  EXPECT_EQ(catalog.size(), 4u);
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{
                                     {"Extra", ""}, {"Save", "Zapisz"}, {"one day", "%1 jour"}, {"one file", "%1 plik"}}));
  EXPECT_EQ(catalog.translatePlural("one file", 22), "%1 pliki");
  EXPECT_EQ(catalog.translatePlural("one file", 25), "%1 plik\xC3\xB3w");
  EXPECT_EQ(catalog.translatePlural("one day", 0), "%1 jour");
  EXPECT_EQ(catalog.translatePlural("one day", 2), "%1 jours");
  ASSERT_TRUE(catalog.find("Extra"));
  EXPECT_EQ(catalog.find("Extra")->msgid_plural, "Extras");
  EXPECT_EQ(catalog.find("Save")->msgid_plural, "");
}

// ---- MO images ----

class MoReading : public testing::Test {
 protected:
  void SetUp() override { REQUIRE_GETTEXT_TOOL("msgfmt"); }

  // The MO image msgfmt makes of `po` in the given byte order.
  std::string msgfmt(const std::string& po, const char* endianness) {
    gettext_tools::write_file(folder.file("in.po"), po);
    const std::string mo = folder.file(std::string("out-") + endianness + ".mo");
    std::string errors;
    const auto done = gettext_tools::run("msgfmt --endianness=" + std::string(endianness) + " -o " + shell_quoted(mo) +
                                             " " + shell_quoted(folder.file("in.po")),
                                         &errors);
    EXPECT_TRUE(done.has_value()) << errors;
    return gettext_tools::read_file(mo);
  }

  ScratchFolder folder;
};

TEST_F(MoReading, MsgfmtImagesOfBothByteOrders) {
  const std::map<std::string, std::string> expected = {
      {"Save", "Lagre"},
      {"Open", "\xC3\x85pne"},
      {"one file", "en fil"},
      {"Tab\there \"quoted\"\n", "Fane\tder \"sitert\"\n"},
  };
  for (const char* endianness : {"little", "big"}) {
    const std::string image = msgfmt(kRichPo, endianness);
    ASSERT_GE(image.size(), 28u);
    PoCatalog from_text;
    EXPECT_TRUE(from_text.loadPOtext(image)) << endianness;
    EXPECT_EQ(entries_of(from_text), expected) << endianness;
    PoCatalog from_file;
    EXPECT_TRUE(from_file.loadPOfile(folder.file(std::string("out-") + endianness + ".mo")));
    EXPECT_EQ(entries_of(from_file), expected) << endianness;
    PoCatalog parsed;
    EXPECT_TRUE(parsed.parseMO(image));
    EXPECT_EQ(entries_of(parsed), expected) << endianness;
  }
}

// A hand-made little-endian MO image of the given records (source, translation).
std::string mo_image(const std::vector<std::pair<std::string, std::string>>& records, std::uint32_t count_field) {
  std::string image(28 + 16 * records.size(), '\0');
  const auto put = [&](std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) image[at + static_cast<std::size_t>(i)] = static_cast<char>(value >> (8 * i));
  };
  put(0, 0x950412DE);
  put(8, count_field);
  put(12, 28);
  put(16, static_cast<std::uint32_t>(28 + 8 * records.size()));
  for (std::size_t i = 0; i < records.size(); ++i) {
    const auto add = [&](std::size_t table, const std::string& text) {
      put(table + 8 * i, static_cast<std::uint32_t>(text.size()));
      put(table + 8 * i + 4, static_cast<std::uint32_t>(image.size()));
      image += text;
      image += '\0';
    };
    add(28, records[i].first);
    add(28 + 8 * records.size(), records[i].second);
  }
  return image;
}

TEST(MoImages, ContextsPluralsAndBrokenImages) {
  const std::string good = mo_image({{"", "header"},
                                     {std::string("menu\x04Open"), "Apne"},
                                     {std::string("file\0files", 10), std::string("fil\0filer", 9)},
                                     {std::string("ctx\x04", 4), "context only"}},
                                    4);
  PoCatalog catalog;
  EXPECT_TRUE(catalog.loadPOtext(good));
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"Open", "Apne"}, {"file", "fil"}}));

  PoCatalog empty;
  EXPECT_TRUE(empty.parseMO(mo_image({}, 0)));
  EXPECT_EQ(empty.size(), 0u);

  // A string whose offset or length runs past the image: an image cut short.
  std::string far = mo_image({{"a", "b"}, {"c", "d"}}, 2);
  std::string longer = far;
  far[28 + 8 + 7] = '\x7F';      // offset of source string 2 far past the end
  longer[28 + 16 + 8] = '\x05';  // translated string 2 of 5 bytes, where 2 are left

  std::string wrong_magic = good;
  wrong_magic[0] = 'x';
  std::string small_table = good;
  small_table[16] = '\xF0';  // translation table runs past the image
  // Records that all point at the translation of the first: more text than the image.
  std::string shared = mo_image({{"a", std::string(100, 'x')}, {"b", "y"}, {"c", "z"}}, 3);
  for (const std::size_t record : {1, 2}) shared.replace(28 + 24 + 8 * record, 8, shared.substr(28 + 24, 8));
  // One table for both originals and translations, whose records point at overlapping
  // 4-byte windows of "abcdef": texts of their own by count, yet 8 records a byte.
  std::string overlaid = mo_image({}, 3);  // both tables at offset 28
  for (std::uint32_t record = 0; record < 3; ++record)
    overlaid += std::string{4, 0, 0, 0, static_cast<char>(52 + record), 0, 0, 0};
  overlaid += "abcdef";
  const struct {
    std::string image;
    const char* reason;
  } rejected[] = {
      {good.substr(0, 27), "MO image cut short: 27 bytes, fewer than its header's 28"},
      {mo_image({{"a", "b"}}, 0x10000001), "MO image with 268435457 strings, more than 268435456"},
      {mo_image({{"a", "b"}}, 3),
       "MO table of original strings (3 records at offset 28) does not fit in the image of 48 bytes"},
      {small_table,
       "MO table of translated strings (4 records at offset 240) does not fit in the image of 154 bytes"},
      {std::string("\xDE\x12\x04\x95", 4), "MO image cut short: 4 bytes, fewer than its header's 28"},
      {wrong_magic, "not an MO image: it does not begin with the MO magic number"},
      {shared,
       "MO records point at 303 bytes of text and take 48 bytes of tables, more than the 187 bytes of the image "
       "(records share their bytes)"},
      {overlaid,
       "MO records point at 24 bytes of text and take 48 bytes of tables, more than the 58 bytes of the image "
       "(records share their bytes)"},
      {far, "MO image cut short: original string 2 of 2 (1 bytes at offset 2130706496) runs past the end of the "
            "image of 68 bytes"},
      {longer, "MO image cut short: translated string 2 of 2 (5 bytes at offset 66) runs past the end of the "
               "image of 68 bytes"},
      {good.substr(0, good.size() - 3),
       "MO image cut short: translated string 4 of 4 (12 bytes at offset 141) runs past the end of the image of "
       "151 bytes"},
  };
  for (const auto& c : rejected) {
    PoCatalog refused;
    std::string why;
    EXPECT_FALSE(refused.parseMO(c.image, &why));
    EXPECT_EQ(why, c.reason);
    EXPECT_EQ(refused.size(), 0u);
  }
  PoCatalog not_mo;
  // As text, a bad magic is just (empty) PO text.
  EXPECT_TRUE(not_mo.loadPOtext(wrong_magic));

  ScratchFolder folder;
  gettext_tools::write_file(folder.file("named.mo"), "msgid \"a\"\nmsgstr \"b\"\n");
  std::string why;
  EXPECT_FALSE(not_mo.loadPOfile(folder.file("named.mo"), &why));
  EXPECT_EQ(why, "not an MO image: it does not begin with the MO magic number");
  gettext_tools::write_file(folder.file("image.bin"), good);
  PoCatalog by_magic;
  EXPECT_TRUE(by_magic.loadPOfile(folder.file("image.bin")));
  EXPECT_EQ(by_magic.size(), 2u);
}

// An image cut anywhere short of its last byte (the NUL that ends its last text) is
// refused and adds nothing: its records point past its end, or its tables do not fit.
TEST_F(MoReading, ImagesCutShortAreRefusedAndAddNothing) {
  for (const char* endianness : {"little", "big"}) {
    const std::string image =
        msgfmt("msgid \"a\"\nmsgstr \"w\"\n\nmsgid \"b\"\nmsgstr \"x\"\n\nmsgid \"c\"\nmsgstr \"yz\"\n", endianness);
    for (std::size_t size = 4; size < image.size(); ++size) {
      PoCatalog catalog;
      catalog.loadPOtext("msgid \"b\"\nmsgstr \"before\"\n");
      std::string why;
      const bool loaded = catalog.loadPOtext(image.substr(0, size), &why);
      if (size == image.size() - 1) {  // only the final NUL is missing: every text is whole
        EXPECT_TRUE(loaded) << endianness << " " << why;
        EXPECT_EQ(catalog.translate("b"), "x");
        EXPECT_EQ(catalog.translate("c"), "yz");
        continue;
      }
      EXPECT_FALSE(loaded) << endianness << " cut to " << size;
      EXPECT_FALSE(why.empty());
      if (size >= image.size() - 8) {
        EXPECT_EQ(why.rfind("MO image cut short: ", 0), 0u) << why;
      }
      EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"b", "before"}})) << size;
    }
  }
}

// The refusal of records sharing their bytes lies just past the image's size: records
// whose texts and tables take exactly the image's bytes load, one byte more is refused.
// Here the header record's translation covers the head of the image.
TEST(MoImages, RecordsAndTextsThatTakeTheWholeImageLoad) {
  std::string exact = mo_image({{"", ""}, {"a", "b"}}, 2);
  ASSERT_EQ(exact.size(), 66u);  // 28 + 32 bytes of tables + "\0" "\0" "a\0" "b\0"
  const auto header_translation = [](std::string image, char length) {
    image[28 + 16] = length;    // 2 records a table: the translated strings at 44
    image[28 + 16 + 4] = '\0';  // at offset 0
    return image;
  };
  PoCatalog catalog;
  std::string why;
  EXPECT_TRUE(catalog.parseMO(header_translation(exact, 32), &why)) << why;  // 32 + 2 + 32 = 66
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"a", "b"}}));
  PoCatalog one_more;
  EXPECT_FALSE(one_more.parseMO(header_translation(exact, 33), &why));
  EXPECT_EQ(why,
            "MO records point at 35 bytes of text and take 32 bytes of tables, more than the 66 bytes of the image "
            "(records share their bytes)");
  EXPECT_EQ(one_more.size(), 0u);
}

// PO text that ends inside a quoted string was cut short: it is refused and adds
// nothing, as msgfmt refuses it. A string left open before the end is a line not
// understood, as before.
TEST(PoReading, TextEndingInsideAQuotedStringIsRefused) {
  const std::string head = "msgid \"a\"\nmsgstr \"w\"\n\n";
  struct Case {
    std::string tail;
    const char* reason;  // empty: loads
  };
  const Case cases[] = {
      {"msgid \"b\"\nmsgstr \"x", "PO text cut short: it ends inside the quoted string of line 5"},
      {"msgid \"b\"\nmsgstr \"x\\\"", "PO text cut short: it ends inside the quoted string of line 5"},
      {"msgid \"b\"\nmsgstr \"\"\n\"x\n\n  \n", "PO text cut short: it ends inside the quoted string of line 6"},
      {"msgid \"b", "PO text cut short: it ends inside the quoted string of line 4"},
      {"msgid \"b\"\nmsgid_plural \"bs", "PO text cut short: it ends inside the quoted string of line 5"},
      {"msgid \"b\"\nmsgid_plural \"bs\"\nmsgstr[0] \"x\"\nmsgstr[1] \"xs",
       "PO text cut short: it ends inside the quoted string of line 7"},
      {"msgid \"b\"\nmsgstr \"x\"", ""},
      {"msgid \"b\"\nmsgstr \"x\\\\\"\n", ""},
      {"msgid \"b\"\nmsgstr \"x\n# a comment after it\n", ""},
      {"msgid \"b\"\nmsgstr \"x\n\nmsgid \"c\"\nmsgstr \"y\"\n", ""},
      {"\"a quote in no field", ""},
  };
  for (const Case& c : cases) {
    const std::string text = head + c.tail;
    PoCatalog catalog;
    catalog.loadPOtext("msgid \"b\"\nmsgstr \"before\"\n");
    std::string why;
    const bool loaded = catalog.loadPOtext(text, &why);
    EXPECT_EQ(why, c.reason) << c.tail;
    if (*c.reason == '\0') {
      EXPECT_TRUE(loaded) << c.tail;
      EXPECT_EQ(catalog.translate("a"), "w");
      continue;
    }
    EXPECT_FALSE(loaded) << c.tail;
    EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"b", "before"}})) << c.tail;
    std::string crlf;  // line ends do not matter, and a file is refused alike
    for (const char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
    EXPECT_FALSE(catalog.loadPOtext(crlf, &why));
    EXPECT_EQ(why, c.reason);
    ScratchFolder folder;
    gettext_tools::write_file(folder.file("cut.po"), text);
    EXPECT_FALSE(catalog.loadPOfile(folder.file("cut.po"), &why));
    EXPECT_EQ(why, c.reason);
    if (gettext_tools::available("msgfmt")) {
      EXPECT_FALSE(gettext_tools::run("msgfmt -o /dev/null " + shell_quoted(folder.file("cut.po")) + " 2>/dev/null"))
          << c.tail;
    }
    EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"b", "before"}})) << c.tail;
  }
}

// An entry has at most 100 plural forms: a "msgstr[100]" line is not a 101st form, nor
// is a 101st NUL-separated part of an MO translation.
TEST(PoReading, AtMostAHundredPluralForms) {
  std::string po = "msgid \"day\"\nmsgid_plural \"days\"\n";
  std::string forms;
  for (int i = 0; i < 100; ++i) {
    const std::string form = std::string("f").append(std::to_string(i));
    po.append("msgstr[").append(std::to_string(i)).append("] \"").append(form).append("\"\n");
    forms.append(form).push_back('\0');
  }
  po += "msgstr[100] \"f100\"\n\" and more\"\n";
  PoCatalog from_po;
  EXPECT_TRUE(from_po.loadPOtext(po));
  PoCatalog from_mo;
  EXPECT_TRUE(from_mo.parseMO(mo_image({{std::string("day\0days", 8), forms + "f100"}}, 1)));
  for (const PoCatalog* catalog : {&from_po, &from_mo}) {
    ASSERT_TRUE(catalog->find("day"));
    const std::vector<std::string> read = forms_of(*catalog->find("day"));
    ASSERT_EQ(read.size(), 100u);
    EXPECT_EQ(read.back(), "f99");
    EXPECT_EQ(catalog->getPO().find("f100"), std::string::npos);
    EXPECT_EQ(catalog->getPO().find("and more"), std::string::npos);
  }
}

// The index places msgids by a hash no file can be made against: msgids chosen so that
// the unkeyed std::hash puts them all in one run of slots (under linear probing, any
// index of up to 65,536 slots) cost a lookup about what other msgids cost, counted in
// slots looked at, not in time.
TEST(CatalogueIndex, MsgidsMadeToCollideCostWhatOthersDo) {
  constexpr std::size_t kEntries = 4000;
  std::vector<std::string> colliding;
  std::vector<std::string> plain;
  for (std::size_t number = 0; colliding.size() < kEntries; ++number) {
    std::string msgid = std::string("k").append(std::to_string(number));
    if (plain.size() < kEntries) plain.push_back(msgid);
    if ((std::hash<std::string_view>{}(msgid) & 0xFFFF) < 64) colliding.push_back(std::move(msgid));
  }
  const auto lookups = [](const std::vector<std::string>& msgids) {
    std::string po;
    for (const std::string& msgid : msgids) po += "msgid \"" + msgid + "\"\nmsgstr \"x\"\n\n";
    PoCatalog catalog;
    EXPECT_TRUE(catalog.loadPOtext(po));
    EXPECT_EQ(catalog.size(), msgids.size());
    std::size_t looked_at = 0;
    for (const std::string& msgid : msgids) looked_at += catalog.lookupCost(msgid);
    return looked_at;
  };
  const std::size_t made = lookups(colliding);
  const std::size_t others = lookups(plain);
  // A lookup looks at about 1.5 slots on average at this load; a run of all the entries
  // would make it 2,000.
  EXPECT_LT(made, 4 * kEntries);
  EXPECT_LT(others, 4 * kEntries);
  EXPECT_LT(made, 2 * others);
}

// ---- PO writing ----

const char* const kHeaderBlock =
    "msgid \"\"\n"
    "msgstr \"\"\n"
    "\"Project-Id-Version: Brivaloom i18n\\n\"\n"
    "\"POT-Creation-Date: \\n\"\n"
    "\"PO-Revision-Date: \\n\"\n"
    "\"Last-Translator: \\n\"\n"
    "\"Language-Team: \\n\"\n"
    "\"MIME-Version: 1.0\\n\"\n"
    "\"Content-Type: text/plain; charset=UTF-8\\n\"\n"
    "\"Content-Transfer-Encoding: 8bit\\n\"\n"
    "\"X-Generator: PoCatalog\\n\"\n";

TEST(PoWriting, HeaderSortedEntriesAndEscapes) {
  PoCatalog catalog;
  EXPECT_EQ(catalog.getPO(), std::string(kHeaderBlock) + "\n");
  catalog.loadPOtext("msgid \"b\"\nmsgstr \"B\"\n\nmsgid \"B\"\nmsgstr \"\"\n\nmsgid \"a\"\nmsgstr \"x\\t\\n\\r\\\"\\\\y\"\n");
  catalog.setTargetLanguage("nb\"NO");
  EXPECT_EQ(catalog.getPO(), std::string(kHeaderBlock) +
                                 "\"Language: nb\\\"NO\\n\"\n\n"
                                 "msgid \"B\"\nmsgstr \"\"\n\n"
                                 "msgid \"a\"\nmsgstr \"x\\t\\n\\r\\\"\\\\y\"\n\n"
                                 "msgid \"b\"\nmsgstr \"B\"\n\n");
  PoCatalog again;
  EXPECT_TRUE(again.loadPOtext(catalog.getPO()));
  EXPECT_EQ(entries_of(again), entries_of(catalog));

  ScratchFolder folder;
  EXPECT_TRUE(catalog.savePOfile(folder.file("out.po")));
  EXPECT_EQ(gettext_tools::read_file(folder.file("out.po")), catalog.getPO());
  EXPECT_FALSE(catalog.savePOfile(folder.path().string()));
  EXPECT_FALSE(catalog.savePOfile(folder.file("no/such/folder.po")));
}

TEST(PoWriting, MsgfmtAcceptsWrittenCatalogues) {
  REQUIRE_GETTEXT_TOOL("msgfmt");
  REQUIRE_GETTEXT_TOOL("msgunfmt");
  ScratchFolder folder;
  PoCatalog catalog;
  catalog.loadPOtext(
      "msgid \"Hello\"\nmsgstr \"Hei\"\n\n"
      "msgid \"line one\\nline two\\n\"\nmsgstr \"linje en\\nlinje to\\n\"\n\n"
      "msgid \"quote \\\" and \\\\ and \\ttab\"\nmsgstr \"sitat \\\" og \\\\ og \\ttab\"\n\n"
      "msgid \"\xC3\xA6\xC3\xB8\xC3\xA5\"\nmsgstr \"\xC3\x86\xC3\x98\xC3\x85\"\n\n"
      "msgid \"untranslated\"\nmsgstr \"\"\n");
  for (const char* language : {"", "nb"}) {
    catalog.setTargetLanguage(language);
    const std::string po = folder.file("written.po");
    const std::string mo = folder.file("written.mo");
    ASSERT_TRUE(catalog.savePOfile(po));
    std::string errors;
    ASSERT_TRUE(gettext_tools::run("msgfmt --check -o " + shell_quoted(mo) + " " + shell_quoted(po), &errors).has_value())
        << errors << gettext_tools::read_file(po);
    // msgfmt leaves out the untranslated entry; everything else reads back alike
    // from its MO image and from msgunfmt's PO text.
    std::map<std::string, std::string> expected = entries_of(catalog);
    expected.erase("untranslated");
    PoCatalog from_mo;
    EXPECT_TRUE(from_mo.loadPOfile(mo));
    EXPECT_EQ(entries_of(from_mo), expected);
    const auto unformatted = gettext_tools::run("msgunfmt " + shell_quoted(mo), &errors);
    ASSERT_TRUE(unformatted.has_value()) << errors;
    EXPECT_EQ(loaded(*unformatted), expected);
  }
}

TEST(PoWriting, PluralEntriesAndTheirRuleReadBackThroughMsgfmt) {
  REQUIRE_GETTEXT_TOOL("msgfmt");
  const char* const kRule = "nplurals=3; plural=(n==1 ? 0 : n%10>=2 && n%10<=4 && (n%100<10 || n%100>=20) ? 1 : 2);";
  PoCatalog catalog;
  catalog.loadPOtext(std::string("msgid \"\"\nmsgstr \"\"\n\"Plural-Forms: ") + kRule +
                     "\\n\"\n\n"
                     "msgid \"one file\"\nmsgid_plural \"%1 files\"\n"
                     "msgstr[0] \"%1 plik\"\nmsgstr[1] \"%1 \"\n\"pliki\"\nmsgstr[2] \"%1 plik\xC3\xB3w\"\n\n"
                     "msgid \"Save\"\nmsgstr \"Zapisz\"\n\n"
                     "msgid \"one row\"\nmsgid_plural \"%1 rows\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n");
  const std::optional<PoCatalog::Entry> file = catalog.find("one file");
  ASSERT_TRUE(file);
  EXPECT_EQ(file->msgstr, "%1 plik");
  EXPECT_EQ(file->msgid_plural, "%1 files");
  EXPECT_EQ(forms_of(*file), (std::vector<std::string>{"%1 plik", "%1 pliki", "%1 plik\xC3\xB3w"}));
  EXPECT_EQ(catalog.translatePlural("one file", 22), "%1 pliki");
  EXPECT_EQ(catalog.translatePlural("one row", 22), std::nullopt);
  EXPECT_EQ(catalog.translatePlural("Save", 22), std::nullopt);

  // The written catalogue keeps the rule and the forms: msgfmt accepts it, and its MO
  // image reads back with the same entries.
  ScratchFolder folder;
  const std::string po = folder.file("written.po");
  const std::string mo = folder.file("written.mo");
  ASSERT_TRUE(catalog.savePOfile(po));
  const std::string written = gettext_tools::read_file(po);
  EXPECT_NE(written.find(std::string("\"Plural-Forms: ") + kRule + "\\n\"\n"), std::string::npos) << written;
  EXPECT_NE(written.find("msgid \"one row\"\nmsgid_plural \"%1 rows\"\nmsgstr[0] \"\"\nmsgstr[1] \"\"\n"),
            std::string::npos);
  std::string errors;
  ASSERT_TRUE(gettext_tools::run("msgfmt --check -o " + shell_quoted(mo) + " " + shell_quoted(po), &errors))
      << errors << written;
  PoCatalog from_mo;
  EXPECT_TRUE(from_mo.loadPOfile(mo));
  ASSERT_TRUE(from_mo.find("one file"));
  EXPECT_EQ(forms_of(*from_mo.find("one file")), forms_of(*file));
  EXPECT_EQ(from_mo.translatePlural("one file", 25), "%1 plik\xC3\xB3w");
  EXPECT_EQ(from_mo.translate("Save"), "Zapisz");
}

// ---- translation ----

TEST(Translating, SingleAndMultiLineTexts) {
  PoCatalog catalog;
  catalog.loadPOtext(
      "msgid \"Hello\"\nmsgstr \"Hei\"\n\nmsgid \"World\"\nmsgstr \"Verden\"\n\n"
      "msgid \"Empty\"\nmsgstr \"\"\n\nmsgid \"Line\\nbreak\"\nmsgstr \"Linje\\nskift\"\n");
  EXPECT_EQ(catalog.translate("Hello"), "Hei");
  EXPECT_EQ(catalog.translate("Empty"), "Empty");
  EXPECT_EQ(catalog.translate("Unknown"), "Unknown");
  struct Case {
    const char* text;
    const char* result;
  };
  const Case cases[] = {
      {"Hello", "Hei"},
      {"Hello\r\n\r\nWorld\r\n", "Hei\r\n\r\nVerden\r\n"},
      {"Hello\nWorld", "Hei\nVerden"},
      {"Hello\rother\rWorld", "Hei\rother\rVerden"},
      {"Hello\r\nWorld\nHello", "Hei\r\nVerden\r\nHei"},  // the first line end rules
      {" Hello\nEmpty\n", " Hello\nEmpty\n"},
      {"Line\nbreak", "Line\nbreak"},
      {"\n", "\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(catalog.translatePreserveLines(c.text), c.result) << c.text;
  EXPECT_EQ(PoCatalog::splitKeepBlanks(""), std::vector<std::string>{});
  EXPECT_EQ(PoCatalog::splitKeepBlanks("a\r\n\rb\n"), (std::vector<std::string>{"a", "", "b", ""}));
}

// ---- extraction ----

TEST(Extracting, CallLiterals) {
  PoCatalog catalog;
  EXPECT_TRUE(catalog.parseText(
      "Let ( x = _( \"Save\" ) ; _n(\"one file\";\r\n \"%1 files\" ; Count ( f ) ) ) & _n(\"single\"; n)"
      " & _(\"say \\\"hi\\\"\\n\") & _(unquoted) & my_(\"prefixed\") & _n(\"never closed"));
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"Save", ""},
                                                                     {"one file", ""},
                                                                     {"%1 files", ""},
                                                                     {"say \"hi\"\n", ""},
                                                                     {"prefixed", ""}}));
  // An existing translation stays.
  catalog.loadPOtext("msgid \"Save\"\nmsgstr \"Lagre\"\n");
  catalog.parseText("_(\"Save\")");
  EXPECT_EQ(catalog.translate("Save"), "Lagre");
}

TEST(Extracting, CommaFormAgreesWithXgettext) {
  REQUIRE_GETTEXT_TOOL("xgettext");
  const std::string source =
      "function f(int n)\n"
      "  print(_(\"Open %1\", name));\n"
      "  print(_n(\"one item\", \"%1 items\", n));\n"
      "  print(_(\"tab\\tand \\\"quote\\\"\"));\n"
      "  print(_(\"nested (parens)\") + _(\"after\"));\n"
      "end\n";
  ScratchFolder folder;
  gettext_tools::write_file(folder.file("source.c"), source);
  std::string errors;
  const auto pot = gettext_tools::run("xgettext -k_ -k_n:1,2 -L C --omit-header -o - " +
                                          shell_quoted(folder.file("source.c")),
                                      &errors);
  ASSERT_TRUE(pot.has_value()) << errors;
  // xgettext writes plural entries with msgid_plural; collect every msgid and plural id.
  std::map<std::string, std::string> expected;
  std::string pending;
  for (const std::string& line : PoCatalog::splitKeepBlanks(*pot)) {
    if (line.rfind("msgid ", 0) == 0) expected[PoCatalog::parsePoQuoted(line.substr(6))] = "";
    if (line.rfind("msgid_plural ", 0) == 0) expected[PoCatalog::parsePoQuoted(line.substr(13))] = "";
  }
  expected.erase("");
  PoCatalog catalog;
  catalog.parseText(source);
  EXPECT_EQ(entries_of(catalog), expected);
  EXPECT_EQ(expected.size(), 6u);
}

TEST(Extracting, RegularExpressions) {
  PoCatalog catalog;
  const boost::regex label("label=\"((?:[^\"\\\\]|\\\\.)*)\"");
  EXPECT_FALSE(catalog.extractWithRegex("nothing here", label));
  EXPECT_TRUE(catalog.extractWithRegex("label=\"One\\nTwo\" label=\"\" label=\"Three\"", label));
  EXPECT_EQ(entries_of(catalog), (std::map<std::string, std::string>{{"One\nTwo", ""}, {"Three", ""}}));

  PoCatalog linewise;
  linewise.setLinewiseExtraction(true);
  EXPECT_TRUE(linewise.extractWithRegex("label=\"One\\n\\nTwo\\r\\n\"", label));
  EXPECT_EQ(entries_of(linewise), (std::map<std::string, std::string>{{"One", ""}, {"Two", ""}}));

  // A long match: the expression does not recurse per character.
  PoCatalog long_label;
  const std::string long_text(1000000, 'x');
  EXPECT_TRUE(long_label.extractWithRegex("label=\"" + long_text + "\\\"\"", label));
  EXPECT_EQ(entries_of(long_label), (std::map<std::string, std::string>{{long_text + "\"", ""}}));

  PoCatalog no_group;
  EXPECT_TRUE(no_group.extractWithRegex("abc", boost::regex("b")));
  EXPECT_EQ(no_group.size(), 0u);
}

}  // namespace
