// The Markdown converter: settings, extension flags and the HTML written for each
// extension, checked against the exact HTML forms of this system's pages.
#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "services/markdown.h"

namespace {

// Holds one input and the exact HTML expected for it; newlines count, so a missing blank line
// between blocks fails the case.
struct RenderCase {
  const char* markdown;
  const char* html;
};

// One converter renders the whole list, so state left by one case would show in the next: the
// second heading case must start at toc_0 again. The input is added to the message because all
// cases are compared on the same line.
void expect_renders(Markdown::Markdown& converter, std::initializer_list<RenderCase> cases) {
  for (const RenderCase& c : cases) EXPECT_EQ(converter.render(c.markdown), c.html) << c.markdown;
}

// Heading ids count up through one render, whichever heading syntax is used: Title, Two and Setext
// get toc_0, toc_1 and toc_2. An empty line separates sibling blocks, but a list nested in an item
// follows its text directly. Two spaces before a line end give a `<br>`; a plain line end stays a
// line end.
TEST(MarkdownRender, BlocksAndSeparators) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"# Title", "<h1 id=\"toc_0\">Title</h1>\n"},
      {"#Title\n\n## Two\n\nSetext\n===", "<h1 id=\"toc_0\">Title</h1>\n\n<h2 id=\"toc_1\">Two</h2>\n\n"
                                          "<h1 id=\"toc_2\">Setext</h1>\n"},
      {"a\nb  \nc\n\nd", "<p>a\nb<br>\nc</p>\n\n<p>d</p>\n"},
      {"- a\n- b\n  - c\n\n> q\n\n---",
       "<ul>\n<li>a</li>\n<li>b\n<ul>\n<li>c</li>\n</ul></li>\n</ul>\n\n"
       "<blockquote>\n<p>q</p>\n</blockquote>\n\n<hr>\n"},
      {"> one\n>\n> two", "<blockquote>\n<p>one</p>\n\n<p>two</p>\n</blockquote>\n"},
      {"3. x\n4. y", "<ol start=\"3\">\n<li>x</li>\n<li>y</li>\n</ol>\n"},
      {"", ""},
  });
}

// The escaping depends on the place. In text and titles a quote becomes `&quot;`, while in a link
// target it becomes %22 and a space %20; an ampersand in a target becomes `&amp;`. An entity such
// as `&copy;` is not escaped again. Markdown between inline tags is still converted, but a `<div>`
// block is copied as it stands.
TEST(MarkdownRender, EscapingAndPassedThroughHtml) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"Tom & \"Jerry\" <3 it's a/b", "<p>Tom &amp; &quot;Jerry&quot; &lt;3 it&#39;s a/b</p>\n"},
      {"`a<b>` &copy; *e* **s**", "<p><code>a&lt;b&gt;</code> &copy; <em>e</em> <strong>s</strong></p>\n"},
      {"<span>x</span> *y*", "<p><span>x</span> <em>y</em></p>\n"},
      {"x\n\n<div class=\"n\">\n**kept**\n</div>", "<p>x</p>\n\n<div class=\"n\">\n**kept**\n</div>\n"},
      {"![alt *x*](p.png \"T\") [l](http://a.b?x=1&y=2 \"t \\\"q\\\"\")",
       "<p><img src=\"p.png\" alt=\"alt x\" title=\"T\"> "
       "<a href=\"http://a.b?x=1&amp;y=2\" title=\"t &quot;q&quot;\">l</a></p>\n"},
      {"[x](<a b\"c>)", "<p><a href=\"a%20b%22c\">x</a></p>\n"},
  });
}

// Colons in the separator row choose the alignment, and a plain `---` column gets no style
// attribute at all. Fenced code is escaped but otherwise literal, so the highlight and superscript
// marks inside it must survive.
TEST(MarkdownRender, TablesAndFencedCode) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"| a | b | c | d |\n|:--|:-:|--:|---|\n| 1 | 2 | 3 | 4 |",
       "<table>\n<thead>\n<tr>\n<th style=\"text-align: left\">a</th>\n"
       "<th style=\"text-align: center\">b</th>\n<th style=\"text-align: right\">c</th>\n<th>d</th>\n"
       "</tr>\n</thead>\n\n<tbody>\n<tr>\n<td style=\"text-align: left\">1</td>\n"
       "<td style=\"text-align: center\">2</td>\n<td style=\"text-align: right\">3</td>\n<td>4</td>\n"
       "</tr>\n</tbody>\n</table>\n"},
      {"```cpp\nif (a < b && c) {}\n```", "<pre><code class=\"language-cpp\">if (a &lt; b &amp;&amp; c) {}\n</code></pre>\n"},
      {"~~~\n==not marked== 2^3\n~~~", "<pre><code>==not marked== 2^3\n</code></pre>\n"},
  });
}

// A mark needs text right against it: `a == b` and `x ^ y` stay as written, and so does an opening
// without its end. A bare caret takes the text up to the next space, while parentheses let it span
// spaces. Single underscores underline, but double ones still mean strong.
TEST(MarkdownRender, HighlightSuperscriptStrikeUnderline) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"==x== and \"q\"", "<p><mark>x</mark> and &quot;q&quot;</p>\n"},
      {"==a *==b==* c==", "<p><mark>a <em><mark>b</mark></em> c</mark></p>\n"},
      {"a == b == c, ==open", "<p>a == b == c, ==open</p>\n"},
      {"\\==no== `==code==`", "<p>==no== <code>==code==</code></p>\n"},
      {"2^10 and ^(a b) x", "<p>2<sup>10</sup> and <sup>a b</sup> x</p>\n"},
      {"x ^ y, \\^z, ^(open", "<p>x ^ y, ^z, ^(open</p>\n"},
      {"~~gone~~ _u_ __s__ snake_case", "<p><del>gone</del> <u>u</u> <strong>s</strong> snake_case</p>\n"},
  });
}

// The link gains a scheme only in its href, and the full stop that ends the sentence stays outside
// the link.
TEST(MarkdownRender, Autolinks) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"www.example.com and me@example.com.",
       "<p><a href=\"http://www.example.com\">www.example.com</a> and "
       "<a href=\"mailto:me@example.com\">me@example.com</a>.</p>\n"},
      // The text of an autolink stays as written: no superscript or highlight inside.
      {"http://x.org/a^b==c==", "<p><a href=\"http://x.org/a%5Eb==c==\">http://x.org/a^b==c==</a></p>\n"},
  });
}

// Labels match without regard to case: `[^B]` finds `[^b]` and gets number 1, although `[^a]` is
// defined first. The link back goes inside the last paragraph of a note, so in the two-paragraph
// note it follows "para" and not "more".
TEST(MarkdownRender, Footnotes) {
  Markdown::Markdown converter;
  expect_renders(converter, {
      {"Note[^1] here.\n\n[^1]: The note.",
       "<p>Note<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup> here.</p>\n\n"
       "<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n"
       "<p>The note.&nbsp;<a href=\"#fnref1\" rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n"},
      // Numbered by first reference; unused definitions are left out; a definition goes
      // on over indented lines and ends at the first line without indentation.
      {"b[^B] a[^a]\n\n[^a]: first\n[^unused]: x\n[^b]: second\n    more\n\n    para\nafter",
       "<p>b<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup> "
       "a<sup id=\"fnref2\"><a href=\"#fn2\" rel=\"footnote\">2</a></sup></p>\n\n<p>after</p>\n\n"
       "<div class=\"footnotes\">\n<hr>\n<ol>\n\n"
       "<li id=\"fn1\">\n<p>second\nmore</p>\n\n"
       "<p>para&nbsp;<a href=\"#fnref1\" rev=\"footnote\">&#8617;</a></p>\n</li>\n\n"
       "<li id=\"fn2\">\n<p>first&nbsp;<a href=\"#fnref2\" rev=\"footnote\">&#8617;</a></p>\n</li>\n\n"
       "</ol>\n</div>\n"},
      // A definition inside fenced code is code; an escaped reference is text.
      {"```\n[^1]: code\n```\n\n\\[\\^1]", "<pre><code>[^1]: code\n</code></pre>\n\n<p>[^1]</p>\n"},
  });
}

// Each extension switched off alone: its markup is left as text (or, for footnotes,
// the definition becomes a link reference).
TEST(MarkdownRender, ExtensionsSwitchedOff) {
  struct OffCase {
    const char* key;
    const char* markdown;
    const char* html;
  };
  // Switched-off markup may still mean something to the rest of the converter: three backticks
  // become an inline code span, and `_x_` falls back to emphasis. The key "quote" governs the
  // `==x==` highlight.
  const OffCase cases[] = {
      {"tables", "| a | b |\n|---|---|\n| 1 | 2 |", "<p>| a | b |\n|---|---|\n| 1 | 2 |</p>\n"},
      {"fenced-code", "```\ncode\n```", "<p><code>code</code></p>\n"},
      {"autolink", "www.example.com", "<p>www.example.com</p>\n"},
      {"strike", "~~x~~", "<p>~~x~~</p>\n"},
      {"underline", "_x_", "<p><em>x</em></p>\n"},
      {"quote", "==x==", "<p>==x==</p>\n"},
      {"superscript", "2^10", "<p>2^10</p>\n"},
  };
  for (const OffCase& c : cases) {
    // A new converter for each row keeps the extension switched off by one row from staying off in
    // the next.
    Markdown::Markdown converter;
    converter.configure(c.key, "0");
    EXPECT_EQ(converter.render(c.markdown), c.html) << c.key;
  }
  // Footnotes need a case of their own because superscript must be off as well; otherwise the
  // caret in the link text `^1` could be taken as markup.
  Markdown::Markdown converter;
  converter.configure("footnotes", "0");
  converter.configure("superscript", "0");
  EXPECT_EQ(converter.render("x[^1]\n\n[^1]: http://n"), "<p>x<a href=\"http://n\">^1</a></p>\n");
}

// The same unknown key is tried through each way in: writing, the index operator and both typed
// reads. None may create the setting or answer a default.
TEST(MarkdownSettings, UnknownKeysAreRefused) {
  Markdown::Markdown converter;
  try {
    converter.configure("colour", "1");
    // FAIL leaves the test at once, so the checks below run only when the key was refused.
    FAIL() << "no exception";
  } catch (const Markdown::ConfigurationKeyException& e) {
    EXPECT_STREQ(e.what(), "No such key 'colour'!");
  }
  // EXPECT_THROW also accepts a derived exception, so this holds for any type that callers can
  // catch as std::invalid_argument.
  EXPECT_THROW(converter["colour"], std::invalid_argument);
  EXPECT_THROW(converter.get<bool>("colour"), Markdown::ConfigurationKeyException);
  EXPECT_THROW(converter.get<std::string>("colour"), Markdown::ConfigurationKeyException);
  EXPECT_STREQ(Markdown::ConfigurationValueException("k", "v").what(), "Invalid value 'v' for key 'k'!");
}

TEST(MarkdownSettings, ValuesReadAsBooleanAndWord) {
  Markdown::Markdown converter;
  // A value is true when it starts, after blanks, with a number other than zero: "7up" reads as 7
  // and "-3" counts too. Words carry no number, so "yes" and "true" read as false.
  const std::pair<const char*, bool> booleans[] = {
      {"yes", false}, {"true", false}, {"", false}, {"0", false}, {"2", true},
      {"  1", true},  {"-3", true},    {"7up", true}, {"00", false},
  };
  for (const auto& [value, expected] : booleans) {
    converter.configure("tables", value);
    EXPECT_EQ(converter.get<bool>("tables"), expected) << '"' << value << '"';
  }
  // Reading as a string gives the first word only: leading blanks are skipped and the next space
  // or tab ends it. A value of blanks alone gives an empty string.
  const std::pair<const char*, const char*> words[] = {
      {"two words", "two"}, {"  lead\tx", "lead"}, {"", ""}, {" \t", ""},
  };
  for (const auto& [value, expected] : words) {
    converter.configure("tables", value);
    EXPECT_EQ(converter.get<std::string>("tables"), expected) << '"' << value << '"';
  }
  converter.configure("tables", 0);
  EXPECT_EQ(converter["tables"], "0");
}

TEST(MarkdownSettings, FlagWordSetsTheExtensionSettings) {
  // The flag word sets every extension listed here, so those whose bit is missing are switched off
  // and do not keep a default.
  Markdown::Markdown only_footnotes(static_cast<unsigned short>(4));
  // The setting holds the value of its bit, not 1; any number other than zero switches the
  // extension on.
  EXPECT_EQ(only_footnotes["footnotes"], "4");
  for (const char* key : {"tables", "fenced-code", "autolink", "strike", "underline", "quote", "superscript"})
    EXPECT_EQ(only_footnotes[key], "0") << key;
  EXPECT_EQ(only_footnotes.render("==x== 2^3 a[^1]\n\n[^1]: n"),
            "<p>==x== 2^3 a<sup id=\"fnref1\"><a href=\"#fn1\" rel=\"footnote\">1</a></sup></p>\n\n"
            "<div class=\"footnotes\">\n<hr>\n<ol>\n\n<li id=\"fn1\">\n"
            "<p>n&nbsp;<a href=\"#fnref1\" rev=\"footnote\">&#8617;</a></p>\n</li>\n\n</ol>\n</div>\n");

  // 0x17F is 256 + 127, so the bits 64 and 256 read below are both set. The object has already
  // rendered once, which shows that new flags reach an existing converter.
  only_footnotes.settings(static_cast<unsigned short>(0x17F));
  EXPECT_EQ(only_footnotes["quote"], "64");
  EXPECT_EQ(only_footnotes["superscript"], "256");
  EXPECT_EQ(only_footnotes.render("==x== 2^3"), "<p><mark>x</mark> 2<sup>3</sup></p>\n");
}

TEST(MarkdownSettings, RendersAreIndependentAndCopiesKeepTheirSettings) {
  Markdown::Markdown converter;
  EXPECT_EQ(converter.render("# A"), "<h1 id=\"toc_0\">A</h1>\n");
  EXPECT_EQ(converter.render("# B"), "<h1 id=\"toc_0\">B</h1>\n");

  // The highlight is switched off before copying, so the copy starts with it off; switching it on
  // there must leave the original off.
  converter.configure("quote", "0");
  Markdown::Markdown copy(converter);
  copy.configure("quote", "1");
  EXPECT_EQ(converter.render("==x=="), "<p>==x==</p>\n");
  EXPECT_EQ(copy.render("==x=="), "<p><mark>x</mark></p>\n");

  // Moving exchanges the renderer only: the settings stay with each object.
  Markdown::Markdown moved(std::move(converter));
  // The source held "0", so "1" shows that the new object has the default and did not take over
  // the source's setting.
  EXPECT_EQ(moved["quote"], "1");
  // Rendering with the moved-from object is intended: it must stay usable and keep its highlight
  // switched off.
  EXPECT_EQ(converter.render("==x=="), "<p>==x==</p>\n");
}

TEST(MarkdownRender, DeepNestingAndLongInputStayBounded) {
  Markdown::Markdown converter;
  const std::string carets(20000, '^');
  const std::string html = converter.render("x" + carets + "y");
  // rfind with position 0 tests only the start of the text. How deep the superscripts go is left
  // open here.
  EXPECT_EQ(html.rfind("<p>x<sup>", 0), 0u);
  EXPECT_NE(converter.render(std::string(5000, '>') + " deep").find("<p>deep</p>"), std::string::npos);
}

// Builds the long inputs and their expected HTML; a count of zero gives an empty string.
std::string repeated(std::string_view unit, size_t count) {
  std::string text;
  // The full size is reserved first, so megabytes of text are appended without growing the buffer
  // again and again.
  text.reserve(unit.size() * count);
  for (size_t i = 0; i < count; ++i) text.append(unit);
  return text;
}

// Inputs of a megabyte and more: each of them took minutes while a nested block
// copied its children's HTML or a scan started again for every piece of text.
TEST(MarkdownRender, HostileInputsRenderInOnePass) {
  Markdown::Markdown converter;
  // Quotes and lists nest 16 levels deep; deeper ones give their content only.
  EXPECT_EQ(converter.render(repeated("> ", 500000) + "deep"),
            repeated("<blockquote>\n", 16) + "<p>deep</p>\n" + repeated("</blockquote>\n", 16));
  // The innermost item closes right after x, 15 outer levels each close a list and its item, and
  // the outermost list closes alone: 16 of each in all.
  EXPECT_EQ(converter.render(repeated("- ", 500000) + "x"),
            repeated("<ul>\n<li>", 16) + "x</li>\n" + repeated("</ul></li>\n", 15) + "</ul>\n");
  // Of the 20 levels, 16 become blockquotes and the other 4 add no tags. The quoted empty line
  // must still split the paragraphs at that depth.
  EXPECT_EQ(converter.render(repeated("> ", 20) + "a\n" + repeated("> ", 20) + "\n" + repeated("> ", 20) + "b"),
            repeated("<blockquote>\n", 16) + "<p>a</p>\n\n<p>b</p>\n" + repeated("</blockquote>\n", 16));

  // A run of backslashes: pairs give backslashes; an odd one escapes the "==" after it.
  const std::string backslashes(2000000, '\\');
  // Two million backslashes are a million pairs, so a million remain and the highlight after them
  // is live.
  EXPECT_EQ(converter.render(backslashes + "==a=="),
            "<p>" + std::string(1000000, '\\') + "<mark>a</mark></p>\n");
  // One more backslash makes the run odd: the last one escapes the opening mark, which leaves the
  // closing one without a partner.
  EXPECT_EQ(converter.render(backslashes + "\\==a=="),
            "<p>" + std::string(1000000, '\\') + "==a==</p>\n");

  // Openings that never close: unfinished footnote references and superscripts.
  const std::string references = repeated("[^", 400000);
  // Each of the first 16 openings gives a bracket and a superscript. They use up 32 characters,
  // two each, and the rest stays text. The note is never referenced, so no footnote list follows.
  EXPECT_EQ(converter.render(references + "\n\n[^a]: note"),
            "<p>" + repeated("[<sup>", 16) + references.substr(32) + repeated("</sup>", 16) + "</p>\n");
  const std::string superscripts = repeated("^(", 400000);
  // Unlike the bare caret above, an opening parenthesis without its end makes no superscript, so
  // the whole input comes back unchanged.
  EXPECT_EQ(converter.render("x" + superscripts), "<p>x" + superscripts + "</p>\n");
}

}  // namespace
