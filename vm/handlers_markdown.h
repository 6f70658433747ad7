// Instructions of the markdown family. Markdown: MARKDOWN2HTML.
// Each is declared here as a static member op_<NAME> and defined in vm/ops_markdown.cpp.
#pragma once

class ZYL_Runtime;

struct MarkdownHandlers {
  using R = ZYL_Runtime;
};
