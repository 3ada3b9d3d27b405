// SPDX-License-Identifier: MIT
// The one face every font draws with, Liberation Sans Regular, built into the library
// from the font file at build time (SIL Open Font License 1.1; the licence and its
// copyright are installed with the library, see LICENSES/).
#pragma once

#include <cstddef>

namespace plotvane {

extern const unsigned char kEmbeddedFace[];
extern const std::size_t kEmbeddedFace_size;

}  // namespace plotvane
