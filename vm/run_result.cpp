// The answer of one function run as plain values (see run_result.h).
#include "vm/run_result.h"

#include <stdexcept>
#include <utility>

#include "library/json_values.h"
#include "library/xml_values.h"
#include "vm/value_holders.h"

namespace {

RunResult with_kind(RunResult::Kind kind) {
  RunResult result;
  result.kind = kind;
  return result;
}

RunResult number_result(double number) {
  RunResult result = with_kind(RunResult::Kind::kNumber);
  result.number = number;
  return result;
}

RunResult text_result(std::string text) {
  RunResult result = with_kind(RunResult::Kind::kText);
  result.text = std::move(text);
  return result;
}

std::string json_text_of(const vstack& cell) {
  // A JSON cell without its holder stops here, before the dereference below; xml_text_of instead
  // passes a null root on.
  if (!cell.json())
    throw std::runtime_error("JSON allocation error. ");
  return zyl::json2string(cell.json()->value);
}

std::string xml_text_of(const vstack& cell) {
  // A cell without a document and a document without a root element both reach the converter as a
  // null pointer.
  return zyl::ConvertXMLtoString(cell.xml() ? cell.xml()->doc.RootElement() : nullptr);
}

// The cell carries only an index into the host's container records; the data itself lives there
// until this call takes it.
RunResult container_result(ZYL_Runtime& runtime, const vstack& cell) {
  const std::int32_t index = cell.ival;
  // Only -1 means "no container"; -2, say, falls through to the next test and gives
  // kContainerMissing.
  if (index == -1)
    return with_kind(RunResult::Kind::kContainerNone);
  // The order matters: negative values go before the cast to an unsigned size, and `host`, null
  // until first used, is tested before its records are read.
  if (index < 0 || !runtime.host || static_cast<std::size_t>(index) >= runtime.host->containers.size() ||
      !runtime.host->containers[static_cast<std::size_t>(index)].data)
    return with_kind(RunResult::Kind::kContainerMissing);
  RunResult result = with_kind(RunResult::Kind::kContainer);
  // The record stays in place but loses its data, so a second call for the same index answers
  // kContainerMissing.
  result.container = std::move(runtime.host->containers[static_cast<std::size_t>(index)].data);
  return result;
}

} // namespace

RunResult make_run_result(ZYL_Runtime& runtime, vstack cell, bool render_xml_and_references) {
  switch (cell.type) {
    case TYPE_UNDEFINED: return with_kind(RunResult::Kind::kUndefined);
    case TYPE_INT:
    case TYPE_BOOL: return number_result(static_cast<double>(cell.ival));
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    // A double holds whole numbers exactly only up to 2^53: 9007199254740993 arrives as
    // 9007199254740992.
    case TYPE_TIMESTAMP: return number_result(static_cast<double>(cell.lval));
    // `cell` is this function's own copy, so its text can be given away.
    case TYPE_STRING: return text_result(std::move(cell.text));
    case TYPE_DOUBLE: return number_result(cell.dval);
    case TYPE_ARRAY: return with_kind(RunResult::Kind::kArray);
    case TYPE_XML:
      if (!render_xml_and_references)
        return with_kind(RunResult::Kind::kXmlDocument);
      return text_result(xml_text_of(cell));
    // Rendered whatever the flag says, unlike the JSON reference below.
    case TYPE_JSON: return text_result(json_text_of(cell));
    case TYPE_JSONREF:
      if (!render_xml_and_references)
        return with_kind(RunResult::Kind::kNothing);
      return text_result(json_text_of(cell));
    case TYPE_XMLREF:
      if (!render_xml_and_references)
        return with_kind(RunResult::Kind::kNothing);
      return text_result(xml_text_of(cell));
    case TYPE_CONTAINER: return container_result(runtime, cell);
    default: return with_kind(RunResult::Kind::kNothing);
  }
}
