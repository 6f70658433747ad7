// What zylhost reads and writes, kept apart from its main so that tests can use it:
// typed arguments ("num:3.5", "date:2024-03-01", "time:10:30:00", "ts:2024-03-01 10:30:00",
// "file:PATH", "text:..."), the fields of a script line, and the printed forms of a
// result (plain text, or one JSON object per call).
#pragma once

#include "fmx/data.h"

#include <string>
#include <string_view>
#include <vector>

namespace fmhost {

// One argument as the host passes it. Text unless prefixed; throws
// std::invalid_argument naming the argument when a prefixed value is malformed or a
// file cannot be read.
fmx::Data parse_argument(std::string_view argument);

// A container holding the file at path: "FNAM" with the file name, and the bytes under
// the stream type of its extension ("JPEG", "PNGf", "PDF ", ... or "FILE").
fmx::Data container_from_file(const std::string& path);

// The fields of one script line (split at tabs; \t, \n, \r, \0 and \\ unescaped). An empty
// line or a line starting with "#" gives no fields.
std::vector<std::string> script_line_fields(std::string_view line);

// "text", "number", "date", "time", "timestamp", "container" or "empty".
std::string result_type_name(const fmx::Data& result);

// A result as zylhost prints it without --json: the text of the value; dates and times in
// ISO form; a container as "[container NAME, N bytes]".
std::string result_text(const fmx::Data& result);

// The compiler's messages in a compile console or error text: each "FATAL ERROR: " or
// "WARNING: " line with the ">At Line number ..." line after it (a message's own line
// breaks included), one per line, without the source listing and progress lines around
// them. Empty when there are none.
std::string compiler_messages(std::string_view console);

// {"function": …, "code": …, "type": …, "result": …} on one line. Numbers are JSON
// numbers; a container is {"file": NAME, "streams": {TYPE: SIZE, …}}.
std::string result_json(std::string_view function, int code, const fmx::Data& result);

} // namespace fmhost
