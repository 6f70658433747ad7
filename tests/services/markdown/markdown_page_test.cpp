// The Markdown page builder: page frame, theme files in the three include modes,
// extra styles, writing pages to files, and the errors callers receive.
#include <gtest/gtest.h>

#include <string>

#include "services/markdown_parser.h"
#include "tests/services/markdown/markdown_test_support.h"

namespace {

// Compares the parser's output with complete expected strings. The page tests put theme files in a
// temporary root folder, configure a Markdown::Parser on it and match the page against kHead
// followed by the expected head entries and body. Errors go through error_of, so a message is
// compared like any other result. The helper tests at the end call the parser's inner steps
// directly through a subclass; there the math steps run as extract, convert, insert, with the
// extracted lists carried from one to the next.
constexpr const char* kHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<!-- Rendered with quillentra -->\n<meta charset='utf-8'/>\n";

// The message of the exception `call` raises, or "no exception".
template <class Call>
std::string error_of(Call call) {
  // The call's own result is dropped, so a lambda may end in a render whose page nobody needs.
  // Only exceptions derived from std::exception become text; another type would reach GoogleTest
  // and fail the test.
  try {
    call();
  } catch (const std::exception& e) {
    return e.what();
  }
  return "no exception";
}

// GoogleTest builds a new fixture object for every test, so each test writes the theme files it
// needs itself.
class MarkdownPage : public ::testing::Test {
 protected:
  // Theme files of the default styles in network mode (addresses with line ends).
  void write_network_themes() const {
    root.write("themes/markdown/github/network.url", "https://cdn.example/github.css\n");
    // The folder is solarized_dark although the style is called solarized-dark: dashes in a code
    // style name become underscores in its path. The blank before the line end must not show up in
    // the link.
    root.write("themes/code/style/solarized_dark/network.url", "https://cdn.example/solarized.css \n");
    root.write("themes/code/highlight/network.url", "https://cdn.example/highlight.js\n\n");
  }

  TempFolder root;
};

TEST_F(MarkdownPage, NetworkModeLinksTheThemeAddresses) {
  write_network_themes();
  // Nothing is configured here, so this pins the defaults: network mode, github for the text and
  // solarized-dark for code. The empty second argument means no extra stylesheet link.
  Markdown::Parser parser(root.path().string(), "");
  EXPECT_EQ(parser.render("# Title"),
            std::string(kHead) +
                "<link type='text/css' rel='stylesheet' href='https://cdn.example/github.css'>\n"
                "<link type='text/css' rel='stylesheet' href='https://cdn.example/solarized.css'>\n"
                "<script type='text/javascript' src='https://cdn.example/highlight.js'></script>\n"
                "<script>hljs.initHighlightingOnLoad();</script>\n"
                "</head>\n<body>\n<h1 id=\"toc_0\">Title</h1>\n</body>\n</html>");
}

TEST_F(MarkdownPage, NoStylesGiveOnlyTheFixedHead) {
  Markdown::Parser parser(root.path().string(), "");
  // No theme file exists in this root, so a page that tried to read one would raise an error. With
  // both styles at "none" the highlighter script and its start call disappear as well.
  parser.configure("markdown-style", "none");
  parser.configure("code-style", "none");
  EXPECT_EQ(parser.render("text"), std::string(kHead) + "</head>\n<body>\n<p>text</p>\n</body>\n</html>");
  parser.configure("code-style", "solarized-dark");
  // Switching code off wins over a named code style: neither its stylesheet nor the highlighter is
  // included.
  parser.configure("enable-code", "0");
  EXPECT_EQ(parser.render(""), std::string(kHead) + "</head>\n<body>\n</body>\n</html>");
}

TEST_F(MarkdownPage, LocalModeLinksFilesUnderTheRoot) {
  Markdown::Parser parser(".", "");
  parser.configure("include-mode", "local");
  parser.configure("file-protocol", "1");
  // The dash is mapped in local mode too, so "a-b" is linked as a_b.
  parser.configure("code-style", "a-b");
  EXPECT_EQ(parser.render(""),
            std::string(kHead) +
                "<link type='text/css' rel='stylesheet' href='file://./themes/markdown/github/style.css'>\n"
                "<link type='text/css' rel='stylesheet' href='file://./themes/code/style/a_b/style.css'>\n"
                "<script type='text/javascript' src='file://./themes/code/highlight/script.js'></script>\n"
                "<script>hljs.initHighlightingOnLoad();</script>\n</head>\n<body>\n</body>\n</html>");
  parser.configure("file-protocol", "0");
  parser.configure("code-style", "none");
  parser.root("/srv/site/");
  EXPECT_NE(parser.render("").find("href='/srv/site/themes/markdown/github/style.css'"), std::string::npos);
}

TEST_F(MarkdownPage, EmbedModeEmbedsThemesAndEscapesScriptEnds) {
  root.write("themes/markdown/plain/style.css", "body { margin: 0 }\n\n");
  root.write("themes/code/style/dark/style.css", "pre {}\n");
  // An HTML parser ends a script element at the first closing tag, even inside a JavaScript
  // string. Both closing forms, including the one with a blank before ">", must therefore become
  // <\/script, which JavaScript reads as the same text. The opening tag stays as it is.
  root.write("themes/code/highlight/script.js", "var a = '</script><script>alert(1)</script >';\n");
  Markdown::Parser parser(root.path().string(), "");
  parser.configure("include-mode", "embed");
  parser.configure("markdown-style", "plain");
  parser.configure("code-style", "dark");
  EXPECT_EQ(parser.render(""),
            std::string(kHead) +
                "<style>\nbody { margin: 0 }</style>\n<style>\npre {}</style>\n"
                "<script>\nvar a = '<\\/script><script>alert(1)<\\/script >';</script>\n"
                "<script>hljs.initHighlightingOnLoad();</script>\n</head>\n<body>\n</body>\n</html>");
}

TEST_F(MarkdownPage, ExtraStylesheetAndCustomCss) {
  root.write("extra.css", "h1 { color: red }\n");
  Markdown::Parser parser(root.path().string(), "extra.css");
  parser.configure("markdown-style", "none");
  parser.configure("code-style", "none");
  // Custom pieces are joined in call order into a single style element, placed after the
  // stylesheet link.
  parser.add_custom_css("a{}");
  parser.add_custom_css("b{}");
  const std::string tail = "</head>\n<body>\n</body>\n</html>";
  EXPECT_EQ(parser.render(""), std::string(kHead) +
                                   "<link type='text/css' rel='stylesheet' href='extra.css'>\n"
                                   "<style>\na{}b{}</style>\n" + tail);
  // Link mode writes the stylesheet name as given, but embed mode reads the file, which here lies
  // under the root folder.
  parser.configure("include-mode", "embed");
  parser.clear_custom_css();
  EXPECT_EQ(parser.render(""), std::string(kHead) + "<style>\nh1 { color: red }</style>\n" + tail);
  parser.remove_stylesheet();
  EXPECT_EQ(parser.render(""), std::string(kHead) + tail);
}

TEST_F(MarkdownPage, ErrorsNameTheFileOrSetting) {
  Markdown::Parser parser(root.path().string(), "");
  EXPECT_EQ(error_of([&] { parser.render(""); }),
            "Could not open file '" + root.file("themes/markdown/github/network.url") + "'!");
  // The files are read in the order of the page: the code style before the highlighter.
  root.write("themes/markdown/github/network.url", "https://cdn.example/github.css\n");
  EXPECT_EQ(error_of([&] { parser.render(""); }),
            "Could not open file '" + root.file("themes/code/style/solarized_dark/network.url") + "'!");
  // configure accepts an unknown mode; the error comes only when a page is rendered.
  parser.configure("include-mode", "ftp");
  EXPECT_EQ(error_of([&] { parser.render(""); }), "Invalid value 'ftp' for key 'include-mode'!");
  parser.configure("markdown-style", "none");
  parser.configure("code-style", "none");
  // The mode is still "ftp", yet rendering succeeds: with no style to include, the mode is not
  // checked.
  EXPECT_EQ(error_of([&] { parser.render("x"); }), "no exception");

  // Style names are folder names: they cannot lead out of the themes folder.
  parser.configure("markdown-style", "../../etc");
  // The mode is still invalid here as well, so this also shows that the style name is checked
  // before the mode.
  EXPECT_EQ(error_of([&] { parser.render(""); }), "Invalid value '../../etc' for key 'markdown-style'!");
  parser.configure("markdown-style", "none");
  parser.configure("code-style", "..");
  EXPECT_EQ(error_of([&] { parser.render(""); }), "Invalid value '..' for key 'code-style'!");
  // Unlike a bad value, an unknown key is refused by configure itself.
  EXPECT_THROW(parser.configure("colour", "red"), Markdown::ConfigurationKeyException);
}

TEST_F(MarkdownPage, SnippetIsTheFragmentAlone) {
  EXPECT_EQ(Markdown::snippet("# Title"), "<h1 id=\"toc_0\">Title</h1>\n");
  EXPECT_EQ(mdSnippet2html("*a*", "", "any-style"), "<p><em>a</em></p>\n");
  // A fragment uses no theme, so a style name that a page would refuse has no effect.
  EXPECT_EQ(mdSnippet2html("*a*", root.path().string(), "../x"), "<p><em>a</em></p>\n");
}

TEST_F(MarkdownPage, Markdown2htmlWritesOrAnswersThePage) {
  write_network_themes();
  root.write("doc.md", "# Doc\n");
  // An empty output path makes the call return the page; with a path, as below, the same bytes go
  // to the file and the answer is "OK".
  const std::string page = markdown2html(root.file("doc.md"), root.path().string(), "", "github",
                                         "solarized-dark", "ignored.css");
  EXPECT_EQ(page.rfind(kHead, 0), 0u);
  EXPECT_NE(page.find("href='https://cdn.example/github.css'"), std::string::npos);
  EXPECT_EQ(page.find("ignored.css"), std::string::npos);
  EXPECT_NE(page.find("<body>\n<h1 id=\"toc_0\">Doc</h1>\n</body>\n</html>"), std::string::npos);

  EXPECT_EQ(markdown2html(root.file("doc.md"), root.path().string(), root.file("page.html"), "github",
                          "solarized-dark", ""),
            "OK");
  EXPECT_EQ(root.read("page.html"), page);
  // A missing output folder is not created; the error names the output path.
  EXPECT_EQ(error_of([&] {
              markdown2html(root.file("doc.md"), root.path().string(), root.file("missing/page.html"), "github",
                            "solarized-dark", "");
            }),
            "Could not open file '" + root.file("missing/page.html") + "'!");
  EXPECT_EQ(error_of([&] { markdown2html(root.file("nope.md"), root.path().string(), "", "github", "", ""); }),
            "Could not open file '" + root.file("nope.md") + "'!");
}

// The page is built before the output is opened: an unreadable input leaves the
// output as it was, and a file rendered onto itself becomes its page.
TEST_F(MarkdownPage, WritingAPageLosesNoFile) {
  root.write("keep.html", "old page");
  root.write("self.md", "*x*\n");
  Markdown::Parser parser(root.path().string(), "");
  parser.configure("markdown-style", "none");
  parser.configure("code-style", "none");
  EXPECT_EQ(error_of([&] { parser.render_file(root.file("missing.md"), root.file("keep.html")); }),
            "Could not open file '" + root.file("missing.md") + "'!");
  EXPECT_EQ(root.read("keep.html"), "old page");
  parser.render_file(root.file("self.md"), root.file("self.md"));
  EXPECT_EQ(root.read("self.md"), std::string(kHead) + "</head>\n<body>\n<p><em>x</em></p>\n</body>\n</html>");
  // On Linux a folder can be opened for reading although reads from it fail, so it must be
  // reported like a missing file.
  EXPECT_EQ(error_of([&] { parser.render_file(root.path().string()); }),
            "Could not open file '" + root.path().string() + "'!");
}

}  // namespace

namespace {

// The parser's helpers that pages do not use: path joining and the math steps.
class ParserHelpers : public Markdown::Parser {
 public:
  using Parser::Parser;
  using Parser::_convert_math;
  using Parser::_escape_script;
  using Parser::_extract_math;
  using Parser::_insert_math;
  using Parser::_join_paths;
};

class TaggingMath : public Markdown::AbstractMath {
 public:
  TaggingMath() : AbstractMath({}) {}
  std::string render(const std::string& expression, bool display) override {
    return (display ? "D[" : "I[") + expression + "]";
  }
};

TEST(MarkdownParserHelpers, JoinPaths) {
  ParserHelpers parser("r", "");
  // A slash is added only where the text so far lacks one: "r" gets one before "a/", while "a/"
  // and "/b" keep both of theirs. The empty part is skipped.
  EXPECT_EQ(parser._join_paths({"a/", "/b", "", "c"}), "r/a//b/c");
  parser.root("");
  EXPECT_EQ(parser._join_paths({"a", "b"}), "a/b");
  EXPECT_EQ(error_of([&] { parser._join_paths({}); }), "Nothing to join!");
}

TEST(MarkdownParserHelpers, MathIsListedConvertedAndPutBackByIndex) {
  ParserHelpers parser(std::make_unique<Markdown::Markdown>(), std::make_unique<TaggingMath>(), ".", "");
  std::string text = "a $x^2$ b $$\\sum$$ c $y$";
  // Extraction rewrites the text in place and numbers each list from 0. Thus $0$ and $$0$$ are
  // different entries, x^2 and \sum, and y becomes inline entry 1.
  Markdown::Parser::MathPair math = parser._extract_math(text);
  EXPECT_EQ(text, "a $0$ b $$0$$ c $1$");
  EXPECT_EQ(math.first, (std::vector<std::string>{"x^2", "y"}));
  EXPECT_EQ(math.second, (std::vector<std::string>{"\\sum"}));
  parser._convert_math(math);
  EXPECT_EQ(parser._insert_math(text, math), "a I[x^2] b D[\\sum] c I[y]");

  // This constructor sets no math converter, so converting must raise an error instead of leaving
  // the expressions untouched.
  ParserHelpers without_math(".", "");
  EXPECT_EQ(error_of([&] { without_math._convert_math(math); }), "No math converter set!");
}

// Long texts between the delimiters, many expressions, and converted expressions
// holding "$" signs: the expressions neither recurse per character nor rescan the
// text per expression, and what a converter answers is put in as it is.
TEST(MarkdownParserHelpers, LongTextsAndManyExpressions) {
  ParserHelpers parser(std::make_unique<Markdown::Markdown>(), std::make_unique<TaggingMath>(), ".", "");
  const std::string long_text(1000000, 'x');
  EXPECT_EQ(parser._escape_script("a</script" + long_text + ">b\n</script>"),
            "a<\\/script" + long_text + ">b\n<\\/script>");

  std::string text = "$" + long_text + "$ $$" + long_text + "$$";
  Markdown::Parser::MathPair math = parser._extract_math(text);
  EXPECT_EQ(text, "$0$ $$0$$");
  ASSERT_EQ(math.first.size(), 1u);
  EXPECT_EQ(math.first[0].size(), long_text.size());

  std::string many;
  for (int i = 0; i < 100000; ++i) many += " $a$";
  math = parser._extract_math(many);
  ASSERT_EQ(math.first.size(), 100000u);
  EXPECT_EQ(many.substr(0, 16), " $0$ $1$ $2$ $3$");
  parser._convert_math(math);
  const std::string back = parser._insert_math(many, math);
  // Each " $a$" of 4 bytes comes back as " I[a]" of 5, so 100,000 of them make 500,000 bytes,
  // whatever the length of the index in between.
  EXPECT_EQ(back.size(), 100000u * 5);
  EXPECT_EQ(back.substr(back.size() - 10), " I[a] I[a]");

  // These values look like placeholders and regex replacement codes. They must go in literally:
  // $0$ becomes "$1$ $&" without a second pass over it, $$0$$ becomes "\1", and $7$, which has no
  // entry, stays as text.
  math = {{"$1$ $&"}, {"\\1"}};
  EXPECT_EQ(parser._insert_math("$0$ $$0$$ $7$", math), "$1$ $& \\1 $7$");
}

}  // namespace
