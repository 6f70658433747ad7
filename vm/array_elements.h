// The plain case of element loads and stores of arrays of numbers and of texts, shared
// by the LDARRVAL/STARRVAL handlers, the interpreter loop's fast paths
// (vm/text_element_steps.h) and the loop plans, so that all give an element the same
// value.
// Internal to vm/.
#pragma once

#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "vm/numeric_cells.h"
#include "vm/user_arrays.h"

// True when the array's elements are numbers that the functions below read and write.
[[gnu::always_inline]] inline bool holds_numbers(const arrdefs& array) { return is_numeric_kind(array.elem_type); }
// True when the array's elements are texts in general cells, which load_text_element and
// store_text_element read and write.
[[gnu::always_inline]] inline bool holds_texts(const arrdefs& array) {
  return array.elem_type == TYPE_STRING && !array.typed;
}

// The slot of a typed array that holds `cell`'s number for an element type whose field
// is F (number_field), and the reverse: the slot's number into the cell's field F. The
// one reading and writing of slots, for every layer; the forms taking the element type
// choose F from it.
template <NumberField F>
[[gnu::always_inline]] inline NumberSlot slot_from_field(const vstack& cell) {
  NumberSlot slot{};
  if constexpr (F == kIntField)
    slot.whole = cell.ival;
  else if constexpr (F == kLongField)
    slot.whole = cell.lval;
  else
    slot.real = cell.dval;
  return slot;
}
template <NumberField F>
[[gnu::always_inline]] inline void field_from_slot(vstack& cell, NumberSlot slot) {
  if constexpr (F == kIntField)
    cell.ival = static_cast<int32_t>(slot.whole);
  else if constexpr (F == kLongField)
    cell.lval = slot.whole;
  else
    cell.dval = slot.real;
}
[[gnu::always_inline]] inline NumberSlot slot_from_field(const vstack& cell, var_types element) {
  switch (number_field(element)) {
    case kIntField: return slot_from_field<kIntField>(cell);
    case kLongField: return slot_from_field<kLongField>(cell);
    default: return slot_from_field<kDoubleField>(cell);
  }
}
[[gnu::always_inline]] inline void field_from_slot(vstack& cell, var_types element, NumberSlot slot) {
  switch (number_field(element)) {
    case kIntField: field_from_slot<kIntField>(cell, slot); break;
    case kLongField: field_from_slot<kLongField>(cell, slot); break;
    default: field_from_slot<kDoubleField>(cell, slot); break;
  }
}

// The bounds of element loads and stores, for every layer: the 0-based position of
// element `index` (1-based) of an array of `size` elements when a load reads one (the
// element exists; else the instruction raises "Index out of range") …
[[gnu::always_inline]] inline bool element_position(int64_t index, size_t size, size_t& position) {
  const auto at = static_cast<uint64_t>(index - 1);
  if (at >= size) return false;
  position = static_cast<size_t>(at);
  return true;
}
// … and when a store writes one: an element that exists or the one after the last.
[[gnu::always_inline]] inline bool store_position(int64_t index, size_t size, int64_t& position) {
  const auto at = static_cast<uint64_t>(index - 1);
  if (at > size) return false;
  position = static_cast<int64_t>(at);
  return true;
}
// Whether a store at `position` (store_position's, or the size for an append) fits the
// array: a store after the last element needs room for one more (without it the
// instruction raises the array-size error).
[[gnu::always_inline]] inline bool store_fits(const arrdefs& array, int64_t position) {
  return position != static_cast<int64_t>(array.size()) || array.has_room_for_one();
}

// Element `position` (0-based, inside the array) of an array of numbers into `cell`, as
// LDARRVAL loads it: the element type's tag and field. The cell must hold no document.
[[gnu::always_inline]] inline void load_number_element(const arrdefs& array, size_t position, vstack& cell) {
  const var_types element = array.elem_type;
  cell.type = element;
  const NumberSlot slot =
      array.typed ? array.numbers[position] : slot_from_field(array.general[position].value, element);
  field_from_slot(cell, element, slot);
}

// `value` as an element of type `element` when storing it needs no conversion, or only
// that of a whole number into a double (an int into an int or long array, a long into a
// long array, a double or a whole number into a double array); false otherwise, which
// the handler's general form converts.
[[gnu::always_inline]] inline bool number_for_element(var_types element, const vstack& value, NumberSlot& number) {
  if (is_int32_kind(element) && is_int32_kind(value.type)) {
    number.whole = value.ival;
  } else if (element == TYPE_LONG && (is_int32_kind(value.type) || is_int64_kind(value.type))) {
    number.whole = long_of(value);
  } else if (element == TYPE_DOUBLE && value.type == TYPE_DOUBLE) {
    number.real = value.dval;
  } else if (element == TYPE_DOUBLE && (is_int32_kind(value.type) || is_int64_kind(value.type))) {
    number.real = double_of(value);  // a whole number converted as the element store converts it
  } else {
    return false;
  }
  return true;
}

// Stores a number at `position` (0-based, at most the size; the size appends) of a
// typed array's slots: what an element store leaves in typed storage, for the element
// stores below and the loop plans' steps.
[[gnu::always_inline]] inline void store_typed_number(NumberSlots& numbers, int64_t position, NumberSlot number) {
  if (position == static_cast<int64_t>(numbers.size()))
    numbers.push_back(number);
  else
    numbers[static_cast<size_t>(position)] = number;
}

// Stores a number from number_for_element at `position` (0-based; the size appends) of
// an array of numbers, typed or in general cells.
inline void store_number_element(arrdefs& array, int64_t position, NumberSlot number) {
  if (array.typed) {
    store_typed_number(array.numbers, position, number);
    return;
  }
  const auto size = static_cast<int64_t>(array.size());
  arr_cell cell;
  cell.value.type = array.elem_type;
  field_from_slot(cell.value, array.elem_type, number);
  if (position == size)
    array.general.push_back(std::move(cell));
  else
    array.general[static_cast<size_t>(position)] = std::move(cell);
}

// Element `index` (1-based) of an array of texts (holds_texts) into `cell`, as LDARRVAL
// loads an element by number: a text sharing the element's buffer (the cell's other
// fields stay). False, changing nothing, when there is no such element (the instruction
// raises "Index out of range").
[[gnu::always_inline]] inline bool load_text_element(const arrdefs& array, int64_t index, vstack& cell) {
  size_t position = 0;
  if (!element_position(index, array.general.size(), position)) return false;
  cell.setType(TYPE_STRING);
  cell.text = array.general[position].value.text;
  return true;
}

// `text` stored at `position` (store_position's, where store_fits; the size appends) of
// an array of texts (holds_texts), as STARRVAL stores an element by number: the element
// becomes a cell holding only that text, whose buffer it takes (`text` is left empty);
// a key, sub-cells or a document the element had go.
[[gnu::always_inline]] inline void store_text_element(arrdefs& array, int64_t position, SharedText& text) {
  std::vector<arr_cell>& cells = array.general;
  if (position == static_cast<int64_t>(cells.size())) cells.emplace_back();
  arr_cell& element = cells[static_cast<size_t>(position)];
  if (element.has_extra() || element.value.xml_holder || element.value.json_holder) element = arr_cell();
  vstack& value = element.value;
  value.type = TYPE_STRING;
  value.ival = 0;
  value.lval = 0;
  value.dval = 0.0;
  value.text = std::move(text);
}
