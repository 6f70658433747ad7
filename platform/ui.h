// The user-interface calls the plug-in makes: modal dialogs and panels, the windows a
// drop zone is laid over, the overlay windows themselves, window notifications, the
// delivery of dragged files to an overlay, modal windows and the main thread.
//
// On this platform they are answered by the headless desktop (platform/desktop/), a
// shared library that the host simulator drives (platform/desktop/headless_desktop.h):
// dialogs take their answers from a queue of scripted answers, and every dialog and
// modal window writes its text to standard error. The desktop is one per process and is
// used from one thread, the host's main thread; only post_to_main may be called from
// any thread.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace zyl::ui {

// A rectangle with its origin at the bottom left (screen, window and content-view
// coordinates all grow upwards).
struct Rect {
  double x = 0.0;
  double y = 0.0;
  double width = 0.0;
  double height = 0.0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// ---- Dialogs -------------------------------------------------------------------------

enum class DialogKind : std::uint8_t {
  kAlert,     // message and buttons
  kRequest,   // message, buttons and a text field holding `text`
  kOpenPanel, // choose one file or folder
  kSavePanel, // choose a path to save to; `text` is the proposed name
};

struct DialogRequest {
  DialogKind kind = DialogKind::kAlert;
  std::string message;              // message text, or the panel's message or title
  std::vector<std::string> buttons; // alert buttons in order; empty titles included
  std::string text;                 // preset field text, or proposed file name
  std::string start_folder;         // panels: empty lets the system choose
  bool choose_files = true;         // open panel: files (true) or folders (false)
  friend bool operator==(const DialogRequest&, const DialogRequest&) = default;
};

// How a dialog was answered.
struct DialogAnswer {
  static constexpr int kDismissed = 0; // no button: the cancel answer
  int button = kDismissed;             // 1 the first button (panels: OK), 2 the second
  std::optional<std::string> text;     // the field's text or the chosen path, when given
  friend bool operator==(const DialogAnswer&, const DialogAnswer&) = default;
};

// Shows the dialog modally and returns its answer: the next scripted answer, or the
// dismissed answer when none is queued.
DialogAnswer run_modal_dialog(const DialogRequest& request);

// Shows a modal window holding `text` (its rendered contents) until it is closed.
void run_modal_text_window(const std::string& title, const std::string& text);

// ---- Windows -------------------------------------------------------------------------

class Window;
using WindowRef = std::shared_ptr<Window>;

// A subview of a window's content view: its frame in content-view coordinates.
struct Subview {
  Rect frame;
  bool hidden = false;
};

WindowRef key_window();
WindowRef main_window();
// The application's windows from front to back.
std::vector<WindowRef> ordered_windows();
bool is_visible(const WindowRef& window);
int window_level(const WindowRef& window);
Rect window_frame(const WindowRef& window);
// The content view's bounds (origin 0, 0) and its subviews; false when the window has
// no content view.
bool content_view(const WindowRef& window, Rect& bounds, std::vector<Subview>& subviews);
// A rectangle of the content view converted to screen coordinates.
Rect content_rect_to_screen(const WindowRef& window, const Rect& rect);

// Creates a borderless, transparent, shadowless overlay window of the given content
// size at the given level; it receives mouse events and is kept when closed.
WindowRef create_overlay_window(double width, double height, int level);
void add_child_window(const WindowRef& parent, const WindowRef& child);
void remove_child_window(const WindowRef& parent, const WindowRef& child);
void order_front(const WindowRef& window);
void order_out(const WindowRef& window);
void set_frame(const WindowRef& window, const Rect& frame);

// ---- Dragging ------------------------------------------------------------------------

// What receives dragged files: the content view of an overlay. The paths are those of
// the dragged file URLs, in order.
class DraggingDestination {
 public:
  virtual ~DraggingDestination();
  // Each answers whether the copy operation is offered.
  virtual bool dragging_entered(const std::vector<std::string>& paths) = 0;
  virtual bool dragging_updated(const std::vector<std::string>& paths) = 0;
  virtual void dragging_exited() = 0;
  virtual bool prepare_for_drag_operation(const std::vector<std::string>& paths) = 0;
  virtual bool perform_drag_operation(const std::vector<std::string>& paths) = 0;
};

// Makes `view` the window's content view and registers it for dragged files; a null
// view removes the content view.
void set_drag_destination(const WindowRef& window, std::shared_ptr<DraggingDestination> view);

// ---- Notifications and the main thread ----------------------------------------------

enum class WindowNotification : std::uint8_t { kDidMove, kDidResize, kDidChangeScreen, kDidChangeBackingProperties };

// A registration with the notification centre; the block runs on the posting thread.
using ObserverToken = std::uint64_t;
ObserverToken add_window_observer(const WindowRef& window, WindowNotification notification,
                                  std::function<void()> block);
void remove_observer(ObserverToken token);

// True on the thread that runs the desktop (the first to use it).
bool on_main_thread();
// Queues `work` to run on the main thread; the host runs the queue between messages.
void post_to_main(std::function<void()> work);

} // namespace zyl::ui
