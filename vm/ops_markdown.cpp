// MARKDOWN2HTML: the stack work around the Markdown page and fragment services.
//
// Values, deepest first: the source (a Markdown file path for mode 0, Markdown text
// for mode 1), optionally "markdown style,code style", optionally the output file of
// a page. The compiler lets markdown2html pass a fourth value; it is removed unread.
// The result takes the source's slot. Failures of the services (files that cannot be
// read or written, refused style names) are raised to the interpreter as they are.
#include <stdexcept>
#include <string>

#include "services/markdown_parser.h"
#include "vm/handlers_markdown.h"
#include "vm/host_state.h"
#include "vm/runtime.h"

using H = MarkdownHandlers;

namespace {

enum class MarkdownForm { Page = 0, Fragment = 1 };

constexpr int kMostValues = 4;
// Styles used when the call names none.
constexpr const char* kDefaultMarkdownStyle = "solarized-dark";
constexpr const char* kDefaultCodeStyle = "monokai";

struct Styles {
  std::string markdown;
  std::string code;
};

// "markdown,code" split at its first comma; without a comma the whole text is the
// Markdown style and the code style is empty.
Styles split_styles(const std::string& styles) {
  const size_t comma = styles.find(',');
  if (comma == std::string::npos) return {styles, ""};
  return {styles.substr(0, comma), styles.substr(comma + 1)};
}

}  // namespace

void H::op_MARKDOWN2HTML(R& rt, int) {
  const int mode = rt.operand(1);
  const int count = rt.operand(2);
  if (mode != static_cast<int>(MarkdownForm::Page) && mode != static_cast<int>(MarkdownForm::Fragment))
    return;
  if (count < 1 || count > kMostValues)
    throw std::invalid_argument("MARKDOWN2HTML: argument count " + std::to_string(count) +
                                " outside 1 to " + std::to_string(kMostValues));
  rt.__stackcheck(count, rt.pc);
  const int deepest = rt.sp - count + 1;
  const std::string source = rt.getstringfromstack(deepest);
  const Styles styles = count >= 2 ? split_styles(rt.getstringfromstack(deepest + 1))
                                   : Styles{kDefaultMarkdownStyle, kDefaultCodeStyle};
  const RunHostState& options = host_state(rt);
  if (mode == static_cast<int>(MarkdownForm::Fragment)) {
    rt.set_result_text(count, mdSnippet2html(source, options.option1, styles.markdown));
    return;
  }
  const std::string output = count >= 3 ? rt.getstringfromstack(deepest + 2) : std::string();
  rt.set_result_text(count, markdown2html(source, options.option1, output, styles.markdown, styles.code, options.option0));
}
