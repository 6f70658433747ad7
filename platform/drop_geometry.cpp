// Drop-zone overlay geometry: placement over its window, accepted drags, what it draws.
#include "platform/drop_geometry.h"

#include <algorithm>
#include <cctype>

namespace {

// Pure computations behind a drop zone's overlay, with no state between calls. For placement,
// top_inset measures the band above the content and zone_rect_in_content uses that inset to turn
// the zone's downward y into the content view's upward one. For accepting drags, view_extensions
// and lower_path_extension bring both sides to lower case, so that drag_acceptable can compare
// them by plain set lookup. plan_drop_drawing decides fill and stroke from the drag state.
constexpr double kWideSubviewShare = 0.8;
constexpr double kLargestInset = 80.0;
constexpr double kLeastVisibleAlpha = 0.001;

std::string ascii_lower(std::string text) {
  // The lambda takes unsigned char because std::tolower is undefined for negative values, which a
  // plain char above 127 can have.
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

} // namespace

double top_inset(const zyl::ui::Rect& content_bounds, const std::vector<zyl::ui::Subview>& subviews) {
  const double height = content_bounds.height;
  const double width = content_bounds.width;
  double inset = 0.0;
  for (const zyl::ui::Subview& subview : subviews) {
    if (subview.hidden || subview.frame.width < kWideSubviewShare * width)
      continue;
    // Frames are measured from the bottom, so y plus height is the subview's top edge. In a
    // content view 600 high, a subview with y 0 and height 572 leaves a gap of 28.
    const double gap = height - (subview.frame.y + subview.frame.height);
    if (gap <= 0.0 || gap > kLargestInset)
      continue; // a zero gap never stays, whatever the order of the subviews
    // An inset of 0 doubles as "nothing found yet", which works because only gaps above 0 reach
    // this line.
    inset = inset == 0.0 ? gap : std::min(inset, gap);
  }
  return inset;
}

zyl::ui::Rect zone_rect_in_content(const zyl::ui::Rect& zone, double content_height, double inset) {
  // With height 600, inset 28, zone y 20 and zone height 40 the bottom edge lies at 600 - 28 - 20
  // - 40 = 512.
  return {zone.x, content_height - inset - zone.y - zone.height, zone.width, zone.height};
}

std::vector<std::string> view_extensions(const std::vector<std::string>& extensions) {
  std::vector<std::string> kept;
  for (const std::string& extension : extensions) {
    if (extension.empty())
      continue;
    std::string lower = ascii_lower(extension);
    // A linear search keeps the order of first occurrence: {"PNG", "jpg", "png"} becomes {"png",
    // "jpg"}.
    if (std::find(kept.begin(), kept.end(), lower) == kept.end())
      kept.push_back(std::move(lower));
  }
  return kept;
}

std::string lower_path_extension(const std::string& path) {
  std::string_view name = path;
  // Trailing slashes go first, so "/a/Photos.APP/" yields "app" and not the empty name after the
  // last slash.
  while (name.size() > 1 && name.back() == '/')
    name.remove_suffix(1);
  if (const auto slash = name.rfind('/'); slash != std::string_view::npos)
    name.remove_prefix(slash + 1);
  const auto dot = name.rfind('.');
  // ".profile" has its only dot at 0 and yields ""; "archive.tar.gz" yields "gz".
  if (dot == std::string_view::npos || dot == 0)
    return {};
  return ascii_lower(std::string(name.substr(dot + 1)));
}

bool drag_acceptable(const std::vector<std::string>& paths, const std::set<std::string>& extensions) {
  if (paths.empty())
    return false;
  if (extensions.empty())
    return true;
  // One match is enough: "a.txt" and "b.png" dragged together pass when the set holds "png".
  return std::any_of(paths.begin(), paths.end(),
                     [&](const std::string& path) { return extensions.count(lower_path_extension(path)) > 0; });
}

DropDrawing plan_drop_drawing(bool highlight, bool border, double idle_alpha, double drag_alpha, bool drag_inside,
                              const DropZoneOptions& zone_options) {
  DropDrawing drawing;
  if (!highlight && !border)
    return drawing;
  const double factor = drag_inside ? drag_alpha : idle_alpha;
  // The view's factor only decides whether to fill; the strength comes from the zone options. A
  // colour alpha of 0.5 with a drag opacity of 0.5 fills at 0.25.
  if (highlight && factor > kLeastVisibleAlpha) {
    const RGBAColor& color = zone_options.highlightColor;
    const double opacity = drag_inside ? zone_options.dragOpacity : zone_options.opacity;
    drawing.fill = true;
    drawing.fill_color = {color.red, color.green, color.blue, color.alpha * opacity};
  }
  drawing.stroke = border;
  return drawing;
}
