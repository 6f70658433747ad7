// A drop zone's overlay over a window of the headless desktop: placement, acceptance,
// drawing, replacement and removal, and the drop itself.
#include "platform/drop_overlay.h"

#include "platform/desktop/headless_desktop.h"
#include "platform/drop_geometry.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

namespace ui = zyl::ui;
namespace desktop = zyl::desktop;

// Coordinates grow upwards, so a subview's gap is 700 - (y + height): a height of 640 leaves 60. A
// gap counts only if the subview is visible, covers at least 80 percent of the width and the gap
// lies above 0 and up to 80. The smallest remaining gap wins, otherwise the result is 0. The pair
// 0 and 30 appears in both orders because a zero gap must be ignored wherever it stands in the
// list.
TEST(TopInset, SmallestNonZeroGapOfWideVisibleSubviews) {
  const ui::Rect content{0, 0, 1000, 700};
  struct InsetCase {
    const char* what;
    std::vector<ui::Subview> subviews;
    double inset;
  };
  const InsetCase cases[] = {
      {"no subviews", {}, 0},
      {"one wide subview 60 below the top", {{{0, 0, 1000, 640}}}, 60},
      {"gaps 0 and 30", {{{0, 0, 1000, 700}}, {{0, 0, 1000, 670}}}, 30},
      {"gaps 30 and 0", {{{0, 0, 1000, 670}}, {{0, 0, 1000, 700}}}, 30},
      {"gaps 50 and 20", {{{0, 0, 1000, 650}}, {{0, 0, 900, 680}}}, 20},
      {"narrower than 80 percent", {{{0, 0, 799, 640}}}, 0},
      {"exactly 80 percent", {{{0, 0, 800, 640}}}, 60},
      {"hidden", {{{0, 0, 1000, 640}, true}}, 0},
      {"more than 80 below the top", {{{0, 0, 1000, 619}}}, 0},
      {"exactly 80 below the top", {{{0, 0, 1000, 620}}}, 80},
      {"above the top", {{{0, 0, 1000, 720}}}, 0},
  };
  for (const InsetCase& c : cases)
    EXPECT_DOUBLE_EQ(top_inset(content, c.subviews), c.inset) << c.what;
}

// The zone's y counts downwards while the content's counts upwards, so the lower edge is height -
// inset - y - zone height: 700 - 60 - 0 - 40 = 600, and 700 - 0 - 20 - 40 = 640.
TEST(ZoneRect, MeasuredDownFromTheInsetLine) {
  EXPECT_EQ(zone_rect_in_content({10, 0, 300, 40}, 700, 60), (ui::Rect{10, 600, 300, 40}));
  EXPECT_EQ(zone_rect_in_content({10, 20, 300, 40}, 700, 0), (ui::Rect{10, 640, 300, 40}));
}

// One matching path is enough for the whole drag. Case is ignored, a closing slash is skipped, and
// a name such as ".pdf" has no extension. An empty set accepts any path but still refuses a drag
// without paths, whereas a set holding the empty text matches names that have no extension.
TEST(Acceptance, ExtensionsOfTheDraggedPaths) {
  const std::set<std::string> pdf_png{"pdf", "png"};
  struct AcceptCase {
    std::vector<std::string> paths;
    std::set<std::string> extensions;
    bool accepted;
  };
  const AcceptCase cases[] = {
      {{"/x/a.PDF"}, pdf_png, true},
      {{"/x/a.txt"}, pdf_png, false},
      {{"/x/a.txt", "/y/b.png"}, pdf_png, true},
      {{"/x/folder"}, pdf_png, false},
      {{"/x/archive.tar.png/"}, pdf_png, true},
      {{"/x/.pdf"}, pdf_png, false},
      {{"/x/folder"}, {}, true},
      {{"/x/a.txt"}, {}, true},
      {{}, {}, false},
      {{"/x/noext"}, {""}, true},
  };
  for (const AcceptCase& c : cases)
    EXPECT_EQ(drag_acceptable(c.paths, c.extensions), c.accepted) << (c.paths.empty() ? "" : c.paths.front());
  // The list from the options is cleaned before it is compared: lower case, no empty entries and
  // no duplicates.
  EXPECT_EQ(view_extensions({"PDF", "", "pdf", "Png"}), (std::vector<std::string>{"pdf", "png"}));
}

// The drag opacity applies while a drag is inside, the idle one otherwise, and it multiplies the
// colour's own alpha: 0.5 * 0.5 = 0.25. When the product is practically zero, as with 0.001, no
// fill is planned at all. The border does not depend on either opacity.
TEST(Drawing, FillAndStrokeDecisions) {
  DropZoneOptions zone;
  zone.highlightColor = {1, 0, 0, 0.5};
  zone.opacity = 0;
  zone.dragOpacity = 0.5;
  struct DrawCase {
    bool highlight, border, drag_inside;
    double idle, drag;
    DropDrawing expected;
  };
  const DrawCase cases[] = {
      {false, false, true, 1, 1, {}},
      {false, true, false, 1, 1, {false, {}, true}},
      {true, true, false, 0, 0.5, {false, {}, true}},
      {true, false, true, 0, 0.5, {true, {1, 0, 0, 0.25}, false}},
      {true, false, true, 0, 0.001, {}},
  };
  for (const DrawCase& c : cases)
    EXPECT_EQ(plan_drop_drawing(c.highlight, c.border, c.idle, c.drag, c.drag_inside, zone), c.expected);
}

// The window is 722 high with a title bar of 22, which leaves content of 1000 x 700. The wide
// subview of height 640 then produces the inset of 60 that the expected frames below rely on.
class OverlayTest : public testing::Test {
 protected:
  void SetUp() override {
    desktop::reset();
    desktop::close_all_windows();
    window = desktop::open_window("Invoices", {100, 50, 1000, 722}, 22); // content 1000 x 700
    desktop::set_subviews(window, {{{0, 0, 1000, 640}}});                 // a band of 60 at the top
    hooks.on_drop = [this](const std::vector<std::string>& paths) { drops.push_back(paths); };
  }
  // Removal is given the zone's current handle because a different number would be ignored and
  // leave the overlay in place.
  void TearDown() override {
    remove_drop_overlay(zone, zone.handle);
    desktop::reset();
  }
  std::int32_t define(const char* coordinates, const char* options = "") {
    return define_drop_overlay(zone, coordinates, "Import", options, hooks);
  }

  ui::WindowRef window;
  DropZone zone;
  DropZoneHooks hooks;
  std::vector<std::vector<std::string>> drops;
};

// The coordinate text gives left, top, right and bottom, so "10 0 310 40" is 300 wide and 40 high.
// The count of four observers is the baseline that the later tests use to detect leftovers.
TEST_F(OverlayTest, DefinesOneOverlayBelowTheTopBand) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  EXPECT_EQ(zone.handle, 1);
  EXPECT_EQ(zone.script_name, "Import");
  ASSERT_EQ(desktop::visible_overlays().size(), 1u);
  const ui::WindowRef overlay = desktop::visible_overlays().front();
  EXPECT_EQ(desktop::child_windows(window), std::vector<ui::WindowRef>{overlay});
  // Content height 700, inset 60: y = 700 - 60 - 0 - 40 = 600, offset by the window origin.
  EXPECT_EQ(ui::window_frame(overlay), (ui::Rect{110, 650, 300, 40}));
  EXPECT_EQ(desktop::observer_count(), 4u);
}

TEST_F(OverlayTest, FollowsItsWindowWithTheDefinedRectangle) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  // Only the origin changes, so the offsets stay the same: 300 + 10 = 310 and 80 + 600 = 680.
  desktop::move_window(window, {300, 80, 1000, 722});
  EXPECT_EQ(ui::window_frame(zone.overlay_window), (ui::Rect{310, 680, 300, 40}));
  // The subviews are changed before the window grows because placement measures the inset again.
  // With the old subview the gap would be 160, over the limit of 80, and the inset would drop to
  // 0. As set here, y is 800 - 60 - 0 - 40 = 700, plus the window's 80.
  desktop::set_subviews(window, {{{0, 0, 1000, 740}}}); // 100 taller, the band still 60 high
  desktop::move_window(window, {300, 80, 1000, 822});
  EXPECT_EQ(ui::window_frame(zone.overlay_window), (ui::Rect{310, 780, 300, 40}));
}

// The handle stays 1 on redefinition, so it cannot tell the old overlay from the new one. Still
// four observers and one child window show that the first overlay was fully detached.
TEST_F(OverlayTest, DefiningAgainReplacesTheZone) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  const ui::WindowRef first = zone.overlay_window;
  ASSERT_EQ(define("0 0 50 50", R"({"extensions": "pdf"})"), 1);
  EXPECT_NE(zone.overlay_window, first);
  EXPECT_EQ(desktop::visible_overlays().size(), 1u);
  EXPECT_EQ(desktop::child_windows(window).size(), 1u);
  EXPECT_EQ(desktop::observer_count(), 4u);
  EXPECT_EQ(zone.options.extensions, std::vector<std::string>{"pdf"});
}

// The two failures differ in effect. A right edge left of the left edge gives -1 before anything
// is touched, so the old zone keeps working. Having no window gives -2 and also takes away the
// existing zone with its observers.
TEST_F(OverlayTest, InvalidCoordinatesChangeNothingAndNoWindowLosesTheZone) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  EXPECT_EQ(define("50 50 10 10"), -1);
  EXPECT_EQ(zone.handle, 1);
  EXPECT_EQ(desktop::visible_overlays().size(), 1u);

  desktop::close_all_windows();
  EXPECT_EQ(define("0 0 10 10"), -2);
  EXPECT_EQ(zone.handle, 0);
  EXPECT_EQ(desktop::observer_count(), 0u);
}

// A main window is chosen only while it is visible; once hidden, it gives way to a visible one. It
// becomes the choice again when no window is visible, so the result is not null in that case.
TEST_F(OverlayTest, ParentIsTheKeyOrMainElseTheFrontVisibleWindow) {
  const ui::WindowRef back = window;
  const ui::WindowRef front = desktop::open_window("Front", {0, 0, 400, 322});
  desktop::set_key_and_main(nullptr, back);
  EXPECT_EQ(choose_parent_window(), back);
  desktop::set_visible(back, false);
  EXPECT_EQ(choose_parent_window(), front);
  desktop::set_visible(front, false);
  EXPECT_EQ(choose_parent_window(), back); // nothing visible: the main window stays chosen
}

TEST_F(OverlayTest, RemovesOnlyWithTheZonesHandle) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  // This extra reference keeps the view alive after the removal, so its state can still be
  // examined below.
  const std::shared_ptr<ZYLDropView> view = zone.overlay_view;
  for (const std::int32_t stale : {0, 2, -1}) {
    remove_drop_overlay(zone, stale);
    EXPECT_EQ(zone.handle, 1) << stale;
  }
  // Beyond clearing the zone, removal also cancels the view's drag registration and empties its
  // drop callback, so a view that someone still holds can no longer deliver files.
  remove_drop_overlay(zone, 1);
  EXPECT_EQ(zone.handle, 0);
  EXPECT_EQ(zone.script_name, "");
  EXPECT_EQ(zone.overlay_window, nullptr);
  EXPECT_FALSE(view->registered_for_drags());
  EXPECT_FALSE(view->onDrop);
  EXPECT_TRUE(desktop::visible_overlays().empty());
  EXPECT_TRUE(desktop::child_windows(window).empty());
  EXPECT_EQ(desktop::observer_count(), 0u);
  EXPECT_EQ(desktop::drop_files({"/a.pdf"}), desktop::DropOutcome::kNoDropTarget);
}

TEST_F(OverlayTest, ReleasingLeavesNothingOfTheZoneInTheDesktop) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  // A weak pointer does not prolong the view's life. That it has expired after the release shows
  // that neither the zone nor the desktop still holds a reference.
  std::weak_ptr<ZYLDropView> view = zone.overlay_view;
  release_drop_overlay(zone);
  EXPECT_EQ(zone.handle, 0);
  EXPECT_TRUE(view.expired());
  EXPECT_EQ(desktop::observer_count(), 0u);
  EXPECT_TRUE(desktop::visible_overlays().empty());
}

// Called off the main thread, removal only queues its work: the handle is still 1 after the thread
// has ended, and running the one queued task clears it. Callers on other threads must not expect
// the zone to be gone on return.
TEST_F(OverlayTest, RemovalFromAnotherThreadWaitsForTheMainThread) {
  ASSERT_EQ(define("10 0 310 40"), 1);
  std::thread([this] { remove_drop_overlay(zone, 1); }).join();
  EXPECT_EQ(zone.handle, 1);
  EXPECT_EQ(desktop::run_main_queue(), 1u);
  EXPECT_EQ(zone.handle, 0);
}

// Acceptance is decided for the drag as a whole, so a.txt is delivered along with the acceptable
// b.png. Both a refused and a completed drop have to reset the inside flag, or the zone would stay
// highlighted.
TEST_F(OverlayTest, DropsPassEveryPathWhenOneIsAcceptable) {
  ASSERT_EQ(define("10 0 310 40", R"({"extensions": ["pdf", "PNG"]})"), 1);
  EXPECT_EQ(desktop::drop_files({"/x/a.txt"}), desktop::DropOutcome::kRefused);
  EXPECT_FALSE(zone.overlay_view->drag_inside());
  EXPECT_EQ(desktop::drop_files({"/x/a.txt", "/c d/b.png"}), desktop::DropOutcome::kDropped);
  EXPECT_EQ(desktop::drop_files({"/a/b.PDF"}), desktop::DropOutcome::kDropped);
  EXPECT_EQ(drops, (std::vector<std::vector<std::string>>{{"/x/a.txt", "/c d/b.png"}, {"/a/b.PDF"}}));
  EXPECT_FALSE(zone.overlay_view->drag_inside());
}

// With an idle opacity of 0, a fill can come only from the drag opacity, which makes it a direct
// sign of the flag. An update checks the paths again, so a drag that was accepted on entering can
// still lose the highlight. The stroke remains after the drag has left.
TEST_F(OverlayTest, TheDragInsideFlagDecidesTheFill) {
  ASSERT_EQ(define("0 0 100 100", R"({"opacity": 0, "extensions": "pdf"})"), 1);
  ZYLDropView& view = *zone.overlay_view;
  EXPECT_FALSE(view.drawRect(zone.options).fill);
  EXPECT_TRUE(view.dragging_entered({"/a.pdf"}));
  EXPECT_TRUE(view.drawRect(zone.options).fill);
  EXPECT_FALSE(view.dragging_updated({"/a.txt"}));
  EXPECT_FALSE(view.drag_inside());
  EXPECT_TRUE(view.dragging_updated({"/a.pdf"}));
  view.dragging_exited();
  EXPECT_FALSE(view.drag_inside());
  EXPECT_TRUE(view.drawRect(zone.options).stroke);
}

} // namespace
