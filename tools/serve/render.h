// SPDX-License-Identifier: MIT
// A chart drawn into memory as the bytes of a BMP or PNG file, for the server.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart_request.h"
#include "options.h"

namespace plotvane::serve {

struct RenderedPicture {
  std::int32_t result = 0;  // of ChartToBmp; PLOTVANE_E_NO_MEMORY when the picture could not be kept
  std::vector<std::uint8_t> bytes;
  std::string error;  // set when result is not PLOTVANE_OK
};

// The picture `plotvane` would write for the request, byte for byte.
RenderedPicture RenderPicture(const cli::ChartRequest& request, cli::PictureFormat format);

}  // namespace plotvane::serve
