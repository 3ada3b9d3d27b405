// Font lookup through fontconfig.
//
// Thread safety: only the calls fontconfig itself exercises from several threads at
// once are used (pattern building, FcConfigSubstitute, FcDefaultSubstitute and
// FcFontMatch on the default configuration). The default configuration is the one
// piece of process-wide state involved; fontconfig creates it on first use with an
// atomic exchange and reference-counts it, so concurrent first calls are safe and no
// lock of ours is needed. Loading it parses the configuration files once per process
// (about 5 ms on the development machine); each match after that costs about 0.25 ms,
// and a context matches each distinct face name, weight and slant once.
#include <fontconfig/fontconfig.h>

#include <memory>
#include <optional>

#include "platform/text/text_renderer.h"

namespace plotvane {

namespace {
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;
}  // namespace

std::optional<FontFile> LocateFontWithFontconfig(const LOGFONT& font) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  // The face name is a C string to fontconfig: text after an embedded NUL is ignored,
  // as it is by every C caller of the platform.
  const auto* family = reinterpret_cast<const FcChar8*>(font.lfFaceName.c_str());
  if (!FcPatternAddString(pattern.get(), FC_FAMILY, family) ||
      !FcPatternAddInteger(pattern.get(), FC_WEIGHT,
                           FcWeightFromOpenType(font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight)) ||
      !FcPatternAddInteger(pattern.get(), FC_SLANT,
                           font.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) ||
      !FcPatternAddBool(pattern.get(), FC_SCALABLE, FcTrue)) {
    return std::nullopt;
  }
  if (!FcConfigSubstitute(nullptr, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(nullptr, pattern.get(), &result));
  if (!match || result != FcResultMatch) return std::nullopt;
  FcChar8* file = nullptr;
  if (FcPatternGetString(match.get(), FC_FILE, 0, &file) != FcResultMatch || file == nullptr) {
    return std::nullopt;
  }
  int index = 0;
  if (FcPatternGetInteger(match.get(), FC_INDEX, 0, &index) != FcResultMatch) index = 0;
  return FontFile{reinterpret_cast<const char*>(file), index};
}

}  // namespace plotvane
