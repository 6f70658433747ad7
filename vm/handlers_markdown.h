// Instructions of the markdown family. Markdown: MARKDOWN2HTML.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_markdown.cpp.
#pragma once

class ZYL_Runtime;

struct MarkdownHandlers {
  using R = ZYL_Runtime;

  // MARKDOWN2HTML mode n: mode 0 makes the HTML page of a Markdown file, mode 1 the
  // HTML fragment of a Markdown text; the root folder and CSS path come from the
  // run's option1 and option0 (SETOPTION 1 and 0, vm/host_state.h).
  static void op_MARKDOWN2HTML(R&, int);
};
