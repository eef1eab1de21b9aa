/*
 * Resolves font IDs to FreeType faces wrapped for cairo, splits text into runs per face and
 * measures them. Load opens each file once into a registry shared by every FontCache and keyed by
 * path, then binds the ID in this cache's parallel mIDs and mEntries lists; SplitRuns and
 * GetExtents look IDs up through Find, falling back to cairo's toy sans-serif face. Measuring uses
 * one 1 by 1 context, replaced whenever cairo has put it into an error state.
 */
#include "frame/gfx/font_cache.h"

#include <cairo-ft.h>
#include <cairo.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <map>
#include <memory>
#include <string_view>

#include "frame/utf8_text.h"

namespace frame::gfx {

// One font file opened through FreeType, kept for the life of the process.
struct FontCache::Entry {
  FT_Face mFTFace = nullptr;
  cairo_font_face_t* mFace = nullptr;
};

namespace {

FT_Library Library() {
  static FT_Library library = [] {
    FT_Library lib = nullptr;
    // On failure the library stays null and every Load of a path not yet registered returns false.
    if (FT_Init_FreeType(&lib) != 0) lib = nullptr;
    return lib;
  }();
  return library;
}

// Cairo refuses text with a noncharacter as well as ill-formed UTF-8, and its context then
// stays in an error state in which every later measurement is 0.
bool CairoTakes(uint32_t cp) {
  // Example: 0x1FFFF masked with 0xFFFE gives 0xFFFE, so it is refused. The replacement character
  // is refused too, so any code point that comes out as it is written from
  // kReplacementCharacterUtf8 below, not from the input bytes.
  return cp != kReplacementCharacter && !(cp >= 0xFDD0 && cp <= 0xFDEF) && (cp & 0xFFFE) != 0xFFFE;
}

}  // namespace

namespace {
std::map<std::string, std::unique_ptr<FontCache::Entry>>& Registry() {
  static std::map<std::string, std::unique_ptr<FontCache::Entry>> registry;
  return registry;
}
}  // namespace

FontCache::FontCache() {
  mOptions = cairo_font_options_create();
  // Unhinted metrics keep measured advances from being rounded to whole pixels.
  cairo_font_options_set_hint_metrics(mOptions, CAIRO_HINT_METRICS_OFF);
  cairo_font_options_set_hint_style(mOptions, CAIRO_HINT_STYLE_NONE);
  cairo_font_options_set_antialias(mOptions, CAIRO_ANTIALIAS_GRAY);
  mMeasure = NewMeasureContext();
}

cairo_t* FontCache::NewMeasureContext() const {
  cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 1, 1);
  cairo_t* cr = cairo_create(surface);
  // The context holds its own reference to the surface, so the local one is released at once.
  cairo_surface_destroy(surface);
  cairo_set_font_options(cr, mOptions);
  return cr;
}

cairo_t* FontCache::HealthyMeasureContext() {
  // An error in a cairo context is sticky; a fresh context measures again.
  if (cairo_status(mMeasure) != CAIRO_STATUS_SUCCESS) {
    cairo_destroy(mMeasure);
    mMeasure = NewMeasureContext();
  }
  return mMeasure;
}

FontCache::~FontCache() {
  cairo_destroy(mMeasure);
  cairo_font_options_destroy(mOptions);
}

bool FontCache::Load(const std::string& fontID, const std::string& path) {
  auto& registry = Registry();
  auto it = registry.find(path);
  if (it == registry.end()) {
    FT_Library library = Library();
    FT_Face ftFace = nullptr;
    if (!library || path.empty() || FT_New_Face(library, path.c_str(), 0, &ftFace) != 0) return false;
    auto entry = std::make_unique<Entry>();
    entry->mFTFace = ftFace;
    entry->mFace = cairo_ft_font_face_create_for_ft_face(ftFace, 0);
    it = registry.emplace(path, std::move(entry)).first;
  }
  for (size_t i = 0; i < mIDs.size(); ++i) {
    // Loading an ID again rebinds it to the new file in place rather than adding a duplicate.
    if (mIDs[i] == fontID) {
      mEntries[i] = it->second.get();
      return true;
    }
  }
  mIDs.push_back(fontID);
  mEntries.push_back(it->second.get());
  return true;
}

bool FontCache::Has(const char* fontID) const {
  return fontID && std::find(mIDs.begin(), mIDs.end(), fontID) != mIDs.end();
}

const FontCache::Entry* FontCache::Find(const char* fontID) {
  for (size_t i = 0; i < mIDs.size(); ++i)
    if (fontID && mIDs[i] == fontID) return mEntries[i];
  const std::string name = fontID ? fontID : "(null)";
  // Each missing name is reported once per cache; a null ID is reported as "(null)".
  if (std::find(mReportedMissing.begin(), mReportedMissing.end(), name) == mReportedMissing.end()) {
    mReportedMissing.push_back(name);
    std::fprintf(stderr, "tolvane: font \"%s\" is not loaded; drawing it with a fallback face\n", name.c_str());
  }
  return nullptr;
}

cairo_font_face_t* FontCache::Fallback() {
  static cairo_font_face_t* face =
      cairo_toy_font_face_create("sans-serif", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
  return face;
}

void FontCache::SplitRuns(const char* fontID, const char* str, std::vector<Run>& runs) {
  runs.clear();
  if (!str || !*str) return;
  const Entry* primary = Find(fontID);
  const std::string_view text(str);
  for (size_t pos = 0; pos < text.size();) {
    const size_t start = pos;
    uint32_t cp = DecodeUtf8(text, pos);
    if (!CairoTakes(cp)) cp = kReplacementCharacter;
    cairo_font_face_t* face = primary ? primary->mFace : Fallback();
    // Code points below 0x20 and glyphs the primary face has stay with it; otherwise the first
    // other loaded face, in load order, that maps the code point takes it, and if none does the
    // primary keeps it. With no primary face everything goes to the fallback without any search.
    if (primary && cp >= 0x20 && FT_Get_Char_Index(primary->mFTFace, cp) == 0) {
      for (const Entry* other : mEntries) {
        if (other != primary && FT_Get_Char_Index(other->mFTFace, cp) != 0) {
          face = other->mFace;
          break;
        }
      }
    }
    // Consecutive code points with the same face share a run: primary-face text with one character
    // it lacks gives three runs.
    if (runs.empty() || runs.back().mFace != face) runs.push_back({face, {}});
    if (cp == kReplacementCharacter)
      runs.back().mText += kReplacementCharacterUtf8;
    else
      runs.back().mText.append(text.substr(start, pos - start));
  }
}

void FontCache::GetExtents(const char* fontID, float size, double& ascent, double& descent) {
  const Entry* entry = Find(fontID);
  cairo_t* measure = HealthyMeasureContext();
  cairo_set_font_face(measure, entry ? entry->mFace : Fallback());
  cairo_set_font_size(measure, size);
  cairo_font_extents_t extents;
  cairo_font_extents(measure, &extents);
  ascent = extents.ascent;
  descent = extents.descent;
}

double FontCache::MeasureRuns(const std::vector<Run>& runs, float size) {
  double width = 0.0;
  cairo_t* measure = HealthyMeasureContext();
  for (const Run& run : runs) {
    cairo_set_font_face(measure, run.mFace);
    cairo_set_font_size(measure, size);
    cairo_text_extents_t extents;
    cairo_text_extents(measure, run.mText.c_str(), &extents);
    // Advances, not ink extents, are summed, so trailing spaces count towards the width.
    width += extents.x_advance;
  }
  return width;
}

}  // namespace frame::gfx
