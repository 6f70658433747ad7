// The theme part written into every saved package.
#include "workbook/default_theme.h"
#include "tests/support/process.h"

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

#include <unistd.h>

namespace zyl {
namespace {

// Checks the text that GetDefaultExcelTheme returns in three ways: as raw bytes, as a tinyxml2
// tree, and through python3's XML module. The fixture DefaultThemeXml parses the text again for
// every test and leaves root_ at the root element, so its tests only walk down from there with
// child and child_names. The last test writes the same text to a temporary file and compares one
// printed summary line.
constexpr std::string_view kDeclaration = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n";

TEST(DefaultTheme, IsOneFixedText) {
  const std::string theme = GetDefaultExcelTheme();
  // The size counts bytes, so the Japanese and Korean typeface names weigh several bytes per
  // character in UTF-8.
  EXPECT_EQ(theme.size(), 8720u);
  // Fatal, because the searches below start at kDeclaration.size(), which is the end of the
  // declaration only if the text begins with it. That start also skips the declaration's own CRLF.
  ASSERT_TRUE(theme.starts_with(kDeclaration));
  EXPECT_TRUE(theme.ends_with("</a:theme>"));
  EXPECT_EQ(theme.find('\n', kDeclaration.size()), std::string::npos) << "the element is one line";
  EXPECT_EQ(theme.find('\r', kDeclaration.size()), std::string::npos);
  EXPECT_EQ(GetDefaultExcelTheme(), theme);
}

// The element reached from `root` through the path of first children named.
const tinyxml2::XMLElement* child(const tinyxml2::XMLElement* root, std::initializer_list<const char*> path) {
  // The null check stands at the head of the loop, so a missing step or a null root ends in a null
  // result instead of a crash. An empty path returns root itself. At each step only the first
  // child of that name is followed, with no retry on later siblings.
  for (const char* name : path) {
    if (!root) return nullptr;
    root = root->FirstChildElement(name);
  }
  return root;
}

// Direct child elements in document order. A null parent gives an empty list, so a missing section
// shows up as a failed comparison.
std::vector<std::string> child_names(const tinyxml2::XMLElement* parent) {
  std::vector<std::string> names;
  for (auto* e = parent ? parent->FirstChildElement() : nullptr; e; e = e->NextSiblingElement()) {
    names.emplace_back(e->Name());
  }
  return names;
}

class DefaultThemeXml : public ::testing::Test {
 protected:
  void SetUp() override {
    // A fatal failure here keeps gtest from running the test body, so the tests may use root_
    // without checking it.
    ASSERT_EQ(document_.Parse(text_.c_str(), text_.size()), tinyxml2::XML_SUCCESS) << document_.ErrorStr();
    root_ = document_.RootElement();
    ASSERT_NE(root_, nullptr);
  }

  std::string text_ = GetDefaultExcelTheme();
  tinyxml2::XMLDocument document_;
  // Owned by document_, and valid only while that lives and is not parsed again.
  const tinyxml2::XMLElement* root_ = nullptr;
};

TEST_F(DefaultThemeXml, RootAndSections) {
  // tinyxml2 does not resolve namespaces: the prefix is part of the name, and xmlns:a is read like
  // an ordinary attribute.
  EXPECT_STREQ(root_->Name(), "a:theme");
  EXPECT_STREQ(root_->Attribute("xmlns:a"), "http://schemas.openxmlformats.org/drawingml/2006/main");
  EXPECT_STREQ(root_->Attribute("name"), "Office-tema");
  // Comparing whole lists also pins the order and rules out extra sections.
  EXPECT_EQ(child_names(root_), (std::vector<std::string>{"a:themeElements", "a:objectDefaults",
                                                          "a:extraClrSchemeLst", "a:extLst"}));
  EXPECT_EQ(child_names(child(root_, {"a:themeElements"})),
            (std::vector<std::string>{"a:clrScheme", "a:fontScheme", "a:fmtScheme"}));
  const auto* family = child(root_, {"a:extLst", "a:ext", "thm15:themeFamily"});
  ASSERT_NE(family, nullptr);
  EXPECT_STREQ(family->Parent()->ToElement()->Attribute("uri"), "{05A4C25C-085E-4340-85A3-A5531E510DB2}");
  EXPECT_STREQ(family->Attribute("xmlns:thm15"), "http://schemas.microsoft.com/office/thememl/2012/main");
  EXPECT_STREQ(family->Attribute("name"), "Office Theme");
  EXPECT_STREQ(family->Attribute("id"), "{2E142A2C-CD16-42D6-873A-C26D2A0506FA}");
  EXPECT_STREQ(family->Attribute("vid"), "{1BDDFF52-6CD6-40A5-AB3C-68EB2F1E4D0A}");
  const auto* line_style = child(root_, {"a:objectDefaults", "a:lnDef", "a:style"});
  EXPECT_EQ(child_names(line_style),
            (std::vector<std::string>{"a:lnRef", "a:fillRef", "a:effectRef", "a:fontRef"}));
  EXPECT_STREQ(child(line_style, {"a:fontRef", "a:schemeClr"})->Attribute("val"), "tx1");
}

TEST_F(DefaultThemeXml, ColourScheme) {
  const auto* scheme = child(root_, {"a:themeElements", "a:clrScheme"});
  EXPECT_STREQ(scheme->Attribute("name"), "Office");
  // The order counts, since the loop below moves through the siblings in step with this table.
  const std::array<std::pair<const char*, const char*>, 12> expected{{
      {"a:dk1", "000000"}, {"a:lt1", "FFFFFF"}, {"a:dk2", "0E2841"}, {"a:lt2", "E8E8E8"},
      {"a:accent1", "156082"}, {"a:accent2", "E97132"}, {"a:accent3", "196B24"}, {"a:accent4", "0F9ED5"},
      {"a:accent5", "A02B93"}, {"a:accent6", "4EA72E"}, {"a:hlink", "467886"}, {"a:folHlink", "96607D"},
  }};
  const auto* entry = scheme->FirstChildElement();
  for (const auto& [name, rgb] : expected) {
    // Stops on a scheme with fewer than twelve entries; the null check after the loop catches a
    // thirteenth.
    ASSERT_NE(entry, nullptr);
    EXPECT_STREQ(entry->Name(), name);
    const auto* color = entry->FirstChildElement();
    // A system colour carries a name such as windowText in val and its RGB value in lastClr, while
    // the other colours keep the RGB value in val. The std::string makes this a comparison of
    // text, not of pointers.
    const char* value = color->Attribute(color->Name() == std::string("a:sysClr") ? "lastClr" : "val");
    EXPECT_STREQ(value, rgb) << name;
    entry = entry->NextSiblingElement();
  }
  EXPECT_EQ(entry, nullptr);
  EXPECT_STREQ(child(scheme, {"a:dk1", "a:sysClr"})->Attribute("val"), "windowText");
}

TEST_F(DefaultThemeXml, FontScheme) {
  const auto* major = child(root_, {"a:themeElements", "a:fontScheme", "a:majorFont"});
  const auto* minor = child(root_, {"a:themeElements", "a:fontScheme", "a:minorFont"});
  ASSERT_NE(major, nullptr);
  ASSERT_NE(minor, nullptr);
  EXPECT_STREQ(child(major, {"a:latin"})->Attribute("typeface"), "Aptos Display");
  EXPECT_STREQ(child(minor, {"a:latin"})->Attribute("typeface"), "Aptos Narrow");
  EXPECT_STREQ(child(minor, {"a:latin"})->Attribute("panose"), "02110004020202020204");
  // The attribute must be there and be empty. A missing one would come back as null, which
  // EXPECT_STREQ does not treat as equal to "".
  EXPECT_STREQ(child(major, {"a:ea"})->Attribute("typeface"), "");
  for (const auto* font : {major, minor}) {
    const std::vector<std::string> names = child_names(font);
    // With fonts from index 3 to 49 there are 47 per list, and the two lists together give the 94
    // that the python test counts.
    ASSERT_EQ(names.size(), 50u);
    EXPECT_EQ(names[3], "a:font");
    EXPECT_EQ(names[49], "a:font");
  }
  const auto* first = child(major, {"a:font"});
  EXPECT_STREQ(first->Attribute("script"), "Jpan");
  EXPECT_STREQ(first->Attribute("typeface"), "游ゴシック Light");
  EXPECT_STREQ(child(minor, {"a:font"})->Attribute("typeface"), "游ゴシック");
  const auto* last = major->LastChildElement("a:font");
  EXPECT_STREQ(last->Attribute("script"), "Tfng");
  EXPECT_STREQ(last->Attribute("typeface"), "Ebrima");
}

// "name val, name val, ..." of a colour's modifiers.
std::string modifiers(const tinyxml2::XMLElement* color) {
  // A colour without modifiers gives "". The colour must not be null, and each of its children
  // needs a val attribute, because that pointer is appended to a string unchecked.
  std::string out;
  for (auto* m = color->FirstChildElement(); m; m = m->NextSiblingElement()) {
    if (!out.empty()) out += ", ";
    out += std::string(m->Name()) + " " + m->Attribute("val");
  }
  return out;
}

TEST_F(DefaultThemeXml, FormatScheme) {
  const auto* format = child(root_, {"a:themeElements", "a:fmtScheme"});
  EXPECT_EQ(child_names(child(format, {"a:fillStyleLst"})),
            (std::vector<std::string>{"a:solidFill", "a:gradFill", "a:gradFill"}));
  // The second entry of the list, as child takes the first a:gradFill and passes over the
  // a:solidFill before it.
  const auto* gradient = child(format, {"a:fillStyleLst", "a:gradFill"});
  EXPECT_STREQ(gradient->Attribute("rotWithShape"), "1");
  const auto* stop = child(gradient, {"a:gsLst", "a:gs"});
  EXPECT_STREQ(stop->Attribute("pos"), "0");
  EXPECT_EQ(modifiers(stop->FirstChildElement("a:schemeClr")), "a:lumMod 110000, a:satMod 105000, a:tint 67000");
  EXPECT_STREQ(child(gradient, {"a:lin"})->Attribute("ang"), "5400000");

  std::vector<std::string> widths;
  for (auto* line = child(format, {"a:lnStyleLst", "a:ln"}); line; line = line->NextSiblingElement()) {
    widths.emplace_back(line->Attribute("w"));
    EXPECT_STREQ(child(line, {"a:miter"})->Attribute("lim"), "800000");
  }
  EXPECT_EQ(widths, (std::vector<std::string>{"12700", "19050", "25400"}));

  // Goes to the last effect style, so the shadow is looked for there and not in the earlier ones.
  const auto* shadow = child(format, {"a:effectStyleLst"})->LastChildElement()->FirstChildElement()
                           ->FirstChildElement("a:outerShdw");
  ASSERT_NE(shadow, nullptr);
  EXPECT_STREQ(shadow->Attribute("blurRad"), "57150");
  EXPECT_EQ(modifiers(shadow->FirstChildElement("a:srgbClr")), "a:alpha 63000");

  const auto* background = child(format, {"a:bgFillStyleLst"});
  // Picked by position: the second background fill, then the colour that is its first child.
  EXPECT_EQ(modifiers(background->FirstChildElement()->NextSiblingElement()->FirstChildElement()),
            "a:tint 95000, a:satMod 170000");
  const auto* last_stop = background->LastChildElement()->FirstChildElement("a:gsLst")->LastChildElement();
  EXPECT_STREQ(last_stop->Attribute("pos"), "100000");
  EXPECT_EQ(modifiers(last_stop->FirstChildElement()), "a:shade 63000, a:satMod 120000");
}

// A second, independent parser: python3's XML module reads the same bytes.
TEST(DefaultTheme, WellFormedForPythonXml) {
  if (!test_support::have_command("python3")) {
    // Under make test a missing python3 is a failure, elsewhere a skip. The variable only has to
    // exist; its value is not read.
    if (std::getenv("ZYL_UNDER_MAKE_TEST")) FAIL() << "python3 is needed by make test";
    GTEST_SKIP() << "reference tool missing: python3";
  }
  // The process id keeps test processes that run at the same time from sharing a file.
  const std::filesystem::path path =
      std::filesystem::temp_directory_path() / ("zyl_theme_" + std::to_string(::getpid()) + ".xml");
  {
    // Binary mode keeps the CRLF as it is, and the enclosing block closes the file before python3
    // opens it.
    std::ofstream out(path, std::ios::binary);
    const std::string theme = GetDefaultExcelTheme();
    out.write(theme.data(), static_cast<std::streamsize>(theme.size()));
  }
  // Uses single quotes only, because the command below wraps the script in double quotes for the
  // shell.
  const std::string script =
      "import sys, xml.dom.minidom as m; d = m.parse(sys.argv[1]); r = d.documentElement; "
      "print(r.tagName, r.getAttribute('name'), len(r.getElementsByTagName('a:font')), "
      "r.getElementsByTagName('a:font')[1].getAttribute('typeface'))";
  // Error output is merged in, so a traceback appears in the failure message.
  const test_support::CommandResult run =
      test_support::run_command("python3 -c \"" + script + "\" " + path.string() + " 2>&1");
  std::filesystem::remove(path);
  EXPECT_EQ(run.exit_code, 0) << run.output;
  EXPECT_EQ(run.output, "a:theme Office-tema 94 맑은 고딕\n");
}

}  // namespace
}  // namespace zyl
