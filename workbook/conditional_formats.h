// Conditional formats: excel_setconditionalformatting adds one rule to a sheet from a
// JSON object ("Type" one of TwoColorSliding, ThreeColorSliding, Expression, TopBottom,
// DataBars, IconSet, DuplicateValues, AboveBelowAverage, "TargetRange" and the options
// of that type). The worksheet writer writes the rules (workbook/worksheet_writer.h) and
// the styles writer gives the rules that colour cells their differential formats.
// Adding a rule is allowed on a protected sheet.
#pragma once

#include <cstdint>

#include <nlohmann/json_fwd.hpp>

#include "workbook/workbook_model.h"

namespace zyl {

// Appends a rule to the sheet `sheetID` names; its priority is the number of rules the
// sheet had + 1. Fails, appending nothing, with "SetConditionalFormatting: Invalid or
// unsupported Type", "SetConditionalFormatting: Missing TargetRange", the sheet-handle
// errors and the JSON library's type errors.
void SetConditionalFormatting(int32_t sheetID, const nlohmann::json& options);
// The same for a sheet already resolved.
void AddConditionalFormat(ExcelSheet& sheet, const nlohmann::json& options);

// The `cfRule` type word of a rule type: "colorScale" (both scales), "expression",
// "top10", "dataBar", "iconSet", "duplicateValues", "aboveAverage"; "" for Unset and
// values outside the enumeration.
const char* ConditionalFormattingTypeToXML(ExcelConditionalFormatting::RuleType type);

// True for the rule types that colour matching cells through a differential format
// (expression, top/bottom, duplicate values, above/below average).
bool RuleUsesDifferentialFormat(ExcelConditionalFormatting::RuleType type);
// The fill colour of such a rule's differential format.
const colorInfo& RuleFormatColor(const ExcelConditionalFormatting& rule);

}  // namespace zyl
