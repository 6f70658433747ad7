// Literal contents of the constant tables.
#include "compiler/constant_tables.h"

// Word tables that turn a constant word into the text or query that stands for it. Numbers are
// held as text, so "pi" keeps exactly the digits written here. Keys must be unique within a table,
// because a map built from a list silently keeps just one of two equal keys.
const std::unordered_map<std::string, std::string> compileTimeConstantsFloat = {
    {"pi", "3.141592654"},
    {"e", "2.718281828459"},
};

// The values restart at 0 for each group of words: base64enc, md5 and aes128cbc all give "0".
const std::unordered_map<std::string, std::string> compileTimeConstantsInt = {
    {"base64enc", "0"}, {"hexenc", "1"},    {"binary", "2"},    {"md5", "0"},
    {"sha1", "1"},      {"sha256", "2"},    {"sha384", "3"},    {"sha512", "4"},
    {"aes128cbc", "0"}, {"aes192cbc", "1"}, {"aes256cbc", "2"},
};

// The values keep inner capitals that the keys lack, as in linetype_dashdot giving "dashDot", so a
// value can't be derived from its key.
const std::unordered_map<std::string, std::string> compileTimeConstantsString = {
    {"linetype_hair", "hair"},
    {"linetype_dotted", "dotted"},
    {"linetype_dashdot", "dashDot"},
    {"linetype_dashdotdot", "dashDotDot"},
    {"linetype_dashed", "dashed"},
    {"linetype_double", "double"},
    {"linetype_medium", "medium"},
    {"linetype_mediumdashed", "mediumDashed"},
    {"linetype_mediumdashdot", "mediumDashDot"},
    {"linetype_mediumdashdotdot", "mediumDashDotDot"},
    {"linetype_slantdashdot", "slantDashDot"},
    {"linetype_thick", "thick"},
    {"linetype_thin", "thin"},
};

const std::unordered_map<std::string, FileInfoTypes> runtimeConstants = {
    {"ismac", FileInfoTypes::IsMac},
    {"iswindows", FileInfoTypes::IsWindows},
    {"islinux", FileInfoTypes::IsLinux},
    {"isserver", FileInfoTypes::IsServer},
};

const std::map<std::string, std::string> ParenthesisTokens = {
    {"(", ")"},
    {"{", "}"},
    {"[", "]"},
};
