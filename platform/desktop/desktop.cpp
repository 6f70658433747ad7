// The headless desktop: ui.h's calls answered without a window system.
#include "platform/desktop/headless_desktop.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <iostream>
#include <map>
#include <mutex>
#include <new>
#include <sstream>
#include <string_view>
#include <thread>

namespace zyl::ui {

// Answers the window, dialog, observer, drag and main-queue calls of zyl::ui from memory, and lets
// a driver in zyl::desktop script and inspect them. Both sides work on one Desktop, reached
// through desktop() and built on its first call. Dialogs return at once with the next queued
// answer, overlays are ordinary entries in the front-to-back window list, and dropped files go to
// the foremost visible overlay. Posted work waits until run_main_queue is called. Only that queue
// is locked.
class Window {
 public:
  std::string title;
  Rect frame;                 // screen coordinates
  double title_bar = 0.0;     // points above the content view
  bool visible = true;
  int level = 0;
  bool overlay = false;
  std::vector<Subview> subviews;
  // Weak, so a parent does not keep its children alive; child_windows skips the expired entries.
  std::vector<std::weak_ptr<Window>> children;
  std::shared_ptr<DraggingDestination> destination;

  // Bounds start at 0,0 whatever the frame's origin. The default window gives 1024 x 746 (768 -
  // 22); a title bar taller than the frame gives height 0, not a negative one.
  Rect content_bounds() const { return {0.0, 0.0, frame.width, std::max(0.0, frame.height - title_bar)}; }
};

DraggingDestination::~DraggingDestination() = default;

} // namespace zyl::ui

namespace zyl::desktop {
namespace {

using ui::DialogAnswer;
using ui::DialogRequest;
using ui::Rect;
using ui::WindowRef;

// The window is held weakly, so a registered observer does not prolong its life.
struct Observer {
  std::weak_ptr<ui::Window> window;
  ui::WindowNotification notification;
  std::function<void()> block;
};

constexpr Rect kDefaultWindowFrame{0.0, 0.0, 1024.0, 768.0};
constexpr double kDefaultTitleBar = 22.0;

// The one desktop of the process (see headless_desktop.h).
struct Desktop {
  // Owns the windows. The order matters: visible_overlays keeps it, and drop_files takes the first
  // one.
  std::vector<WindowRef> windows; // front to back
  // Key and main are weak: once the last owner lets a window go, key_window and main_window answer
  // null.
  std::weak_ptr<ui::Window> key;
  std::weak_ptr<ui::Window> main;
  std::deque<DialogAnswer> answers;
  bool answers_file_read = false;
  std::vector<DialogRequest> shown;
  std::string last_modal_text;
  std::map<ui::ObserverToken, Observer> observers;
  ui::ObserverToken next_token = 1;
  // Taken when the desktop is built, so the thread that makes the first call into it is the one
  // on_main_thread recognises.
  std::thread::id main_thread = std::this_thread::get_id();
  std::mutex queue_mutex; // guards main_queue only
  std::vector<std::function<void()>> main_queue;

  Desktop() { open_default_window(); }
  void open_default_window() { open_window_in_front("Untitled", kDefaultWindowFrame, kDefaultTitleBar); }
  WindowRef open_window_in_front(const std::string& title, const Rect& frame, double title_bar) {
    auto window = std::make_shared<ui::Window>();
    window->title = title;
    window->frame = frame;
    window->title_bar = title_bar;
    windows.insert(windows.begin(), window);
    key = window;
    main = window;
    return window;
  }
};

Desktop& desktop() {
  // Made on first use, by the host's main thread, and never destroyed: at exit it may
  // still hold views and blocks of a plug-in whose code is already gone.
  alignas(Desktop) static unsigned char storage[sizeof(Desktop)];
  // The static is only a pointer, so no Desktop destructor is registered for exit; its
  // initialisation runs once even if threads race to it.
  static Desktop* const instance = new (storage) Desktop;
  return *instance;
}

struct ButtonWord {
  std::string_view word;
  int button;
};
constexpr std::array<ButtonWord, 8> kButtonWords = {{
    {"ok", 1}, {"first", 1}, {"1", 1}, {"cancel", 2}, {"second", 2}, {"2", 2}, {"dismiss", 0}, {"0", 0},
}};

// Indexed by the numeric value of DialogRequest's kind in describe_dialog, so the order here must
// follow that enumeration.
constexpr std::array<std::string_view, 4> kDialogKindNames = {"alert", "request", "open panel", "save panel"};

std::string unescape(std::string_view text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    // A lone backslash at the very end has nothing to escape and is kept as it is.
    if (text[i] != '\\' || i + 1 == text.size()) {
      out += text[i];
      continue;
    }
    const char next = text[++i];
    // Any other escaped character stands for itself; this is also how a doubled backslash becomes
    // one.
    out += next == 't' ? '\t' : next == 'n' ? '\n' : next == 'r' ? '\r' : next;
  }
  return out;
}

// Escapes line feeds only, so that a message of several lines stays on one line of the log; quotes
// and backslashes pass unchanged.
std::string quoted_lines(const std::string& text) {
  std::string out = "\"";
  for (const char c : text)
    out += c == '\n' ? std::string("\\n") : std::string(1, c);
  return out + "\"";
}

void read_answers_file_once(Desktop& state) {
  if (state.answers_file_read)
    return;
  // Set before the file is read, so an unset variable or an unreadable file is not tried again
  // until reset.
  state.answers_file_read = true;
  if (const char* path = std::getenv("ZYL_DIALOG_ANSWERS"); path && *path)
    load_dialog_answers(path);
}

// Unlinks the window from the remaining windows' child lists too, so child_windows stops listing
// it even while a caller still holds a reference.
void remove_window(Desktop& state, const WindowRef& window) {
  std::erase(state.windows, window);
  for (const WindowRef& other : state.windows)
    std::erase_if(other->children, [&](const std::weak_ptr<ui::Window>& child) { return child.lock() == window; });
}

} // namespace

// ---- Dialog answers ------------------------------------------------------------------------

void queue_dialog_answer(const DialogAnswer& answer) { desktop().answers.push_back(answer); }
void clear_dialog_answers() { desktop().answers.clear(); }
std::size_t queued_dialog_answers() { return desktop().answers.size(); }

std::vector<DialogAnswer> parse_dialog_answers(const std::string& text, std::string* errors) {
  std::vector<DialogAnswer> answers;
  std::istringstream lines(text);
  std::string line;
  // Skipped lines are counted as well, so a reported number matches the line in the file.
  for (int number = 1; std::getline(lines, line); ++number) {
    // Files are opened in binary mode, so the carriage return of a CRLF ending has to be removed
    // here, or "ok" would not match.
    if (!line.empty() && line.back() == '\r')
      line.pop_back();
    if (line.empty() || line.front() == '#')
      continue;
    const auto tab = line.find('\t');
    // Without a tab, the position is npos and the word is the whole line. The match is exact: "OK"
    // or "ok " is reported as unknown.
    const std::string_view word = std::string_view(line).substr(0, tab);
    const auto known = std::find_if(kButtonWords.begin(), kButtonWords.end(),
                                    [&](const ButtonWord& entry) { return entry.word == word; });
    if (known == kButtonWords.end()) {
      if (errors)
        *errors += "line " + std::to_string(number) + ": unknown answer \"" + std::string(word) + "\"\n";
      continue;
    }
    DialogAnswer answer{known->button, std::nullopt};
    // "ok" alone leaves the text unset, while "ok" followed by a tab and nothing else gives an
    // empty text.
    if (tab != std::string::npos)
      answer.text = unescape(std::string_view(line).substr(tab + 1));
    answers.push_back(std::move(answer));
  }
  return answers;
}

bool load_dialog_answers(const std::string& path) {
  std::ifstream file(path, std::ios::binary);
  if (!file) {
    std::cerr << "ZYL dialogs: cannot read the answers file " << path << "\n";
    return false;
  }
  std::ostringstream content;
  content << file.rdbuf();
  std::string errors;
  // Answers go behind those already queued. Bad lines are only reported: the good ones are still
  // queued and the result is still true.
  for (DialogAnswer& answer : parse_dialog_answers(content.str(), &errors))
    desktop().answers.push_back(std::move(answer));
  if (!errors.empty())
    std::cerr << "ZYL dialogs: " << path << ":\n" << errors;
  return true;
}

const std::vector<DialogRequest>& shown_dialogs() { return desktop().shown; }
void clear_shown_dialogs() { desktop().shown.clear(); }
const std::string& last_modal_window_text() { return desktop().last_modal_text; }

// An alert "Save?" with buttons Yes and No, answered with button 1, gives: ZYL dialog (alert):
// "Save?" [Yes] [No] -> first button. Empty request fields are left out, and any button other than
// 1 or 2 reads as dismissed.
std::string describe_dialog(const DialogRequest& request, const DialogAnswer& answer) {
  std::string line = "ZYL dialog (" + std::string(kDialogKindNames[static_cast<std::size_t>(request.kind)]) +
                     "): " + quoted_lines(request.message);
  for (const std::string& button : request.buttons)
    line += " [" + button + "]";
  if (!request.text.empty())
    line += " text " + quoted_lines(request.text);
  if (!request.start_folder.empty())
    line += " in " + quoted_lines(request.start_folder);
  line += " -> " + (answer.button == 1 ? std::string("first button") : answer.button == 2 ? "second button" : "dismissed");
  if (answer.text)
    line += " " + quoted_lines(*answer.text);
  return line;
}

// ---- Windows -------------------------------------------------------------------------------

void reset() {
  // Key and main need no clearing, as opening the default window replaces both. next_token is
  // kept, so a token from before the reset cannot remove an observer added after it.
  Desktop& state = desktop();
  state.windows.clear();
  state.observers.clear();
  state.answers.clear();
  state.answers_file_read = false;
  state.shown.clear();
  state.last_modal_text.clear();
  {
    const std::lock_guard lock(state.queue_mutex);
    state.main_queue.clear();
  }
  state.open_default_window();
}

void close_all_windows() {
  Desktop& state = desktop();
  state.windows.clear();
  // Reset explicitly, because a caller may still hold a window and keep the weak reference alive.
  state.key.reset();
  state.main.reset();
}

WindowRef open_window(const std::string& title, const Rect& frame, double title_bar) {
  return desktop().open_window_in_front(title, frame, title_bar);
}

void close_window(const WindowRef& window) { remove_window(desktop(), window); }

void set_subviews(const WindowRef& window, std::vector<ui::Subview> subviews) { window->subviews = std::move(subviews); }
void set_visible(const WindowRef& window, bool visible) { window->visible = visible; }

void set_key_and_main(const WindowRef& key, const WindowRef& main) {
  desktop().key = key;
  desktop().main = main;
}

void post_notification(const WindowRef& window, ui::WindowNotification notification) {
  // Matching blocks are copied before any runs, so a block may add or remove observers without
  // disturbing the iteration. A block removed during the round still runs in it. Tokens ascend in
  // the map, so blocks run in order of registration.
  std::vector<std::function<void()>> blocks;
  for (const auto& [token, observer] : desktop().observers)
    if (observer.notification == notification && observer.window.lock() == window)
      blocks.push_back(observer.block);
  for (const auto& block : blocks)
    block();
}

void move_window(const WindowRef& window, const Rect& frame) {
  const Rect old = window->frame;
  // The new frame is stored first, so blocks that query the window see it. A change of width alone
  // posts only kDidResize; a change of both origin and size posts kDidMove first.
  window->frame = frame;
  if (old.x != frame.x || old.y != frame.y)
    post_notification(window, ui::WindowNotification::kDidMove);
  if (old.width != frame.width || old.height != frame.height)
    post_notification(window, ui::WindowNotification::kDidResize);
}

std::vector<WindowRef> child_windows(const WindowRef& parent) {
  std::vector<WindowRef> children;
  for (const auto& child : parent->children)
    if (WindowRef alive = child.lock())
      children.push_back(std::move(alive));
  return children;
}

std::vector<WindowRef> visible_overlays() {
  std::vector<WindowRef> overlays;
  for (const WindowRef& window : desktop().windows)
    if (window->overlay && window->visible && window->destination)
      overlays.push_back(window);
  return overlays;
}

std::size_t observer_count() { return desktop().observers.size(); }

// ---- Dragging ------------------------------------------------------------------------------

DropOutcome drop_files(const std::vector<std::string>& paths) {
  const std::vector<WindowRef> overlays = visible_overlays();
  if (overlays.empty())
    return DropOutcome::kNoDropTarget;
  // This copy keeps the destination alive if one of its callbacks removes the overlay.
  const std::shared_ptr<ui::DraggingDestination> view = overlays.front()->destination;
  // A refusal on entering skips the prepare step; a refusal at either step ends with
  // dragging_exited. A failed perform below also answers kRefused, but without that call.
  if (!view->dragging_entered(paths) || !view->prepare_for_drag_operation(paths)) {
    view->dragging_exited();
    return DropOutcome::kRefused;
  }
  return view->perform_drag_operation(paths) ? DropOutcome::kDropped : DropOutcome::kRefused;
}

// ---- Main thread ---------------------------------------------------------------------------

std::size_t run_main_queue() {
  std::vector<std::function<void()>> work;
  {
    const std::lock_guard lock(desktop().queue_mutex);
    // The queue is swapped out under the lock and run after its release, so an item may call
    // post_to_main without deadlock. Work it posts waits for the next run and is not in this
    // count.
    work.swap(desktop().main_queue);
  }
  for (const auto& item : work)
    item();
  return work.size();
}

} // namespace zyl::desktop

// ---- ui.h ------------------------------------------------------------------------------------

namespace zyl::ui {

using desktop::desktop;

DialogAnswer run_modal_dialog(const DialogRequest& request) {
  auto& state = desktop();
  // The file is consulted only when nothing is queued, so answers queued by code come first. If
  // there is still none, the dialog gets a default-constructed DialogAnswer instead of waiting.
  if (state.answers.empty())
    desktop::read_answers_file_once(state);
  DialogAnswer answer;
  if (!state.answers.empty()) {
    answer = std::move(state.answers.front());
    state.answers.pop_front();
  }
  state.shown.push_back(request);
  std::cerr << desktop::describe_dialog(request, answer) << std::endl;
  return answer;
}

void run_modal_text_window(const std::string& title, const std::string& text) {
  desktop().last_modal_text = text;
  std::cerr << "ZYL window \"" << title << "\":\n" << text << std::flush;
}

WindowRef key_window() { return desktop().key.lock(); }
WindowRef main_window() { return desktop().main.lock(); }
// Returns a copy, so callers can reorder or close windows while walking it.
std::vector<WindowRef> ordered_windows() { return desktop().windows; }
// Accepts null, unlike the level and frame queries below, which need a window.
bool is_visible(const WindowRef& window) { return window && window->visible; }
int window_level(const WindowRef& window) { return window->level; }
Rect window_frame(const WindowRef& window) { return window->frame; }

// On false, for null or an overlay without a drag destination, both outputs are left untouched.
bool content_view(const WindowRef& window, Rect& bounds, std::vector<Subview>& subviews) {
  if (!window || (window->overlay && !window->destination))
    return false;
  bounds = window->content_bounds();
  subviews = window->subviews;
  return true;
}

Rect content_rect_to_screen(const WindowRef& window, const Rect& rect) {
  // The content view sits at the window's bottom left; the window at its frame origin.
  return {window->frame.x + rect.x, window->frame.y + rect.y, rect.width, rect.height};
}

// Starts hidden at the back of the list; add_child_window or order_front shows it and moves it
// forward. Key and main do not change.
WindowRef create_overlay_window(double width, double height, int level) {
  auto window = std::make_shared<Window>();
  window->title = "overlay";
  window->frame = {0.0, 0.0, width, height};
  window->overlay = true;
  window->visible = false;
  window->level = level;
  desktop().windows.push_back(window);
  return window;
}

void add_child_window(const WindowRef& parent, const WindowRef& child) {
  parent->children.push_back(child);
  child->visible = true;
  auto& windows = desktop().windows;
  // Erased first so that the child is listed once, and before the search because erasing
  // invalidates iterators. With A, B, child and parent B the order becomes A, child, B; if the
  // parent is not listed, the child goes to the back.
  std::erase(windows, child);
  const auto at = std::find(windows.begin(), windows.end(), parent);
  windows.insert(at, child); // ordered above its parent
}

// Cuts the link only: the child keeps its visibility and its place until order_out.
void remove_child_window(const WindowRef& parent, const WindowRef& child) {
  std::erase_if(parent->children, [&](const std::weak_ptr<Window>& c) { return c.lock() == child; });
}

void order_front(const WindowRef& window) {
  window->visible = true;
  auto& windows = desktop().windows;
  std::erase(windows, window);
  windows.insert(windows.begin(), window);
}

void order_out(const WindowRef& window) {
  window->visible = false;
  // A document window stays listed while hidden. A dropped overlay lives on only through its other
  // owners, and order_front can list it again.
  if (window->overlay)
    std::erase(desktop().windows, window); // an overlay ordered out is not kept in the list
}

// Posts no notification, unlike move_window.
void set_frame(const WindowRef& window, const Rect& frame) { window->frame = frame; }

void set_drag_destination(const WindowRef& window, std::shared_ptr<DraggingDestination> view) {
  window->destination = std::move(view);
}

ObserverToken add_window_observer(const WindowRef& window, WindowNotification notification,
                                  std::function<void()> block) {
  auto& state = desktop();
  // Tokens start at 1 and only go up, so removing one observer does not free its token for
  // another.
  const ObserverToken token = state.next_token++;
  state.observers.emplace(token, desktop::Observer{window, notification, std::move(block)});
  return token;
}

void remove_observer(ObserverToken token) { desktop().observers.erase(token); }

bool on_main_thread() { return std::this_thread::get_id() == desktop().main_thread; }

void post_to_main(std::function<void()> work) {
  // The lock covers only the append, which lets other threads hand work over; nothing runs here.
  const std::lock_guard lock(desktop().queue_mutex);
  desktop().main_queue.push_back(std::move(work));
}

} // namespace zyl::ui
