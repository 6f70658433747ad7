// Texts that leave the system as C strings: paths, archive entry names, URLs, header
// lines, mail addresses, commands and connection texts. The system reads such a text
// only up to its first zero byte, so a text holding one would act on less than it says
// (delete "important" when "important\0.tmp" was named). Every such text passes
// check_no_zero_byte before anything is done with it; messages that quote a text show
// its zero bytes with show_zero_bytes, since a message is read up to its first zero
// byte too.
#pragma once

#include <string>
#include <string_view>

namespace zyl {

// `text` with every zero byte written as the two characters "\0".
std::string show_zero_bytes(std::string_view text);

// Throws std::invalid_argument `what` + " holds a zero byte: " + the text (through
// show_zero_bytes; a text longer than 200 bytes is cut back to the start of a
// character and followed by "...") when `text` holds a zero byte. With `quoted` false
// the message ends after "holds a zero byte" (a password, a header line).
void check_no_zero_byte(std::string_view text, std::string_view what, bool quoted = true);

}  // namespace zyl
