// Pixel size of an image file, read from the picture's header only.
//
// Used by the container loader (its "SIZE" stream) and by the image-size built-in.
// Recognises the formats of the stb_image reader (PNG, JPEG, GIF, BMP, PSD, TGA, HDR,
// PIC, PNM). Never throws; thread-safe.
#pragma once

#include <string>

namespace zyl {

// True with the picture's width and height in pixels (both above 0; a bottom-up or
// top-down BMP alike) when `path` names a readable file in a known picture format; false
// otherwise, and the outputs are then unspecified.
bool GetImageSize(const std::string& path, int& width, int& height);

// As above; on failure `reason` says why, in a few words (the system's text when the file
// cannot be opened, "not a picture in a known format" when no reader knows it, "the
// path holds a zero byte" for a path that is not opened).
bool GetImageSize(const std::string& path, int& width, int& height, std::string& reason);

}  // namespace zyl
