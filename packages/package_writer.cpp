// Package writer: package text to file or memory, then installation.
#include "packages/package_writer.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <ostream>
#include <system_error>
#include <utility>

#include "core/consolle.h"
#include "packages/package_installer.h"
#include "packages/package_state.h"

namespace {

// Turns a compiled product into package text, delivers that text to a file or to the caller's
// string, and then installs the body it was built from. Delivery comes first, so the text survives
// an installation that throws. The file handle is owned by a smart pointer that closes it if an
// exception leaves early.
struct FileCloser {
  void operator()(std::FILE* file) const { std::fclose(file); }
};

// Writes `text` to `path`, replacing its content; a failed write or close is reported.
void write_file(const std::string& path, const std::string& text) {
  std::unique_ptr<std::FILE, FileCloser> file(std::fopen(path.c_str(), "wb"));
  if (!file) throw std::system_error(errno, std::system_category(), "failed to open " + path);
  bool written = std::fwrite(text.data(), 1, text.size(), file.get()) == text.size();
  // Releasing the handle keeps the deleter from closing it a second time. Buffered bytes may reach
  // the disk only during this close, so its result counts as much as that of the write.
  int close_result = std::fclose(file.release());
  if (!written || close_result != 0)
    throw std::system_error(errno, std::system_category(), "failed to write " + path);
}

void report_saved(const std::string& path) {
  std::string message = "\nSaved compiled code to: " + path;
  if (std::ostream* out = install_message_stream()) {
    if (package_progress_stream() != nullptr) *out << message;
    return;
  }
  consolle << message;
}

}  // namespace

void save_product(CompiledPackage& product, const std::string& path, std::string& internal_storage,
                  std::time_t compiled_at) {
  // Must precede building the text, so that the header and the caller's product carry the same
  // name; a name of 120 bytes keeps its first 98.
  if (product.name.size() > kPackageNameMaxLength) product.name.resize(kPackageNameMaxLength);
  PackageText text = build_package_text(product, compiled_at);
  if (std::ostream* progress = package_progress_stream())
    *progress << "\n The package length is " << text.body_size << "\n";

  if (path.empty()) {
    internal_storage = text.full();
  } else {
    write_file(path, text.full());
    report_saved(path);
    internal_storage = path;
  }
  // Moves the body out, so this has to stay the last use of `text`.
  install_package_body(std::move(text.body));
}
