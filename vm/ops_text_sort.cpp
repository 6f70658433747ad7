// SORTARRAYS: several user arrays sorted together as the columns of one table.
//
// The compiler pushes a JSON text naming the array variables and their directions.
// The handler describes each named array to the collation library, gets the row
// permutation (all checks run before anything moves) and then moves each array's
// values, once per distinct array; keys and nested cells stay at their rows.
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "library/collation.h"
#include "packages/package_state.h"
#include "vm/handlers_text.h"
#include "vm/numeric_cells.h"
#include "vm/runtime.h"
#include "vm/runtime_state.h"

using H = TextHandlers;

namespace {

// The user-array index named by variable number v (>= 0 a local of the current frame,
// < 0 the global ~v of the current package); -1 when it names no array variable.
int64_t array_of_variable(ZYL_Runtime& rt, int64_t v) {
  const vstack* cell = nullptr;
  if (v >= 0) {
    if (rt.fp < 0 || rt.fp >= static_cast<int32_t>(rt.frames.size())) return -1;
    const int64_t slot = rt.frames[static_cast<size_t>(rt.fp)].locals_base + v;
    if (slot >= static_cast<int64_t>(rt.locals.size())) return -1;
    cell = &rt.locals[static_cast<size_t>(slot)];
  } else {
    const int64_t g = ~v;
    if (rt.package == nullptr) return -1;
    const std::vector<vstack>& globals = rt.package->global_values.get();
    if (g >= static_cast<int64_t>(globals.size())) return -1;
    cell = &globals[static_cast<size_t>(g)];
  }
  if (cell->type != TYPE_ARRAY) return -1;
  const int64_t index = cell->ival;
  if (index < 0 || index >= static_cast<int64_t>(rt.user_arrays.size())) return -1;
  if (rt.user_arrays[static_cast<size_t>(index)].elem_type == TYPE_UNDEFINED) return -1;
  return index;
}

// The sort keys of one array, read by each cell's own tag. Texts that are not in a
// string cell are converted into `texts`, which the caller keeps alive.
zyl::SortColumn describe(const arrdefs& array, std::vector<std::string>& texts) {
  zyl::SortColumn column;
  column.rows = array.cells().size();
  switch (array.elem_type) {
    case TYPE_INT:
    case TYPE_LONG:
    case TYPE_DATE:
    case TYPE_TIME:
    case TYPE_TIMESTAMP: {
      std::vector<int64_t> keys;
      keys.reserve(column.rows);
      for (const arr_cell& cell : array.cells()) keys.push_back(long_of(cell.value));
      column.keys = std::move(keys);
      break;
    }
    case TYPE_DOUBLE: {
      std::vector<double> keys;
      keys.reserve(column.rows);
      for (const arr_cell& cell : array.cells()) keys.push_back(double_of(cell.value));
      column.keys = std::move(keys);
      break;
    }
    case TYPE_STRING: {
      texts.clear();
      texts.reserve(column.rows);  // no reallocation: the views below stay valid
      std::vector<std::string_view> keys;
      keys.reserve(column.rows);
      for (const arr_cell& cell : array.cells()) {
        if (cell.value.type == TYPE_STRING) {
          keys.emplace_back(cell.value.text);
        } else {
          std::string& text = texts.emplace_back();
          if (!value_text(cell.value, text)) text = std::to_string(long_of(cell.value));
          keys.emplace_back(texts.back());
        }
      }
      column.keys = std::move(keys);
      break;
    }
    default:
      break;  // bool, documents, references: moved but never a key
  }
  return column;
}

// Row i takes the text row permutation[i] held, when every row holds a text (else
// false, and nothing moved). A text cell's payload is its text alone, so only the texts
// move: gathered in their new order, each read independently of the others and fetched
// a few rows ahead (a walk along the cycles of the permutation waits for each row before
// it finds the next), then put back row by row.
bool move_texts(std::vector<arr_cell>& cells, const std::vector<size_t>& permutation) {
  for (const arr_cell& cell : cells)
    if (cell.value.type != TYPE_STRING) return false;
  constexpr size_t kAhead = 8;
  const size_t rows = cells.size();
  std::vector<SharedText> ordered;
  ordered.reserve(rows);
  for (size_t row = 0; row < rows; ++row) {
    if (row + kAhead < rows) __builtin_prefetch(&cells[permutation[row + kAhead]]);
    ordered.push_back(std::move(cells[permutation[row]].value.text));
  }
  for (size_t row = 0; row < rows; ++row) cells[row].value.text = std::move(ordered[row]);
  return true;
}

}  // namespace

// SORTARRAYS i: JSON options on top; nothing is pushed.
void H::op_SORTARRAYS(R& rt, int) {
  rt.__stackcheck(1, rt.pc);
  zyl::SortOptions options;
  {
    std::string hold;
    const vstack& top = rt.top();
    options = zyl::parse_sort_options(top.type == TYPE_STRING ? std::string_view(top.text)
                                                              : std::string_view(hold = rt.getstringfromstack(rt.sp)));
  }
  rt.pop(1);

  std::vector<int64_t> arrays;
  arrays.reserve(options.columns.size());
  std::vector<zyl::SortColumn> columns;
  columns.reserve(options.columns.size());
  std::vector<std::vector<std::string>> converted(options.columns.size());
  for (size_t c = 0; c < options.columns.size(); ++c) {
    const int64_t index = array_of_variable(rt, options.columns[c]);
    arrays.push_back(index);
    if (index < 0) {
      zyl::SortColumn missing;
      missing.found = false;
      columns.push_back(std::move(missing));
    } else {
      columns.push_back(describe(rt.user_arrays[static_cast<size_t>(index)], converted[c]));
    }
  }
  const std::vector<size_t> permutation =
      zyl::multisort_permutation(columns, options.directions, rt.text_locale);
  if (columns.size() == 1 && options.directions.size() == 1 &&
      (options.directions[0] == 1 || options.directions[0] == -1) &&
      std::holds_alternative<std::vector<std::string_view>>(columns[0].keys))
    ++vm_counters.texts_sorted_by_heads;  // multisort_permutation took text_sort_permutation

  // Move each distinct array's values once, along the cycles of the permutation (each
  // value moves once); arrays of arrays stay as they are.
  std::vector<bool> placed;
  for (size_t c = 0; c < arrays.size(); ++c) {
    bool seen = false;
    for (size_t earlier = 0; earlier < c && !seen; ++earlier) seen = arrays[earlier] == arrays[c];
    if (seen) continue;
    arrdefs& array = rt.user_arrays[static_cast<size_t>(arrays[c])];
    if (array.elem_type == TYPE_ARRAY) continue;
    std::vector<arr_cell>& cells = array.cells();
    if (move_texts(cells, permutation)) continue;
    placed.assign(cells.size(), false);
    for (size_t start = 0; start < cells.size(); ++start) {
      if (placed[start] || permutation[start] == start) continue;
      vstack held = std::move(cells[start].value);
      size_t row = start;
      for (;;) {
        placed[row] = true;
        const size_t from = permutation[row];
        if (from == start) {
          cells[row].value = std::move(held);
          break;
        }
        cells[row].value = std::move(cells[from].value);
        row = from;
      }
    }
  }
}
