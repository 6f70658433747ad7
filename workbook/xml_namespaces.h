// XML namespaces that more than one part of an xlsx package declares.
#pragma once

namespace zyl::xlsx_ns {

inline constexpr const char* kPackageRelationships =
    "http://schemas.openxmlformats.org/package/2006/relationships";
inline constexpr const char* kSpreadsheetMain = "http://schemas.openxmlformats.org/spreadsheetml/2006/main";
inline constexpr const char* kOfficeRelationships =
    "http://schemas.openxmlformats.org/officeDocument/2006/relationships";
inline constexpr const char* kMarkupCompatibility = "http://schemas.openxmlformats.org/markup-compatibility/2006";
inline constexpr const char* kXr = "http://schemas.microsoft.com/office/spreadsheetml/2014/revision";
inline constexpr const char* kXr2 = "http://schemas.microsoft.com/office/spreadsheetml/2015/revision2";

}  // namespace zyl::xlsx_ns
