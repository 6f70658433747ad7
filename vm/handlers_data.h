// Instruction handlers of the data model: user-array elements, complex stores into
// arrays, JSON and XML variables and references, JSON and XML values, FileMaker
// evaluation and container values.
//
// Variables are named by one index throughout: 0 or more is an absolute slot of the
// run's locals (frame base already added), a negative v the global ~v of the current
// package. JSON and XML references (jsonref, xmlref cells) hold such an index and a
// path and are resolved again at each use; a reference to a global also names the
// package whose global it is (referenceIndex), so that it reaches that global when it
// is handed to a function of another package. Errors are std::runtime_error or
// std::invalid_argument with the language's messages; a failing store leaves its
// target as it was and the stack unpopped.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json_fwd.hpp>

#include "library/json_values.h"
#include "library/xml_fwd.h"

class ZYL_Runtime;
class vstack;
struct arrdefs;
struct arr_cell;

struct DataHandlers {
  using R = ZYL_Runtime;

  // Declarations, resets and clears (ops_arrays.cpp).
  static void op_DECLP(R&, int);
  static void op_STOZL(R&, int);
  static void op_STOZG(R&, int);
  static void op_CLEARVARIABLE(R&, int);

  // Element loads, stores and counts of arrays, JSON and XML variables (ops_arrays.cpp).
  static void op_LDARRVAL(R&, int);
  static void op_LDARRVAG(R&, int);
  static void op_STARRVAL(R&, int);
  static void op_STARRVAG(R&, int);
  static void op_SIZEOFL(R&, int);
  static void op_SIZEOFG(R&, int);

  // JSON values (ops_json.cpp).
  static void op_JSON2STRING(R&, int);
  static void op_CONVERT2JSON(R&, int);
  static void op_LISTKEYS(R&, int);
  static void op_FINDELEMENT(R&, int);

  // XML values (ops_xml.cpp).
  static void op_CONVERT2XML(R&, int);
  static void op_XML2STRING(R&, int);
  static void op_SETXMLATTR(R&, int);
  static void op_GETXMLATTR(R&, int);
  static void op_HASXMLATTR(R&, int);

  // FileMaker evaluation and containers (ops_fmdata*.cpp).
  static void op_EVAL(R&, int);
  static void op_CONTAINER_LOADFILE(R&, int);
  static void op_GETCONTAINER(R&, int);
  static void op_CONTAINER_GETDATA(R&, int);
  static void op_CONTAINER_GETFILENAME(R&, int);
  static void op_GET_IMAGESIZE(R&, int);
};

// The variable an index names (see above); "Array check error" when out of range.
vstack& variableAt(ZYL_Runtime& rt, int32_t index);
// The index a reference to variable `index` holds: a local's as it is, a global's with
// the current package's place in the installed-package list beside its number.
int32_t referenceIndex(const ZYL_Runtime& rt, int32_t index);
// The variable index a variable operand names: a local of the current frame by its
// number (>= 0), a global by the complement of its number, which stays as it is.
int32_t variableOfOperand(const ZYL_Runtime& rt, int operand);

// Store of the top (and, for arrays, the `value_count` cells up to it) into a variable
// of type array, xml, json, jsonref or xmlref: whole-array assignment, moves of XML
// and JSON values, conversions between them and writes through references. The
// caller pops the last cell.
void StoreGStoreLcomplex(ZYL_Runtime& rt, vstack& target, int value_count);

// The JSON node a jsonref designates (missing object members are created); the
// variable must be a json variable with a value: "JSON allocation error. ".
nlohmann::json& GetJsonFromJSONref(ZYL_Runtime& rt, const vstack& reference);
// The element an xmlref designates; null when the document is empty and `create` is
// false... see findXmlNode. A cell of another type: "Getting ref from ref, not being a
// reference".
tinyxml2::XMLElement* GetXMLFromXMLref(ZYL_Runtime& rt, const vstack& reference, bool create);
// The value a reference cell stands for, as an xml or json cell of its own (a copy of the
// referenced element or JSON value); any other cell is returned as it is. A run's result
// goes through this, so that it does not refer into the locals of a finished frame.
vstack valueOfReference(ZYL_Runtime& rt, const vstack& cell);
// The document of the variable an xmlref names; "XML allocation error." without one.
tinyxml2::XMLDocument& xmlDocumentOfReference(ZYL_Runtime& rt, const vstack& reference);

// JSON of a user array (one element per top-level cell, keys not written) and of one
// array cell (a nested cell: an array of its sub-cells).
nlohmann::json arrDefsToJson(ZYL_Runtime& rt, const arrdefs& array);
nlohmann::json arrCellToJson(ZYL_Runtime& rt, const arr_cell& cell);
// The assignment form of a stack cell as JSON: numbers (bools and dates as integers),
// text as a JSON string, json and jsonref copies, anything else null.
nlohmann::json getJsonFromStack(ZYL_Runtime& rt, int i);
// A view of a cell for the JSON and XML library; an array's JSON form goes to
// `scratch` (kept alive by the caller).
zyl::ValueView viewOfCell(ZYL_Runtime& rt, const vstack& cell, nlohmann::json& scratch);

// Releases the data of container record `index` (no-op when out of range or empty).
void releaseContainerData(ZYL_Runtime& rt, int32_t index);

// Text forms of json/jsonref and xml/xmlref cells (results of runs, text conversion).
std::string jsonCellText(ZYL_Runtime& rt, const vstack& cell);
std::string ConvertXMLtoString(ZYL_Runtime& rt, const vstack& cell);
