// A drop zone on the screen: the zone record, the drop view that fills its overlay
// window, and the operations that define, place and remove the overlay over a window of
// the application (through platform/ui.h).
//
// The plug-in keeps the one zone of the process (plugin/drop_zone_functions.h) and
// passes it in; everything here runs on the main thread, except that
// remove_drop_overlay moves itself there when called elsewhere.
#pragma once

#include "platform/drop_geometry.h"
#include "platform/drop_zone_options.h"
#include "platform/ui.h"

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <memory>
#include <set>
#include <utility>
#include <string>
#include <vector>

// A window-notification registration, withdrawn when destroyed.
class ObserverRegistration {
 public:
  explicit ObserverRegistration(zyl::ui::ObserverToken token) : token_(token) {}
  ObserverRegistration(ObserverRegistration&& other) noexcept : token_(std::exchange(other.token_, 0)) {}
  ObserverRegistration& operator=(ObserverRegistration&& other) noexcept;
  ObserverRegistration(const ObserverRegistration&) = delete;
  ObserverRegistration& operator=(const ObserverRegistration&) = delete;
  ~ObserverRegistration();

 private:
  zyl::ui::ObserverToken token_;
};

// The content view of an overlay: accepts dragged files, keeps the drag-inside flag and
// says what to draw.
class ZYLDropView final : public zyl::ui::DraggingDestination {
 public:
  using DropBlock = std::function<void(const std::vector<std::string>& paths)>;
  using LogSink = void (*)(const std::string& line);

  // Registers for dragged files; `log` receives "draggingEntered fired" (may be null).
  ZYLDropView(const zyl::ui::Rect& frame, LogSink log);

  bool isFlipped() const { return false; }
  bool dragging_entered(const std::vector<std::string>& paths) override;
  bool dragging_updated(const std::vector<std::string>& paths) override;
  void dragging_exited() override;
  bool prepare_for_drag_operation(const std::vector<std::string>& paths) override;
  // Clears the flag and calls onDrop (when set) with the paths; always true.
  bool perform_drag_operation(const std::vector<std::string>& paths) override;
  bool acceptable(const std::vector<std::string>& paths) const;
  // What drawRect: draws now, with the zone's options for the colour.
  DropDrawing drawRect(const DropZoneOptions& zone_options) const;

  // Copies the list as the view keeps it (see view_extensions) and rebuilds the set.
  void setExtensions(const std::vector<std::string>& extensions);
  const std::vector<std::string>& extensions() const { return extensions_; }
  const std::set<std::string>& extensionSet() const { return extensionSet_; }
  void unregisterDraggedTypes() { registered_for_drags_ = false; }
  bool registered_for_drags() const { return registered_for_drags_; }
  bool drag_inside() const { return drag_inside_; }
  // Times the view asked to be redrawn.
  int redisplay_requests() const { return redisplay_requests_; }

  bool highlight = true;
  bool border = true;
  std::weak_ptr<zyl::ui::Window> owner;
  double idleAlpha = 0.12;
  double dragAlpha = 0.25;
  DropBlock onDrop;
  zyl::ui::Rect relInOwnerFrame;
  zyl::ui::Rect frame;

 private:
  void set_drag_inside(bool inside);
  bool drag_inside_ = false;
  bool registered_for_drags_ = true;
  int redisplay_requests_ = 0;
  LogSink log_;
  std::vector<std::string> extensions_;
  std::set<std::string> extensionSet_;
};

// The zone record. At load, and after every removal, it holds handle 0, empty texts,
// the default options, a zero rectangle and no windows.
struct DropZone {
  std::int32_t handle = 0;            // 1 while the zone exists
  std::string script_name;            // the script started on a drop
  std::string file_name;              // the file the script is looked up in
  DropZoneOptions options;
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0; // relative to the content area below its top band
  zyl::ui::WindowRef parent_window;   // the window the zone lies over
  zyl::ui::WindowRef overlay_window;
  std::shared_ptr<ZYLDropView> overlay_view;
  std::vector<ObserverRegistration> observers; // move, resize, screen and backing changes
};

// "DropZone{handle=1, script=\"Import\", rel=(10,20 300x40), opt{...}}"
std::ostream& operator<<(std::ostream& out, const DropZone& zone);

inline constexpr std::int32_t kDropZoneHandle = 1;
inline constexpr std::int32_t kDropZoneInvalidCoordinates = -1;
inline constexpr std::int32_t kDropZoneNoWindow = -2;

// What the plug-in gives every zone's view.
struct DropZoneHooks {
  ZYLDropView::LogSink log = nullptr;
  ZYLDropView::DropBlock on_drop;
};

// Defines the zone over the key (else main, else front visible) window: -1 for invalid
// coordinates (nothing changes), -2 when there is no window (an existing zone is gone),
// else the handle 1. The file name is left as it was.
std::int32_t define_drop_overlay(DropZone& zone, const char* coordinates, const char* script_name,
                                 const char* options_text, const DropZoneHooks& hooks);

// Removes the zone when `handle` is its non-zero handle; off the main thread the removal
// is queued there and this returns at once.
void remove_drop_overlay(DropZone& zone, std::int32_t handle);

// Takes the overlay down at once and resets the record, whatever the handle and the
// thread: for the plug-in's unloading, after which the desktop must hold nothing of its
// code (the view, the drop block, the observers' blocks).
void release_drop_overlay(DropZone& zone);

// Stores a new zone, first taking down an existing one; returns 1.
std::int32_t RegisterDropZone(DropZone& zone, zyl::ui::WindowRef parent, zyl::ui::WindowRef overlay,
                              std::shared_ptr<ZYLDropView> view, const char* script_name,
                              const DropZoneOptions& options, double x, double y, double w, double h,
                              std::vector<ObserverRegistration> observers);

// Moves and sizes the overlay over the rectangle (x, y, w, h) of the parent's content
// area; nothing without both windows and the parent's content view.
void placeOverlay(const zyl::ui::WindowRef& parent, const zyl::ui::WindowRef& overlay, const zyl::ui::Rect& rect);

// The window a new zone lies over; null when the application has none.
zyl::ui::WindowRef choose_parent_window();
