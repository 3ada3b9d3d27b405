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
// The chart's one face ("Arial", normal, upright) is matched once, when the
// configuration is loaded, and that answer is kept with it, unchanged from then on;
// other faces are matched when asked for.
//
// Thread safety: the configuration is created under the C++ guarantee for a
// function-local static; after that only pattern building, FcConfigSubstitute,
// FcDefaultSubstitute and FcFontMatch are used, which fontconfig supports on one
// configuration from several threads at once (it reference-counts the configuration
// atomically and does not change it while matching). No lock of ours is needed.
#include <fontconfig/fontconfig.h>

#include <cstring>
#include <memory>
#include <optional>

#include "platform/text/text_renderer.h"

namespace plotvane {

namespace {
struct PatternDeleter {
  void operator()(FcPattern* pattern) const { FcPatternDestroy(pattern); }
};
using PatternPtr = std::unique_ptr<FcPattern, PatternDeleter>;

// The face every chart asks for: "Arial" at normal weight, upright.
constexpr const char* kChartFamily = "Arial";

// fontconfig's best match for a family, weight and slant, with its substitutions.
std::optional<FontFile> Match(FcConfig* config, const char* family, int weight, bool italic) {
  PatternPtr pattern(FcPatternCreate());
  if (!pattern) return std::nullopt;
  if (!FcPatternAddString(pattern.get(), FC_FAMILY, reinterpret_cast<const FcChar8*>(family)) ||
      !FcPatternAddInteger(pattern.get(), FC_WEIGHT, FcWeightFromOpenType(weight)) ||
      !FcPatternAddInteger(pattern.get(), FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN) ||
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

// The configuration, and the match of the chart's own face made with it once: every
// chart draws with that face, and a match costs more than the rest of a small chart's
// text. Null when fontconfig cannot load any configuration; then no font is found.
class SharedConfig {
 public:
  static const SharedConfig& Get() {
    static const SharedConfig config;
    return config;
  }
  SharedConfig(const SharedConfig&) = delete;
  SharedConfig& operator=(const SharedConfig&) = delete;
  ~SharedConfig() {
    if (m_pConfig != nullptr) FcConfigDestroy(m_pConfig);
  }

  FcConfig* Config() const { return m_pConfig; }
  const std::optional<FontFile>& ChartFace() const { return m_chartFace; }

 private:
  SharedConfig() : m_pConfig(FcInitLoadConfigAndFonts()) {
    if (m_pConfig != nullptr) m_chartFace = Match(m_pConfig, kChartFamily, FW_NORMAL, false);
  }

  FcConfig* m_pConfig;
  std::optional<FontFile> m_chartFace;
};
}  // namespace

std::optional<FontFile> LocateFontWithFontconfig(const LOGFONT& font) {
  const SharedConfig& shared = SharedConfig::Get();
  if (shared.Config() == nullptr) return std::nullopt;
  // The face name is a C string to fontconfig: text after an embedded NUL is ignored,
  // as it is by every C caller of the platform.
  const char* family = font.lfFaceName.c_str();
  const int weight = font.lfWeight <= 0 ? FW_NORMAL : font.lfWeight;
  const bool italic = font.lfItalic != 0;
  if (weight == FW_NORMAL && !italic && std::strcmp(family, kChartFamily) == 0) {
    return shared.ChartFace();
  }
  return Match(shared.Config(), family, weight, italic);
}

}  // namespace plotvane
