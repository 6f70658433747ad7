// Shared pieces of the SQL instruction tests: a host whose file SQL runs on the
// simulator's SQLite file, a run with that host that keeps its runtime (so that arrays
// can be read afterwards), and assembler snippets for locals the SQL code can find.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "fmhost/sql_file.h"
#include "fmx/expr_env.h"
#include "tests/vm/vm_test_support.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

// A host that answers ExecuteFileSQL from an SQLite file and records what it was sent.
class SqlFileHost : public fmx::Host {
 public:
  fmx::errcode evaluate(const fmx::ExprEnv&, const fmx::Text&, fmx::Data&, fmx::ErrorRecord&) override;
  fmx::errcode execute_file_sql(const fmx::ExprEnv&, const fmx::Text& statement, const fmx::Text& file_name,
                                const fmx::DataVect& parameters, fmx::RowVect& result,
                                fmx::ErrorRecord&) override;
  fmx::errcode register_function(const fmx::FunctionRegistration&, fmx::ErrorRecord&) override { return 0; }
  fmx::errcode unregister_function(const fmx::QuadChar&, std::int16_t, fmx::ErrorRecord&) override { return 0; }
  fmx::errcode start_script(const fmx::Text&, const fmx::Text&, std::uint8_t, const fmx::Data&,
                            fmx::ErrorRecord&) override {
    return 0;
  }

  fmhost::SqlFile file;
  std::vector<std::string> sent;  // statements as they reached the file
};

// One local of the assembled function "main": its name, var_types number, and for
// arrays the element type. Locals get slots in order.
struct Local {
  std::string name;
  int type;
  int element = 0;
};

// Assembler text declaring `locals` in "main", with the "loc170@/main/name/slot/type"
// pool lines through which SQL placeholders and INTO lists find them.
std::string declare_locals(const std::vector<Local>& locals);
// "LDSTR <quoted text>" and a line end.
std::string ldstr(const std::string& text);

class SqlVmTest : public VmTest {
 protected:
  void SetUp() override;
  void TearDown() override;

  // Installs `body` as "main" (ends with RETURN 1) and runs it with the host; the
  // runtime stays in `runtime` until the next run.
  vstack run_main(const std::string& body);
  std::string shown(const std::string& body) { return show(run_main(body)); }
  // The texts (and keys) of the user array an array cell refers to.
  std::vector<std::string> array_texts(const vstack& cell) const;
  std::vector<std::string> array_keys(const vstack& cell) const;

  SqlFileHost host;
  fmx::ExprEnv env{&host};
  std::unique_ptr<ZYL_Runtime> runtime;
};

// The message of a run that ended with an error ("" for a normal result).
std::string error_of(const vstack& cell);
