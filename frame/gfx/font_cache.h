#pragma once

#include <string>
#include <vector>

using cairo_t = struct _cairo;
using cairo_font_face_t = struct _cairo_font_face;
using cairo_font_options_t = struct _cairo_font_options;

namespace frame::gfx {

// The fonts of one graphics context: faces loaded from .ttf files through FreeType (cairo-ft),
// drawn with hint metrics off and no hinting so that text measures the same on every surface.
// Faces are shared by every context of the process (a file is opened once). A codepoint missing
// from a face is taken from another loaded face; a name that was never loaded draws with the
// fallback face, reported once on standard error. Main thread only.
class FontCache {
 public:
  struct Run {
    cairo_font_face_t* mFace;
    std::string mText;
  };

  FontCache();
  FontCache(const FontCache&) = delete;
  FontCache& operator=(const FontCache&) = delete;
  ~FontCache();

  // Loads path under fontID; false when the file cannot be opened as a font.
  bool Load(const std::string& fontID, const std::string& path);
  bool Has(const char* fontID) const;
  // Splits UTF-8 text into runs of one face each, for the font named fontID. What cairo would
  // refuse (ill-formed UTF-8, noncharacters) comes out as U+FFFD.
  void SplitRuns(const char* fontID, const char* str, std::vector<Run>& runs);
  // The font's ascent and descent at size (design pixels).
  void GetExtents(const char* fontID, float size, double& ascent, double& descent);
  // The advance width of the runs at size.
  double MeasureRuns(const std::vector<Run>& runs, float size);
  // The options every drawing context uses for text.
  const cairo_font_options_t* GetOptions() const { return mOptions; }
  // A context for measuring outside drawing; a new one when the last one had failed.
  cairo_t* GetMeasureContext() { return HealthyMeasureContext(); }

  struct Entry;

 private:
  const Entry* Find(const char* fontID);
  cairo_font_face_t* Fallback();
  cairo_t* NewMeasureContext() const;
  cairo_t* HealthyMeasureContext();

  std::vector<Entry*> mEntries;  // shared faces, owned by the process-wide registry
  std::vector<std::string> mIDs;
  std::vector<std::string> mReportedMissing;
  cairo_font_options_t* mOptions = nullptr;
  cairo_t* mMeasure = nullptr;
};

}  // namespace frame::gfx
