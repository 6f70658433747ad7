// Pixel sizes read from the headers of small PNG, GIF and JPEG files that the test
// writes, and the refusal of files that are no picture.
#include "library/image_size.h"

#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>

namespace {

using Bytes = std::vector<std::uint8_t>;

// A complete 3x2 RGB picture.
const Bytes kPng = {
    0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a, 0x00, 0x00, 0x00, 0x0d, 0x49, 0x48, 0x44,
    0x52, 0x00, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x02, 0x08, 0x02, 0x00, 0x00, 0x00, 0x12,
    0x16, 0xf1, 0x4d, 0x00, 0x00, 0x00, 0x10, 0x49, 0x44, 0x41, 0x54, 0x78, 0x9c, 0x63, 0xf8,
    0xcf, 0xc0, 0x00, 0x41, 0x0c, 0x70, 0x16, 0x00, 0x41, 0xd2, 0x05, 0xfb, 0x87, 0xf0, 0xb9,
    0x48, 0x00, 0x00, 0x00, 0x00, 0x49, 0x45, 0x4e, 0x44, 0xae, 0x42, 0x60, 0x82};

// A 5x4 picture with a two-colour table and one image block.
const Bytes kGif = {
    'G', 'I', 'F', '8', '9', 'a', 0x05, 0x00, 0x04, 0x00, 0x80, 0x00, 0x00,  // screen, 2 colours
    0x00, 0x00, 0x00, 0xff, 0xff, 0xff,                                      // colour table
    0x2c, 0x00, 0x00, 0x00, 0x00, 0x05, 0x00, 0x04, 0x00, 0x00,              // image descriptor
    0x02, 0x02, 0x44, 0x01, 0x00, 0x3b};

// The start of a baseline JPEG of 640x480 (width 0x0280, height 0x01e0): start of image,
// a JFIF segment and the frame header, which is all the header reader needs.
const Bytes kJpeg = {
    0xff, 0xd8,                                                              // start of image
    0xff, 0xe0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0x00, 0x01, 0x01, 0x00, 0x00, 0x01, 0x00, 0x01,
    0x00, 0x00,                                                              // JFIF segment
    0xff, 0xc0, 0x00, 0x0b, 0x08, 0x01, 0xe0, 0x02, 0x80, 0x01, 0x01, 0x11, 0x00,  // frame
    0xff, 0xd9};

// The 54 header bytes of a 24-bit BMP; a negative height stores the rows top-down.
Bytes bmpHeader(std::int32_t width, std::int32_t height) {
  Bytes out = {'B', 'M'};
  const auto put = [&out](std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  };
  for (const std::uint32_t field : {54u, 0u, 54u, 40u}) put(field, 4);
  put(static_cast<std::uint32_t>(width), 4);
  put(static_cast<std::uint32_t>(height), 4);
  put(1, 2);
  put(24, 2);
  for (int i = 0; i < 6; ++i) put(0, 4);
  return out;
}

class ImageSize : public ::testing::Test {
 protected:
  void SetUp() override {
    folder_ = std::filesystem::temp_directory_path() /
              ("zyl_image_size_" + std::to_string(::getpid()));
    std::filesystem::create_directories(folder_);
  }
  void TearDown() override { std::filesystem::remove_all(folder_); }

  std::string write(const std::string& name, const Bytes& bytes) {
    const std::filesystem::path path = folder_ / name;
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return path.string();
  }

  std::filesystem::path folder_;
};

TEST_F(ImageSize, ReadsWidthAndHeightOfKnownFormats) {
  struct Case {
    const char* name;
    const Bytes* bytes;
    int width;
    int height;
  };
  const Bytes bottomUp = bmpHeader(20, 10);
  const Bytes topDown = bmpHeader(20, -10);
  const Case cases[] = {{"a.png", &kPng, 3, 2},           {"a.gif", &kGif, 5, 4},
                        {"a.jpg", &kJpeg, 640, 480},      {"up.bmp", &bottomUp, 20, 10},
                        {"down.bmp", &topDown, 20, 10}};
  for (const Case& c : cases) {
    int width = 0;
    int height = 0;
    ASSERT_TRUE(zyl::GetImageSize(write(c.name, *c.bytes), width, height)) << c.name;
    EXPECT_EQ(width, c.width) << c.name;
    EXPECT_EQ(height, c.height) << c.name;
  }
}

TEST_F(ImageSize, RefusesWhatIsNoPicture) {
  int width = 0;
  int height = 0;
  EXPECT_FALSE(zyl::GetImageSize((folder_ / "missing.png").string(), width, height));
  EXPECT_FALSE(zyl::GetImageSize(write("text.png", Bytes{'h', 'e', 'l', 'l', 'o'}), width, height));
  EXPECT_FALSE(zyl::GetImageSize(write("empty.gif", Bytes{}), width, height));
  EXPECT_FALSE(zyl::GetImageSize(write("cut.png", Bytes(kPng.begin(), kPng.begin() + 12)), width, height));
  EXPECT_FALSE(zyl::GetImageSize(folder_.string(), width, height));

  // The reason names what went wrong.
  std::string reason;
  EXPECT_FALSE(zyl::GetImageSize((folder_ / "missing.png").string(), width, height, reason));
  EXPECT_EQ(reason, "No such file or directory");
  EXPECT_FALSE(zyl::GetImageSize(write("text.png", Bytes{'h', 'e', 'l', 'l', 'o'}), width, height, reason));
  EXPECT_EQ(reason, "not a picture in a known format");
  EXPECT_FALSE(zyl::GetImageSize(write("flat.bmp", bmpHeader(20, 0)), width, height, reason));
}

}  // namespace
