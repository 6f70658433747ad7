// The preferences window: every installed package with its functions and their
// prototypes, in an outline whose details column switches between the FileMaker form
// ("FM") and the language form ("ZYL") of each prototype. The window only shows.
//
// The controller keeps the outline's model (nodes, expanded rows, mode) and renders it
// as text; showModal hands that text to the modal window of platform/ui.h.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

struct PrefFunctionInfo {
  std::string name;          // display name as written in the source
  std::string zyl_prototype; // language form
  std::string fm_prototype;  // FileMaker form
};

struct PackageInfoPref {
  std::string name;
  std::string version = "---";
  std::vector<PrefFunctionInfo> functions; // in the package's function order
};

// One row of the outline.
struct ZYLPackageNode {
  std::string title;
  std::string detailFM;
  std::string detailZYL;
  std::vector<ZYLPackageNode> children;
  bool isFunction = false;
};

enum class PrefsColumn { kName, kDetail };

class ZYLPrefsWindowController {
 public:
  // Builds one package node per package (detail "v" + version, or "" without a
  // version) with one function node per function, all packages collapsed, showing the
  // FileMaker prototypes.
  explicit ZYLPrefsWindowController(const std::vector<PackageInfoPref>& packages);

  // The window's title, "ZYL Plugin Preferences".
  const std::string& title() const { return title_; }
  const std::vector<ZYLPackageNode>& roots() const { return roots_; }
  bool showFMPrototypes() const { return showFMPrototypes_; }

  // Segment 0 ("FM") shows the FileMaker prototypes, any other the language's.
  void changeMode(int selected_segment) { showFMPrototypes_ = selected_segment == 0; }

  // Outline data source: a null item is the top.
  std::size_t numberOfChildrenOfItem(const ZYLPackageNode* item) const;
  const ZYLPackageNode& child(std::size_t index, const ZYLPackageNode* item) const;
  bool isItemExpandable(const ZYLPackageNode& item) const { return !item.children.empty(); }
  // The text of a cell: the title in the name column, else the detail of the mode.
  std::string cellText(PrefsColumn column, const ZYLPackageNode& item) const;

  // Expands or collapses package row `index` (no effect on a row without children).
  void setExpanded(std::size_t index, bool expanded);
  bool isExpanded(std::size_t index) const { return index < expanded_.size() && expanded_[index]; }

  // The window as text: title, column heads, one line per visible row ("+" collapsed,
  // "-" expanded), the mode control and the Close button.
  std::string render() const;
  // Shows the window modally; returns when it is closed.
  void showModal() const;

 private:
  std::string title_;
  std::vector<ZYLPackageNode> roots_;
  std::vector<bool> expanded_;
  bool showFMPrototypes_ = true;
};

// Shows the preferences window for the inventory and returns when it is closed.
void ZYL_ShowPreferencesDialog(const std::vector<PackageInfoPref>& packages);
