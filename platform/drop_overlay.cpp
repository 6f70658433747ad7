// A drop zone on the screen: the zone record, its drop view, and defining, placing and removing it.
#include "platform/drop_overlay.h"

#include <array>
#include <ostream>
#include <utility>

namespace {

namespace ui = zyl::ui;

// Builds, follows and removes the overlay window that makes a drop zone on top of a parent window.
// define_drop_overlay reads the texts, picks a parent, creates the overlay with its ZYLDropView,
// places it and stores everything in the DropZone record through RegisterDropZone. From then on
// these notifications of the parent call placeOverlay again, while drag events reach the view,
// which keeps the drag-inside flag and calls onDrop. Removal and release both end in take_down,
// which undoes the set-up and resets the record.
constexpr std::array<ui::WindowNotification, 4> kFollowedNotifications = {
    ui::WindowNotification::kDidMove, ui::WindowNotification::kDidResize, ui::WindowNotification::kDidChangeScreen,
    ui::WindowNotification::kDidChangeBackingProperties};

// Takes down the zone's overlay and returns the record to its initial state.
void take_down(DropZone& zone) {
  // The observers go first, so that no parent notification can place the overlay again while it is
  // being taken apart.
  zone.observers.clear();
  if (zone.overlay_view) {
    zone.overlay_view->unregisterDraggedTypes();
    // Clearing the block means that a view still held elsewhere no longer calls into the owner of
    // the hooks, and it frees whatever the block had captured.
    zone.overlay_view->onDrop = nullptr;
  }
  if (zone.overlay_window)
    ui::set_drag_destination(zone.overlay_window, nullptr);
  if (zone.parent_window && zone.overlay_window) {
    ui::remove_child_window(zone.parent_window, zone.overlay_window);
    ui::order_out(zone.overlay_window);
  }
  // This drops the record's references to both windows and the view, and sets the handle to 0,
  // which marks the zone as absent. Since the steps above test their pointers, calling this on an
  // empty record does nothing harmful to it.
  zone = DropZone{};
}

std::shared_ptr<ZYLDropView> make_view(const ui::WindowRef& parent, const ui::Rect& rect,
                                       const DropZoneOptions& options, const DropZoneHooks& hooks) {
  // The view fills its own window, so its frame starts at 0,0; the position relative to the parent
  // is kept apart in relInOwnerFrame.
  auto view = std::make_shared<ZYLDropView>(ui::Rect{0.0, 0.0, rect.width, rect.height}, hooks.log);
  view->owner = parent;
  view->relInOwnerFrame = rect;
  view->highlight = options.highlight;
  view->border = options.border;
  view->idleAlpha = options.opacity;
  view->dragAlpha = options.dragOpacity;
  view->setExtensions(options.extensions);
  view->onDrop = hooks.on_drop;
  return view;
}

std::vector<ObserverRegistration> follow_parent(const ui::WindowRef& parent, const ui::WindowRef& overlay,
                                                const ui::Rect& rect) {
  // The callbacks capture their own copies of the window references and the rectangle, so they
  // don't depend on the DropZone record. They last as long as the returned registrations, which
  // the record holds.
  std::vector<ObserverRegistration> observers;
  for (const ui::WindowNotification notification : kFollowedNotifications)
    observers.emplace_back(
        ui::add_window_observer(parent, notification, [parent, overlay, rect] { placeOverlay(parent, overlay, rect); }));
  return observers;
}

} // namespace

ObserverRegistration& ObserverRegistration::operator=(ObserverRegistration&& other) noexcept {
  // Without this test a self-move would withdraw the registration and still keep its token, to be
  // withdrawn a second time by the destructor.
  if (this != &other) {
    if (token_)
      ui::remove_observer(token_);
    // The source is left with token 0, which the destructor takes as nothing to withdraw; so one
    // registration is withdrawn only once.
    token_ = std::exchange(other.token_, 0);
  }
  return *this;
}

ObserverRegistration::~ObserverRegistration() {
  if (token_)
    ui::remove_observer(token_);
}

ZYLDropView::ZYLDropView(const ui::Rect& view_frame, LogSink log) : frame(view_frame), log_(log) {}

void ZYLDropView::set_drag_inside(bool inside) {
  drag_inside_ = inside;
  // Counts a request even when the flag keeps its value; callers that want to avoid needless
  // redraws compare first, as dragging_updated does.
  ++redisplay_requests_;
}

bool ZYLDropView::dragging_entered(const std::vector<std::string>& paths) {
  if (log_)
    log_("draggingEntered fired");
  // The flag records whether an acceptable drag is inside, not just any drag: a refused one leaves
  // the zone drawn as idle.
  set_drag_inside(acceptable(paths));
  return drag_inside_;
}

bool ZYLDropView::dragging_updated(const std::vector<std::string>& paths) {
  const bool now = acceptable(paths);
  // Updates repeat while the pointer moves, so a redraw is requested only on a change. An accepted
  // entry followed by ten updates with the same paths makes one request.
  if (now != drag_inside_)
    set_drag_inside(now);
  return now;
}

void ZYLDropView::dragging_exited() { set_drag_inside(false); }

// Judges the paths afresh instead of relying on the flag, and leaves the flag alone.
bool ZYLDropView::prepare_for_drag_operation(const std::vector<std::string>& paths) { return acceptable(paths); }

bool ZYLDropView::perform_drag_operation(const std::vector<std::string>& paths) {
  // The flag is cleared before the callback, so the view is already back in its idle state
  // whatever onDrop does.
  set_drag_inside(false);
  if (onDrop)
    onDrop(paths);
  return true;
}

bool ZYLDropView::acceptable(const std::vector<std::string>& paths) const {
  return drag_acceptable(paths, extensionSet_);
}

DropDrawing ZYLDropView::drawRect(const DropZoneOptions& zone_options) const {
  // Switches and alpha factors are the view's own copies, taken when the zone was defined; colour
  // and fill opacity come from the options passed in.
  return plan_drop_drawing(highlight, border, idleAlpha, dragAlpha, drag_inside_, zone_options);
}

void ZYLDropView::setExtensions(const std::vector<std::string>& extensions) {
  extensions_ = view_extensions(extensions);
  // The set is built from the cleaned list, not from the argument, so both hold the same
  // lower-case entries and lookups match lower_path_extension.
  extensionSet_ = std::set<std::string>(extensions_.begin(), extensions_.end());
}

std::ostream& operator<<(std::ostream& out, const DropZone& zone) {
  return out << "DropZone{handle=" << zone.handle << ", script=\"" << zone.script_name << "\", rel=(" << zone.x << ","
             << zone.y << " " << zone.w << "x" << zone.h << "), " << zone.options << "}";
}

ui::WindowRef choose_parent_window() {
  ui::WindowRef chosen = ui::key_window();
  if (!chosen)
    chosen = ui::main_window();
  // A key or main window that is hidden is passed over for now, in favour of the first visible one
  // in ordered_windows.
  if (chosen && ui::is_visible(chosen))
    return chosen;
  for (const ui::WindowRef& window : ui::ordered_windows())
    if (ui::is_visible(window))
      return window;
  // With no visible window the hidden key or main window still serves as parent; the result is
  // null only if there was neither.
  return chosen;
}

std::int32_t define_drop_overlay(DropZone& zone, const char* coordinates, const char* script_name,
                                 const char* options_text, const DropZoneHooks& hooks) {
  double x = 0.0, y = 0.0, w = 0.0, h = 0.0;
  // Coordinates are read before the record is touched, so a bad text leaves an existing zone
  // working.
  if (!parseCoords(coordinates, x, y, w, h))
    return kDropZoneInvalidCoordinates;
  // The old zone goes before a parent is looked for, which is why a failure with kDropZoneNoWindow
  // leaves no zone at all.
  if (zone.handle != 0)
    remove_drop_overlay(zone, zone.handle);
  const ui::WindowRef parent = choose_parent_window();
  if (!parent)
    return kDropZoneNoWindow;
  const DropZoneOptions options = parseOptions(options_text);
  const ui::Rect rect{x, y, w, h};

  const ui::WindowRef overlay = ui::create_overlay_window(w, h, ui::window_level(parent));
  ui::add_child_window(parent, overlay);
  auto view = make_view(parent, rect, options, hooks);
  ui::set_drag_destination(overlay, view);
  // Placed before it is ordered front, so that the overlay first appears in its final position and
  // size.
  placeOverlay(parent, overlay, view->relInOwnerFrame);
  ui::order_front(overlay);
  return RegisterDropZone(zone, parent, overlay, std::move(view), script_name, options, x, y, w, h,
                          follow_parent(parent, overlay, rect));
}

void remove_drop_overlay(DropZone& zone, std::int32_t handle) {
  // Zero needs its own test: an empty record also has handle 0 and would otherwise match.
  if (handle == 0 || handle != zone.handle)
    return;
  if (!ui::on_main_thread()) {
    // The queued call holds the record by reference, so the record must outlive it. The handle is
    // checked again when it runs, so if the zone has been removed in the meantime nothing happens.
    ui::post_to_main([&zone, handle] { remove_drop_overlay(zone, handle); });
    return;
  }
  take_down(zone);
}

void release_drop_overlay(DropZone& zone) { take_down(zone); }

std::int32_t RegisterDropZone(DropZone& zone, ui::WindowRef parent, ui::WindowRef overlay,
                              std::shared_ptr<ZYLDropView> view, const char* script_name,
                              const DropZoneOptions& options, double x, double y, double w, double h,
                              std::vector<ObserverRegistration> observers) {
  // define_drop_overlay has already removed an old zone by now; this covers direct callers, whose
  // previous overlay would otherwise stay attached with no record of it.
  if (zone.handle != 0)
    take_down(zone);
  zone.handle = kDropZoneHandle;
  // A null name is stored as empty, since assigning a null pointer to a std::string is undefined.
  zone.script_name = script_name ? script_name : "";
  zone.options = options;
  zone.x = x;
  zone.y = y;
  zone.w = w;
  zone.h = h;
  zone.parent_window = std::move(parent);
  zone.overlay_window = std::move(overlay);
  zone.overlay_view = std::move(view);
  zone.observers = std::move(observers);
  return kDropZoneHandle;
}

void placeOverlay(const ui::WindowRef& parent, const ui::WindowRef& overlay, const ui::Rect& rect) {
  ui::Rect bounds;
  std::vector<ui::Subview> subviews;
  if (!parent || !overlay || !ui::content_view(parent, bounds, subviews))
    return;
  // The inset is measured anew on each call, so a band at the top that appears, goes or changes
  // height is allowed for the next time the parent notifies.
  const double inset = top_inset(bounds, subviews);
  const ui::Rect in_content = zone_rect_in_content(rect, bounds.height, inset);
  ui::set_frame(overlay, ui::content_rect_to_screen(parent, in_content));
}
