# Writes a C++ source that defines embedded_bootstrap_package() (cli/bootstrap_package.h)
# with the bytes of a compiled package file, kept byte for byte (CR included).
#   cmake -DINPUT=<package file> -DOUTPUT=<source file> -P embed_package_text.cmake
file(READ "${INPUT}" hex HEX)
if(hex STREQUAL "")
  message(FATAL_ERROR "The package file is empty or missing: ${INPUT}")
endif()
string(REGEX REPLACE "([0-9a-f][0-9a-f])" "0x\\1," bytes "${hex}")
string(REGEX REPLACE "(0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,0x..,)" "\\1\n" bytes "${bytes}")
file(WRITE "${OUTPUT}.tmp"
"// Generated at build time from the compiled bootstrap package; do not edit.
#include \"cli/bootstrap_package.h\"

namespace {

constexpr unsigned char kPackageText[] = {
${bytes}
};

} // namespace

std::string_view embedded_bootstrap_package() {
  return {reinterpret_cast<const char*>(kPackageText), sizeof kPackageText};
}
")
file(COPY_FILE "${OUTPUT}.tmp" "${OUTPUT}" ONLY_IF_DIFFERENT)
file(REMOVE "${OUTPUT}.tmp")
