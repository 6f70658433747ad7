// Markdown pages: Markdown::Parser wraps the HTML of a converter (services/markdown.h)
// into a complete page with a theme stylesheet, optional code highlighting and extra
// CSS, and renders fragments without the page around them.
//
// Theme files live under the root folder: "themes/markdown/<style>/" and
// "themes/code/style/<code style, '-' as '_'>/" hold "style.css" (local and embed
// modes) or "network.url" (network mode, one address), "themes/code/highlight/" holds
// "script.js" or "network.url". Setting "include-mode" says whether the page links
// network addresses ("network"), links the local files ("local", with "file://" when
// "file-protocol" is set) or embeds their content ("embed"). Style names are single
// folder names: one holding a path separator, or "..", is refused so that a page
// never reads outside the themes folder.
//
// Errors: std::invalid_argument "Path holds a zero byte: " + path for a file path (the
// output's before anything is read) and "Theme name holds a zero byte: " + name for a
// style name the system would see only in part (core/zero_bytes.h),
// FileException for a file that cannot be read or written,
// ConfigurationValueException for an unknown include mode or a refused style name,
// ConfigurationKeyException for unknown settings. Nothing is caught here. One parser
// per call; nothing is shared between calls.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "services/markdown.h"

namespace Markdown {

// "Could not open file '" + path + "'!"
class FileException : public std::runtime_error {
 public:
  explicit FileException(const std::string& path);
};

class Parser : public Configurable {
 public:
  // Opening and closing text of a tag made around content.
  struct TagTemplate {
    const char* opening;
    const char* closing;
  };
  static constexpr TagTemplate _link = {"<link type='text/css' rel='stylesheet' href='", "'>\n"};
  static constexpr TagTemplate _external_script = {"<script type='text/javascript' src='", "'></script>\n"};
  static constexpr TagTemplate _embedded_script = {"<script>\n", "</script>\n"};
  static constexpr TagTemplate _style = {"<style>\n", "</style>\n"};

  // "enable-math" 1 (kept, not used), "enable-code" 1, "markdown-style" github,
  // "code-style" solarized-dark, "include-mode" network, "file-protocol" 0.
  static const Settings default_settings;

  using MathPair = std::pair<std::vector<std::string>, std::vector<std::string>>;

  // A converter with Markdown::default_settings and no math object.
  Parser(std::string root, std::string stylesheet, Settings settings = default_settings);
  Parser(std::unique_ptr<AbstractMarkdown> markdown, std::unique_ptr<AbstractMath> math,
         std::string root, std::string stylesheet, Settings settings = default_settings);
  // Built with root ".", no stylesheet and default_settings, then swapped with `other`
  // (which exchanges only the converter and the math object).
  Parser(Parser&& other);
  Parser& operator=(Parser&&) = delete;
  ~Parser() override;

  virtual void swap(Parser& other) noexcept;

  // The HTML page of a Markdown text.
  virtual std::string render(const std::string& text);
  virtual std::string render_file(const std::string& path);
  // Writes the page of `input` to `output`, replacing it. The page is built before the
  // output is opened, so an unreadable input leaves the output as it was (and an input
  // named as its own output is not lost).
  virtual void render_file(const std::string& input, const std::string& output);
  // The converter's HTML of the text alone: no head, styles or scripts.
  virtual std::string snippet(const std::string& text) const;

  virtual void stylesheet(const std::string& path);
  virtual const std::string& stylesheet() const;
  virtual void remove_stylesheet();
  // Appended without a separator.
  virtual void add_custom_css(const std::string& css);
  virtual const std::string& custom_css() const;
  virtual void clear_custom_css();
  virtual void root(const std::string& folder);
  virtual const std::string& root() const;
  virtual void markdown(std::unique_ptr<AbstractMarkdown> converter);
  virtual void math(std::unique_ptr<AbstractMath> math);
  virtual const AbstractMarkdown* markdown() const;
  virtual const AbstractMath* math() const;
  virtual AbstractMarkdown* markdown();
  virtual AbstractMath* math();

 protected:
  // The theme stylesheet or script of `folder` (under the root), in the include mode.
  virtual std::string _get_stylesheet(const std::string& folder) const;
  virtual std::string _get_script(const std::string& folder) const;
  // Math helpers (not used by render or snippet): expressions between single dollar
  // signs (inline) and double dollar signs (display) are listed and replaced in the
  // text by their index; converted by the math object; put back by index.
  virtual MathPair _extract_math(std::string& text) const;
  virtual void _convert_math(MathPair& math) const;
  virtual std::string _insert_math(std::string text, const MathPair& math) const;
  // The whole file without trailing white space; the path is used as given.
  virtual std::string _read_file(const std::string& path) const;
  virtual std::string _enable_code() const;
  virtual std::string _add_custom_css() const;
  virtual std::string _make_tag(const TagTemplate& tag, const std::string& content) const;
  // The root, then each part, with "/" between where neither side has one.
  // std::runtime_error "Nothing to join!" for no parts.
  virtual std::string _join_paths(const std::vector<std::string>& parts) const;
  // "</script...>" becomes "<\/script...>", so embedded script cannot end its tag.
  virtual std::string _escape_script(const std::string& text) const;

 private:
  std::string _root;
  std::unique_ptr<AbstractMarkdown> _markdown;
  std::unique_ptr<AbstractMath> _math;
  std::string _stylesheet;
  std::string _custom_css;
};

void swap(Parser& first, Parser& second) noexcept;

// The fragment of a text, by a parser with root ".", no stylesheet and the defaults.
std::string snippet(const std::string& text);

}  // namespace Markdown

// The page of the Markdown file `input_path`: written to `output_path` with the answer
// "OK", or answered itself when `output_path` is empty. An empty root keeps ".". The
// CSS path is accepted and not used.
std::string markdown2html(const std::string& input_path, const std::string& root,
                          const std::string& output_path, const std::string& markdown_style,
                          const std::string& code_style, const std::string& css_path);

// The HTML fragment of a Markdown text; the style does not change a fragment.
std::string mdSnippet2html(const std::string& text, const std::string& root,
                           const std::string& markdown_style);
