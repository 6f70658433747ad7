// The text of a string item as the file format stores it, for shared strings and for
// texts written inline in a cell alike.
#pragma once

#include <string>
#include <string_view>

namespace zyl {

// `text` with the characters XML 1.0 cannot carry unchanged (controls other than tab and
// line feed; a carriage return would come back as a line feed) written as "_xHHHH_", and
// the underscore of a literal "_xHHHH_" written as "_x005F_", so that a reader decoding
// these escapes gets the text back unchanged.
std::string EscapeStringItem(std::string_view text);

}  // namespace zyl
