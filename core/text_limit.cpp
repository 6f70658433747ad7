// The text size limit (see text_limit.h).
#include "core/text_limit.h"

#include <stdexcept>
#include <string>

namespace zyl {

void check_text_size(uint64_t bytes, uint64_t limit) {
  if (bytes > limit) {
    std::string message = "Text result too long: ";
    message.append(std::to_string(bytes)).append(" bytes (limit ").append(std::to_string(limit)).append(")");
    throw std::length_error(message);
  }
}

}  // namespace zyl
