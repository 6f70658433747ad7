// Cell addresses in A1 notation and the references inside formulas.
#include "workbook/cell_references.h"

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <limits>
#include <stdexcept>

namespace zyl {
namespace {

constexpr std::int64_t kSecondsPerDay = 86400;
constexpr double kUnixEpochSerial = 25569.0;  // serial date of 1970-01-01

bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Characters that continue a name, a number or an address in a formula. Bytes of
// UTF-8 sequences count, so that a non-ASCII sheet or defined name is read whole.
bool is_name_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return is_upper(c) || is_digit(c) || (c >= 'a' && c <= 'z') || c == '_' || c == '.' || c == '$' || byte >= 0x80;
}

// One address in a text: where it stands and what it names.
struct AddressToken {
  std::size_t begin = 0;
  std::size_t end = 0;
  int row = 0;
  int column = 0;
  bool absoluteColumn = false;
  bool absoluteRow = false;
};

// Reads "[$]LETTERS[$]DIGITS" filling the whole token, within the sheet limits.
bool parse_address_token(std::string_view token, AddressToken& out) {
  std::size_t i = 0;
  out.absoluteColumn = i < token.size() && token[i] == '$';
  if (out.absoluteColumn) ++i;
  const std::size_t letters = i;
  int column = 0;
  for (; i < token.size() && is_upper(token[i]); ++i) {
    column = column * 26 + (token[i] - 'A' + 1);
    if (column > kMaxColumn) return false;
  }
  if (i == letters) return false;
  out.absoluteRow = i < token.size() && token[i] == '$';
  if (out.absoluteRow) ++i;
  const std::size_t digits = i;
  int row = 0;
  for (; i < token.size() && is_digit(token[i]); ++i) {
    row = row * 10 + (token[i] - '0');
    if (row > kMaxRow) return false;
  }
  if (i == digits || i != token.size() || row == 0) return false;
  out.row = row;
  out.column = column;
  return true;
}

// A sheet prefix in front of an address: 'Quoted name'! or Plain!.
struct SheetPrefix {
  bool present = false;
  std::string name;
};

// Walks a formula text and reports every address with the sheet prefix written in
// front of it. Texts in double quotes are skipped; a token followed by "(" (a function)
// or "[" (a table) is not an address. A range reports its start and then its end, both
// with the range's prefix; the callback's third argument is set for a range's end.
class FormulaScanner {
 public:
  explicit FormulaScanner(std::string_view text) : text_(text) {}

  template <typename OnAddress>
  void scan(OnAddress&& on_address) {
    std::size_t i = 0;
    while (i < text_.size()) {
      const char c = text_[i];
      if (c == '"') {
        i = skip_string(i);
      } else if (c == '\'') {
        i = quoted_prefix(i, on_address);
      } else if (is_name_char(c)) {
        i = name_or_address(i, SheetPrefix{}, on_address);
      } else {
        ++i;
      }
    }
  }

 private:
  std::size_t token_end(std::size_t i) const {
    while (i < text_.size() && is_name_char(text_[i])) ++i;
    return i;
  }

  bool ends_as_address(std::size_t end) const {
    return end >= text_.size() || (text_[end] != '(' && text_[end] != '[' && text_[end] != '!');
  }

  // The position after the closing quote ("" inside stands for one quote).
  std::size_t skip_string(std::size_t i) const {
    for (++i; i < text_.size(); ++i) {
      if (text_[i] != '"') continue;
      if (i + 1 < text_.size() && text_[i + 1] == '"') {
        ++i;
        continue;
      }
      return i + 1;
    }
    return text_.size();
  }

  // 'name'! followed by an address or another token. A quote that does not start such
  // a prefix is passed over and the text after it is scanned as usual.
  template <typename OnAddress>
  std::size_t quoted_prefix(std::size_t i, OnAddress& on_address) const {
    SheetPrefix prefix{true, {}};
    for (std::size_t j = i + 1; j < text_.size(); ++j) {
      if (text_[j] != '\'') {
        prefix.name += text_[j];
        continue;
      }
      if (j + 1 < text_.size() && text_[j + 1] == '\'') {
        prefix.name += '\'';
        ++j;
        continue;
      }
      if (prefix.name.empty() || j + 1 >= text_.size() || text_[j + 1] != '!') break;
      return after_prefix(j + 2, prefix, on_address);
    }
    return i + 1;
  }

  template <typename OnAddress>
  std::size_t after_prefix(std::size_t i, const SheetPrefix& prefix, OnAddress& on_address) const {
    if (i >= text_.size() || !is_name_char(text_[i])) return i;
    return name_or_address(i, prefix, on_address);
  }

  template <typename OnAddress>
  std::size_t name_or_address(std::size_t i, const SheetPrefix& prefix, OnAddress& on_address) const {
    const std::size_t end = token_end(i);
    if (!prefix.present && end < text_.size() && text_[end] == '!') {
      return after_prefix(end + 1, SheetPrefix{true, std::string(text_.substr(i, end - i))}, on_address);
    }
    AddressToken first;
    if (!ends_as_address(end) || !parse_address_token(text_.substr(i, end - i), first)) return end;
    first.begin = i;
    first.end = end;
    on_address(first, prefix, false);
    if (end + 1 >= text_.size() || text_[end] != ':') return end;
    const std::size_t second_end = token_end(end + 1);
    AddressToken second;
    if (!ends_as_address(second_end) ||
        !parse_address_token(text_.substr(end + 1, second_end - end - 1), second)) {
      return end;
    }
    second.begin = end + 1;
    second.end = second_end;
    on_address(second, prefix, true);
    return second_end;
  }

  std::string_view text_;
};

std::vector<AddressToken> find_addresses(std::string_view text, std::size_t limit) {
  std::vector<AddressToken> tokens;
  FormulaScanner(text).scan([&](const AddressToken& token, const SheetPrefix&, bool) {
    if (tokens.size() < limit) tokens.push_back(token);
  });
  return tokens;
}

int sheet_named(std::span<const std::string> sheet_names, std::string_view name, int own_sheet) {
  for (std::size_t i = 0; i < sheet_names.size(); ++i) {
    if (sheet_names[i] == name) return static_cast<int>(i);
  }
  return own_sheet;
}

std::string column_letters(std::int64_t column) {
  std::string letters;
  for (std::int64_t c = column; c > 0; c = (c - 1) / 26) {
    letters.insert(letters.begin(), static_cast<char>('A' + (c - 1) % 26));
  }
  return letters;
}

std::string address_text(const AddressToken& token, int row, int column) {
  if (row < 1 || column < 1) {
    throw std::invalid_argument("Cell reference out of range: row=" + std::to_string(row) +
                                ", column=" + std::to_string(column));
  }
  return RowColumnToExcelAddress(token.absoluteRow ? -row : row, token.absoluteColumn ? -column : column);
}

// Replaces the given tokens of `text` by new texts in one pass (tokens in text order).
void replace_tokens(std::string& text, const std::vector<std::pair<AddressToken, std::string>>& changes) {
  if (changes.empty()) return;
  std::string result;
  result.reserve(text.size() + changes.size() * 2);
  std::size_t copied = 0;
  for (const auto& [token, replacement] : changes) {
    result.append(text, copied, token.begin - copied);
    result += replacement;
    copied = token.end;
  }
  result.append(text, copied, std::string::npos);
  text = std::move(result);
}

}  // namespace

std::pair<int, int> parseCellRef(std::string_view address) {
  const auto invalid = [&] { return std::invalid_argument("Invalid cell reference: " + std::string(address)); };
  std::size_t i = 0;
  std::int64_t column = 0;
  for (; i < address.size() && is_upper(address[i]); ++i) {
    column = column * 26 + (address[i] - 'A' + 1);
    if (column > std::numeric_limits<int>::max()) {
      throw std::out_of_range("Invalid cell reference: " + std::string(address));
    }
  }
  const std::size_t digits = i;
  while (i < address.size() && is_digit(address[i])) ++i;
  if (digits == 0 || i == digits || i != address.size()) throw invalid();
  const int row = std::stoi(std::string(address.substr(digits)));
  return {row, static_cast<int>(column)};
}

std::pair<std::string, std::string> SplitRange(std::string_view range) {
  const std::size_t colon = range.find(':');
  if (colon == std::string_view::npos) return {std::string(range), std::string(range)};
  return {std::string(range.substr(0, colon)), std::string(range.substr(colon + 1))};
}

int GetColumnCountFromRef(std::string_view range) {
  const auto [first, last] = SplitRange(range);
  return parseCellRef(last).second - parseCellRef(first).second + 1;
}

std::string ColumnLetters(int column) { return column_letters(column); }

std::string RowColumnToExcelAddress(int row, int column) {
  std::string address;
  if (column < 0) address += '$';
  address += column_letters(std::llabs(static_cast<long long>(column)));
  if (row < 0) address += '$';
  address += std::to_string(std::llabs(static_cast<long long>(row)));
  return address;
}

std::vector<CellReference> extractCellRefs(std::string_view formula, std::string_view sharedRange,
                                           std::span<const std::string> sheetNames, int sheet) {
  std::vector<CellReference> references;
  FormulaScanner(formula).scan([&](const AddressToken& token, const SheetPrefix& prefix, bool) {
    const int target = prefix.present ? sheet_named(sheetNames, prefix.name, sheet) : sheet;
    references.push_back({target, token.row, token.column, false});
  });
  if (sharedRange.empty()) return references;
  // Only the first address or range of the shared-formula range counts.
  std::size_t taken = 0;
  FormulaScanner(sharedRange).scan([&](const AddressToken& token, const SheetPrefix&, bool range_end) {
    if (taken > 1 || (taken == 1 && !range_end)) {
      taken = 2;
      return;
    }
    references.push_back({sheet, token.row, token.column, true});
    ++taken;
  });
  return references;
}

void rewriteCellRefs(std::string& text, std::span<const CellReference> before,
                     std::span<const CellReference> after) {
  const std::size_t count = std::min(before.size(), after.size());
  std::vector<std::pair<AddressToken, std::string>> changes;
  const std::vector<AddressToken> tokens = find_addresses(text, count);
  for (std::size_t i = 0; i < tokens.size(); ++i) {
    const AddressToken& token = tokens[i];
    if (token.row != before[i].row || token.column != before[i].column) continue;
    if (after[i].row == before[i].row && after[i].column == before[i].column) continue;
    changes.emplace_back(token, address_text(token, after[i].row, after[i].column));
  }
  replace_tokens(text, changes);
}

void substituteFormula(std::string& text, std::string_view oldText, std::string_view newText) {
  if (oldText.empty()) return;
  for (std::size_t at = text.find(oldText); at != std::string::npos; at = text.find(oldText, at)) {
    text.replace(at, oldText.size(), newText);
    at += newText.size();
  }
}

void updateFormulaReference(std::string& formula, int oldRow, int oldColumn, int newRow, int newColumn) {
  std::vector<std::pair<AddressToken, std::string>> changes;
  for (const AddressToken& token : find_addresses(formula, std::numeric_limits<std::size_t>::max())) {
    if (token.row != oldRow || token.column != oldColumn) continue;
    changes.emplace_back(token, address_text(token, newRow, newColumn));
  }
  replace_tokens(formula, changes);
}

double ZYLToExcelDate(std::int64_t seconds) {
  // Counted from the serial's own start, the seconds are one exact number and one
  // division rounds the day: 11:21 is 0.47291666666666665 of it, not 0.4729166666657.
  constexpr std::int64_t kEpochSeconds = 25569 * kSecondsPerDay;
  constexpr std::int64_t kExact = std::int64_t{1} << 53;
  if (seconds > -kExact && seconds < kExact - kEpochSeconds)
    return static_cast<double>(seconds + kEpochSeconds) / static_cast<double>(kSecondsPerDay);
  return static_cast<double>(seconds) / static_cast<double>(kSecondsPerDay) + kUnixEpochSerial;
}

double TimeOfDaySerial(std::int64_t seconds) {
  const std::int64_t ofDay = (seconds % kSecondsPerDay + kSecondsPerDay) % kSecondsPerDay;
  return static_cast<double>(ofDay) / static_cast<double>(kSecondsPerDay);
}

double RoundSerialToMicrosecond(double serial) {
  constexpr double kMicrosecondsPerDay = 86400e6;
  const double microseconds = serial * kMicrosecondsPerDay;
  // Beyond 2^52 microseconds (about the year 2185) a double holds no fraction of one.
  if (!std::isfinite(microseconds) || std::fabs(microseconds) >= 4503599627370496.0) return serial;
  return std::nearbyint(microseconds) / kMicrosecondsPerDay;
}

std::int64_t ExcelToZYLDate(double serial) {
  const double seconds = (serial - kUnixEpochSerial) * static_cast<double>(kSecondsPerDay);
  constexpr double kLimit = 9223372036854775808.0;  // 2^63
  if (!std::isfinite(seconds) || seconds >= kLimit || seconds < -kLimit) {
    throw std::out_of_range("Serial date out of range");
  }
  return std::llround(seconds);
}

}  // namespace zyl
