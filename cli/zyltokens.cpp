// zyltokens: prints the tokens of a ZYL source file, one per line, as
// "line:column KIND text". A development aid for the tokenizer.
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>

#include "compiler/tokenizer.h"

namespace {

// The token text with control characters and backslashes made visible.
std::string visible(const std::string& text) {
  std::string out;
  for (char c : text) {
    switch (c) {
    case '\n': out += "\\n"; break;
    case '\r': out += "\\r"; break;
    case '\t': out += "\\t"; break;
    case '\\': out += "\\\\"; break;
    default: out += c;
    }
  }
  return out;
}

} // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::string(argv[1]) == "-h" || std::string(argv[1]) == "--help") {
    std::cerr << "usage: zyltokens SOURCE.zyl\n";
    return 2;
  }
  std::ifstream in(argv[1], std::ios::binary);
  if (!in) {
    std::cerr << "zyltokens: cannot open " << argv[1] << "\n";
    return 1;
  }
  std::ostringstream source;
  source << in.rdbuf();
  for (const toc& token : tokenize(source.str()))
    std::cout << token.line << ':' << token.column << ' ' << tokenKindName(token.kind) << ' '
              << visible(token.text) << '\n';
  return 0;
}
