// The HTML emitter of the Markdown converter: parses with md4c and writes the HTML
// forms of this system's pages, adding the extensions md4c lacks.
//
// Output forms: headers carry ids "toc_0", "toc_1", ... counted through one render;
// every block after the first of its container is preceded by a blank line; table
// cells carry style="text-align: left|center|right"; text escapes & < > " and ' (as
// &#39;); fenced code is <pre><code class="language-x">; void tags are HTML (<br>,
// <hr>, <img ...>). On top of md4c: ==highlight== (<mark>), superscript x^2 and
// x^(two words) (<sup>), footnotes [^id] with "[^id]: text" definitions listed in a
// closing <div class="footnotes">. Raw HTML blocks and inline tags pass through.
#pragma once

#include <string>
#include <string_view>

namespace Markdown {

// Extension flags of a render.
enum Extension : unsigned {
  kExtTables = 1,
  kExtFencedCode = 2,
  kExtFootnotes = 4,
  kExtAutolink = 8,
  kExtStrikethrough = 16,
  kExtUnderline = 32,
  kExtHighlight = 64,
  kExtSuperscript = 256,
};

class HtmlRenderer {
 public:
  // Raw HTML is passed through and line ends inside paragraphs stay line ends.
  // `nesting_level` bounds how deeply quotes and lists and
  // superscripts nest (16 in this system); deeper ones add their content only.
  explicit HtmlRenderer(int nesting_level) : nesting_level_(nesting_level) {}

  // Appends the HTML of `markdown` to `out`. Throws std::bad_alloc when the parser
  // runs out of memory.
  void render(std::string_view markdown, unsigned extensions, std::string& out) const;

  int nesting_level() const { return nesting_level_; }

 private:
  int nesting_level_;
};

}  // namespace Markdown
