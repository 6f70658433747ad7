// The XML and JSON holders that xml and json value cells own.
//
// Included only by code that works on documents (the value cell itself and the JSON
// and XML library code); everything else sees the forward declarations of vstack.h.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>
#include <tinyxml2.h>

// An XML document owned by one xml cell. `tag` is copied with the document and read
// by nothing.
struct XML_type {
  uint32_t tag = 0;
  tinyxml2::XMLDocument doc{true, tinyxml2::PRESERVE_WHITESPACE};
};

// A JSON value owned by one json cell; null when created.
struct JSON_type {
  uint32_t tag = 0;
  nlohmann::json value;
};
