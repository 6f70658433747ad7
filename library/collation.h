// Text ordering and the multi-array sort.
//
// A run orders texts by bytes while both are plain ASCII and by the collation of its locale
// (ICU through Boost.Locale, secondary strength: letters and accents count, case does not)
// as soon as a non-ASCII byte takes part. `TextLocale` is the run's locale: the runtime
// owns one, made with the process-wide locale name, and it is generated lazily on first
// use. Generated locales are shared across runs through a process-wide cache, guarded by
// a mutex (collation.cpp); that cache is this module's only process-wide state.
//
// The multi-array sort works on a plain description of the arrays (SortColumn); the
// virtual machine builds it from its user arrays, asks for the row permutation and then
// moves each array's values with permute_rows. Errors are std::runtime_error with the
// texts the language reports; they are raised before anything is rearranged.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <locale>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace zyl {

// The locale and collator of one run.
class TextLocale {
 public:
  // `name` is the locale to generate when it is first needed (e.g. "en_US.UTF8").
  explicit TextLocale(std::string name = "en_US.UTF8");

  // Generates (or takes from the cache) the named locale now; a name that cannot be
  // generated throws std::runtime_error. This is what changing the locale option runs.
  void load(const std::string& name);
  bool loaded() const { return loaded_; }
  const std::string& name() const { return name_; }

  // The locale, loaded from the current name when it is not yet. It converts texts as
  // UTF-8 whatever encoding the name gives (or none): "de_DE" is "de_DE.UTF-8".
  const std::locale& locale();
  // True when the locale maps the ASCII letters to each other as ASCII does: every
  // language but Turkish and Azeri, whose i and I have dotted and dotless partners,
  // however the name is written ("tr_TR", "TR_tr", "tur_TR"). Loads the locale.
  bool maps_ascii_plainly();

  // Collation of two UTF-8 texts at secondary strength: -1, 0 or 1. Invalid UTF-8 bytes
  // take no part in the comparison.
  int collate(std::string_view a, std::string_view b);
  // collate's answer where it cannot fail: true with -1, 0 or 1 in `result` once the
  // locale is loaded and has a collator; false (nothing done) before that, or where the
  // collation fails (collate raises there).
  bool collate_loaded(std::string_view a, std::string_view b, int& result) noexcept;

 private:
  std::string name_;
  std::locale locale_;
  const std::locale::facet* collator_ = nullptr;  // the locale's collator, found once a load
  bool loaded_ = false;
  bool maps_ascii_plainly_ = true;  // found at load from the locale's language
};

// The text comparison of the language where bytes decide it: true with -1, 0 or 1 in
// `result` when the texts differ (or one ends) before a non-ASCII byte takes part, false
// when the texts must be collated. "" is smaller than any other text; ASCII texts compare
// by byte (so upper case sorts before lower case). Never fails; inline, so that a compare
// of ASCII texts costs no call.
inline bool compare_by_bytes(std::string_view a, std::string_view b, int& result) {
  if (a.empty() || b.empty()) {
    result = (a.size() > b.size()) - (a.size() < b.size());
    return true;
  }
  const std::size_t common = std::min(a.size(), b.size());
  // Eight bytes at a time while both are ASCII; in the first word that differs the
  // lowest differing byte decides, and a word holding a byte above 0x7F is looked at
  // byte by byte below.
  std::size_t i = 0;
  for (; i + 8 <= common; i += 8) {
    std::uint64_t x = 0;
    std::uint64_t y = 0;
    std::memcpy(&x, a.data() + i, sizeof x);
    std::memcpy(&y, b.data() + i, sizeof y);
    if (((x | y) & 0x8080808080808080ULL) != 0) break;
    if (x != y) {
      if constexpr (std::endian::native != std::endian::little) break;
      const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(x ^ y)) / 8;
      result = static_cast<unsigned char>(a[k]) < static_cast<unsigned char>(b[k]) ? -1 : 1;
      return true;
    }
  }
  for (; i < common; ++i) {
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x >= 0x80 || y >= 0x80) return false;
    if (x != y) {
      result = x < y ? -1 : 1;
      return true;
    }
  }
  result = (a.size() > b.size()) - (a.size() < b.size());
  return true;
}

// Text comparison of the language: -1, 0 or 1, by compare_by_bytes where bytes decide
// it; else (at the first non-ASCII byte) the whole texts are collated by `locale`.
inline int utf8CompareOptimized(std::string_view a, std::string_view b, TextLocale& locale) {
  int result = 0;
  return compare_by_bytes(a, b, result) ? result : locale.collate(a, b);
}

// The options of SORTARRAYS as the compiler writes them:
// {"sortColumns": [variable numbers], "sortDirections": [1, -1 or 0 ...]}.
struct SortOptions {
  std::vector<int64_t> columns;     // variable numbers: >= 0 a local, < 0 the global ~n
  std::vector<int64_t> directions;  // 1 ascending, -1 descending, anything else no key
};

// Parses the options; a missing member gives an empty list. A text that is not JSON, or
// members that are not lists of integers, throw std::runtime_error with the parser's text.
SortOptions parse_sort_options(std::string_view json_text);

// The sort keys of one listed array. `keys` holds one key per row: integers for int, long,
// date, time and timestamp arrays (int widened), doubles for double arrays, texts for
// string arrays; std::monostate for every other element type (the array is moved with the
// others but never decides the order).
struct SortColumn {
  using Keys = std::variant<std::monostate, std::vector<int64_t>, std::vector<double>,
                            std::vector<std::string_view>>;
  bool found = true;      // false when the listed index names no user array
  std::size_t rows = 0;   // number of cells of the array
  Keys keys;
};

// Checks the columns against the directions and returns the row permutation: row i of
// every listed array afterwards holds what row perm[i] held. Throws, in this order:
// "Multisort arrays with mismatched or empty parameters" (no column, or counts differ),
// "Referenced array in sort_array not found", "Arrays in multisort do not have the same
// size". Rows whose keys are all equal keep their order. NaN sorts after every number;
// a direction other than 1 or -1 makes the column no key.
std::vector<std::size_t> multisort_permutation(const std::vector<SortColumn>& columns,
                                               const std::vector<int64_t>& directions,
                                               TextLocale& locale);

// The permutation of a sort by one text column in `direction` (1 or -1), the same as
// multisort_permutation gives for it; rows are merged with the first sixteen bytes of
// their texts beside them, so that most comparisons need not read the texts.
// multisort_permutation takes this way for a single text column.
std::vector<std::size_t> text_sort_permutation(const std::vector<std::string_view>& texts,
                                               int64_t direction, TextLocale& locale);

// Rearranges `values` by a permutation from multisort_permutation (same size).
template <class T>
void permute_rows(std::vector<T>& values, const std::vector<std::size_t>& perm) {
  std::vector<T> moved;
  moved.reserve(values.size());
  for (std::size_t from : perm) moved.push_back(std::move(values[from]));
  values = std::move(moved);
}

}  // namespace zyl
