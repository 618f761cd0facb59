// The damage a frame hands the window is cut down to the pixels that changed.
#include <gtest/gtest.h>

#include <cairo.h>

#include <vector>

#include "shell/page_host/canvas/changed_pixels.h"

namespace {

using shell::page_host::canvas::ChangedPixels;

// A 40×30 ARGB image whose pixels the test sets one at a time.
struct Image {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 40, 30);
  ~Image() { cairo_surface_destroy(surface); }
  void set(int x, int y, std::uint32_t v) {
    // Flushing before writing the memory directly and marking it dirty afterwards is what cairo
    // requires for direct access.
    cairo_surface_flush(surface);
    auto* row = cairo_image_surface_get_data(surface) + y * cairo_image_surface_get_stride(surface);
    reinterpret_cast<std::uint32_t*>(row)[x] = v;
    cairo_surface_mark_dirty(surface);
  }
};

bool same(const cairo_rectangle_int_t& a, const cairo_rectangle_int_t& b) {
  return a.x == b.x && a.y == b.y && a.width == b.width && a.height == b.height;
}

TEST(ChangedPixels, KeepsOfEachDamagedRectangleOnlyTheBoxOfWhatChanged) {
  Image image;
  ChangedPixels changes;
  const std::vector<cairo_rectangle_int_t> damage{{0, 0, 20, 30}, {20, 0, 20, 30}};
  // The first call has nothing to compare against, so each damaged rectangle is returned whole.
  EXPECT_EQ(changes.changed(image.surface, damage).size(), 2u) << "a new image is damaged as the frame says";
  EXPECT_TRUE(changes.changed(image.surface, damage).empty()) << "the same pixels again";

  image.set(3, 4, 0xff102030);
  image.set(9, 12, 0x80000000);
  image.set(39, 29, 0xffffffff);
  const auto changed = changes.changed(image.surface, damage);
  ASSERT_EQ(changed.size(), 2u);
  // Both changed pixels in the left half lie in a box from (3,4) through (9,12): 7 wide and 9
  // high.
  EXPECT_TRUE(same(changed[0], {3, 4, 7, 9}));
  EXPECT_TRUE(same(changed[1], {39, 29, 1, 1}));
  EXPECT_TRUE(changes.changed(image.surface, damage).empty()) << "the copy took the changes on";

  image.set(5, 5, 0xff000000);
  // The pixel at (5,5) lies outside the square from 10 to 15, so it is not reported. After the
  // reset, the square is compared as new and comes back whole.
  EXPECT_TRUE(changes.changed(image.surface, {{10, 10, 5, 5}}).empty()) << "outside the damage is not looked at";
  changes.reset();
  EXPECT_EQ(changes.changed(image.surface, {{10, 10, 5, 5}}).size(), 1u) << "after a reset the image is new";
}

}  // namespace
