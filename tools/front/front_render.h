// SPDX-License-Identifier: MIT
// A chart request's picture in memory, for the front ends' core.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "chart_request.h"
#include "options.h"

namespace plotvane::front {

// Draws `request` into `bytes`: the library's BMP as it writes it, or that picture
// encoded as a PNG. Returns PLOTVANE_OK, or the library's result the failure stands
// for with `error` set to the command's words for it.
std::int32_t RenderToBytes(const cli::ChartRequest& request, cli::PictureFormat format,
                           std::vector<std::uint8_t>& bytes, std::string& error);

}  // namespace plotvane::front
