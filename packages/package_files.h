// Where a package file goes: the package extension and the rule that derives a package
// path from a source path. ZYLcompiler (its -o path or input) and the plug-in's
// ZYL_CompileFile both follow it, so a package never takes its source's own path.
#pragma once

#include <string>
#include <string_view>

// Extension of package files.
inline constexpr std::string_view kPackageExtension = "kvComp";

// The path with its file name's extension replaced: the characters after the last
// "." of the file name are overwritten by `extension`, as many as it has (b.source12
// gives b.kvComp12). A dot in a folder name is not an extension; a file name without
// a dot gets "." + extension appended, so the result never equals a path that has no
// extension.
std::string replaceExt(const std::string& path, std::string_view extension);
