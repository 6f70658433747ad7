// What a run keeps for the host and the services, beside the machine's registers and
// stacks (vm/runtime.h): its container values, the last HTTP response's status and
// headers, and the Markdown options; and the operations that move values between a
// run and FileMaker: arguments in, EVAL, container values.
//
// The state is made on a run's first use of it, so that runs which never touch the
// host pay nothing for it. Used by one thread only, like its runtime.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "vm/runtime.h"

namespace fmx {
class BinaryData;
class DataVect;
class ExprEnv;
class Text;
}  // namespace fmx

// The data of one container value of a run (FileMaker's streams); the record owns it.
struct BinaryDataDeleter {
  void operator()(fmx::BinaryData* data) const noexcept;
};
struct FileMakerContainer {
  std::unique_ptr<fmx::BinaryData, BinaryDataDeleter> data;  // none: the record holds no data
};

struct RunHostState {
  std::vector<FileMakerContainer> containers;  // container values; a container cell's ival indexes it
  std::string option0;           // SETOPTION 0, read by the Markdown operation
  std::string option1;           // SETOPTION 1
  int32_t response_status = 0;   // status of the last HTTP request of this run
  std::string response_headers;  // headers of the last HTTP request of this run
};

// The run's host state, made on first use.
inline RunHostState& host_state(ZYL_Runtime& rt) {
  if (!rt.host) rt.host = std::make_unique<RunHostState>();
  return *rt.host;
}

// FileMaker arguments. parseAndMatchParameters pushes arguments 1..size-1 converted
// by the declared parameter types (argument k uses types[k-1]); a failing argument is
// reported on standard error ("Error processing parameter k: …") and rethrown.
// addParameterToStack pushes one text argument of a ZYLU_ function converted to `type`.
void parseAndMatchParameters(ZYL_Runtime& rt, const fmx::DataVect& args, const std::vector<var_types>& types);
void addParameterToStack(ZYL_Runtime& rt, var_types type, const std::string& text);

// EVAL with n operands: 0 evaluates the top's text in FileMaker (the top becomes the
// result), 1 sets the FileMaker variable named by the top from the cell below.
void EvaluateFileMaker(ZYL_Runtime& rt, const fmx::ExprEnv& env, int n);

// Container values (records in the host state's `containers`, indexed by a container
// cell's ival).
void Container_LoadFile(ZYL_Runtime& rt, vstack& cell, const std::string& path);
void GetFMContainer(ZYL_Runtime& rt, const fmx::ExprEnv& env);
std::string Container_GetData(const ZYL_Runtime& rt, const vstack& cell, const std::string& type);
std::string Container_GetFileName(const ZYL_Runtime& rt, const vstack& cell);
uint32_t Container_GetSize(const ZYL_Runtime& rt, const vstack& cell);

// Evaluates one FileMaker expression and returns its result as UTF-8 text.
std::string evalFM(const fmx::ExprEnv& env, const std::string& expression);
// Learns the file's decimal point and date format, FileMaker's version and whether it
// is a server (process-wide values of vm/runtime_state.h); once per process.
void auto_detect_locale(const fmx::ExprEnv& env);
// Container stream code of a file name by its extension ("JPEG", "PNGf", …, "FILE").
std::string getContainerTypeFromFileName(const std::string& name);
// A host text as UTF-8, zero bytes included (ReadTextAsUTF8); a host failure gives the
// empty text, and a text over the text limit throws the limit's std::length_error.
std::string TextAsUTF8String2(const fmx::Text& text);
