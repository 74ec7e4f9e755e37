// Logical fonts: creation, metrics and enumeration.
#include "gdi/font.h"

#include "dc_object.h"
#include "font_engine.h"
#include "gdi_object.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <set>
#include <string>
#include <strings.h>

namespace w16 {

namespace {

RealizedFont* RealizedOf(HDC hdc, const LOGFONT** logical = nullptr)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc)
        return nullptr;
    FontObject& font = dc->Font();
    if (logical)
        *logical = &font.logfont;
    return font.Realized();
}

// The metrics of a realization as the logical font that uses it reports them.
TEXTMETRIC MetricsFor(RealizedFont& realized, const LOGFONT& lf)
{
    TEXTMETRIC tm = realized.Metrics();
    tm.tmWeight = lf.lfWeight > 0 ? lf.lfWeight : FW_NORMAL;
    tm.tmItalic = lf.lfItalic ? 1 : 0;
    tm.tmUnderlined = lf.lfUnderline ? 1 : 0;
    tm.tmStruckOut = lf.lfStrikeOut ? 1 : 0;
    return tm;
}

void CopyName(char* to, const std::string& name)
{
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(LF_FACESIZE - 1));
    std::memcpy(to, name.data(), n);
    to[n] = '\0';
}

// Enumeration describes each face at the platform's default 16-pixel cell.
int Report(const InstalledFace& face, FONTENUMPROC callback, LPARAM data)
{
    LOGFONT lf;
    lf.lfHeight = 16;
    lf.lfWeight = face.weight;
    lf.lfItalic = face.italic ? 1 : 0;
    lf.lfCharSet = face.latin ? ANSI_CHARSET : SYMBOL_CHARSET;
    lf.lfOutPrecision = face.scalable ? OUT_STROKE_PRECIS : OUT_STRING_PRECIS;
    lf.lfClipPrecision = face.scalable ? CLIP_STROKE_PRECIS : CLIP_DEFAULT_PRECIS;
    lf.lfQuality = DRAFT_QUALITY;
    lf.lfPitchAndFamily = face.fixedPitch ? FIXED_PITCH : VARIABLE_PITCH;
    CopyName(lf.lfFaceName, face.family);

    TEXTMETRIC tm;
    // Measured from the enumerated face's own file, opened for the moment only:
    // a program that lists the faces draws with one or two of them at most.
    if (std::unique_ptr<RealizedFont> measured = MeasureInstalledFace(face, lf.lfHeight)) {
        tm = MetricsFor(*measured, lf);
        lf.lfHeight = tm.tmHeight;
        lf.lfWidth = tm.tmAveCharWidth;
        lf.lfPitchAndFamily = static_cast<BYTE>(lf.lfPitchAndFamily | (tm.tmPitchAndFamily & 0xF0));
        lf.lfCharSet = tm.tmCharSet;
    }
    tm.tmCharSet = lf.lfCharSet;
    return callback(&lf, &tm, face.scalable ? TRUETYPE_FONTTYPE : RASTER_FONTTYPE, data);
}

struct Caseless {
    bool operator()(const std::string& a, const std::string& b) const { return strcasecmp(a.c_str(), b.c_str()) < 0; }
};

} // namespace

HFONT CreateFont(int height, int width, int escapement, int orientation, int weight, BYTE italic, BYTE underline,
    BYTE strikeOut, BYTE charSet, BYTE outPrecision, BYTE clipPrecision, BYTE quality, BYTE pitchAndFamily,
    const char* faceName)
{
    LOGFONT lf;
    lf.lfHeight = height;
    lf.lfWidth = width;
    lf.lfEscapement = escapement;
    lf.lfOrientation = orientation;
    lf.lfWeight = weight;
    lf.lfItalic = italic;
    lf.lfUnderline = underline;
    lf.lfStrikeOut = strikeOut;
    lf.lfCharSet = charSet;
    lf.lfOutPrecision = outPrecision;
    lf.lfClipPrecision = clipPrecision;
    lf.lfQuality = quality;
    lf.lfPitchAndFamily = pitchAndFamily;
    if (faceName)
        CopyName(lf.lfFaceName, std::string(faceName, strnlen(faceName, LF_FACESIZE - 1)));
    return CreateFontIndirect(&lf);
}

HFONT CreateFontIndirect(const LOGFONT* font)
{
    if (!font)
        return nullptr;
    LOGFONT lf = *font;
    lf.lfFaceName[LF_FACESIZE - 1] = '\0';
    return HFONT{AllocateHandle(std::make_unique<FontObject>(lf))};
}

RealizedFont* FontObject::Realized()
{
    if (!m_realizeTried) {
        m_realizeTried = true;
        m_realized = RealizeFontFor(logfont);
    }
    return m_realized.get();
}

BOOL GetTextMetrics(HDC hdc, TEXTMETRIC* metrics)
{
    const LOGFONT* lf = nullptr;
    RealizedFont* realized = RealizedOf(hdc, &lf);
    if (!realized || !metrics)
        return FALSE;
    *metrics = MetricsFor(*realized, *lf);
    return TRUE;
}

int GetTextFace(HDC hdc, int bufferSize, char* buffer)
{
    RealizedFont* realized = RealizedOf(hdc);
    if (!realized || !buffer || bufferSize <= 0)
        return 0;
    const std::string& name = realized->FaceName();
    std::size_t n = std::min(name.size(), static_cast<std::size_t>(bufferSize - 1));
    std::memcpy(buffer, name.data(), n);
    buffer[n] = '\0';
    return static_cast<int>(n);
}

int EnumFontFamilies(HDC, const char* family, FONTENUMPROC callback, LPARAM data)
{
    if (!callback)
        return 0;
    std::vector<InstalledFace> faces = ListInstalledFaces(family && *family ? family : nullptr);
    int result = 1;
    if (!family || !*family) {
        // One call per family, described by its most regular face.
        std::map<std::string, InstalledFace, Caseless> families;
        for (const InstalledFace& face : faces) {
            auto [it, added] = families.emplace(face.family, face);
            auto distance = [](const InstalledFace& f) {
                return std::abs(f.weight - FW_NORMAL) + (f.italic ? 1000 : 0);
            };
            if (!added && distance(face) < distance(it->second))
                it->second = face;
        }
        for (const auto& [name, face] : families)
            if ((result = Report(face, callback, data)) == 0)
                break;
        return result;
    }
    // One call per style of the named family.
    std::set<std::pair<int, bool>> seen;
    for (const InstalledFace& face : faces) {
        if (strcasecmp(face.family.c_str(), family) != 0 || !seen.emplace(face.weight, face.italic).second)
            continue;
        if ((result = Report(face, callback, data)) == 0)
            break;
    }
    return result;
}

} // namespace w16
