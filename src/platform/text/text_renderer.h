// Text for a device context: fonts matched through fontconfig, glyphs from FreeType.
#pragma once

namespace plotvane {

class TextRenderer {
 public:
  TextRenderer() = default;
  TextRenderer(const TextRenderer&) = delete;
  TextRenderer& operator=(const TextRenderer&) = delete;
  ~TextRenderer() = default;
};

}  // namespace plotvane
