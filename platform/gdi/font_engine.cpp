// Faces through fontconfig and FreeType: matching, sizing, rasterising and caching.
//
// Sections: the engine and its start; matching a logical font; sizing; glyphs; enumeration.
#include "font_engine.h"

#include "face_cache.h"
#include "gdi/font_start.h"
#include "kernel/codepage.h"

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cassert>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <future>
#include <iterator>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <strings.h>
#include <system_error>
#include <thread>

namespace w16 {

namespace {

// ---- The engine ----------------------------------------------------------

// One FreeType library and the caches, alive for the whole run: realized fonts
// are shared by font objects in the handle table, whose destruction order at exit
// is not ours to choose, so the engine is never torn down.
struct Engine {
    FT_Library library = nullptr;
    bool ready = false;
    std::map<std::string, std::shared_ptr<RealizedFont>> byLogicalFont;
    std::map<std::string, std::shared_ptr<RealizedFont>> byFileAndSize;
    // The choices of earlier runs (face_cache.h); what fontconfig chooses in
    // this one is added and written back.
    std::string facesPath;
    FaceCacheContents faces;
};

// Reading fontconfig's configuration and caches costs milliseconds that a
// program need not wait for at start, and mostly need not spend at all: the
// faces of earlier runs are in the face cache. When the cache cannot serve,
// StartFontEngine begins fontconfig on a worker thread while the display opens,
// and the first use waits for it. Nothing of fontconfig's is shared while the
// worker reads it: the result passes through the future.
struct EngineStart {
    std::mutex mutex;
    Engine* engine = nullptr;
    std::optional<FaceCacheContents> cached; // read by StartFontEngine
    std::shared_future<bool> fontconfig;
    std::thread worker;
};

EngineStart& TheStart()
{
    static auto* start = new EngineStart;
    return *start;
}

// A program may end before the worker has; it is waited for, so that nothing
// of fontconfig's is still being built while the process ends. Fontconfig's own
// caches are released only by FcFini; nothing of ours holds fontconfig data, so
// they can go at exit and leave leak checks clean.
void FinishFontconfigAtExit()
{
    EngineStart& start = TheStart();
    std::thread worker;
    std::shared_future<bool> fontconfig;
    {
        std::lock_guard lock(start.mutex);
        worker = std::move(start.worker);
        fontconfig = start.fontconfig;
    }
    if (worker.joinable())
        worker.join();
    if (fontconfig.valid() && fontconfig.get())
        FcFini();
}

// Called with the start's mutex held, once.
void BeginFontconfig(EngineStart& start, bool onWorker)
{
    auto promise = std::make_shared<std::promise<bool>>();
    start.fontconfig = promise->get_future().share();
    std::atexit(FinishFontconfigAtExit);
    if (onWorker) {
        try {
            start.worker = std::thread([promise] { promise->set_value(FcInit() != FcFalse); });
            return;
        } catch (const std::system_error&) {
            // No thread to be had: fontconfig is read where it is first needed.
        }
    }
    promise->set_value(FcInit() != FcFalse);
}

bool FontconfigReady()
{
    EngineStart& start = TheStart();
    std::shared_future<bool> fontconfig;
    {
        std::lock_guard lock(start.mutex);
        if (!start.fontconfig.valid())
            BeginFontconfig(start, false);
        fontconfig = start.fontconfig;
    }
    return fontconfig.get();
}

Engine& TheEngine()
{
    EngineStart& start = TheStart();
    std::lock_guard lock(start.mutex);
    if (!start.engine) {
        auto* e = new Engine;
        e->ready = FT_Init_FreeType(&e->library) == 0;
        e->facesPath = FaceCachePath();
        if (!start.cached && !start.fontconfig.valid())
            start.cached = LoadFaceCache(e->facesPath, FontconfigStamp());
        if (start.cached)
            e->faces = std::move(*start.cached);
        start.cached.reset();
        start.engine = e;
    }
    return *start.engine;
}

// fontconfig's strings are UTF-8 bytes typed as unsigned; these only retype them.
const FcChar8* AsFcString(const char* s)
{
    return reinterpret_cast<const FcChar8*>(s);
}
const char* AsCString(const FcChar8* s)
{
    return reinterpret_cast<const char*>(s);
}

std::string AnsiName(const char* utf8)
{
    AnsiConversion a = Utf8ToAnsi(utf8);
    if (a.ok)
        return a.text;
    std::string plain;
    for (const char* p = utf8; *p; ++p)
        if (static_cast<unsigned char>(*p) < 0x80)
            plain += *p;
    return plain;
}

std::string Lowered(std::string_view s)
{
    std::string out(s);
    for (char& c : out)
        c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Whether a glyph's name says it is the Latin letter `letter`: the letter itself,
// a variant of it ("A.alt"), or its Unicode name.
bool NamedAsLetter(const char* name, char letter)
{
    char uni[8];
    std::snprintf(uni, sizeof uni, "uni%04X", static_cast<unsigned>(letter));
    char u[8];
    std::snprintf(u, sizeof u, "u%04X", static_cast<unsigned>(letter));
    return (name[0] == letter && (name[1] == '\0' || name[1] == '.')) || std::strcmp(name, uni) == 0
        || std::strcmp(name, u) == 0;
}

// A symbol face dressed as a Latin one is told by the face itself, since
// fontconfig may report Latin coverage for it ("Standard Symbols PS" puts Greek
// letters and signs where the Latin letters go): a symbol character map, code
// pages that claim the symbol set without Latin 1, or letters whose glyphs are
// missing or named as something else.
bool LooksLikeSymbolFace(FT_Face face)
{
    for (int i = 0; i < face->num_charmaps; ++i)
        if (face->charmaps[i]->encoding == FT_ENCODING_MS_SYMBOL)
            return true;
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    if (os2 && os2->version != 0xFFFF && os2->version >= 1 && (os2->ulCodePageRange1 & (1UL << 31))
        && !(os2->ulCodePageRange1 & 1UL))
        return true;
    if (FT_Select_Charmap(face, FT_ENCODING_UNICODE) != 0)
        return true;
    int letters = 0, latin = 0;
    for (const char* range : {"AZ", "az"}) {
        for (char c = range[0]; c <= range[1]; ++c) {
            ++letters;
            FT_UInt glyph = FT_Get_Char_Index(face, static_cast<FT_ULong>(c));
            if (!glyph)
                continue;
            char name[64] = "";
            if (!FT_HAS_GLYPH_NAMES(face) || FT_Get_Glyph_Name(face, glyph, name, sizeof name) != 0 || !name[0]
                || NamedAsLetter(name, c))
                ++latin;
        }
    }
    return latin * 2 < letters;
}

// Whether fontconfig's view of a face covers the Latin letters. It can be wrong
// the other way (see LooksLikeSymbolFace), which only the face file tells; that
// is asked when the face is opened for measuring or drawing, not while listing.
bool CoversLatin(FcPattern* pattern)
{
    FcCharSet* chars = nullptr;
    if (FcPatternGetCharSet(pattern, FC_CHARSET, 0, &chars) == FcResultMatch) {
        for (FcChar32 c = 'A'; c <= 'Z'; ++c)
            if (!FcCharSetHasChar(chars, c))
                return false;
    }
    return true;
}

bool IsFixedPitch(FcPattern* pattern)
{
    int spacing = FC_PROPORTIONAL;
    return FcPatternGetInteger(pattern, FC_SPACING, 0, &spacing) == FcResultMatch && spacing >= FC_MONO;
}

// ---- Matching a logical font ---------------------------------------------

const char* GenericFamily(const LOGFONT& lf)
{
    if ((lf.lfPitchAndFamily & 0x03) == FIXED_PITCH || (lf.lfPitchAndFamily & 0xF0) == FF_MODERN)
        return "monospace";
    if ((lf.lfPitchAndFamily & 0xF0) == FF_ROMAN)
        return "serif";
    return "sans-serif";
}

BYTE FamilyBits(const std::string& family, bool fixedPitch)
{
    std::string lowered = Lowered(family);
    return fixedPitch                                                                             ? FF_MODERN
        : lowered.find("serif") != std::string::npos && lowered.find("sans") == std::string::npos ? FF_ROMAN
                                                                                                  : FF_SWISS;
}

// A choice of an earlier run, if its face file is still the one it was made with.
std::optional<FaceChoice> CachedChoice(Engine& engine, const FaceRequest& request)
{
    auto& faces = engine.faces.faces;
    auto it = std::find_if(faces.begin(), faces.end(), [&](const CachedFace& f) { return f.request == request; });
    if (it == faces.end())
        return std::nullopt;
    if (FaceFileUnchanged(*it))
        return it->choice;
    faces.erase(it);
    return std::nullopt;
}

void RememberChoice(Engine& engine, const FaceRequest& request, const FaceChoice& choice)
{
    CachedFace entry{request, choice};
    if (engine.facesPath.empty() || !NoteFaceFile(entry))
        return;
    auto& faces = engine.faces.faces;
    faces.erase(std::remove_if(faces.begin(), faces.end(), [&](const CachedFace& f) { return f.request == request; }),
        faces.end());
    faces.push_back(std::move(entry));
    if (faces.size() > kFaceCacheLimit)
        faces.erase(faces.begin(), faces.end() - static_cast<std::ptrdiff_t>(kFaceCacheLimit));
    // Taken now, after fontconfig has read its configuration and perhaps
    // written a cache of its own, so that the next run finds the same.
    engine.faces.stamp = FontconfigStamp();
    SaveFaceCache(engine.facesPath, engine.faces);
}

std::optional<FaceChoice> Match(Engine& engine, const LOGFONT& lf)
{
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    int weight = lf.lfWeight > 0 ? std::clamp(lf.lfWeight, 1, 1000) : FW_NORMAL;
    const FaceRequest request{face, GenericFamily(lf), weight, lf.lfItalic != 0};
    if (std::optional<FaceChoice> cached = CachedChoice(engine, request))
        return cached;
    if (!FontconfigReady())
        return std::nullopt;

    FcPattern* pattern = FcPatternCreate();
    if (!face.empty())
        FcPatternAddString(pattern, FC_FAMILY, AsFcString(AnsiToUtf8(face).c_str()));
    // The generic family after the name: a missing face falls back by its pitch and family bits.
    FcPatternAddString(pattern, FC_FAMILY, AsFcString(request.generic.c_str()));
    FcPatternAddInteger(pattern, FC_WEIGHT, FcWeightFromOpenType(weight));
    FcPatternAddInteger(pattern, FC_SLANT, lf.lfItalic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pattern, FC_SCALABLE, FcTrue);
    FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
    FcDefaultSubstitute(pattern);
    FcResult result = FcResultNoMatch;
    FcPattern* match = FcFontMatch(nullptr, pattern, &result);
    FcPatternDestroy(pattern);
    if (!match)
        return std::nullopt;

    FaceChoice choice;
    FcChar8* text = nullptr;
    if (FcPatternGetString(match, FC_FILE, 0, &text) == FcResultMatch)
        choice.file = AsCString(text);
    FcPatternGetInteger(match, FC_INDEX, 0, &choice.index);
    if (FcPatternGetString(match, FC_FAMILY, 0, &text) == FcResultMatch)
        choice.family = AnsiName(AsCString(text));
    int matchedWeight = FC_WEIGHT_REGULAR, matchedSlant = FC_SLANT_ROMAN;
    FcPatternGetInteger(match, FC_WEIGHT, 0, &matchedWeight);
    FcPatternGetInteger(match, FC_SLANT, 0, &matchedSlant);
    choice.emboldened = weight >= FW_SEMIBOLD && FcWeightToOpenType(matchedWeight) < FW_SEMIBOLD;
    choice.slanted = lf.lfItalic && matchedSlant == FC_SLANT_ROMAN;
    choice.latin = CoversLatin(match);
    choice.fixedPitch = IsFixedPitch(match);
    choice.familyBits = FamilyBits(choice.family, choice.fixedPitch);
    FcPatternDestroy(match);
    if (choice.file.empty())
        return std::nullopt;
    RememberChoice(engine, request, choice);
    return choice;
}

long Round(double v)
{
    return std::lround(v);
}

} // namespace

// ---- Sizing --------------------------------------------------------------

RealizedFont::RealizedFont(FT_FaceRec_* face, const FaceChoice& choice, int height, int width)
    : m_face(face), m_choice(choice), m_faceName(choice.family)
{
    // fontconfig leaves a face's spacing unset when a few of its glyphs are double width
    // (Noto Sans Mono); the face's own flag says whether its advances are all one width.
    if (!m_choice.fixedPitch && FT_IS_FIXED_WIDTH(face)) {
        m_choice.fixedPitch = true;
        m_choice.familyBits = FF_MODERN;
    }
    if (m_choice.latin) {
        // The judgement moves the face to its Unicode map; drawing keeps the map it had.
        FT_CharMap charmap = face->charmap;
        m_choice.latin = !LooksLikeSymbolFace(face);
        FT_Set_Charmap(face, charmap);
    }
    Size(height, width);
}

RealizedFont::~RealizedFont()
{
    FT_Done_Face(m_face);
}

void RealizedFont::Size(int height, int width)
{
    FT_Face face = m_face;
    TEXTMETRIC& tm = m_metrics;
    double em = 0;
    double xem = 0;
    int ascent = 0, descent = 0;
    if (FT_IS_SCALABLE(face)) {
        const double upem = face->units_per_EM ? face->units_per_EM : 2048;
        auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
        bool hasOs2 = os2 && os2->version != 0xFFFF;
        // The platform's cell is the face's Windows ascent plus descent where it has them.
        double asc = face->ascender, desc = -face->descender;
        if (hasOs2 && os2->usWinAscent + os2->usWinDescent > 0) {
            asc = os2->usWinAscent;
            desc = os2->usWinDescent;
        }
        double cellUnits = asc + desc > 0 ? asc + desc : upem;
        int cell;
        if (height > 0) {
            cell = height;
            em = height * upem / cellUnits;
        } else {
            em = -height;
            cell = std::max(1, static_cast<int>(Round(em * cellUnits / upem)));
        }
        ascent = static_cast<int>(Round(asc * em / upem));
        descent = cell - ascent;
        xem = em;
        if (width > 0 && hasOs2 && os2->xAvgCharWidth > 0)
            xem = width * upem / os2->xAvgCharWidth;
        FT_Set_Char_Size(face, Round(xem * 64), Round(em * 64), 72, 72);
        double lineGap = face->height - (face->ascender - face->descender);
        tm.tmExternalLeading = std::max(0,
            static_cast<int>(Round((lineGap - (cellUnits - (face->ascender - face->descender))) * em / upem)));
        tm.tmAveCharWidth =
            hasOs2 && os2->xAvgCharWidth > 0 ? static_cast<int>(Round(os2->xAvgCharWidth * xem / upem)) : 0;
        tm.tmMaxCharWidth = static_cast<int>(Round(face->max_advance_width * xem / upem));
        m_underlineOffset = std::max(1, static_cast<int>(Round(-face->underline_position * em / upem)));
        m_underlineThickness = std::max(1, static_cast<int>(Round(face->underline_thickness * em / upem)));
        if (hasOs2 && os2->yStrikeoutSize > 0) {
            m_strikeoutOffset = static_cast<int>(Round(os2->yStrikeoutPosition * em / upem));
            m_strikeoutThickness = std::max(1, static_cast<int>(Round(os2->yStrikeoutSize * em / upem)));
        } else {
            m_strikeoutOffset = ascent / 3;
        }
    } else {
        // A bitmap-only face: the strike nearest the wanted cell.
        int wanted = height > 0 ? height : -height;
        int best = 0;
        for (int i = 1; i < face->num_fixed_sizes; ++i)
            if (std::abs(face->available_sizes[i].height - wanted)
                < std::abs(face->available_sizes[best].height - wanted))
                best = i;
        if (face->num_fixed_sizes > 0)
            FT_Select_Size(face, best);
        ascent = static_cast<int>(face->size->metrics.ascender >> 6);
        descent = static_cast<int>(-face->size->metrics.descender >> 6);
        em = ascent + descent;
        tm.tmMaxCharWidth = static_cast<int>(face->size->metrics.max_advance >> 6);
        m_strikeoutOffset = ascent / 3;
    }
    tm.tmHeight = ascent + descent;
    tm.tmAscent = ascent;
    tm.tmDescent = descent;
    tm.tmInternalLeading = std::max(0, tm.tmHeight - static_cast<int>(Round(em)));
    if (tm.tmAveCharWidth == 0)
        tm.tmAveCharWidth = GlyphOf('x').advance;
    if (m_choice.emboldened) {
        ++tm.tmAveCharWidth;
        ++tm.tmMaxCharWidth;
    }
    tm.tmFirstChar = 0x1E;
    tm.tmLastChar = 0xFF;
    tm.tmDefaultChar = 0x1F;
    tm.tmBreakChar = 0x20;
    tm.tmPitchAndFamily = static_cast<BYTE>(m_choice.familyBits | (m_choice.fixedPitch ? 0 : TMPF_FIXED_PITCH)
        | (FT_IS_SCALABLE(face) ? TMPF_VECTOR | TMPF_TRUETYPE : 0));
    tm.tmCharSet = m_choice.latin ? ANSI_CHARSET : SYMBOL_CHARSET;
    tm.tmWeight = FW_NORMAL;
    tm.tmDigitizedAspectX = 96;
    tm.tmDigitizedAspectY = 96;
}

// ---- Glyphs --------------------------------------------------------------

const Glyph& RealizedFont::GlyphOf(unsigned char ansi)
{
    std::unique_ptr<Glyph>& slot = m_glyphs[ansi];
    if (!slot)
        slot = std::make_unique<Glyph>(Render(ansi));
    return *slot;
}

int RealizedFont::Width(std::string_view ansi)
{
    int width = 0;
    for (char c : ansi)
        width += GlyphOf(static_cast<unsigned char>(c)).advance;
    return width;
}

// Text is drawn crisp, as the platform drew TrueType faces on the screens of its
// day: glyphs hinted for one bit a pixel. W16_SMOOTH_TEXT=1 asks for smoothed
// (grey-edged, lightly hinted) glyphs instead.
static bool SmoothText()
{
    static const bool smooth = [] {
        const char* setting = std::getenv("W16_SMOOTH_TEXT");
        if (!setting || !*setting || std::strcmp(setting, "0") == 0)
            return false;
        if (std::strcmp(setting, "1") == 0)
            return true;
        std::fprintf(stderr, "W16_SMOOTH_TEXT=\"%s\" is neither 1 nor 0; text is drawn crisp\n", setting);
        return false;
    }();
    return smooth;
}

Glyph RealizedFont::Render(unsigned char ansi)
{
    Glyph glyph;
    FT_Face face = m_face;
    FT_UInt index = FT_Get_Char_Index(face, AnsiToUnicode(ansi));
    bool smooth = SmoothText();
    if (FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | (smooth ? FT_LOAD_TARGET_LIGHT : FT_LOAD_TARGET_MONO)) != 0)
        return glyph;
    FT_GlyphSlot slot = face->glyph;
    if (slot->format == FT_GLYPH_FORMAT_OUTLINE) {
        if (m_choice.emboldened)
            FT_Outline_Embolden(&slot->outline, FT_MulFix(face->units_per_EM, face->size->metrics.y_scale) / 24);
        if (m_choice.slanted) {
            // About twelve degrees, the slant of a typical italic.
            FT_Matrix shear{0x10000, 0x0366A, 0, 0x10000};
            FT_Outline_Transform(&slot->outline, &shear);
        }
    }
    glyph.advance = static_cast<int>((slot->advance.x + 32) >> 6) + (m_choice.emboldened ? 1 : 0);
    if (FT_Render_Glyph(slot, smooth ? FT_RENDER_MODE_NORMAL : FT_RENDER_MODE_MONO) != 0)
        return glyph;
    const FT_Bitmap& bm = slot->bitmap;
    glyph.left = slot->bitmap_left;
    glyph.top = slot->bitmap_top;
    glyph.width = static_cast<int>(bm.width);
    glyph.rows = static_cast<int>(bm.rows);
    glyph.coverage.resize(static_cast<std::size_t>(glyph.width) * static_cast<std::size_t>(glyph.rows));
    for (int y = 0; y < glyph.rows; ++y) {
        const unsigned char* row = bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch;
        BYTE* out = glyph.coverage.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(glyph.width);
        for (int x = 0; x < glyph.width; ++x) {
            if (bm.pixel_mode == FT_PIXEL_MODE_MONO)
                out[x] = (row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0;
            else
                out[x] = row[x];
        }
    }
    return glyph;
}

std::shared_ptr<RealizedFont> RealizeFontFor(const LOGFONT& lf)
{
    Engine& engine = TheEngine();
    if (!engine.ready)
        return nullptr;
    // Absurd sizes are brought into a range that a screen can show.
    int height = lf.lfHeight == 0 ? 16 : std::clamp(lf.lfHeight, -1000, 1000);
    int width = std::clamp(lf.lfWidth, 0, 1000);
    std::string face(lf.lfFaceName, strnlen(lf.lfFaceName, LF_FACESIZE));
    std::string logicalKey = Lowered(face) + '|' + std::to_string(height) + '|' + std::to_string(width) + '|'
        + std::to_string(lf.lfWeight) + '|' + std::to_string(lf.lfItalic != 0) + '|'
        + std::to_string(lf.lfPitchAndFamily);
    if (auto it = engine.byLogicalFont.find(logicalKey); it != engine.byLogicalFont.end())
        return it->second;

    std::shared_ptr<RealizedFont> realized;
    std::optional<FaceChoice> choice = Match(engine, lf);
    if (choice) {
        std::string fileKey = choice->file + '|' + std::to_string(choice->index) + '|' + std::to_string(height) + '|'
            + std::to_string(width) + '|' + std::to_string(choice->emboldened) + '|' + std::to_string(choice->slanted);
        if (auto it = engine.byFileAndSize.find(fileKey); it != engine.byFileAndSize.end()) {
            realized = it->second;
        } else {
            FT_Face ftFace = nullptr;
            if (FT_New_Face(engine.library, choice->file.c_str(), choice->index, &ftFace) == 0) {
                realized = std::make_shared<RealizedFont>(ftFace, *choice, height, width);
                engine.byFileAndSize.emplace(fileKey, realized);
            }
        }
    }
    engine.byLogicalFont.emplace(logicalKey, realized);
    return realized;
}

void StartFontEngine()
{
    EngineStart& start = TheStart();
    std::lock_guard lock(start.mutex);
    if (start.engine || start.fontconfig.valid())
        return;
    // A cache of this configuration serves the first frame; fontconfig is read
    // only if a face is asked for that it does not hold.
    start.cached = LoadFaceCache(FaceCachePath(), FontconfigStamp());
    if (!start.cached)
        BeginFontconfig(start, true);
}

// ---- Enumeration ---------------------------------------------------------

std::unique_ptr<RealizedFont> MeasureInstalledFace(const InstalledFace& installed, int height)
{
    Engine& engine = TheEngine();
    if (!engine.ready || installed.file.empty())
        return nullptr;
    FT_Face ftFace = nullptr;
    if (FT_New_Face(engine.library, installed.file.c_str(), installed.index, &ftFace) != 0)
        return nullptr;
    FaceChoice choice;
    choice.file = installed.file;
    choice.index = installed.index;
    choice.family = installed.family;
    choice.latin = installed.latin;
    choice.fixedPitch = installed.fixedPitch;
    choice.familyBits = FamilyBits(installed.family, installed.fixedPitch);
    return std::make_unique<RealizedFont>(ftFace, choice, height, 0);
}

static std::vector<InstalledFace> ListFontconfigFaces(const char* family)
{
    std::vector<InstalledFace> faces;
    if (!FontconfigReady())
        return faces;
    FcPattern* pattern = FcPatternCreate();
    if (family)
        FcPatternAddString(pattern, FC_FAMILY, AsFcString(AnsiToUtf8(family).c_str()));
    FcObjectSet* objects = FcObjectSetCreate();
    for (const char* name : {FC_FAMILY, FC_SCALABLE, FC_CHARSET, FC_WEIGHT, FC_SLANT, FC_SPACING, FC_FILE, FC_INDEX})
        FcObjectSetAdd(objects, name);
    FcFontSet* set = FcFontList(nullptr, pattern, objects);
    FcObjectSetDestroy(objects);
    FcPatternDestroy(pattern);
    if (!set)
        return faces;
    for (int i = 0; i < set->nfont; ++i) {
        FcPattern* font = set->fonts[i];
        InstalledFace entry;
        FcBool scalable = FcTrue;
        FcPatternGetBool(font, FC_SCALABLE, 0, &scalable);
        entry.scalable = scalable;
        entry.latin = CoversLatin(font);
        FcChar8* file = nullptr;
        if (FcPatternGetString(font, FC_FILE, 0, &file) == FcResultMatch)
            entry.file = AsCString(file);
        FcPatternGetInteger(font, FC_INDEX, 0, &entry.index);
        entry.fixedPitch = IsFixedPitch(font);
        int weight = FC_WEIGHT_REGULAR, slant = FC_SLANT_ROMAN;
        FcPatternGetInteger(font, FC_WEIGHT, 0, &weight);
        FcPatternGetInteger(font, FC_SLANT, 0, &slant);
        entry.weight = FcWeightToOpenType(weight);
        entry.italic = slant != FC_SLANT_ROMAN;
        FcChar8* name = nullptr;
        for (int n = 0; FcPatternGetString(font, FC_FAMILY, n, &name) == FcResultMatch; ++n) {
            entry.family = AnsiName(AsCString(name));
            if (!entry.family.empty() && entry.family.size() < LF_FACESIZE)
                faces.push_back(entry);
        }
    }
    FcFontSetDestroy(set);
    return faces;
}

// The platform's classic faces that the fontconfig configuration stands an
// installed face in for as its metric twin ("Arial" for Liberation Sans): the
// configuration puts such faces right after the name, bound strongly, ahead of
// the weak fallbacks that any unknown name gets.
static const char* const ClassicFaces[] = {"Arial", "Times New Roman", "Courier New"};

static std::vector<InstalledFace> MetricTwins(const std::vector<InstalledFace>& installed, const char* family)
{
    std::vector<InstalledFace> twins;
    for (const char* classic : ClassicFaces) {
        if (family && strcasecmp(family, classic) != 0)
            continue;
        bool present = std::any_of(installed.begin(), installed.end(),
            [&](const InstalledFace& f) { return strcasecmp(f.family.c_str(), classic) == 0; });
        if (present)
            continue;
        FcPattern* pattern = FcPatternCreate();
        FcPatternAddString(pattern, FC_FAMILY, AsFcString(classic));
        FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
        FcPatternIter iter;
        FcPatternIterStart(pattern, &iter);
        std::string twin;
        do {
            if (std::strcmp(FcPatternIterGetObject(pattern, &iter), FC_FAMILY) != 0)
                continue;
            for (int i = 1; twin.empty() && i < FcPatternIterValueCount(pattern, &iter); ++i) {
                FcValue value;
                FcValueBinding binding;
                if (FcPatternIterGetValue(pattern, &iter, i, &value, &binding) != FcResultMatch
                    || binding == FcValueBindingWeak || value.type != FcTypeString)
                    break;
                std::string name = AnsiName(AsCString(value.u.s));
                bool installedFace = std::any_of(installed.begin(), installed.end(), [&](const InstalledFace& f) {
                    return f.scalable && strcasecmp(f.family.c_str(), name.c_str()) == 0;
                });
                if (installedFace)
                    twin = name;
            }
        } while (FcPatternIterNext(pattern, &iter));
        FcPatternDestroy(pattern);
        for (const InstalledFace& face : installed) {
            if (!twin.empty() && strcasecmp(face.family.c_str(), twin.c_str()) == 0 && face.scalable) {
                InstalledFace alias = face;
                alias.family = classic;
                twins.push_back(alias);
            }
        }
    }
    return twins;
}

std::vector<InstalledFace> ListInstalledFaces(const char* family)
{
    std::vector<InstalledFace> faces = ListFontconfigFaces(family);
    bool classic = !family || std::any_of(std::begin(ClassicFaces), std::end(ClassicFaces), [&](const char* name) {
        return strcasecmp(name, family) == 0;
    });
    if (!classic || (family && !faces.empty()))
        return faces;
    std::vector<InstalledFace> twins = MetricTwins(family ? ListFontconfigFaces(nullptr) : faces, family);
    faces.insert(faces.end(), twins.begin(), twins.end());
    return faces;
}

} // namespace w16
