// The package-level parts of an xlsx file generated from a small workbook: each part is
// read back with tinyxml2 (attribute order, the printed form) and with python3's
// ElementTree as an independent parser (namespaces resolved, texts unescaped).
#include "workbook/xlsx_parts.h"
#include "workbook/string_items.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <nlohmann/json.hpp>

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace {

using nlohmann::json;

// ElementTree writes a namespaced name as the namespace URI in braces followed by the local name,
// so these constants are put directly in front of a local name: kCt + "Types" is the full tag of
// the content-types root.
constexpr const char* kCt = "{http://schemas.openxmlformats.org/package/2006/content-types}";
constexpr const char* kRel = "{http://schemas.openxmlformats.org/package/2006/relationships}";
constexpr const char* kMain = "{http://schemas.openxmlformats.org/spreadsheetml/2006/main}";
constexpr const char* kApp =
    "{http://schemas.openxmlformats.org/officeDocument/2006/extended-properties}";
constexpr const char* kVt = "{http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes}";
// Without braces, because this is the start of a relationship's Type attribute value and not of a
// tag.
constexpr const char* kRelTypes = "http://schemas.openxmlformats.org/officeDocument/2006/relationships/";

// ElementTree's view of a part: every element in document order with its expanded tag,
// attributes (expanded names) and text. Empty when python3 is missing.
std::optional<json> python_elements(const std::string& xml) {
  // Callers see the empty result as a reason to skip, not as a failure. A part that python3 cannot
  // read throws further down instead.
  if (!test_support::have_command("python3")) return std::nullopt;
  // The process id keeps test programs running side by side from overwriting each other's files.
  // Calls within one process share the name, which works because both files are removed before the
  // function returns.
  const std::filesystem::path file = std::filesystem::temp_directory_path() /
                                     ("zyl_package_part_" + std::to_string(::getpid()) + ".xml");
  const std::filesystem::path script = file.string() + ".py";
  // The unnamed stream is destroyed at the end of the statement, so the bytes are flushed and the
  // file is closed before python3 opens it. Binary mode keeps line endings and control characters
  // as the generator wrote them.
  std::ofstream(file, std::ios::binary) << xml;
  // root.iter() starts with the root itself, so index 0 of the result is the root and its first
  // descendant is at index 1. Python's None, the text of an element such as <t/>, becomes JSON
  // null. For an element with children, text is just what stands before the first child.
  std::ofstream(script) << "import sys, json, xml.etree.ElementTree as ET\n"
                           "root = ET.parse(sys.argv[1]).getroot()\n"
                           "print(json.dumps([{'tag': e.tag, 'attrib': e.attrib, 'text': e.text}\n"
                           "                  for e in root.iter()]))\n";
  // Joining stderr to the output puts a python traceback in the same string. That string then
  // fails to parse as JSON and ends up in the exception message below.
  const std::string output =
      test_support::run_command("python3 " + script.string() + " " + file.string() + " 2>&1").output;
  std::filesystem::remove(file);
  std::filesystem::remove(script);
  // With false as the third argument a syntax error gives a discarded value instead of nlohmann's
  // own exception, so the error thrown here can carry python's output.
  json parsed = json::parse(output, nullptr, false);
  if (parsed.is_discarded()) throw std::runtime_error("python3 could not read the part: " + output);
  return parsed;
}

// A macro rather than a function because GTEST_SKIP returns from the function it stands in, which
// has to be the test body. It expands to several statements that declare var and var_parsed, so it
// needs a different name for each use in a scope and cannot be the body of an if without braces.
// The var_parsed variable owns the JSON that var refers to.
#define PYTHON_ELEMENTS(var, xml)                                     \
  const std::optional<json> var##_parsed = python_elements(xml);      \
  if (!var##_parsed) GTEST_SKIP() << "python3 is missing";            \
  const json& var = *var##_parsed

// Elements of `elements` with tag `tag`.
std::vector<json> with_tag(const json& elements, const std::string& tag) {
  std::vector<json> found;
  for (const json& element : elements) {
    if (element["tag"] == tag) found.push_back(element);
  }
  return found;
}

// The tinyxml2 document of a part; fails the test when it does not parse.
std::unique_ptr<tinyxml2::XMLDocument> parse(const std::string& xml) {
  auto document = std::make_unique<tinyxml2::XMLDocument>();
  // EXPECT rather than ASSERT, since ASSERT needs a function returning void. A parse error is
  // therefore recorded while the caller goes on with the document it gets.
  EXPECT_EQ(document->Parse(xml.c_str(), xml.size()), tinyxml2::XML_SUCCESS) << xml;
  // The document owns its elements, so callers hold the returned pointer for as long as they use
  // elements from it.
  return document;
}

// Attribute order is checked through tinyxml2 because the JSON comparisons cannot see it:
// nlohmann's default object type is sorted by key, so two objects with the same pairs in different
// order are equal.
std::vector<std::string> attribute_names(const tinyxml2::XMLElement* element) {
  std::vector<std::string> names;
  for (auto* attribute = element->FirstAttribute(); attribute; attribute = attribute->Next()) {
    names.emplace_back(attribute->Name());
  }
  return names;
}

// The first element named `name` below `root` (depth first), or null.
const tinyxml2::XMLElement* find_element(const tinyxml2::XMLElement* root, const char* name) {
  // Names are compared as written, prefix included, so "vt:vector" and "x15ac:absPath" are looked
  // up with their prefixes. The root itself is tried first, which lets a test ask for "workbook"
  // from the root, and the exact comparison keeps "sheet" from matching "sheets".
  if (std::string(root->Name()) == name) return root;
  for (auto* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
    if (const auto* found = find_element(child, name)) return found;
  }
  return nullptr;
}

// An Override entry is keyed by its part name and a Default entry by its file extension. These two
// builders fill just the field that belongs to the kind.
zyl::ContentType override_entry(const std::string& part, const std::string& type) {
  zyl::ContentType entry(zyl::ContentType::Override);
  entry.partName = part;
  entry.contentType = type;
  return entry;
}

zyl::ContentType default_entry(const std::string& extension, const std::string& type) {
  zyl::ContentType entry(zyl::ContentType::Default);
  entry.extension = extension;
  entry.contentType = type;
  return entry;
}

// The entry holds the whole parsed document through a shared pointer, so the element inside it
// outlives this function.
zyl::ContentType kept_element(const char* xml) {
  auto document = std::make_shared<tinyxml2::XMLDocument>();
  document->Parse(xml);
  zyl::ContentType entry(zyl::ContentType::Other);
  entry.keptElement = document;
  return entry;
}

// Two sheets (the second with a picture), shared strings that need escaping, document
// properties, defined names, images of several types, one chart and content-type entries
// kept from a read file.
zyl::ExcelWorkbook small_workbook() {
  zyl::ExcelWorkbook workbook;
  workbook.sheets.resize(2);
  workbook.sheets[0].name = "Q1 & Q2";
  workbook.sheets[1].name = "<Summary> \"x\" 'y'";
  // The picture is on the second sheet and the first has none. The expected drawing part is
  // drawing2.xml, which shows that the number follows the sheet's position and not a count of
  // drawings.
  workbook.sheets[1].drawings.emplace_back(0, 2, 2, 0.0, 0.0);
  // These cover an ampersand, markup characters, an empty string and text outside ASCII.
  for (const char* text : {"Tom & Jerry", "<b>bold</b>", "", "Æble 日本"}) workbook.sharedStrings.add(text);
  workbook.author = "Ada <Lovelace>";
  workbook.lastModifiedBy = "B & C";
  workbook.created = 1700000000;
  workbook.modified = 1712345678;
  // The last argument is the hidden flag: the second name is expected with hidden="1" and this one
  // without the attribute.
  workbook.definedNames.emplace_back("Totals", "'Q1 & Q2'!$A$1:$B$2", false);
  workbook.definedNames.emplace_back("_xlnm._FilterDatabase", "'Q1 & Q2'!$A$1", true);
  // Seven images lead to four image Default entries: png, jpg, jpeg and gif. "a.PNG" and "b.png"
  // fall together in lower case, while jpg and jpeg stay separate entries with the same type.
  // "e.tiff" and "noextension" add nothing, and "/img.dir/f.GIF" has a dot in its directory as
  // well, yet still gives gif.
  for (const char* path : {"/img/a.PNG", "/img/b.png", "/img/c.jpg", "/img/d.jpeg", "/img/e.tiff",
                           "/img/noextension", "/img.dir/f.GIF"}) {
    workbook.images.push_back({path, false, 10, 10});
  }
  workbook.charts.emplace_back();
  // The kept entries come in two sorts. sheet1.xml and png repeat what the generator writes by
  // itself and must not appear twice. custom.xml, Extra and bin have no generated counterpart and
  // must be carried over.
  workbook.contentTypes.push_back(override_entry(
      "/xl/worksheets/sheet1.xml",
      "application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"));
  workbook.contentTypes.push_back(default_entry("png", "image/png"));
  workbook.contentTypes.push_back(override_entry(
      "/docProps/custom.xml", "application/vnd.openxmlformats-officedocument.custom-properties+xml"));
  workbook.contentTypes.push_back(kept_element(R"(<Extra b="2" a="1">kept text</Extra>)"));
  workbook.contentTypes.push_back(default_entry(
      "bin", "application/vnd.openxmlformats-officedocument.spreadsheetml.printerSettings"));
  return workbook;
}

TEST(PackagePartsTest, ContentTypesListGeneratedThenKeptEntries) {
  zyl::ExcelWorkbook workbook = small_workbook();
  // Entry 0 repeats a generated part and entry 2 is custom.xml, which exists only as a kept entry.
  // If the old flag on entry 2 were believed, custom.xml would be missing from the output.
  workbook.contentTypes[0].processed = true;  // left over from an earlier run
  workbook.contentTypes[2].processed = true;
  const std::string xml = zyl::Excel_GenerateContentTypesXML(workbook);
  PYTHON_ELEMENTS(elements, xml);

  const std::string sml = "application/vnd.openxmlformats-officedocument.spreadsheetml.";
  // The first sixteen rows are generated: the fixed extensions, the image extensions in the order
  // the images first use them, then the parts. The last three are kept entries in their stored
  // order, so the Default for bin comes after Overrides. sheet1.xml and png appear once although a
  // kept entry names them too.
  const std::vector<std::array<std::string, 3>> expected{
      {"Default", "rels", "application/vnd.openxmlformats-package.relationships+xml"},
      {"Default", "xml", "application/xml"},
      {"Default", "png", "image/png"},
      {"Default", "jpg", "image/jpeg"},
      {"Default", "jpeg", "image/jpeg"},
      {"Default", "gif", "image/gif"},
      {"Override", "/xl/workbook.xml", sml + "sheet.main+xml"},
      {"Override", "/xl/worksheets/sheet1.xml", sml + "worksheet+xml"},
      {"Override", "/xl/worksheets/sheet2.xml", sml + "worksheet+xml"},
      {"Override", "/xl/theme/theme1.xml", "application/vnd.openxmlformats-officedocument.theme+xml"},
      {"Override", "/xl/styles.xml", sml + "styles+xml"},
      {"Override", "/xl/sharedStrings.xml", sml + "sharedStrings+xml"},
      {"Override", "/docProps/core.xml", "application/vnd.openxmlformats-package.core-properties+xml"},
      {"Override", "/docProps/app.xml",
       "application/vnd.openxmlformats-officedocument.extended-properties+xml"},
      {"Override", "/xl/drawings/drawing2.xml", "application/vnd.openxmlformats-officedocument.drawing+xml"},
      {"Override", "/xl/charts/chart1.xml",
       "application/vnd.openxmlformats-officedocument.drawingml.chart+xml"},
      {"Override", "/docProps/custom.xml",
       "application/vnd.openxmlformats-officedocument.custom-properties+xml"},
      {"Extra", "", ""},
      {"Default", "bin", sml + "printerSettings"},
  };
  // The extra element is the root, which is why row i is compared with element i + 1 below.
  ASSERT_EQ(elements.size(), expected.size() + 1) << xml;
  EXPECT_EQ(elements[0]["tag"], std::string(kCt) + "Types");
  for (size_t i = 0; i < expected.size(); ++i) {
    const json& element = elements[i + 1];
    const auto& [kind, key, type] = expected[i];
    EXPECT_EQ(element["tag"], kCt + kind) << i;
    if (kind == "Extra") {
      // A kept element: its attributes in their order, without its text.
      EXPECT_EQ(element["attrib"], (json{{"b", "2"}, {"a", "1"}}));
      EXPECT_TRUE(element["text"].is_null());
      continue;
    }
    // The key sits in a different attribute for each kind: Extension for a Default, PartName for
    // an Override.
    EXPECT_EQ(element["attrib"][kind == "Default" ? "Extension" : "PartName"], key) << i;
    EXPECT_EQ(element["attrib"]["ContentType"], type) << i;
  }
  // The printed form is searched as well because the JSON comparison above ignores attribute
  // order. Here b must come before a, and the self-closing tag shows that "kept text" was dropped.
  EXPECT_NE(xml.find(R"(<Extra b="2" a="1"/>)"), std::string::npos) << xml;
  for (const zyl::ContentType& entry : workbook.contentTypes) {
    // After a run the flag is set on kept entries that repeat generated ones and also on those
    // written from the kept list. An Other entry has no key to match and stays unmarked.
    EXPECT_EQ(entry.processed, entry.kind != zyl::ContentType::Other);
  }

  // A second run gives the same text (the flags are cleared at the start).
  EXPECT_EQ(zyl::Excel_GenerateContentTypesXML(workbook), xml);
}

TEST(PackagePartsTest, ContentTypesCoverEveryPartTheRelationshipsName) {
  zyl::ExcelWorkbook workbook = small_workbook();
  PYTHON_ELEMENTS(types, zyl::Excel_GenerateContentTypesXML(workbook));
  PYTHON_ELEMENTS(root_rels, zyl::GenerateRootRelsXML());
  PYTHON_ELEMENTS(workbook_rels, zyl::GenerateWorkbookRelsXML(workbook));

  std::set<std::string> overrides, defaults;
  for (const json& element : with_tag(types, std::string(kCt) + "Override")) {
    overrides.insert(element["attrib"]["PartName"].get<std::string>());
  }
  for (const json& element : with_tag(types, std::string(kCt) + "Default")) {
    defaults.insert(element["attrib"]["Extension"].get<std::string>());
  }
  // No relationship names the two relationship parts themselves, so they are added by hand. They
  // are the ones allowed to rely on the Default for rels.
  std::vector<std::string> parts{"/_rels/.rels", "/xl/_rels/workbook.xml.rels"};
  for (const json& element : with_tag(root_rels, std::string(kRel) + "Relationship")) {
    // Targets here are relative to the package root, while those of the workbook's relationships
    // further down are relative to /xl/. Both become absolute names, the form that PartName uses.
    parts.push_back("/" + element["attrib"]["Target"].get<std::string>());
  }
  for (const json& element : with_tag(workbook_rels, std::string(kRel) + "Relationship")) {
    parts.push_back("/xl/" + element["attrib"]["Target"].get<std::string>());
  }
  // Two relationship parts, three targets from the root, and five from the workbook: two sheets,
  // styles, shared strings and theme. The count guards against a loop that passes because it had
  // little to check.
  EXPECT_EQ(parts.size(), 2u + 3u + 5u);
  for (const std::string& part : parts) {
    // For "/_rels/.rels" the last dot gives "rels". A part ending in .xml has to have its own
    // Override, because the general Default for xml is not accepted as cover here.
    const std::string extension = part.substr(part.rfind('.') + 1);
    EXPECT_TRUE(overrides.count(part) || (extension == "rels" && defaults.count("rels"))) << part;
  }
}

TEST(PackagePartsTest, MarkingMatchesTheKeyOfTheKindOnly) {
  zyl::ExcelWorkbook workbook;
  // The list holds the same key under two kinds, an exact duplicate at index 2, and a spelling
  // that differs in case, so each way of matching too much would set a flag that is expected to
  // stay false.
  workbook.contentTypes = {default_entry("png", "image/png"), override_entry("png", "x"),
                           default_entry("png", "image/png"), default_entry("PNG", "image/png"),
                           kept_element("<Other/>")};
  struct Case {
    const char* key;
    zyl::ContentType::types kind;
    std::vector<bool> processed;
  };
  // Marking stops at the first match: ("png", Default) sets index 0 and leaves the duplicate at
  // index 2. Case matters, so "PNG" reaches index 3 alone. Asking for Other marks nothing even
  // though the kept element is named Other, and an unknown key changes nothing.
  const std::vector<Case> cases{
      {"png", zyl::ContentType::Default, {true, false, false, false, false}},
      {"png", zyl::ContentType::Override, {false, true, false, false, false}},
      {"PNG", zyl::ContentType::Default, {false, false, false, true, false}},
      {"Other", zyl::ContentType::Other, {false, false, false, false, false}},
      {"gif", zyl::ContentType::Default, {false, false, false, false, false}},
  };
  for (const Case& c : cases) {
    // Marking adds to flags that are already set, so they are cleared to judge each case by
    // itself.
    for (zyl::ContentType& entry : workbook.contentTypes) entry.processed = false;
    zyl::MarkContentTypeProcessed(workbook, c.key, c.kind);
    for (size_t i = 0; i < c.processed.size(); ++i) {
      EXPECT_EQ(workbook.contentTypes[i].processed, c.processed[i]) << c.key << " entry " << i;
    }
  }
}

TEST(PackagePartsTest, SharedStringsKeepEveryTextThroughAParser) {
  // "]]>" may not stand unescaped in XML text, so a parser that accepts the part shows it was
  // escaped. The padded and multi-line texts check that the printer's indentation does not leak
  // into a string or trim it.
  const std::vector<std::string> texts{
      "Tom & Jerry", "<b>bold</b>", "quotes \" and '", "", "  padded  ", "tab\tline\nfeed",
      "Æble 日本", "]]> end"};
  const std::string xml = zyl::Excel_GenerateSharedStringsXML(texts);
  auto document = parse(xml);
  const auto* sst = document->RootElement();
  EXPECT_EQ(attribute_names(sst), (std::vector<std::string>{"xmlns", "count", "uniqueCount"}));
  // The empty string counts like the others, so eight texts give 8. Later cells refer to strings
  // by position, and a dropped entry would shift those after it.
  EXPECT_STREQ(sst->Attribute("count"), "8");
  EXPECT_STREQ(sst->Attribute("uniqueCount"), "8");

  PYTHON_ELEMENTS(elements, xml);
  std::vector<std::string> read;
  for (const json& t : with_tag(elements, std::string(kMain) + "t")) {
    // ElementTree reports an empty element's text as None, which arrives here as null and stands
    // for the empty string.
    read.push_back(t["text"].is_null() ? "" : t["text"].get<std::string>());
  }
  EXPECT_EQ(read, texts);
  EXPECT_EQ(with_tag(elements, std::string(kMain) + "si").size(), texts.size());
  // Outer spaces come back unchanged from the parser without this attribute, and the generator
  // writes none, not even for "  padded  ".
  EXPECT_EQ(xml.find("xml:space"), std::string::npos);
  // Searching backwards from position 0 tests just the start of the text, so npos means that the
  // part does not begin with an XML declaration.
  EXPECT_EQ(xml.rfind("<?xml", 0), std::string::npos) << "no declaration";
}

TEST(PackagePartsTest, SharedStringsEscapeWhatXmlCannotCarry) {
  // Controls and carriage return become _xHHHH_; a literal _xHHHH_ keeps its meaning by
  // escaping its underscore; everything else is written as it is.
  const std::vector<std::pair<std::string, std::string>> cases{
      {std::string("bell\x07", 5), "bell_x0007_"},
      {std::string("nul\0end", 7), "nul_x0000_end"},
      {"a\r\nb", "a_x000D_\nb"},
      {"\x1f", "_x001F_"},
      {"literal _x0041_", "literal _x005F_x0041_"},
      {"_x0041_", "_x005F_x0041_"},
      {"cut _x0041", "cut _x0041"},
      {"_xabcd_ and _x12_ and _x12345_", "_x005F_xabcd_ and _x12_ and _x12345_"},
      {"snake_x_case", "snake_x_case"},
      {"a\xEF\xBF\xBE" "b\xEF\xBF\xBF", "a_xFFFE_b_xFFFF_"},
      {"\xEF\xBF\xBD \xEF\xBF\xBC \xF0\x9F\x98\x80", "\xEF\xBF\xBD \xEF\xBF\xBC \xF0\x9F\x98\x80"},
  };
  std::vector<std::string> texts;
  for (const auto& [text, written] : cases) texts.push_back(text);
  PYTHON_ELEMENTS(elements, zyl::Excel_GenerateSharedStringsXML(texts));
  const std::vector<json> read = with_tag(elements, std::string(kMain) + "t");
  // ASSERT, because the loop indexes read by the position of the case.
  ASSERT_EQ(read.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    // The parser has already resolved the XML entities, so what is compared is the string-item
    // escaping alone. A raw carriage return would have been turned into a line feed by the parser,
    // which is why it needs an escape while the line feed after it does not.
    EXPECT_EQ(read[i]["text"], cases[i].second) << i;
    // and reading the escapes back gives the text
    std::string decoded;
    zyl::AppendDecodedStringItem(decoded, read[i]["text"].get<std::string>());
    EXPECT_EQ(decoded, cases[i].first) << i;
  }
}

TEST(PackagePartsTest, StringItemEscapesOfOtherWritersAreReadBack) {
  // Decoding runs once from left to right and does not look again at its own result:
  // "_x005f_x0041_" gives an underscore and then the plain text "x0041_". The pair D83D, DE00
  // combines as 0x10000 + (0x3D << 10) + 0x200 = 0x1F600, one four-byte character. A high
  // surrogate followed by another escape stays as text while that escape is still decoded. In
  // "__x0041_" the first underscore is ordinary and the second starts the escape, giving "_A".
  const std::vector<std::pair<std::string, std::string>> cases{
      {"_x000d__x000A_", "\r\n"},              // either case of hex digits
      {"_x005f_x0041_", "_x0041_"},             // only the underscore is escaped
      {"_xD83D__xDE00_", "\xF0\x9F\x98\x80"},  // a surrogate pair is one character
      {"_xD83D_ and _xDE00_", "_xD83D_ and _xDE00_"},  // lone surrogates stay
      {"_xD83D__x0041_", "_xD83D_A"},
      {"_x00e9__x20AC_", "\xC3\xA9\xE2\x82\xAC"},
      {"_x0041 _x04G1_ __x0041_ _x0041", "_x0041 _x04G1_ _A _x0041"},
  };
  for (const auto& [stored, text] : cases) {
    // The decoder appends to its output, so text that is already there must survive. Starting from
    // an empty string would not show the difference.
    std::string decoded = "kept:";
    zyl::AppendDecodedStringItem(decoded, stored);
    EXPECT_EQ(decoded, "kept:" + text) << stored;
  }
}

TEST(PackagePartsTest, SharedStringsFromTheWorkbookTableAndEmpty) {
  const zyl::ExcelWorkbook workbook = small_workbook();
  // The overload for the workbook's string table and the one for a plain vector must give the same
  // text, in the same order.
  EXPECT_EQ(zyl::Excel_GenerateSharedStringsXML(workbook.sharedStrings),
            zyl::Excel_GenerateSharedStringsXML(workbook.sharedStrings.toVector()));
  // The exact printed form is fixed here: four spaces per level, self-closing empty elements and a
  // final newline. With no strings the root is still written, with both counts at 0.
  EXPECT_EQ(zyl::Excel_GenerateSharedStringsXML(std::vector<std::string>{}),
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"0\" "
            "uniqueCount=\"0\"/>\n");
  EXPECT_EQ(zyl::Excel_GenerateSharedStringsXML(std::vector<std::string>{"a&b", ""}),
            "<sst xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" count=\"2\" "
            "uniqueCount=\"2\">\n"
            "    <si>\n        <t>a&amp;b</t>\n    </si>\n"
            "    <si>\n        <t/>\n    </si>\n"
            "</sst>\n");
}

TEST(PackagePartsTest, TimestampsInUtc) {
  // -1 is a valid time, one second before 1970, and must not be taken for an error value. The last
  // case is the final second of the year 9999, the end of the four-digit years.
  const std::vector<std::pair<int64_t, std::string>> cases{
      {0, "1970-01-01T00:00:00Z"},
      {1700000000, "2023-11-14T22:13:20Z"},
      {-1, "1969-12-31T23:59:59Z"},
      {253402300799, "9999-12-31T23:59:59Z"},
  };
  for (const auto& [time, text] : cases) EXPECT_EQ(zyl::ConvertTimestampToISO8601(time), text);
  // 2^62 seconds is roughly 146 billion years, a year number too large for a 32-bit int. Both
  // signs are tried.
  for (int64_t bad : {int64_t{1} << 62, -(int64_t{1} << 62)}) {
    try {
      zyl::ConvertTimestampToISO8601(bad);
      // Reached when nothing was thrown. An exception of another type is not caught here and fails
      // the test through gtest.
      ADD_FAILURE() << bad;
    } catch (const std::runtime_error& error) {
      EXPECT_STREQ(error.what(), "Invalid timestamp for ISO8601 conversion");
    }
  }
  zyl::ExcelWorkbook workbook = small_workbook();
  // One bad time makes the whole core part throw, so the caller gets an exception and not a
  // document with a wrong or missing date.
  workbook.modified = int64_t{1} << 62;
  EXPECT_THROW(zyl::Excel_GenerateCoreXML(workbook), std::runtime_error);
}

TEST(PackagePartsTest, CoreProperties) {
  const std::string xml = zyl::Excel_GenerateCoreXML(small_workbook());
  auto document = parse(xml);
  const auto* root = document->RootElement();
  EXPECT_STREQ(root->Name(), "cp:coreProperties");
  // The declarations matter beyond the element names: the xsi:type value "dcterms:W3CDTF" uses the
  // dcterms prefix inside an attribute value, where the prefix has to be declared too.
  EXPECT_EQ(attribute_names(root), (std::vector<std::string>{"xmlns:cp", "xmlns:dc", "xmlns:dcterms",
                                                             "xmlns:dcmitype", "xmlns:xsi"}));
  PYTHON_ELEMENTS(elements, xml);
  const std::string dcterms = "{http://purl.org/dc/terms/}";
  const std::string xsi_type = "{http://www.w3.org/2001/XMLSchema-instance}type";
  const std::vector<std::pair<std::string, std::string>> expected{
      {"{http://purl.org/dc/elements/1.1/}creator", "Ada <Lovelace>"},
      {"{http://schemas.openxmlformats.org/package/2006/metadata/core-properties}lastModifiedBy",
       "B & C"},
      {dcterms + "created", "2023-11-14T22:13:20Z"},
      {dcterms + "modified", "2024-04-05T19:34:38Z"},
  };
  ASSERT_EQ(elements.size(), expected.size() + 1);
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(elements[i + 1]["tag"], expected[i].first);
    EXPECT_EQ(elements[i + 1]["text"], expected[i].second);
    const json no_type = json::object();
    // A braced list of pairs that start with a string becomes a JSON object, here with one
    // attribute. ElementTree expands attribute names but not values, so the value keeps its
    // prefix.
    const json typed = {{xsi_type, "dcterms:W3CDTF"}};
    // The rows from index 2 on are the two dates, which carry the type. The two names before them
    // must have no attributes.
    EXPECT_EQ(elements[i + 1]["attrib"], i >= 2 ? typed : no_type) << i;
  }
}

TEST(PackagePartsTest, ApplicationProperties) {
  const std::string xml = zyl::Excel_GenerateAppXML(small_workbook());
  auto document = parse(xml);
  EXPECT_EQ(attribute_names(document->RootElement()),
            (std::vector<std::string>{"xmlns", "xmlns:vt"}));
  PYTHON_ELEMENTS(elements, xml);
  std::vector<std::pair<std::string, json>> read;
  for (size_t i = 1; i < elements.size(); ++i) {
    std::string tag = elements[i]["tag"];
    // The loop variable holds the same pointers as the constants, so comparing it with kVt by
    // address is enough to choose the prefix. Once a tag is shortened it no longer starts with a
    // brace, so a second pass leaves it alone.
    for (const char* ns : {kApp, kVt}) {
      if (tag.rfind(ns, 0) == 0) {
        tag = (ns == kVt ? "vt:" : "") + tag.substr(std::string(ns).size());
      }
    }
    const json& text = elements[i]["text"];
    // An element with children has the printer's line break and indentation as its text. Such
    // blank text is turned into null, so that containers compare equal to the nullptr rows and the
    // layout does not matter here.
    read.emplace_back(tag, text.is_string() && text.get<std::string>().find_first_not_of(" \n") == std::string::npos
                               ? json()
                               : text);
  }
  // The number in vt:i4 is the count of sheets, and the two titles are the sheet names in workbook
  // order with their special characters intact. Company is present but empty.
  const std::vector<std::pair<std::string, json>> expected{
      {"Application", "Microsoft Macintosh Excel"},
      {"DocSecurity", "0"},
      {"ScaleCrop", "false"},
      {"HeadingPairs", nullptr},
      {"vt:vector", nullptr},
      {"vt:variant", nullptr},
      {"vt:lpstr", "Regneark"},
      {"vt:variant", nullptr},
      {"vt:i4", "2"},
      {"TitlesOfParts", nullptr},
      {"vt:vector", nullptr},
      {"vt:lpstr", "Q1 & Q2"},
      {"vt:lpstr", "<Summary> \"x\" 'y'"},
      {"Company", nullptr},
      {"LinksUpToDate", "false"},
      {"SharedDoc", "false"},
      {"HyperlinksChanged", "false"},
      {"AppVersion", "16.0300"},
  };
  EXPECT_EQ(read, expected);
  // Index 5 is row 4 of the table, since the root takes index 0, and index 11 is row 10. The first
  // size counts the two variants, the second the two sheet titles.
  EXPECT_EQ(elements[5]["attrib"], (json{{"size", "2"}, {"baseType", "variant"}}));
  EXPECT_EQ(elements[11]["attrib"], (json{{"size", "2"}, {"baseType", "lpstr"}}));
  EXPECT_EQ(attribute_names(find_element(document->RootElement(), "vt:vector")),
            (std::vector<std::string>{"size", "baseType"}));
}

TEST(PackagePartsTest, WorkbookPartAttributesInOrder) {
  const std::string xml = zyl::Excel_GenerateWorkbookXML(small_workbook());
  auto document = parse(xml);
  const auto* root = document->RootElement();
  // find_element returns the first match, so definedName is tested on "Totals", which has no
  // hidden attribute, and ext on the first of the two extensions.
  const std::vector<std::pair<const char*, std::vector<std::string>>> orders{
      {"workbook",
       {"xmlns", "xmlns:r", "xmlns:mc", "xmlns:x15", "xmlns:xr", "xmlns:xr6", "xmlns:xr10", "xmlns:xr2",
        "mc:Ignorable"}},
      {"fileVersion", {"appName", "lastEdited", "lowestEdited", "rupBuild"}},
      {"x15ac:absPath", {"xmlns:x15ac", "url"}},
      {"workbookView", {"xWindow", "yWindow", "windowWidth", "windowHeight", "activeTab"}},
      {"sheet", {"name", "sheetId", "r:id"}},
      {"definedName", {"name"}},
      {"ext", {"xmlns:x15", "uri"}},
  };
  for (const auto& [name, attributes] : orders) {
    const auto* element = find_element(root, name);
    ASSERT_NE(element, nullptr) << name;
    EXPECT_EQ(attribute_names(element), attributes) << name;
  }
  std::vector<std::string> children;
  for (auto* child = root->FirstChildElement(); child; child = child->NextSiblingElement()) {
    children.emplace_back(child->Name());
  }
  // The spreadsheet schema defines the workbook's children as a sequence, so their order is part
  // of the format and not a matter of taste.
  EXPECT_EQ(children, (std::vector<std::string>{"fileVersion", "workbookPr", "mc:AlternateContent",
                                                "bookViews", "sheets", "definedNames", "calcPr",
                                                "extLst"}));
  // In element text the ampersand is escaped while the apostrophes stay as they are.
  EXPECT_NE(xml.find(R"(<definedName name="_xlnm._FilterDatabase" hidden="1">'Q1 &amp; Q2'!$A$1</definedName>)"),
            std::string::npos)
      << xml;
}

TEST(PackagePartsTest, WorkbookPartThroughPython) {
  zyl::ExcelWorkbook workbook = small_workbook();
  PYTHON_ELEMENTS(elements, zyl::Excel_GenerateWorkbookXML(workbook));
  const std::string r_id = "{http://schemas.openxmlformats.org/officeDocument/2006/relationships}id";
  const std::vector<json> sheets = with_tag(elements, std::string(kMain) + "sheet");
  ASSERT_EQ(sheets.size(), 2u);
  EXPECT_EQ(sheets[0]["attrib"], (json{{"name", "Q1 & Q2"}, {"sheetId", "1"}, {r_id, "rId1"}}));
  EXPECT_EQ(sheets[1]["attrib"],
            (json{{"name", "<Summary> \"x\" 'y'"}, {"sheetId", "2"}, {r_id, "rId2"}}));
  const std::vector<json> names = with_tag(elements, std::string(kMain) + "definedName");
  ASSERT_EQ(names.size(), 2u);
  EXPECT_EQ(names[0]["attrib"], (json{{"name", "Totals"}}));
  EXPECT_EQ(names[0]["text"], "'Q1 & Q2'!$A$1:$B$2");
  EXPECT_EQ(names[1]["attrib"], (json{{"name", "_xlnm._FilterDatabase"}, {"hidden", "1"}}));

  // Each of these tags must occur exactly once. The two workbookPr rows differ in namespace, one
  // in the main namespace and one inside an extension, so a search by local name would mix them
  // up.
  const std::vector<std::pair<std::string, json>> fixed{
      {std::string(kMain) + "fileVersion",
       {{"appName", "xl"}, {"lastEdited", "7"}, {"lowestEdited", "7"}, {"rupBuild", "11110"}}},
      {std::string(kMain) + "workbookPr", {{"defaultThemeVersion", "202300"}}},
      {"{http://schemas.openxmlformats.org/markup-compatibility/2006}Choice", {{"Requires", "x15"}}},
      {"{http://schemas.microsoft.com/office/spreadsheetml/2010/11/ac}absPath",
       {{"url", "/path/to/excel-project/"}}},
      {std::string(kMain) + "workbookView",
       {{"xWindow", "11580"}, {"yWindow", "5400"}, {"windowWidth", "28040"},
        {"windowHeight", "17440"}, {"activeTab", "1"}}},
      {std::string(kMain) + "calcPr", {{"calcId", "181029"}}},
      {"{http://schemas.microsoft.com/office/spreadsheetml/2010/11/main}workbookPr",
       {{"chartTrackingRefBase", "1"}}},
  };
  for (const auto& [tag, attributes] : fixed) {
    const std::vector<json> found = with_tag(elements, tag);
    ASSERT_EQ(found.size(), 1u) << tag;
    EXPECT_EQ(found[0]["attrib"], attributes) << tag;
  }
  // Ignorable lists prefixes and not URIs. They work because the same root element declares them,
  // as the attribute order test shows.
  EXPECT_EQ(elements[0]["attrib"]["{http://schemas.openxmlformats.org/markup-compatibility/2006}Ignorable"],
            "x15 xr xr6 xr10 xr2");
  const std::vector<json> exts = with_tag(elements, std::string(kMain) + "ext");
  ASSERT_EQ(exts.size(), 2u);
  EXPECT_EQ(exts[0]["attrib"]["uri"], "{140A7094-0E35-4892-8432-C4D2E57EDEB5}");
  EXPECT_EQ(exts[1]["attrib"]["uri"], "{B58B0392-4F1F-4190-BB64-5DF3571DCE5F}");
  std::vector<std::string> features;
  for (const json& feature :
       with_tag(elements, "{http://schemas.microsoft.com/office/spreadsheetml/2018/calcfeatures}feature")) {
    features.push_back(feature["attrib"]["name"]);
  }
  EXPECT_EQ(features, (std::vector<std::string>{"microsoft.com:RD", "microsoft.com:Single",
                                                "microsoft.com:FV", "microsoft.com:CNMTM",
                                                "microsoft.com:LET_WF", "microsoft.com:LAMBDA_WF",
                                                "microsoft.com:ARRAYTEXT_WF"}));

  // One sheet and no defined names: the one sheet is the active tab, and no
  // definedNames element.
  workbook.sheets.resize(1);
  workbook.definedNames.clear();
  PYTHON_ELEMENTS(single, zyl::Excel_GenerateWorkbookXML(workbook));
  // With no names the container itself is left out, not written empty.
  EXPECT_TRUE(with_tag(single, std::string(kMain) + "definedNames").empty());
  EXPECT_EQ(with_tag(single, std::string(kMain) + "workbookView")[0]["attrib"]["activeTab"], "0");

  // Book views read from a file are written as read, but a tab past the last sheet (one
  // was deleted) gives way to the first.
  tinyxml2::XMLDocument views;
  // The first view points at tab 1 in both attributes, the second at tab 0. With one sheet left,
  // just index 0 exists.
  views.Parse(R"(<bookViews><workbookView xWindow="7" activeTab="1" firstSheet="1"/>)"
              R"(<workbookView activeTab="0" tabRatio="600"/></bookViews>)");
  workbook.bookViews = zyl::KeepXmlElement(*views.RootElement());
  PYTHON_ELEMENTS(kept, zyl::Excel_GenerateWorkbookXML(workbook));
  const std::vector<json> written = with_tag(kept, std::string(kMain) + "workbookView");
  ASSERT_EQ(written.size(), 2u);
  // Both activeTab and firstSheet fall back to 0, while xWindow is untouched. The second view was
  // already in range and comes back as read, without added attributes.
  EXPECT_EQ(written[0]["attrib"], (json{{"xWindow", "7"}, {"activeTab", "0"}, {"firstSheet", "0"}}));
  EXPECT_EQ(written[1]["attrib"], (json{{"activeTab", "0"}, {"tabRatio", "600"}}));
  workbook.sheets.resize(2);
  PYTHON_ELEMENTS(two, zyl::Excel_GenerateWorkbookXML(workbook));
  // With two sheets the stored 1 is valid again and is written. The correction in the previous run
  // was therefore made in the output and did not change the kept element.
  EXPECT_EQ(with_tag(two, std::string(kMain) + "workbookView")[0]["attrib"],
            (json{{"xWindow", "7"}, {"activeTab", "1"}, {"firstSheet", "1"}}));
}

TEST(PackagePartsTest, RootRelationshipsText) {
  // The whole text is compared, since nothing in this part depends on the workbook. The
  // core-properties type lies under the package namespace, unlike the other two, which lie under
  // officeDocument.
  EXPECT_EQ(zyl::GenerateRootRelsXML(),
            "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">\n"
            "    <Relationship Id=\"rId1\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument\" "
            "Target=\"xl/workbook.xml\"/>\n"
            "    <Relationship Id=\"rId2\" "
            "Type=\"http://schemas.openxmlformats.org/package/2006/relationships/metadata/core-properties\" "
            "Target=\"docProps/core.xml\"/>\n"
            "    <Relationship Id=\"rId3\" "
            "Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/extended-properties\" "
            "Target=\"docProps/app.xml\"/>\n"
            "</Relationships>\n");
}

TEST(PackagePartsTest, WorkbookRelationshipsFollowTheSheets) {
  zyl::ExcelWorkbook workbook = small_workbook();
  // A third sheet moves the ids that follow: styles, shared strings and theme become rId4 to rId6,
  // where two sheets would give rId3 to rId5. The sheets keep rId1 onwards, matching the r:id
  // values in the workbook part.
  workbook.sheets.resize(3);
  PYTHON_ELEMENTS(elements, zyl::GenerateWorkbookRelsXML(workbook));
  const std::string type = kRelTypes;
  const std::vector<json> expected{
      {{"Id", "rId1"}, {"Type", type + "worksheet"}, {"Target", "worksheets/sheet1.xml"}},
      {{"Id", "rId2"}, {"Type", type + "worksheet"}, {"Target", "worksheets/sheet2.xml"}},
      {{"Id", "rId3"}, {"Type", type + "worksheet"}, {"Target", "worksheets/sheet3.xml"}},
      {{"Id", "rId4"}, {"Type", type + "styles"}, {"Target", "styles.xml"}},
      {{"Id", "rId5"}, {"Type", type + "sharedStrings"}, {"Target", "sharedStrings.xml"}},
      {{"Id", "rId6"}, {"Type", type + "theme"}, {"Target", "theme/theme1.xml"}},
  };
  const std::vector<json> relationships = with_tag(elements, std::string(kRel) + "Relationship");
  ASSERT_EQ(relationships.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(relationships[i]["attrib"], expected[i]) << i;

  // The JSON comparison above does not see attribute order, so it is checked on the printed text.
  auto document = parse(zyl::GenerateWorkbookRelsXML(workbook));
  EXPECT_EQ(attribute_names(document->RootElement()->FirstChildElement()),
            (std::vector<std::string>{"Id", "Type", "Target"}));
}

// Kept sheets of a loaded file (chart, dialog, macro sheets) take their places among
// the worksheets, with sheet ids over the whole list, their own state and relationship
// ids after the theme's; one whose worksheets ahead of it are gone goes last.
TEST(PackagePartsTest, KeptSheetsTakeTheirPlacesAmongTheWorksheets) {
  zyl::ExcelWorkbook workbook = small_workbook();
  const std::string type = kRelTypes;
  // The last argument is the number of worksheets that stand ahead of the kept sheet, which sets
  // its place in the workbook.
  auto kept = [](const char* name, const char* state, std::string relType, const char* part,
                 size_t before) {
    zyl::KeptSheet sheet;
    sheet.name = name;
    sheet.state = state;
    sheet.relationshipType = std::move(relType);
    sheet.partName = part;
    sheet.worksheetsBefore = before;
    return sheet;
  };
  // The sheets are added out of order on purpose. With two worksheets, 7 is past the end and goes
  // last, 0 goes ahead of the first, and 1 goes between the two.
  workbook.keptSheets.push_back(kept("Last", "", type + "chartsheet", "xl/chartsheets/sheet2.xml", 7));
  workbook.keptSheets.push_back(kept("First", "hidden", type + "chartsheet", "xl/chartsheets/sheet1.xml", 0));
  workbook.keptSheets.push_back(kept("Dialog", "", type + "dialogsheet", "dialogs/d1.xml", 1));

  auto document = parse(zyl::Excel_GenerateWorkbookXML(workbook));
  std::vector<std::string> sheets;
  for (auto* sheet = find_element(document->RootElement(), "sheet"); sheet;
       sheet = sheet->NextSiblingElement()) {
    std::string line;
    // Attributes are joined in document order, so the comparison covers their order too. An empty
    // state must leave the attribute out, as for "Last" and "Dialog".
    for (auto* a = sheet->FirstAttribute(); a; a = a->Next()) line += std::string(a->Name()) + "=" + a->Value() + " ";
    sheets.push_back(line);
  }
  // The two numberings differ. sheetId runs 1 to 5 over the final order. The r:id of a kept sheet
  // follows its position in keptSheets, after two worksheets and three fixed parts: "Last" was
  // added first and has rId6, "First" has rId7 and "Dialog" rId8.
  EXPECT_EQ(sheets, (std::vector<std::string>{
                        "name=First sheetId=1 state=hidden r:id=rId7 ",
                        "name=Q1 & Q2 sheetId=2 r:id=rId1 ",
                        "name=Dialog sheetId=3 r:id=rId8 ",
                        "name=<Summary> \"x\" 'y' sheetId=4 r:id=rId2 ",
                        "name=Last sheetId=5 r:id=rId6 ",
                    }));

  auto rels = parse(zyl::GenerateWorkbookRelsXML(workbook));
  std::vector<std::string> lines;
  for (auto* rel = rels->RootElement()->FirstChildElement(); rel; rel = rel->NextSiblingElement())
    lines.push_back(std::string(rel->Attribute("Id")) + " " +
                    std::string(rel->Attribute("Type")).substr(type.size()) + " " + rel->Attribute("Target"));
  // These ids must agree with the r:id values above, or a sheet would open another sheet's part. A
  // part under xl/ gets a target relative to that folder, while "dialogs/d1.xml" lies outside it
  // and is written as an absolute name with a leading slash.
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "rId1 worksheet worksheets/sheet1.xml", "rId2 worksheet worksheets/sheet2.xml",
                       "rId3 styles styles.xml", "rId4 sharedStrings sharedStrings.xml",
                       "rId5 theme theme/theme1.xml", "rId6 chartsheet chartsheets/sheet2.xml",
                       "rId7 chartsheet chartsheets/sheet1.xml", "rId8 dialogsheet /dialogs/d1.xml"}));
}

}  // namespace
