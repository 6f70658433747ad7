// The text of a string item as the file format stores it, for shared strings and for
// texts written inline in a cell alike.
#pragma once

#include <string>
#include <string_view>

namespace zyl {

// `text` with the characters XML 1.0 cannot carry unchanged (controls other than tab and
// line feed, since a carriage return would come back as a line feed, and U+FFFE and
// U+FFFF) written as "_xHHHH_", and the underscore of a literal "_xHHHH_" written as
// "_x005F_", so that a reader decoding these escapes gets the text back unchanged.
// `text` is valid UTF-8 (the texts a cell takes are checked when they are set).
std::string EscapeStringItem(std::string_view text);

// Appends `text` as a file's string item holds it, with each "_xHHHH_" (hex digits in
// either case) read back as the UTF-16 unit it names: "_x000D_" is a carriage return,
// "_x005F_" an underscore, and an escaped surrogate pair one character. An escape of a
// lone surrogate, which no text can hold, stays as it stands.
void AppendDecodedStringItem(std::string& out, std::string_view text);

}  // namespace zyl
