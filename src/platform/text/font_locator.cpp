// Font lookup through fontconfig.
//
// The configuration (the system's font files and substitution rules) is loaded once
// per process and shared read-only by every context: this is the one piece of
// process-wide state of the text code. Parsing the configuration files costs about
// 5 ms on the development machine, more than drawing a whole chart, so it cannot be
// done per context; a match costs about 0.25 ms, and a context matches each distinct
// face name, weight and slant once. The configuration is ours rather than
// fontconfig's implicit default one so that it is released at exit (the default one
// never is) and an application changing fontconfig's current configuration does not
// change ours.
//
// Thread safety: the configuration is created under the C++ guarantee for a
// function-local static; after that only pattern building, FcConfigSubstitute,
// FcDefaultSubstitute and FcFontMatch are used, which fontconfig supports on one
// configuration from several threads at once (it reference-counts the configuration
// atomically and does not change it while matching). No lock of ours is needed.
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

// Null when fontconfig cannot load any configuration; then no font is found.
FcConfig* SharedConfig() {
  class Config {
   public:
    Config() : m_pConfig(FcInitLoadConfigAndFonts()) {}
    Config(const Config&) = delete;
    Config& operator=(const Config&) = delete;
    ~Config() {
      if (m_pConfig != nullptr) FcConfigDestroy(m_pConfig);
    }
    FcConfig* Get() const { return m_pConfig; }

   private:
    FcConfig* m_pConfig;
  };
  static const Config config;
  return config.Get();
}
}  // namespace

std::optional<FontFile> LocateFontWithFontconfig(const LOGFONT& font) {
  FcConfig* config = SharedConfig();
  if (config == nullptr) return std::nullopt;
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
  if (!FcConfigSubstitute(config, pattern.get(), FcMatchPattern)) return std::nullopt;
  FcDefaultSubstitute(pattern.get());

  FcResult result = FcResultNoMatch;
  PatternPtr match(FcFontMatch(config, pattern.get(), &result));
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
