// Temporary folders with theme files for the Markdown page tests.
#pragma once

#include <filesystem>
#include <string>

// A fresh folder under the temporary folder, removed with everything in it.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  // The path of `relative` inside the folder, as text.
  std::string at(const std::string& relative) const;
  // Writes `content` to `relative`, making its folders.
  void write(const std::string& relative, const std::string& content) const;
  // The content of `relative`; "" when it cannot be read.
  std::string read(const std::string& relative) const;

 private:
  std::filesystem::path path_;
};
