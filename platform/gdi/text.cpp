// Text output: one run of glyphs at a time, and DrawText's line layout on top.
//
// Sections: painting a run; TextOut and extents; DrawText's layout.
#include "gdi/text.h"

#include "dc_object.h"
#include "font_engine.h"
#include "gdi_object.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

namespace w16 {

namespace {

// ---- Painting a run --------------------------------------------------------

Pixel Blend(Pixel under, Pixel over, unsigned alpha)
{
    // Full coverage returns the text colour as it stands, so solid glyph interiors skip the
    // arithmetic.
    if (alpha == 255)
        return over;
    Pixel result = 0;
    for (int shift = 0; shift <= 16; shift += 8) {
        unsigned u = (under >> shift) & 0xFF;
        unsigned o = (over >> shift) & 0xFF;
        // The two weights sum to 255, so a channel stays within 0 to 255 and cannot spill into its
        // neighbour. Adding 127 before dividing rounds to nearest: u = 200, o = 0, alpha = 100
        // gives (31000 + 127) / 255 = 122, where plain division would give 121.
        result |= ((o * alpha + u * (255 - alpha) + 127) / 255) << shift;
    }
    return result;
}

struct RunStyle {
    bool opaque = false;
    Pixel text = 0;
    Pixel background = 0;
    bool underline = false;
    bool strikeout = false;
    // It counts within the run being painted, not within the whole line; a negative index or one
    // past the run's end matches no glyph.
    int mnemonic = -1; // index of a character to underline on its own
};

// Paints `text` with its cell's top-left at (x, y) in surface pixels, within `clip`.
void PaintRun(Surface& surface, RealizedFont& font, int x, int y, std::string_view text, const RunStyle& style,
    const RECT& clip)
{
    const TEXTMETRIC& tm = font.Metrics();
    int width = font.Width(text);
    // The background must go down before the glyphs, because Blend mixes partly covered pixels
    // with whatever the surface already holds.
    if (style.opaque)
        surface.Fill(Intersection({x, y, x + width, y + tm.tmHeight}, clip), style.background);
    int baseline = y + tm.tmAscent;
    int pen = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const Glyph& g = font.GlyphOf(static_cast<unsigned char>(text[i]));
        int left = pen + g.left;
        // g.top counts rows upward from the baseline: with a baseline at 20 and g.top of 9, the
        // glyph's first row is painted at y = 11.
        int top = baseline - g.top;
        RECT box = Intersection({left, top, left + g.width, top + g.rows}, clip);
        for (int py = box.top; py < box.bottom; ++py) {
            // Coverage is one byte per pixel in rows of g.width without padding. Rows and columns
            // are taken from the unclipped top and left, so a glyph at top 5 clipped to start at 8
            // reads from its row 3.
            const BYTE* cover =
                g.coverage.data() + static_cast<std::size_t>(py - top) * static_cast<std::size_t>(g.width);
            auto row = surface.Row(py);
            for (int px = box.left; px < box.right; ++px) {
                unsigned a = cover[px - left];
                if (a)
                    row[static_cast<std::size_t>(px)] = Blend(row[static_cast<std::size_t>(px)], style.text, a);
            }
        }
        // The mnemonic's line spans one glyph's advance and is drawn here because the pen position
        // is known only while the run is being walked.
        if (static_cast<int>(i) == style.mnemonic) {
            int uy = baseline + font.UnderlineOffset();
            surface.Fill(Intersection({pen, uy, pen + g.advance, uy + font.UnderlineThickness()}, clip), style.text);
        }
        pen += g.advance;
    }
    if (style.underline) {
        int uy = baseline + font.UnderlineOffset();
        surface.Fill(Intersection({x, uy, x + width, uy + font.UnderlineThickness()}, clip), style.text);
    }
    if (style.strikeout) {
        int sy = baseline - font.StrikeoutOffset();
        surface.Fill(Intersection({x, sy, x + width, sy + font.StrikeoutThickness()}, clip), style.text);
    }
}

// Turns the context's colours, background mode and font flags into a style. The mnemonic stays at
// -1; DrawText sets it per piece.
RunStyle StyleOf(const DeviceContext& dc)
{
    const LOGFONT& lf = dc.Font().logfont;
    RunStyle style;
    style.opaque = dc.bkMode == OPAQUE;
    style.text = dc.Resolve(dc.textColor);
    style.background = dc.Resolve(dc.bkColor);
    style.underline = lf.lfUnderline != 0;
    style.strikeout = lf.lfStrikeOut != 0;
    return style;
}

// A negative count means the text ends at its NUL; otherwise the count is taken as given and NULs
// inside it are kept.
std::string_view Counted(const char* text, int count)
{
    if (!text)
        return {};
    return count < 0 ? std::string_view(text) : std::string_view(text, static_cast<std::size_t>(count));
}

// ---- DrawText's layout -----------------------------------------------------

struct Line {
    std::string text;
    // Index into `text` after the '&' prefixes are removed, or -1 when the line has none.
    int mnemonic = -1;
};

// Measures and splits text for DrawText. Width, Wrap and the painting loop share Advance, so tabs
// are painted at the stops they were measured at. It keeps a reference to the font, which must
// outlive it.
class Layout {
public:
    // The tab distance is held to at least 1 because Advance divides by it.
    Layout(RealizedFont& font, UINT format) : m_font(font), m_format(format)
    {
        // Tab stops every eight average characters.
        m_tab = std::max(1, 8 * font.Metrics().tmAveCharWidth);
    }

    // Width of a line, with tabs at their stops when they are expanded.
    int Width(std::string_view text) const
    {
        int x = 0;
        for (char c : text)
            x = Advance(x, c);
        return x;
    }

    int Advance(int x, char c) const
    {
        // Goes to the next stop strictly beyond x: with stops every 64, both 64 and 70 lead to
        // 128. Without DT_EXPANDTABS a tab is measured like an ordinary glyph.
        if (c == '\t' && (m_format & DT_EXPANDTABS))
            return (x / m_tab + 1) * m_tab;
        return x + m_font.GlyphOf(static_cast<unsigned char>(c)).advance;
    }

    // Returns at least one line even for empty text, since SplitLines starts with one and Wrap
    // emits one before testing for the end. The wrap width matters only with DT_WORDBREAK and
    // without DT_SINGLELINE.
    std::vector<Line> Lines(std::string_view text, int wrapWidth) const
    {
        std::vector<Line> lines;
        for (Line& raw : SplitLines(text)) {
            if ((m_format & DT_WORDBREAK) && !(m_format & DT_SINGLELINE))
                Wrap(raw, wrapWidth, lines);
            else
                lines.push_back(std::move(raw));
        }
        return lines;
    }

private:
    // Splits at CR LF, LF and a lone CR, and turns '&' prefixes into mnemonics.
    std::vector<Line> SplitLines(std::string_view text) const
    {
        // Starting with one open line means a trailing break adds an empty one: "a\n" gives two
        // lines.
        std::vector<Line> lines(1);
        bool prefixes = !(m_format & DT_NOPREFIX);
        bool single = m_format & DT_SINGLELINE;
        for (std::size_t i = 0; i < text.size(); ++i) {
            char c = text[i];
            if (!single && (c == '\r' || c == '\n')) {
                if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n')
                    ++i;
                lines.emplace_back();
                continue;
            }
            // "&File" becomes "File" with mnemonic 0, and "&&" becomes a plain '&' with no
            // mnemonic. An '&' that ends the text is dropped, and a later prefix on the same line
            // replaces an earlier one.
            if (prefixes && c == '&') {
                if (i + 1 >= text.size())
                    break;
                c = text[++i];
                if (c != '&')
                    lines.back().mnemonic = static_cast<int>(lines.back().text.size());
                // An '&' right before a line break must not swallow it: stepping back lets the
                // loop meet the break again and split there. The mnemonic just set lies past the
                // line's last character, so nothing is underlined.
                if (!single && (c == '\r' || c == '\n')) {
                    --i;
                    continue;
                }
            }
            lines.back().text += c;
        }
        return lines;
    }

    // Greedy wrapping at spaces; a word wider than the line is broken where it must be.
    void Wrap(Line& raw, int wrapWidth, std::vector<Line>& out) const
    {
        const std::string& t = raw.text;
        std::size_t start = 0;
        do {
            std::size_t end = start;
            std::size_t fit = std::string::npos; // end of the longest run of whole words that fits
            while (end <= t.size()) {
                std::size_t next = t.find(' ', end);
                if (next == std::string::npos)
                    next = t.size();
                // The whole candidate is measured again from the line's start, since a tab's width
                // depends on where it falls. With 10-pixel characters and a width of 95, "the
                // quick fox" accepts "the" (30) and "the quick" (90), then stops at 130.
                if (Width(std::string_view(t).substr(start, next - start)) > wrapWidth)
                    break;
                fit = next;
                if (next == t.size())
                    break;
                end = next + 1;
            }
            // The second test covers a run that is empty, as before a leading space or on a blank
            // line; accepting it would leave `start` where it is and loop forever.
            if (fit == std::string::npos || fit == start) {
                // Not one word fits: take as many characters as do, at least one.
                fit = start + 1;
                // With 10-pixel characters and a width of 35, "abcdef" is cut to "abc", and the
                // next pass takes "def".
                while (fit < t.size() && t[fit] != ' '
                    && Width(std::string_view(t).substr(start, fit + 1 - start)) <= wrapWidth)
                    ++fit;
            }
            Line line{t.substr(start, fit - start), -1};
            // The index is moved to the new line's own count: mnemonic 10 on a line starting at 10
            // becomes 0. Lines that do not contain it keep -1.
            if (raw.mnemonic >= static_cast<int>(start) && raw.mnemonic < static_cast<int>(fit))
                line.mnemonic = raw.mnemonic - static_cast<int>(start);
            out.push_back(std::move(line));
            start = fit;
            // Spaces at the break belong to neither line; spaces that open the raw line are kept,
            // because this runs only after a line is taken.
            while (start < t.size() && t[start] == ' ')
                ++start;
        } while (start < t.size());
    }

    RealizedFont& m_font;
    UINT m_format;
    int m_tab = 64;
};

} // namespace

// ---- TextOut and extents ---------------------------------------------------

BOOL TextOut(HDC hdc, int x, int y, const char* text, int count)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    // Here a negative count is refused, not read as NUL-terminated the way DrawText does.
    if (!dc || !text || count < 0)
        return FALSE;
    RealizedFont* font = dc->Font().Realized();
    if (!font)
        return FALSE;
    std::string_view s(text, static_cast<std::size_t>(count));
    const TEXTMETRIC& tm = font->Metrics();
    int width = font->Width(s);
    bool updateCp = dc->textAlign & TA_UPDATECP;
    if (updateCp) {
        x = dc->position.x;
        y = dc->position.y;
    }
    int left = x;
    // TA_CENTER includes the bit of TA_RIGHT, so it serves as the mask for the horizontal choice;
    // TA_BASELINE does the same below for the vertical one.
    switch (dc->textAlign & TA_CENTER) {
    case TA_RIGHT: left = x - width; break;
    case TA_CENTER: left = x - width / 2; break;
    default: break;
    }
    int top = y;
    switch (dc->textAlign & TA_BASELINE) {
    case TA_BOTTOM: top = y - tm.tmHeight; break;
    case TA_BASELINE: top = y - tm.tmAscent; break;
    default: break;
    }
    // The position moves to where the next run continues. With x = 100 and a width of 40 it
    // becomes 140 when left-aligned and 60 when right-aligned, and stays at 100 when centred.
    if (updateCp)
        dc->position.x = (dc->textAlign & TA_CENTER) == TA_RIGHT ? left
            : (dc->textAlign & TA_CENTER) == TA_CENTER           ? x
                                                                 : left + width;
    // The origin is added only for painting, so the stored position stays in the caller's
    // coordinates. A context without a surface still moves its position and succeeds.
    if (Surface* surface = dc->Target())
        PaintRun(*surface, *font, left + dc->origin.x, top + dc->origin.y, s, StyleOf(*dc), dc->DeviceClip());
    return TRUE;
}

BOOL GetTextExtentPoint(HDC hdc, const char* text, int count, SIZE* size)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    // A null text is accepted when the count is 0, so a caller can ask for the line height alone.
    if (!dc || !size || count < 0 || (!text && count > 0))
        return FALSE;
    RealizedFont* font = dc->Font().Realized();
    if (!font)
        return FALSE;
    *size = {font->Width(std::string_view(text ? text : "", static_cast<std::size_t>(count))),
        font->Metrics().tmHeight};
    return TRUE;
}

DWORD GetTextExtent(HDC hdc, const char* text, int count)
{
    SIZE size;
    if (!GetTextExtentPoint(hdc, text, count, &size))
        return 0;
    // Width goes in the low word and height in the high one: 40 by 16 gives 0x00100028. Sizes past
    // 16 bits lose their upper part, and 0 reports failure.
    return static_cast<DWORD>(MAKELONG(static_cast<WORD>(size.cx), static_cast<WORD>(size.cy)));
}

int DrawText(HDC hdc, const char* text, int count, RECT* rect, UINT format)
{
    DeviceContext* dc = Lookup<DeviceContext>(hdc);
    if (!dc || !rect || !text)
        return 0;
    RealizedFont* font = dc->Font().Realized();
    if (!font)
        return 0;
    const TEXTMETRIC& tm = font->Metrics();
    int lineHeight = tm.tmHeight + (format & DT_EXTERNALLEADING ? tm.tmExternalLeading : 0);
    Layout layout(*font, format);
    std::vector<Line> lines = layout.Lines(Counted(text, count), rect->right - rect->left);
    int total = lineHeight * static_cast<int>(lines.size());

    // Measuring rewrites the right and bottom edges, leaves left and top alone, and returns before
    // anything is painted.
    if (format & DT_CALCRECT) {
        int widest = 0;
        for (const Line& line : lines)
            widest = std::max(widest, layout.Width(line.text));
        rect->right = rect->left + widest;
        rect->bottom = rect->top + total;
        return total;
    }

    int y = rect->top;
    if (format & DT_SINGLELINE) {
        // For a rectangle from 10 to 50 and a 16-pixel line, centring gives y = 10 + (40 - 16) / 2
        // = 22.
        if (format & DT_VCENTER)
            y = rect->top + (rect->bottom - rect->top - lineHeight) / 2;
        else if (format & DT_BOTTOM)
            y = rect->bottom - lineHeight;
    }
    // For a line moved down by its alignment, the result runs from the rectangle's top to the
    // text's bottom: 22 - 10 + 16 = 28 in that case.
    int result = (format & DT_SINGLELINE) && (format & (DT_VCENTER | DT_BOTTOM)) ? y - rect->top + total : total;

    Surface* surface = dc->Target();
    if (!surface)
        return result;
    RECT clip = dc->DeviceClip();
    // The clip is in surface pixels while the rectangle is in the caller's coordinates, so it is
    // shifted by the origin before the two are intersected.
    if (!(format & DT_NOCLIP))
        clip = Intersection(clip, Offset(*rect, dc->origin.x, dc->origin.y));
    RunStyle style = StyleOf(*dc);
    for (const Line& line : lines) {
        int width = layout.Width(line.text);
        int x = rect->left;
        if (format & DT_CENTER)
            x = rect->left + (rect->right - rect->left - width) / 2;
        else if (format & DT_RIGHT)
            x = rect->right - width;
        // Paint between tabs piece by piece, each piece at its stop.
        std::string_view rest = line.text;
        // pieceX is the piece's distance from the line's left edge, and offset is the number of
        // characters already consumed, tabs included.
        int pieceX = 0;
        int offset = 0;
        while (true) {
            std::size_t tab = (format & DT_EXPANDTABS) ? rest.find('\t') : std::string_view::npos;
            std::string_view piece = rest.substr(0, tab);
            RunStyle pieceStyle = style;
            // Moves the line's index into the piece's own count: mnemonic 5 after 3 consumed
            // characters becomes 2. One that belongs to an earlier piece turns negative and
            // matches nothing.
            pieceStyle.mnemonic = line.mnemonic - offset;
            PaintRun(*surface, *font, x + pieceX + dc->origin.x, y + dc->origin.y, piece, pieceStyle, clip);
            if (tab == std::string_view::npos)
                break;
            pieceX = layout.Advance(pieceX + layout.Width(piece), '\t');
            offset += static_cast<int>(tab) + 1;
            rest = rest.substr(tab + 1);
        }
        y += lineHeight;
    }
    return result;
}

} // namespace w16
