// The computations of a drop zone's overlay: where it lies over its window, which drags
// it accepts and what it draws. Plain functions over the values the window system gives.
#pragma once

#include "platform/drop_zone_options.h"
#include "platform/ui.h"

#include <set>
#include <string>
#include <vector>

// The height of the band at the top of a content view (of bounds width W, height H) that
// the zone's y is measured from: the smallest gap between the top of the content view
// and the top of a visible subview at least 0.8 W wide, among gaps from 0 to 80 points;
// a zero gap never stays; 0 when no subview counts.
double top_inset(const zyl::ui::Rect& content_bounds, const std::vector<zyl::ui::Subview>& subviews);

// The zone (x from the left, y downwards from the line `inset` below the top, width,
// height) as a rectangle of the content view, whose origin is its bottom left.
zyl::ui::Rect zone_rect_in_content(const zyl::ui::Rect& zone, double content_height, double inset);

// The extension list a view keeps: empty entries skipped, lower-cased, duplicates dropped
// keeping the first occurrence.
std::vector<std::string> view_extensions(const std::vector<std::string>& extensions);

// The extension of a path's last component, lower-cased: "" for none, for a name that
// only starts with a dot, and for a name ending in a dot.
std::string lower_path_extension(const std::string& path);

// Whether a drag of these paths is acceptable: never with no paths; always with no
// extensions; else when one path's extension is in the set. Folders pass like files.
bool drag_acceptable(const std::vector<std::string>& paths, const std::set<std::string>& extensions);

// What the zone draws, with its bounds as a rounded rectangle of radius 8.
struct DropDrawing {
  bool fill = false;   // fill in `fill_color`
  RGBAColor fill_color;
  bool stroke = false; // stroke 1 point wide in the accent colour at alpha 0.8
  friend bool operator==(const DropDrawing&, const DropDrawing&) = default;
};

inline constexpr double kDropCornerRadius = 8.0;
inline constexpr double kDropBorderWidth = 1.0;
inline constexpr double kDropBorderAlpha = 0.8;

// Fill when highlighted and the view's alpha factor (`drag_alpha` while an acceptable
// drag is inside, else `idle_alpha`) exceeds 0.001; the fill colour's alpha is the
// highlight colour's alpha times the zone's drag or idle opacity. Stroke when bordered.
DropDrawing plan_drop_drawing(bool highlight, bool border, double idle_alpha, double drag_alpha, bool drag_inside,
                              const DropZoneOptions& zone_options);
