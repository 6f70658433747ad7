// XML namespaces that more than one part of an xlsx package declares.
#pragma once

#include <string_view>

namespace zyl::xlsx_ns {

inline constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kSpreadsheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kOfficeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* kXr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
inline constexpr const char* kXr2 = "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2";


// Namespaces whose prefixes are dropped from element names when a part is read (the
// spreadsheet, package relationship, content-type and property namespaces).
inline constexpr const char* kLocalNamespaces[] = {
    kSpreadsheetMain,
    "http://purl.oclc.org/ooxml/spreadsheetml/main",
    kPackageRelationships,
    "http://schemas.openxmlformats.org/package/2006/content-types",
    "http://schemas.openxmlformats.org/officeDocument/2006/extended-properties",
    "http://schemas.openxmlformats.org/officeDocument/2006/docPropsVTypes",
};

}  // namespace zyl::xlsx_ns

namespace zyl {

// True for the namespaces of xlsx_ns::kLocalNamespaces.
inline bool IsLocalNamespace(std::string_view uri) {
  for (const char* known : xlsx_ns::kLocalNamespaces)
    if (uri == known) return true;
  return false;
}

}  // namespace zyl
