// Markdown pages and fragments: the page frame, theme files and include modes.
#include "services/markdown_parser.h"

#include <array>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string_view>

#include <boost/regex.hpp>

#include "core/zero_bytes.h"

namespace Markdown {

namespace {

enum class IncludeMode { Network, Local, Embed };

struct IncludeModeName {
  std::string_view name;
  IncludeMode mode;
};

constexpr std::array<IncludeModeName, 3> kIncludeModes = {{
    {"network", IncludeMode::Network},
    {"local", IncludeMode::Local},
    {"embed", IncludeMode::Embed},
}};

constexpr std::string_view kPageHead =
    "<!DOCTYPE html>\n<html>\n<head>\n<!-- Rendered with quillentra -->\n<meta charset='utf-8'/>\n";
constexpr std::string_view kHighlightStart = "<script>hljs.initHighlightingOnLoad();</script>\n";

IncludeMode include_mode_of(const Configurable& settings) {
  const std::string mode = settings.get<std::string>("include-mode");
  for (const IncludeModeName& entry : kIncludeModes)
    if (entry.name == mode) return entry.mode;
  throw ConfigurationValueException("include-mode", mode);
}

// A theme name is one folder name under its themes folder.
std::string checked_theme_name(const std::string& key, const std::string& name) {
  zyl::check_no_zero_byte(name, "Theme name");
  // Without separators a name can climb only by being ".." as a whole, so "a..b" passes.
  if (name == ".." || name.find_first_of("/\\") != std::string::npos)
    throw ConfigurationValueException(key, name);
  return name;
}

// Replaces capture group 1 of every match of `expression` by the match's index in
// this call and returns the replaced groups; the search goes on one character after
// the inserted index. "^" matches only at the start of the text and "." no line end.
std::vector<std::string> extract_by_index(std::string& text, const boost::regex& expression) {
  std::vector<std::string> found;
  std::string replaced;
  size_t copied = 0;
  size_t from = 0;
  boost::smatch match;
  while (from <= text.size()) {
    auto flags = boost::match_single_line | boost::match_not_dot_newline;
    // Tells Boost that a character lies before the search start; otherwise "^" would match there,
    // in the middle of the text.
    if (from > 0) flags |= boost::match_prev_avail;
    if (!boost::regex_search(text.cbegin() + static_cast<std::ptrdiff_t>(from), text.cend(), match, expression, flags))
      break;
    // position() counts from the search start, so from is added. In "a $x$ b" the group is at 3
    // with length 1: "a $" and "0" are written, copied becomes 4 and from 5, past the closing
    // dollar.
    const size_t at = from + static_cast<size_t>(match.position(1));
    const size_t length = static_cast<size_t>(match.length(1));
    found.push_back(match.str(1));
    replaced.append(text, copied, at - copied).append(std::to_string(found.size() - 1));
    copied = at + length;
    from = copied + 1;
  }
  if (found.empty()) return found;
  replaced.append(text, copied);
  // Replaced after the loop, because match and the search use iterators into the old text.
  text = std::move(replaced);
  return found;
}

}  // namespace

FileException::FileException(const std::string& path)
    : std::runtime_error("Could not open file '" + path + "'!") {}

const Settings Parser::default_settings = {
    {"enable-math", "1"},     {"enable-code", "1"},   {"markdown-style", "github"},
    {"code-style", "solarized-dark"}, {"include-mode", "network"}, {"file-protocol", "0"},
};

Parser::Parser(std::string root, std::string stylesheet, Settings settings)
    : Parser(std::make_unique<Markdown>(Markdown::default_settings), nullptr, std::move(root),
             std::move(stylesheet), std::move(settings)) {}

Parser::Parser(std::unique_ptr<AbstractMarkdown> markdown, std::unique_ptr<AbstractMath> math,
               std::string root, std::string stylesheet, Settings settings)
    : Configurable(std::move(settings)),
      _root(std::move(root)),
      _markdown(std::move(markdown)),
      _math(std::move(math)),
      _stylesheet(std::move(stylesheet)) {}

// The delegated constructor gives this parser a converter of its own, which the swap hands to
// `other`, so `other` can still render afterwards.
Parser::Parser(Parser&& other) : Parser(".", "", default_settings) { swap(other); }

Parser::~Parser() = default;

void Parser::swap(Parser& other) noexcept {
  std::swap(_markdown, other._markdown);
  std::swap(_math, other._math);
}

void swap(Parser& first, Parser& second) noexcept { first.swap(second); }

// --- pages ----------------------------------------------------------------------

std::string Parser::render(const std::string& text) {
  std::string page(kPageHead);
  // The order matters: at equal weight later CSS rules win, so the page theme comes first, the
  // highlight theme next and the custom CSS last. Theme files are read before the text is
  // converted, so a missing one ends the call early.
  const std::string style = get<std::string>("markdown-style");
  if (style != "none") page += _get_stylesheet("themes/markdown/" + checked_theme_name("markdown-style", style));
  if (get<bool>("enable-code")) page += _enable_code();
  if (!_stylesheet.empty() || !_custom_css.empty()) page += _add_custom_css();
  page += "</head>\n<body>\n";
  page += snippet(text);
  page += "</body>\n</html>";
  return page;
}

std::string Parser::render_file(const std::string& path) { return render(_read_file(path)); }

void Parser::render_file(const std::string& input, const std::string& output) {
  zyl::check_no_zero_byte(output, "Path");  // before anything is read
  const std::string page = render_file(input);
  std::ofstream file(output, std::ios::binary | std::ios::trunc);
  if (!file) throw FileException(output);
  file.write(page.data(), static_cast<std::streamsize>(page.size()));
  // Closing writes out what is still buffered, so an error such as a full disk may show only after
  // it; hence the second test.
  file.close();
  if (!file) throw FileException(output);
}

std::string Parser::snippet(const std::string& text) const { return _markdown->render(text); }

// --- theme files ----------------------------------------------------------------

std::string Parser::_get_stylesheet(const std::string& folder) const {
  switch (include_mode_of(*this)) {
    case IncludeMode::Embed:
      return _make_tag(_style, _read_file(_join_paths({folder, "style.css"})));
    case IncludeMode::Local:
      return _make_tag(_link, (get<bool>("file-protocol") ? "file://" : "") + _join_paths({folder, "style.css"}));
    case IncludeMode::Network:
      break;
  }
  // _read_file() cuts trailing white space, so the line end after the address in the file does not
  // get into the href.
  return _make_tag(_link, _read_file(_join_paths({folder, "network.url"})));
}

std::string Parser::_get_script(const std::string& folder) const {
  switch (include_mode_of(*this)) {
    case IncludeMode::Embed:
      // Inside a script element the first closing script tag ends it, even within a JavaScript
      // string, so the file's text is escaped first.
      return _make_tag(_embedded_script, _escape_script(_read_file(_join_paths({folder, "script.js"}))));
    case IncludeMode::Local:
      return _make_tag(_external_script,
                       (get<bool>("file-protocol") ? "file://" : "") + _join_paths({folder, "script.js"}));
    case IncludeMode::Network:
      break;
  }
  return _make_tag(_external_script, _read_file(_join_paths({folder, "network.url"})));
}

std::string Parser::_enable_code() const {
  std::string style = get<std::string>("code-style");
  if (style == "none") return {};
  // Checked before "-" becomes "_", so that an error names the style as it was configured.
  // "solarized-dark" is then read from "solarized_dark"; "markdown-style" gets no such change.
  checked_theme_name("code-style", style);
  for (char& c : style)
    if (c == '-') c = '_';
  // One after the other, so the files are read in the order of the page: the first
  // that is missing is the one an error names, whichever compiler built this.
  std::string tags = _get_stylesheet("themes/code/style/" + style);
  tags += _get_script("themes/code/highlight");
  // The start call uses hljs, which the script before it defines, so it must come after.
  tags += kHighlightStart;
  return tags;
}

std::string Parser::_add_custom_css() const {
  std::string css;
  if (!_stylesheet.empty()) {
    if (get<std::string>("include-mode") == "embed")
      css += _make_tag(_style, _read_file(_join_paths({_stylesheet})));
    else
      css += _make_tag(_link, _stylesheet);
  }
  if (!_custom_css.empty()) css += _make_tag(_style, _custom_css);
  return css;
}

std::string Parser::_read_file(const std::string& path) const {
  zyl::check_no_zero_byte(path, "Path");
  std::error_code error;
  // On systems where a folder opens as a stream, it would read as an empty file. The error_code
  // form does not throw: a missing path gives false and the open below fails.
  if (std::filesystem::is_directory(path, error)) throw FileException(path);
  std::ifstream file(path, std::ios::binary);
  if (!file) throw FileException(path);
  std::ostringstream content;
  content << file.rdbuf();
  std::string text = std::move(content).str();
  const size_t end = text.find_last_not_of(" \t\n\v\f\r");
  // With nothing but white space end is npos and the whole text goes; "a\n\n" has end 0 and keeps
  // 1 character.
  text.erase(end == std::string::npos ? 0 : end + 1);
  return text;
}

std::string Parser::_make_tag(const TagTemplate& tag, const std::string& content) const {
  return tag.opening + content + tag.closing;
}

std::string Parser::_join_paths(const std::vector<std::string>& parts) const {
  if (parts.empty()) throw std::runtime_error("Nothing to join!");
  // Root "." with "themes/code/highlight" and "script.js" gives
  // "./themes/code/highlight/script.js". A part that starts with "/" is still appended to the
  // root, and with an empty root the result starts with the first part.
  std::string path = _root;
  for (const std::string& part : parts) {
    if (part.empty()) continue;
    if (!path.empty() && path.back() != '/' && part.front() != '/') path += '/';
    path += part;
  }
  return path;
}

std::string Parser::_escape_script(const std::string& text) const {
  // Compiled once: the expression is fixed.
  static const boost::regex pattern(R"(<\/(script.*?)>)");
  // The doubled backslash in the format gives one: the slash of the closing tag gets a backslash
  // before it, and in a JavaScript string "\/" still means "/".
  return boost::regex_replace(text, pattern, R"(<\\/$1>)", boost::match_not_dot_newline);
}

// --- math -----------------------------------------------------------------------

Parser::MathPair Parser::_extract_math(std::string& text) const {
  // Compiled once: the expressions are fixed.
  static const boost::regex inline_math(R"((?:^|[^$])\$([^$]+?)\$(?!\$))");
  static const boost::regex display_math(R"(\${2}([^$]+?)\${2})");
  MathPair math;
  // The inline expression wants exactly one dollar on either side, so display math is left for the
  // second call. "$a$ and $$b$$" gives the lists {a} and {b} and the text "$0$ and $$0$$": each
  // kind counts from 0.
  math.first = extract_by_index(text, inline_math);
  math.second = extract_by_index(text, display_math);
  return math;
}

void Parser::_convert_math(MathPair& math) const {
  if (!_math) throw std::runtime_error("No math converter set!");
  for (std::string& expression : math.first) expression = _math->render(expression, false);
  for (std::string& expression : math.second) expression = _math->render(expression, true);
}

std::string Parser::_insert_math(std::string text, const MathPair& math) const {
  // One pass per kind; the converted expressions are put in as they are.
  static const boost::regex display_index(R"(\$\$([0-9]+)\$\$)");
  static const boost::regex inline_index(R"(\$([0-9]+)\$)");
  const auto put_back = [](const std::vector<std::string>& expressions) {
    return [&expressions](const boost::smatch& match) {
      const std::string digits = match.str(1);
      // Up to nine digits fit any unsigned long, so std::stoul cannot overflow; longer numbers and
      // indexes outside the list stay in the text as they are.
      if (digits.size() > 9) return match.str(0);
      const size_t index = std::stoul(digits);
      return index < expressions.size() ? expressions[index] : match.str(0);
    };
  };
  // Display first: "$$0$$" also contains "$0$", which the inline pass would take for an inline
  // index.
  text = boost::regex_replace(text, display_index, put_back(math.second));
  return boost::regex_replace(text, inline_index, put_back(math.first));
}

// --- accessors ------------------------------------------------------------------

void Parser::stylesheet(const std::string& path) { _stylesheet = path; }
const std::string& Parser::stylesheet() const { return _stylesheet; }
void Parser::remove_stylesheet() { _stylesheet.clear(); }
void Parser::add_custom_css(const std::string& css) { _custom_css += css; }
const std::string& Parser::custom_css() const { return _custom_css; }
void Parser::clear_custom_css() { _custom_css.clear(); }
void Parser::root(const std::string& folder) { _root = folder; }
const std::string& Parser::root() const { return _root; }
// Takes ownership and destroys the former converter, so pointers got from markdown() end here.
// snippet() needs a converter, whereas the math object may be null until _convert_math() is
// called.
void Parser::markdown(std::unique_ptr<AbstractMarkdown> converter) { _markdown = std::move(converter); }
void Parser::math(std::unique_ptr<AbstractMath> math) { _math = std::move(math); }
const AbstractMarkdown* Parser::markdown() const { return _markdown.get(); }
const AbstractMath* Parser::math() const { return _math.get(); }
AbstractMarkdown* Parser::markdown() { return _markdown.get(); }
AbstractMath* Parser::math() { return _math.get(); }

std::string snippet(const std::string& text) { return Parser(".", "").snippet(text); }

}  // namespace Markdown

std::string markdown2html(const std::string& input_path, const std::string& root,
                          const std::string& output_path, const std::string& markdown_style,
                          const std::string& code_style, const std::string& /*css_path*/) {
  Markdown::Parser parser(".", "");
  // The root applies to theme files; the input and output paths are used as given.
  if (!root.empty()) parser.root(root);
  parser.configure("markdown-style", markdown_style);
  parser.configure("code-style", code_style);
  if (output_path.empty()) return parser.render_file(input_path);
  parser.render_file(input_path, output_path);
  return "OK";
}

std::string mdSnippet2html(const std::string& text, const std::string& root,
                           const std::string& markdown_style) {
  Markdown::Parser parser(".", "");
  if (!root.empty()) parser.root(root);
  parser.configure("markdown-style", markdown_style);
  // The converter alone makes the fragment and no theme file is read, so the root has no effect on
  // it.
  return parser.snippet(text);
}
