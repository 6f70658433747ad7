// Pixel size of an image file through stb_image's header reader.
#include "library/image_size.h"

#include <cerrno>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>

// The reader's functions stay private to this file, so another user of stb_image in
// the same program cannot clash with them.
#define STB_IMAGE_STATIC
#define STB_IMAGE_IMPLEMENTATION
#if defined(__GNUC__)
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wunused-function"
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
#pragma GCC diagnostic ignored "-Wsign-compare"
#if !defined(__clang__)
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#endif
#endif
#include <stb/stb_image.h>
#if defined(__GNUC__)
#pragma GCC diagnostic pop
#endif

namespace zyl {

namespace {

struct FileCloser {
  void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

}  // namespace

bool GetImageSize(const std::string& path, int& width, int& height, std::string& reason) {
  if (path.find('\0') != std::string::npos) {  // the system would open a cut path
    reason = "the path holds a zero byte";
    return false;
  }
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
  if (!file) {
    reason = std::strerror(errno);
    return false;
  }
  int components = 0;
  if (stbi_info_from_file(file.get(), &width, &height, &components) == 0) {
    reason = "not a picture in a known format";
    return false;
  }
  // A BMP stored top-down gives its height negative in the header.
  if (height < 0 && height != INT_MIN) height = -height;
  if (width <= 0 || height <= 0) {
    reason = "the picture's header gives no valid size";
    return false;
  }
  return true;
}

bool GetImageSize(const std::string& path, int& width, int& height) {
  std::string reason;
  return GetImageSize(path, width, height, reason);
}

}  // namespace zyl
