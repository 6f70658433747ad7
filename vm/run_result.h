// The answer of one function run as plain values, for the plug-in's run functions.
//
// make_run_result turns the cell execute_Function returned into a kind and, where the
// kind has one, a number, a text or the container's data, so that callers never read
// value cells, container records or JSON and XML holders. The text of an XML document
// and of JSON and XML references is made only when asked for (the run by name answers
// them, the run by function ID does not). Throws std::runtime_error "JSON allocation
// error. " for a JSON cell without its document.
#pragma once

#include <memory>
#include <string>

#include "vm/host_state.h"
#include "vm/runtime.h"

struct RunResult {
  enum class Kind {
    kNothing,           // a type without a FileMaker form (or not rendered): no result
    kUndefined,         // the function returned no value
    kNumber,            // `number`
    kText,              // `text`
    kArray,             // an array, which has no FileMaker form
    kXmlDocument,       // an XML document whose text was not asked for
    kContainer,         // `container` holds the data
    kContainerNone,     // a container cell that names no container
    kContainerMissing,  // a container cell whose record holds no data
  };
  Kind kind = Kind::kNothing;
  double number = 0;
  std::string text;
  std::unique_ptr<fmx::BinaryData, BinaryDataDeleter> container;
};

// The answer of `cell`, taken from `runtime` (a container's data is moved out of it).
RunResult make_run_result(ZYL_Runtime& runtime, vstack cell, bool render_xml_and_references);
