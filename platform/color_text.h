// Colour texts: the normaliser shared by the drop-zone options and the workbook's
// colours. Every colour is stored as eight upper-case hexadecimal digits, alpha first.
#pragma once

#include <string>

// Normalises a colour text to "AARRGGBB": an empty text stays empty; one leading "#" is
// dropped; the 18 colour names (black, white, red, green, blue, yellow, cyan, magenta,
// gray, grey, silver, maroon, olive, lime, teal, navy, purple, orange; any case) give "FF"
// and their digits; 3, 6 or 8 hexadecimal digits are upper-cased, 3 digits doubled and 3
// or 6 given the prefix "FF". Throws std::invalid_argument "Invalid color format: " +
// text for any other length and "Invalid RGB color value: " + text for a character that
// is not a hexadecimal digit (the text as given).
std::string NormalizeColor(const std::string& text);
