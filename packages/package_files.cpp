// Where a package file goes (see package_files.h).
#include "packages/package_files.h"

std::string replaceExt(const std::string& path, std::string_view extension) {
  const std::size_t slash = path.rfind('/');
  const std::size_t name_start = slash == std::string::npos ? 0 : slash + 1;
  const std::size_t dot = path.rfind('.');
  // In "dir.v2/main" the last dot is at 3 but the name starts at 7, so ".kvComp" is appended and
  // the folder name stays intact.
  if (dot == std::string::npos || dot < name_start)
    return path + "." + std::string(extension);
  std::string result = path;
  result.replace(dot + 1, extension.size(), extension);
  return result;
}
