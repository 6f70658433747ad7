// libFuzzer entry for the Markdown converter: the first two bytes are the extension
// flag word, the rest is the Markdown text, rendered by one converter. A crash, a
// sanitizer report, a hang or runaway memory is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "services/markdown.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static Markdown::Markdown converter;
  converter.settings(static_cast<unsigned short>(data[0] | (data[1] << 8)));
  const std::string text(reinterpret_cast<const char*>(data) + 2, size - 2);
  converter.render(text);
  return 0;
}
