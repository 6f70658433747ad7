// The host simulator's calculation engine: answers the FileMaker calculations that the
// plug-in itself sends.
//
// Understood: text and number literals, + - * / and & on them, Get ( TemporaryPath ),
// Get ( DesktopPath ), Get ( DocumentsPath ), Get ( FileName ), Get ( ApplicationVersion ),
// Get ( CurrentDate ), Get ( CurrentTime ), Get ( CurrentTimestamp ) (local time, or the
// fixed moment a test sets), Get ( ActiveModifierKeys ) (always 0),
// Date ( m; d; y ), Time ( h; m; s ), Timestamp ( date; time ), Let with one assignment or
// a [ ... ] list (to $, $$ or local names), $ and $$ variable reads, and fields that a test
// placed by name. Anything else is a calculation error, answered "?" as the host does.
// Names of functions are matched without regard to case or blanks.
#pragma once

#include "fmx/data.h"

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace fmhost {

// What the Get functions answer.
struct FileInfo {
  std::string file_name = "Simulated";
  std::string application_version = "Pro 21.0.1";
  std::string temporary_path;  // empty: $TMPDIR or /tmp, with a trailing "/"
  std::string desktop_path;    // empty: $HOME/Desktop/
  std::string documents_path;  // empty: $HOME/Documents/
  std::optional<fmx::DateTime> now; // the moment Get ( Current… ) answers; unset: the clock
};

class Evaluator {
 public:
  explicit Evaluator(const FileInfo& file) : file_(file) {}

  // The value of a calculation; "?" (text) for a calculation error.
  fmx::Data evaluate(std::string_view expression);

  // $ and $$ variables, by name with their dollar signs.
  void set_variable(const std::string& name, const fmx::Data& value) { variables_[name] = value; }
  const fmx::Data* variable(const std::string& name) const;
  // Fields a test places: a calculation of exactly this name answers the value.
  void set_field(const std::string& name, const fmx::Data& value) { fields_[name] = value; }
  void clear_variables() { variables_.clear(); }

  const FileInfo& file() const { return file_; }
  FileInfo& file() { return file_; }

 private:
  friend class ExpressionParser;
  FileInfo file_;
  std::map<std::string, fmx::Data> variables_;
  std::map<std::string, fmx::Data> fields_;
};

// Get ( TemporaryPath ) etc. as the simulator answers them for `file`.
std::string temporary_path(const FileInfo& file);
std::string desktop_path(const FileInfo& file);
std::string documents_path(const FileInfo& file);

} // namespace fmhost
