// The preferences window: installed packages and their prototypes as an outline.
#include "platform/preferences_window.h"

#include "platform/ui.h"

#include <algorithm>
#include <stdexcept>

namespace {

// Turns the package inventory into a two-level tree, one node per package with its functions as
// children, and renders the visible part as aligned text. The constructor copies the inventory
// into nodes and sizes a parallel list of expanded flags. Rendering reads tree, flags and mode
// through the same accessors an outline would use, so a mode or expansion change shows up at the
// next render.
constexpr const char* kPluginDisplayName = "ZYL Plugin";
constexpr std::size_t kChildIndent = 4;
constexpr std::size_t kColumnGap = 2;

struct OutlineRow {
  std::string name; // marker, indent and title
  std::string detail;
};

// Width in code points of UTF-8 text.
std::size_t display_width(const std::string& text) {
  return static_cast<std::size_t>(
      std::count_if(text.begin(), text.end(), [](char c) { return (static_cast<unsigned char>(c) & 0xC0) != 0x80; }));
}

std::string padded(const std::string& text, std::size_t width) {
  // A text already as wide as the column is returned whole; the comparison keeps the unsigned
  // subtraction from wrapping.
  const std::size_t used = display_width(text);
  return text + std::string(used < width ? width - used : 0, ' ');
}

ZYLPackageNode package_node(const PackageInfoPref& package) {
  ZYLPackageNode node;
  node.title = package.name;
  node.detailFM = package.version.empty() ? std::string() : "v" + package.version;
  // Both forms hold the version, so switching the mode changes function rows only.
  node.detailZYL = node.detailFM;
  for (const PrefFunctionInfo& function : package.functions)
    node.children.push_back({function.name, function.fm_prototype, function.zyl_prototype, {}, true});
  return node;
}

// Prototype texts may end in a line end; a row shows one line.
std::string one_line(std::string text) {
  // Trailing line ends go first; replaced along with the inner ones, they would leave blanks at
  // the end of the row.
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
    text.pop_back();
  std::replace(text.begin(), text.end(), '\n', ' ');
  return text;
}

} // namespace

ZYLPrefsWindowController::ZYLPrefsWindowController(const std::vector<PackageInfoPref>& packages)
    : title_(std::string(kPluginDisplayName) + " Preferences") {
  roots_.reserve(packages.size());
  for (const PackageInfoPref& package : packages)
    roots_.push_back(package_node(package));
  // Kept index for index with roots_; setExpanded relies on the equal length.
  expanded_.assign(roots_.size(), false);
}

std::size_t ZYLPrefsWindowController::numberOfChildrenOfItem(const ZYLPackageNode* item) const {
  return item ? item->children.size() : roots_.size();
}

const ZYLPackageNode& ZYLPrefsWindowController::child(std::size_t index, const ZYLPackageNode* item) const {
  const std::vector<ZYLPackageNode>& children = item ? item->children : roots_;
  if (index >= children.size())
    throw std::out_of_range("preferences outline: no child " + std::to_string(index));
  return children[index];
}

std::string ZYLPrefsWindowController::cellText(PrefsColumn column, const ZYLPackageNode& item) const {
  if (column == PrefsColumn::kName)
    return item.title;
  return showFMPrototypes_ ? item.detailFM : item.detailZYL;
}

void ZYLPrefsWindowController::setExpanded(std::size_t index, bool expanded) {
  // A package without functions can't be marked expanded, so render never gives it a "-" marker.
  if (index < roots_.size() && isItemExpandable(roots_[index]))
    expanded_[index] = expanded;
}

std::string ZYLPrefsWindowController::render() const {
  // Rows are gathered before any text is written because the column width depends on the widest
  // visible name.
  std::vector<OutlineRow> rows;
  for (std::size_t i = 0; i < roots_.size(); ++i) {
    const ZYLPackageNode& package = roots_[i];
    const char* marker = !isItemExpandable(package) ? "  " : isExpanded(i) ? "- " : "+ ";
    rows.push_back({marker + cellText(PrefsColumn::kName, package), one_line(cellText(PrefsColumn::kDetail, package))});
    if (!isExpanded(i))
      continue;
    for (const ZYLPackageNode& function : package.children)
      rows.push_back({std::string(kChildIndent, ' ') + cellText(PrefsColumn::kName, function),
                      one_line(cellText(PrefsColumn::kDetail, function))});
  }
  std::size_t name_width = display_width("Name");
  for (const OutlineRow& row : rows)
    name_width = std::max(name_width, display_width(row.name));
  // With "- Tools" and "    Sum", both 7 wide, the details start after 9 columns.
  name_width += kColumnGap;

  std::string text = title_ + "\n" + padded("Name", name_width) + "Details\n";
  // A row without detail is left unpadded, so it carries no trailing blanks.
  for (const OutlineRow& row : rows)
    text += (row.detail.empty() ? row.name : padded(row.name, name_width) + row.detail) + "\n";
  text += showFMPrototypes_ ? "[FM] ZYL" : "FM [ZYL]";
  text += "  [Close]\n";
  return text;
}

void ZYLPrefsWindowController::showModal() const { zyl::ui::run_modal_text_window(title_, render()); }

void ZYL_ShowPreferencesDialog(const std::vector<PackageInfoPref>& packages) {
  // A fresh controller each time: the window opens with all packages collapsed and the FileMaker
  // forms showing.
  const ZYLPrefsWindowController controller(packages);
  controller.showModal();
}
