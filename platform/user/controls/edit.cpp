// The single-line edit control: typing, caret and selection by keys and mouse,
// upper- and lower-case styles, and its notifications.
#include "control.h"
#include "kernel/codepage.h"

#include <algorithm>

namespace w16 {

namespace {

// caret and anchor are byte offsets from 0 to text.size(), and equal offsets mean no selection.
// Code that shortens the text must reset or clamp both, because painting and editing index the
// text with them.
struct EditState final : ControlState {
    std::string text;
    std::size_t caret = 0;
    std::size_t anchor = 0; // the other end of the selection
    int scroll = 0;         // pixels of text scrolled out on the left
    std::size_t limit = 30000;
    bool focused = false;
    bool dragging = false;
    // Set by Changed on each edit; cleared by WM_SETTEXT and set either way by EM_SETMODIFY.
    bool modified = false;
};

constexpr int Margin = 2;

std::size_t SelectionStart(const EditState& s)
{
    return std::min(s.caret, s.anchor);
}
std::size_t SelectionEnd(const EditState& s)
{
    return std::max(s.caret, s.anchor);
}

// Upper case in the ANSI code page, the inverse of FoldCase: the Latin-1 letters
// change too, apart from the sharp s, which has no capital here.
BYTE ToUpper(BYTE c)
{
    // These letters lie 32 above their capitals: 0xE9 becomes 0xC9. 0xF7 is the division sign,
    // which sits among them but is not a letter.
    if ((c >= 'a' && c <= 'z') || (c >= 0xE0 && c <= 0xFE && c != 0xF7))
        return static_cast<BYTE>(c - 32);
    // These three lie only 16 above their capitals: 0x9A becomes 0x8A.
    if (c == 0x9A || c == 0x9C || c == 0x9E)
        return static_cast<BYTE>(c - 16);
    if (c == 0xFF)
        return 0x9F;
    return c;
}

// Pixel width of the first count bytes in the control's own font. The font is selected into a
// borrowed DC, and the old one goes back before the DC is released.
int TextWidth(HWND hwnd, const std::string& text, std::size_t count)
{
    if (count == 0)
        return 0;
    HDC dc = GetDC(hwnd);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    SIZE size{};
    GetTextExtentPoint(dc, text.c_str(), static_cast<int>(count), &size);
    SelectObject(dc, old);
    ReleaseDC(hwnd, dc);
    return size.cx;
}

// Keeps the caret in view by scrolling the text sideways.
void ShowCaret(HWND hwnd, EditState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    int visible = std::max(1, client.right - 2 * Margin);
    int at = TextWidth(hwnd, s.text, s.caret);
    // Scrolling goes a quarter of the width further than needed, so that typing at the edge does
    // not scroll on each key. With visible 100, scroll 0 and the caret at 130, scroll becomes 55
    // and the caret shows at 75. Moving back to 40 then gives 40 - 25 = 15.
    if (at - s.scroll > visible)
        s.scroll = at - visible + visible / 4;
    if (at < s.scroll)
        s.scroll = std::max(0, at - visible / 4);
}

// Turns a client x into a caret offset. The midpoint of each character decides: a click on its
// left half puts the caret before it, on its right half after it. Beyond the last character the
// answer is the end of the text.
std::size_t IndexAt(HWND hwnd, const EditState& s, int x)
{
    int target = x - Margin + s.scroll;
    for (std::size_t i = 0; i < s.text.size(); ++i) {
        int left = TextWidth(hwnd, s.text, i);
        int right = TextWidth(hwnd, s.text, i + 1);
        if (target < (left + right) / 2)
            return i;
    }
    return s.text.size();
}

// The common end of each edit. Notify comes last because SendMessage runs the parent's code before
// it returns, and that code may set the text again or destroy the control; the callers do not
// touch the state afterwards.
void Changed(HWND hwnd, EditState& s)
{
    s.modified = true;
    ShowCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, EN_CHANGE);
}

void ReplaceSelection(HWND hwnd, EditState& s, const std::string& with)
{
    std::size_t start = SelectionStart(s), end = SelectionEnd(s);
    // Only as much goes in as the limit leaves once the selection is gone: with limit 10, 8 bytes
    // of text and 3 selected, 5 fit. The inner min keeps the unsigned subtraction from wrapping
    // when the text is already longer than a lowered limit; the room is then 0.
    std::string insert = with.substr(0, s.limit - std::min(s.limit, s.text.size() - (end - start)));
    if (insert.size() < with.size())
        MessageBeep(0);
    s.text.replace(start, end - start, insert);
    s.caret = s.anchor = start + insert.size();
    Changed(hwnd, s);
}

void Paint(HWND hwnd, HDC dc, EditState& s)
{
    RECT client;
    GetClientRect(hwnd, &client);
    // Asked before any text is drawn, since the parent may set the text colour in dc while
    // answering. The grey for a disabled control is set later and so wins.
    HBRUSH brush = ControlColours(hwnd, dc, CTLCOLOR_EDIT);
    FillRect(dc, &client, brush);
    HFONT old = SelectObject(dc, ControlFontOf(hwnd));
    TEXTMETRIC tm{};
    GetTextMetrics(dc, &tm);
    int top = std::max(0, (client.bottom - tm.tmHeight) / 2);
    // A copy, so that masking a password leaves the real text alone. Widths for the selection and
    // caret below are measured on this copy to match what is drawn.
    std::string shown = s.text;
    if (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ES_PASSWORD)
        std::fill(shown.begin(), shown.end(), '*');
    if (!IsWindowEnabled(hwnd))
        SetTextColor(dc, GetSysColor(COLOR_GRAYTEXT));
    SetBkMode(dc, TRANSPARENT);
    TextOut(dc, Margin - s.scroll, top, shown.c_str(), static_cast<int>(shown.size()));
    std::size_t start = SelectionStart(s), end = SelectionEnd(s);
    // The selected part is drawn a second time, opaque, over the plain text. Without the focus
    // neither the selection nor the caret shows, though both offsets are kept.
    if (s.focused && start != end) {
        int left = Margin - s.scroll + TextWidth(hwnd, shown, start);
        SetBkMode(dc, OPAQUE);
        SetBkColor(dc, GetSysColor(COLOR_HIGHLIGHT));
        SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
        TextOut(dc, left, top, shown.c_str() + start, static_cast<int>(end - start));
    }
    if (s.focused) {
        int x = Margin - s.scroll + TextWidth(hwnd, shown, s.caret);
        RECT caret{x, top, x + 1, top + tm.tmHeight};
        InvertRect(dc, &caret);
    }
    SelectObject(dc, old);
}

void MoveCaret(HWND hwnd, EditState& s, std::size_t to, bool extend)
{
    // Callers may pass an offset past the end, as the right arrow does with caret + 1; the clamp
    // stops it there. With extend the anchor stays, so the selection grows or shrinks.
    s.caret = std::min(to, s.text.size());
    if (!extend)
        s.anchor = s.caret;
    ShowCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
}

LRESULT KeyDown(HWND hwnd, EditState& s, WPARAM key)
{
    bool shift = GetKeyState(static_cast<int>(VK_SHIFT)) < 0;
    bool readOnly = (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ES_READONLY) != 0;
    switch (key) {
    case VK_LEFT:
        // Without Shift, an arrow first collapses a selection to the edge on its side: with anchor
        // 2 and caret 5, Left goes to 2 and Right to 5. With Shift, Left moves the caret to 4 and
        // keeps the anchor.
        MoveCaret(hwnd, s, !shift && s.caret != s.anchor ? SelectionStart(s) : (s.caret ? s.caret - 1 : 0), shift);
        break;
    case VK_RIGHT: MoveCaret(hwnd, s, !shift && s.caret != s.anchor ? SelectionEnd(s) : s.caret + 1, shift); break;
    case VK_HOME: MoveCaret(hwnd, s, 0, shift); break;
    case VK_END: MoveCaret(hwnd, s, s.text.size(), shift); break;
    case VK_DELETE:
        if (readOnly)
            break;
        // With nothing selected, the next character is selected and then removed like any
        // selection. At the end of the text nothing is selected, so no EN_CHANGE goes out.
        if (s.caret == s.anchor && s.caret < s.text.size())
            s.anchor = s.caret + 1;
        if (s.caret != s.anchor)
            ReplaceSelection(hwnd, s, "");
        break;
    default: break;
    }
    return 0;
}

LRESULT Char(HWND hwnd, EditState& s, BYTE ch)
{
    DWORD style = static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE));
    if (style & ES_READONLY)
        return 0;
    if (ch == '\b') {
        // Backspace works like Delete, but selects the character before the caret; at offset 0 it
        // does nothing.
        if (s.caret == s.anchor && s.caret > 0)
            s.anchor = s.caret - 1;
        if (s.caret != s.anchor)
            ReplaceSelection(hwnd, s, "");
        return 0;
    }
    // Control characters are not text; Enter, Escape and Tab belong to the dialog.
    if (ch < 0x20 || ch == 0x7F)
        return 0;
    if (style & ES_LOWERCASE)
        ch = FoldCase(ch);
    else if (style & ES_UPPERCASE)
        ch = ToUpper(ch);
    // Going through ReplaceSelection makes a typed character overwrite the selection and obey the
    // limit.
    ReplaceSelection(hwnd, s, std::string(1, static_cast<char>(ch)));
    return 0;
}

LRESULT OnCreate(HWND hwnd)
{
    auto state = std::make_unique<EditState>();
    int length = GetWindowTextLength(hwnd);
    state->text.resize(static_cast<std::size_t>(length) + 1);
    DefWindowProc(hwnd, WM_GETTEXT, static_cast<WPARAM>(length + 1), LParamFromPointer(state->text.data()));
    state->text.resize(static_cast<std::size_t>(length));
    SetState(hwnd, std::move(state));
    return 0;
}

LRESULT OnPaint(HWND hwnd, EditState& s)
{
    return AnswerPaint(hwnd, [&](HDC dc) { Paint(hwnd, dc, s); });
}

LRESULT OnSetText(HWND hwnd, EditState& s, LPARAM lParam)
{
    const char* text = LParamAs<const char>(lParam);
    s.text = text ? text : "";
    if (s.text.size() > s.limit)
        s.text.resize(s.limit);
    s.caret = s.anchor = 0;
    s.scroll = 0;
    s.modified = false;
    InvalidateRect(hwnd, nullptr, TRUE);
    return TRUE;
}

LRESULT OnGetText(const EditState& s, WPARAM size, LPARAM lParam)
{
    char* buffer = LParamAs<char>(lParam);
    if (!buffer || size == 0)
        return 0;
    std::size_t n = std::min<std::size_t>(s.text.size(), size - 1u);
    std::copy_n(s.text.begin(), n, buffer);
    buffer[n] = '\0';
    return static_cast<LRESULT>(n);
}

LRESULT OnFocus(HWND hwnd, EditState& s, bool focused)
{
    s.focused = focused;
    if (!focused)
        s.dragging = false;
    InvalidateRect(hwnd, nullptr, TRUE);
    Notify(hwnd, focused ? EN_SETFOCUS : EN_KILLFOCUS);
    return 0;
}

LRESULT OnLButtonDown(HWND hwnd, LPARAM lParam)
{
    SetFocus(hwnd);
    // The focus change may have ended the field.
    if (auto* s = StateAs<EditState>(hwnd)) {
        MoveCaret(hwnd, *s, IndexAt(hwnd, *s, PointFromLParam(lParam).x), GetKeyState(static_cast<int>(VK_SHIFT)) < 0);
        s->dragging = true;
        SetCapture(hwnd);
    }
    return 0;
}

LRESULT OnLButtonUp(EditState& s)
{
    if (s.dragging) {
        s.dragging = false;
        ReleaseCapture();
    }
    return 0;
}

LRESULT SetSelection(HWND hwnd, EditState& s, LPARAM lParam)
{
    // Win16 packs the range into lParam; an end of -1 (0xFFFF) runs to the end of the text.
    WORD start = LOWORD(static_cast<DWORD>(lParam)), end = HIWORD(static_cast<DWORD>(lParam));
    s.anchor = std::min<std::size_t>(start, s.text.size());
    s.caret = end == 0xFFFF ? s.text.size() : std::min<std::size_t>(end, s.text.size());
    ShowCaret(hwnd, s);
    InvalidateRect(hwnd, nullptr, TRUE);
    return 0;
}

} // namespace

LRESULT EditProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result)) {
        if (message == WM_SETFONT)
            if (auto* s = StateAs<EditState>(hwnd))
                ShowCaret(hwnd, *s);
        return result;
    }
    if (message == WM_CREATE)
        return OnCreate(hwnd);
    auto* s = StateAs<EditState>(hwnd);
    if (!s)
        return DefWindowProc(hwnd, message, wParam, lParam);
    switch (message) {
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_PAINT: return OnPaint(hwnd, *s);
    case WM_ERASEBKGND: return 1;
    case WM_SETTEXT: return OnSetText(hwnd, *s, lParam);
    case WM_GETTEXT: return OnGetText(*s, wParam, lParam);
    case WM_GETTEXTLENGTH: return static_cast<LRESULT>(s->text.size());
    case WM_SETFOCUS: return OnFocus(hwnd, *s, true);
    case WM_KILLFOCUS: return OnFocus(hwnd, *s, false);
    case WM_KEYDOWN: return KeyDown(hwnd, *s, wParam);
    case WM_CHAR: return Char(hwnd, *s, static_cast<BYTE>(wParam));
    case WM_LBUTTONDOWN: return OnLButtonDown(hwnd, lParam);
    case WM_LBUTTONDBLCLK:
        s->anchor = 0;
        MoveCaret(hwnd, *s, s->text.size(), true);
        return 0;
    case WM_MOUSEMOVE:
        if (s->dragging)
            MoveCaret(hwnd, *s, IndexAt(hwnd, *s, PointFromLParam(lParam).x), true);
        return 0;
    case WM_LBUTTONUP: return OnLButtonUp(*s);
    case EM_GETSEL: return MAKELONG(static_cast<WORD>(SelectionStart(*s)), static_cast<WORD>(SelectionEnd(*s)));
    case EM_SETSEL: return SetSelection(hwnd, *s, lParam);
    case EM_REPLACESEL: {
        const char* text = LParamAs<const char>(lParam);
        ReplaceSelection(hwnd, *s, text ? text : "");
        return 0;
    }
    case EM_LIMITTEXT: s->limit = wParam ? wParam : 30000; return 0;
    case EM_GETMODIFY: return s->modified;
    case EM_SETMODIFY: s->modified = wParam != 0; return 0;
    case WM_GETDLGCODE: return DLGC_WANTCHARS | DLGC_HASSETSEL | DLGC_WANTARROWS;
    case WM_ENABLE: InvalidateRect(hwnd, nullptr, TRUE); return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

} // namespace w16
