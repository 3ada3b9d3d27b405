// SPDX-License-Identifier: MIT
// The files of the page at GET /, compiled in.
#pragma once

#include <cstddef>

namespace plotvane {
extern const unsigned char kServePageHtml[];
extern const std::size_t kServePageHtml_size;
extern const unsigned char kServePageScript[];
extern const std::size_t kServePageScript_size;
extern const unsigned char kServePageStyle[];
extern const std::size_t kServePageStyle_size;
}  // namespace plotvane
