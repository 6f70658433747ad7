// markdown2html and mdsnippet written in ZYL source, compiled, installed and run: the
// values the compiler pushes meet what MARKDOWN2HTML pops, with the root folder set by
// set_markdown_html_root.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/services/markdown/markdown_test_support.h"
#include "tests/vm/vm_test_support.h"

namespace {

constexpr const char* kHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<!-- Rendered with quillentra -->\n<meta charset='utf-8'/>\n";

class MarkdownInstruction : public VmTest {
 protected:
  void SetUp() override {
    VmTest::SetUp();
    root.write("doc.md", "# Doc\n");
    root.write("themes/markdown/github/network.url", "https://cdn.example/github.css\n");
    root.write("themes/markdown/solarized-dark/network.url", "https://cdn.example/md-solarized.css\n");
    root.write("themes/code/style/solarized_dark/network.url", "https://cdn.example/code-solarized.css\n");
    root.write("themes/code/style/monokai/network.url", "https://cdn.example/monokai.css\n");
    root.write("themes/code/style/network.url", "https://cdn.example/no-code-style.css\n");
    root.write("themes/code/highlight/network.url", "https://cdn.example/highlight.js\n");
  }

  // Runs function f of a package whose global g takes `expression`, after the root
  // folder and CSS path options are set; returns g shown, or "error:" + the error text.
  std::string run(const std::string& expression) {
    const std::string source = "package t;\nstring g;\nfunction f()\n  set_markdown_html_root(" +
                               zyl(root.path().string()) + ");\n  set_markdown_css_path(\"extra.css\");\n  g = " +
                               expression + ";\nend\n";
    FunctionInfo fi = compile_function(source, "f");
    if (fi.package_index < 0) return "not compiled";
    ZYL_Runtime runtime;
    runtime.initRuntime();
    const vstack result = runtime.execute_Function(fi);
    if (const std::optional<std::string> error = error_text(result)) return "error:" + *error;
    return shown_globals(fi).at(0);
  }

  // `text` as a ZYL string literal.
  static std::string zyl(const std::string& text) { return "\"" + text + "\""; }
  std::string doc() const { return zyl(root.file("doc.md")); }

  static std::string link(const std::string& address) {
    return "<link type='text/css' rel='stylesheet' href='" + address + "'>\n";
  }
  static std::string page(const std::string& markdown_link, const std::string& code_link) {
    return "text:" + std::string(kHead) + link(markdown_link) + link(code_link) +
           "<script type='text/javascript' src='https://cdn.example/highlight.js'></script>\n"
           "<script>hljs.initHighlightingOnLoad();</script>\n"
           "</head>\n<body>\n<h1 id=\"toc_0\">Doc</h1>\n</body>\n</html>";
  }

  TempFolder root;
};

TEST_F(MarkdownInstruction, FragmentsOfMarkdownText) {
  EXPECT_EQ(run("mdsnippet(\"# Title\")"), "text:<h1 id=\"toc_0\">Title</h1>\n");
  EXPECT_EQ(run("mdsnippet(\"*a* ==b==\", \"github,monokai\")"), "text:<p><em>a</em> <mark>b</mark></p>\n");
  EXPECT_EQ(run("mdsnippet(\"x^2\", \"github\", \"unused\")"), "text:<p>x<sup>2</sup></p>\n");
}

// The styles text is "markdown style,code style"; without it the page uses
// solarized-dark and monokai; without a comma the code style is empty. The CSS path
// option is not used by the page.
TEST_F(MarkdownInstruction, PagesOfMarkdownFiles) {
  EXPECT_EQ(run("markdown2html(" + doc() + ")"),
            page("https://cdn.example/md-solarized.css", "https://cdn.example/monokai.css"));
  EXPECT_EQ(run("markdown2html(" + doc() + ", \"github,solarized-dark\")"),
            page("https://cdn.example/github.css", "https://cdn.example/code-solarized.css"));
  EXPECT_EQ(run("markdown2html(" + doc() + ", \"github\")"),
            page("https://cdn.example/github.css", "https://cdn.example/no-code-style.css"));
}

TEST_F(MarkdownInstruction, PageWrittenToAnOutputFile) {
  EXPECT_EQ(run("markdown2html(" + doc() + ", \"github,solarized-dark\", " + zyl(root.file("out.html")) + ")"),
            "text:OK");
  EXPECT_EQ("text:" + root.read("out.html"),
            page("https://cdn.example/github.css", "https://cdn.example/code-solarized.css"));
}

TEST_F(MarkdownInstruction, FailuresReachTheScript) {
  EXPECT_EQ(run("markdown2html(" + zyl(root.file("missing.md")) + ")"),
            "error:Could not open file '" + root.file("missing.md") + "'!");
  EXPECT_EQ(run("markdown2html(" + doc() + ", \"../..,monokai\")"),
            "error:Invalid value '../..' for key 'markdown-style'!");
}

}  // namespace

namespace {

// Forms the compiler does not emit: another mode leaves the values as they are; a
// count outside 1 to 4 is refused.
using MarkdownAssembled = VmTest;

TEST_F(MarkdownAssembled, OtherModesAndCounts) {
  EXPECT_EQ(show(run_body("LDSTR \"# T\"\nLDSTR \"s\"\nMARKDOWN2HTML 2 2")), "text:s");
  EXPECT_EQ(show(run_body("LDSTR \"# T\"\nMARKDOWN2HTML 1 1")), "text:<h1 id=\"toc_0\">T</h1>\n");
  EXPECT_EQ(error_text(run_body("LDSTR \"# T\"\nMARKDOWN2HTML 1 0")),
            "MARKDOWN2HTML: argument count 0 outside 1 to 4");
  EXPECT_EQ(error_text(run_body("MARKDOWN2HTML 1 2")), "Stack underflow: 2 pc: 4");
}

}  // namespace
