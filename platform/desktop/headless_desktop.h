// The headless desktop as the host simulator and the tests drive it: scripted dialog
// answers, the record of the dialogs shown, the application's windows, dropped files and
// the main-thread queue. The plug-in side uses platform/ui.h.
//
// Process-wide state: one desktop per process, inside the shared library zyl_desktop, so
// the host and the plug-in it loads see the same one. It starts with one visible document
// window, "Untitled", 1024 x 768 points at the screen origin with a 22-point title bar,
// key and main. Not locked; used from the main thread (post_to_main excepted).
#pragma once

#include "platform/ui.h"

#include <string>
#include <vector>

namespace zyl::desktop {

// ---- Dialog answers -------------------------------------------------------------------

// Answers are taken in order, one per dialog. The first time a dialog finds the queue
// empty, the file named by ZYL_DIALOG_ANSWERS (if set) is read, once per process (or per
// reset), and its answers are queued.
void queue_dialog_answer(const ui::DialogAnswer& answer);
void clear_dialog_answers();
std::size_t queued_dialog_answers();

// Reads an answers text: one answer per line; empty lines and lines starting with "#"
// are skipped. A line is a button word, optionally followed by a tab and a text:
// "ok", "first" or "1" (the first button, a panel's OK), "cancel", "second" or "2" (the
// second button), "dismiss" or "0" (no button). In the text "\t", "\n", "\r" and "\\"
// stand for a tab, line feed, carriage return and backslash. A line with another button
// word is reported on `errors` (one line each, with its number) and skipped.
std::vector<ui::DialogAnswer> parse_dialog_answers(const std::string& text, std::string* errors = nullptr);
// Queues the answers of the file; false (and a message on standard error) when it
// cannot be read.
bool load_dialog_answers(const std::string& path);

// The dialogs shown since the last clear, in order, and the text of the last modal
// window.
const std::vector<ui::DialogRequest>& shown_dialogs();
void clear_shown_dialogs();
const std::string& last_modal_window_text();

// The line a dialog writes to standard error.
std::string describe_dialog(const ui::DialogRequest& request, const ui::DialogAnswer& answer);

// ---- Windows --------------------------------------------------------------------------

// Back to the start state: the one document window, no overlays, no observers, no queued
// answers, no record of dialogs; the answers file is read again at the next dialog.
void reset();
// Removes every window (no key or main window remains).
void close_all_windows();
// Opens a document window in front, key and main. `frame` is in screen coordinates; the
// content view lies below a title bar of `title_bar` points.
ui::WindowRef open_window(const std::string& title, const ui::Rect& frame, double title_bar = 22.0);
void close_window(const ui::WindowRef& window);
void set_subviews(const ui::WindowRef& window, std::vector<ui::Subview> subviews);
void set_visible(const ui::WindowRef& window, bool visible);
// key / main may be null.
void set_key_and_main(const ui::WindowRef& key, const ui::WindowRef& main);
// Moves or resizes a window and posts the matching notifications to its observers.
void move_window(const ui::WindowRef& window, const ui::Rect& frame);
// Posts a notification to the window's observers.
void post_notification(const ui::WindowRef& window, ui::WindowNotification notification);

std::vector<ui::WindowRef> child_windows(const ui::WindowRef& parent);
// Overlays currently on screen (visible and with a drag destination), front first.
std::vector<ui::WindowRef> visible_overlays();
std::size_t observer_count();

// ---- Dragging -------------------------------------------------------------------------

enum class DropOutcome { kNoDropTarget, kRefused, kDropped };

// Drags the files onto the front visible overlay and releases them there: enter, then
// prepare and perform when the overlay accepts, else exit.
DropOutcome drop_files(const std::vector<std::string>& paths);

// ---- Main thread ----------------------------------------------------------------------

// Runs the work queued by post_to_main, in order; answers how many ran.
std::size_t run_main_queue();

} // namespace zyl::desktop
