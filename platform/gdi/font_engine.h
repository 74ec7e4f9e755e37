// Inside the GDI module: faces found through fontconfig, sized and rasterised by
// FreeType, with their glyphs cached.
//
// A realized font is one face file at one size (plus synthetic bold or slant
// when the file lacks them). Realizations and their glyphs are kept for the
// whole run, so repainting never reloads a file or re-renders a glyph.
#pragma once

#include "gdi/font.h"

#include <array>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

struct FT_FaceRec_;

namespace w16 {

// A glyph's coverage bitmap, placed relative to the pen on the baseline.
struct Glyph {
    int left = 0; // from the pen to the bitmap's left edge
    int top = 0;  // from the baseline up to the bitmap's top row
    int width = 0;
    int rows = 0;
    int advance = 0;            // whole pixels, as the platform positions characters
    std::vector<BYTE> coverage; // width * rows, 0..255
};

struct FaceChoice {
    std::string file;
    int index = 0;
    std::string family; // ANSI
    bool emboldened = false;
    bool slanted = false;
    bool latin = true;
    bool fixedPitch = false;
    BYTE familyBits = FF_SWISS;
};

class RealizedFont {
public:
    RealizedFont(FT_FaceRec_* face, const FaceChoice& choice, int height, int width);
    ~RealizedFont();
    RealizedFont(const RealizedFont&) = delete;
    RealizedFont& operator=(const RealizedFont&) = delete;

    // The face's metrics; weight, italic, underline and strike-out come from the
    // logical font that uses it.
    const TEXTMETRIC& Metrics() const { return m_metrics; }
    const std::string& FaceName() const { return m_faceName; }

    const Glyph& GlyphOf(unsigned char ansi);
    int Width(std::string_view ansi);

    int UnderlineOffset() const { return m_underlineOffset; } // below the baseline
    int UnderlineThickness() const { return m_underlineThickness; }
    int StrikeoutOffset() const { return m_strikeoutOffset; } // above the baseline
    int StrikeoutThickness() const { return m_strikeoutThickness; }

private:
    void Size(int height, int width);
    Glyph Render(unsigned char ansi);

    FT_FaceRec_* m_face;
    FaceChoice m_choice;
    std::string m_faceName;
    TEXTMETRIC m_metrics;
    int m_underlineOffset = 1;
    int m_underlineThickness = 1;
    int m_strikeoutOffset = 0;
    int m_strikeoutThickness = 1;
    std::array<std::unique_ptr<Glyph>, 256> m_glyphs;
};

// The realization of a logical font, or nullptr when no face can be loaded.
std::shared_ptr<RealizedFont> RealizeFontFor(const LOGFONT& font);

// One installed face as enumeration reports it.
struct InstalledFace {
    std::string family; // ANSI
    bool scalable = true;
    bool latin = true;
    bool fixedPitch = false;
    int weight = FW_NORMAL;
    bool italic = false;
    std::string file;
    int index = 0;
};

// A face as enumeration lists it (`latin` as fontconfig sees it), opened from its
// own file for measuring at `height`, and closed again when the caller lets it go;
// nullptr when the file cannot be opened. Its metrics' character set is the face
// file's own judgement.
std::unique_ptr<RealizedFont> MeasureInstalledFace(const InstalledFace& face, int height);

// Every face of every family (a face with several family names appears under each),
// or those of one family.
std::vector<InstalledFace> ListInstalledFaces(const char* family);

} // namespace w16
