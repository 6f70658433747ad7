// The console buffer (see consolle.h).
#include "core/consolle.h"

#include <utility>

std::ostringstream consolle;

std::string consolle_text() { return consolle.str(); }

std::string consolle_take() {
  std::string text = consolle.str();
  consolle_clear();
  return text;
}

void consolle_clear() {
  consolle.str(std::string());
  consolle.clear();
}
