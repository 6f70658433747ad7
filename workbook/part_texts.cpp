// Checks of the texts a script sets against what a workbook part can carry.
#include "workbook/part_texts.h"

#include <cstdio>
#include <stdexcept>

#include <nlohmann/json.hpp>

namespace zyl {
namespace {

// Decodes a text as UTF-8 from the front and stops at the first fault, either a broken sequence or
// a character that the kind of text cannot carry. The JSON check walks arrays and objects
// recursively with one path string that grows on the way down, and hands each string value to
// CheckPartText, which throws on a fault. Object keys appear in the path but are not checked
// themselves.
bool isContinuation(unsigned char byte) { return (byte & 0xC0) == 0x80; }

PartTextFault notUtf8(size_t position) { return {PartTextFault::NotUtf8, position, 0}; }

void checkPath(const nlohmann::json& value, std::string& place) {
  if (value.is_string()) {
    CheckPartText(value.get_ref<const std::string&>(), place);
  } else if (value.is_array()) {
    // The path is cut back to this length after each element, so element 1 is named [1] and not
    // [0][1].
    const size_t length = place.size();
    for (size_t i = 0; i < value.size(); ++i) {
      place += '[' + std::to_string(i) + ']';
      checkPath(value[i], place);
      place.resize(length);
    }
  } else if (value.is_object()) {
    const size_t length = place.size();
    for (const auto& [key, member] : value.items()) {
      place += " \"";
      place += key;
      place += '"';
      checkPath(member, place);
      place.resize(length);
    }
  }
}

}  // namespace

PartTextFault FindPartTextFault(std::string_view text, PartText kind) {
  const size_t size = text.size();
  for (size_t i = 0; i < size;) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead >= 0x20 && lead < 0x80) {
      ++i;
      continue;
    }
    if (lead < 0x20) {
      if (kind == PartText::Plain && lead != '\t' && lead != '\n' && lead != '\r')
        return {PartTextFault::Character, i, lead};
      ++i;
      continue;
    }
    size_t length = 0;
    uint32_t code = 0;
    // The smallest code a sequence of this length may hold; a lower one is an overlong form. E0 80
    // 80 passes the lead and continuation tests but decodes to 0, below 0x800, and is refused.
    uint32_t least = 0;
    if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, code = lead & 0x1Fu, least = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
      length = 3, code = lead & 0x0Fu, least = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, code = lead & 0x07u, least = 0x10000;
    } else {
      return notUtf8(i);
    }
    // Tested before the loop, which would otherwise read past the end of a text cut off inside a
    // sequence.
    if (i + length > size) return notUtf8(i);
    for (size_t k = 1; k < length; ++k) {
      const auto byte = static_cast<unsigned char>(text[i + k]);
      if (!isContinuation(byte)) return notUtf8(i);
      code = (code << 6) | (byte & 0x3Fu);
    }
    if (code < least || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return notUtf8(i);
    if (kind == PartText::Plain && (code == 0xFFFE || code == 0xFFFF))
      return {PartTextFault::Character, i, code};
    i += length;
  }
  return {};
}

void ThrowPartTextFault(const PartTextFault& fault, std::string_view text, std::string_view place) {
  char detail[64];
  if (fault.what == PartTextFault::NotUtf8) {
    // The message counts bytes from 1, the fault from 0.
    std::snprintf(detail, sizeof detail, " (byte 0x%02X at position %zu)",
                  static_cast<unsigned>(static_cast<unsigned char>(text[fault.position])),
                  fault.position + 1);
    throw std::runtime_error("Text not UTF-8 in " + std::string(place) + detail);
  }
  std::snprintf(detail, sizeof detail, "U+%04X", static_cast<unsigned>(fault.character));
  throw std::runtime_error("Character " + std::string(detail) + " in " + std::string(place) +
                           " cannot be stored in a workbook file");
}

void CheckPartTexts(const nlohmann::json& value, std::string_view place) {
  std::string path(place);
  checkPath(value, path);
}

}  // namespace zyl
