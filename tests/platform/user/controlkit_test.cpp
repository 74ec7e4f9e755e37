// A control written with the control kit, as a sibling layer module writes one: its
// state, colours from the dialog, the dialog's font, notifications, and the dialog
// manager finding it as a default push button although its class is not "BUTTON".
#include "user/controlkit.h"

#include "fixture.h"
#include "user/dialog_template.h"

namespace w16 {
namespace {

struct KitButtonState final : ControlState {
    int clicks = 0;
};

bool IsDefault(HWND hwnd)
{
    return (static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & 0x0F) == BS_DEFPUSHBUTTON;
}

LRESULT KitButtonProc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam)
{
    LRESULT result = 0;
    if (HandleFontMessage(hwnd, message, wParam, lParam, result))
        return result;
    switch (message) {
    case WM_CREATE: SetState(hwnd, std::make_unique<KitButtonState>()); return 0;
    case WM_NCDESTROY: DropState(hwnd); return 0;
    case WM_GETDLGCODE: return IsDefault(hwnd) ? DLGC_DEFPUSHBUTTON : DLGC_UNDEFPUSHBUTTON;
    case BM_SETSTYLE:
        SetWindowLong(hwnd, GWL_STYLE,
            static_cast<LONG>((static_cast<DWORD>(GetWindowLong(hwnd, GWL_STYLE)) & ~0x0Fu) | (wParam & 0x0Fu)));
        return 0;
    case WM_ERASEBKGND: return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        HDC dc = BeginPaint(hwnd, &ps);
        RECT client;
        GetClientRect(hwnd, &client);
        FillRect(dc, &client, ControlColours(hwnd, dc, CTLCOLOR_BTN));
        // The default one wears a black line along its top.
        if (IsDefault(hwnd))
            DrawLine(dc, 0, 0, client.right, 0, RGB(0, 0, 0));
        EndPaint(hwnd, &ps);
        return 0;
    }
    case WM_LBUTTONUP:
        if (auto* s = StateAs<KitButtonState>(hwnd))
            ++s->clicks;
        Notify(hwnd, BN_CLICKED);
        return 0;
    default: return DefWindowProc(hwnd, message, wParam, lParam);
    }
}

HBRUSH Green()
{
    static HBRUSH green = CreateSolidBrush(RGB(0, 160, 0));
    return green;
}

BOOL KitDialogProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam)
{
    if (message == WM_CTLCOLOR && HIWORD(static_cast<DWORD>(lParam)) == CTLCOLOR_BTN)
        return static_cast<BOOL>(Green().value);
    if (message == WM_COMMAND && (wParam == 10 || wParam == 11)) {
        Log().push_back({message, wParam, lParam});
        EndDialog(dialog, wParam);
        return TRUE;
    }
    return LoggingDialogProc(dialog, message, wParam, lParam);
}

bool RegisterKitButton()
{
    static bool registered = [] {
        WNDCLASS wc;
        wc.lpfnWndProc = KitButtonProc;
        wc.lpszClassName = "KitButton";
        return RegisterClass(&wc) != 0;
    }();
    return registered;
}

class ControlKit : public ::testing::Test {
protected:
    void SetUp() override
    {
        Log().clear();
        ASSERT_TRUE(RegisterKitButton());
        form.style = WS_POPUP | WS_CAPTION | DS_MODALFRAME;
        form.cx = 120;
        form.cy = 60;
        form.caption = "Kit";
        form.hasFont = true;
        form.pointSize = 8;
        form.faceName = "Arial";
        auto item = [&](WORD id, const char* cls, DWORD style, int x) {
            DialogItemTemplate i;
            i.id = id;
            i.className = cls;
            i.style = style | WS_CHILD | WS_VISIBLE | WS_TABSTOP;
            i.x = x, i.y = 30, i.cx = 30, i.cy = 14;
            form.items.push_back(i);
        };
        item(20, "EDIT", ES_LEFT, 4);
        item(10, "KitButton", BS_PUSHBUTTON, 40);
        item(11, "KitButton", BS_DEFPUSHBUTTON, 80);
    }
    int Run(std::function<void(HWND)> steps)
    {
        driver.Then([steps] { steps(GetActiveWindow()); });
        return DialogBoxIndirectParam(HINSTANCE{}, form, nullptr, KitDialogProc, 0);
    }
    DialogTemplate form;
    TestDriver driver;
};

TEST_F(ControlKit, EnterPressesTheDefaultPushButtonOfACustomClass)
{
    EXPECT_EQ(Run([&](HWND dialog) {
        EXPECT_EQ(GetDlgCtrlID(GetFocus()), 20); // the edit field has the focus
        EXPECT_EQ(LOWORD(static_cast<DWORD>(SendMessage(dialog, DM_GETDEFID, 0, 0))), 11);
        driver.Key(VK_RETURN);
    }),
        11);
}

TEST_F(ControlKit, ANewDefaultIdMovesTheDefaultFrame)
{
    EXPECT_EQ(Run([&](HWND dialog) {
        SendMessage(dialog, DM_SETDEFID, 10, 0);
        EXPECT_TRUE(IsDefault(GetDlgItem(dialog, 10)));
        EXPECT_FALSE(IsDefault(GetDlgItem(dialog, 11)));
        driver.Key(VK_RETURN);
    }),
        10);
}

TEST_F(ControlKit, TheControlDrawsInTheDialogsColoursWithItsFontAndNotifies)
{
    EXPECT_EQ(Run([&](HWND dialog) {
        HWND plain = GetDlgItem(dialog, 10), chosen = GetDlgItem(dialog, 11);
        // The dialog's font reached the control through WM_SETFONT, and the control answers it back.
        HFONT dialogFont = HandleFromWord<HFONT>(static_cast<WORD>(SendMessage(dialog, WM_GETFONT, 0, 0)));
        ASSERT_TRUE(dialogFont);
        EXPECT_EQ(HandleFromWord<HFONT>(static_cast<WORD>(SendMessage(plain, WM_GETFONT, 0, 0))), dialogFont);
        EXPECT_EQ(ControlFontOf(plain), dialogFont);
        // The brush came from the dialog's WM_CTLCOLOR; the default one drew its line.
        EXPECT_EQ(driver.PixelAtClient(plain, {5, 5}), PixelFromColor(RGB(0, 160, 0)));
        EXPECT_EQ(driver.PixelAtClient(plain, {5, 0}), PixelFromColor(RGB(0, 160, 0)));
        EXPECT_EQ(driver.PixelAtClient(chosen, {5, 0}), PixelFromColor(RGB(0, 0, 0)));
        driver.Click(plain);
    }),
        10);
    // The click went to the control's own state, then to the dialog as BN_CLICKED.
    ASSERT_FALSE(Log().empty());
    EXPECT_EQ(HIWORD(static_cast<DWORD>(Log().back().lParam)), BN_CLICKED);
}

TEST(ControlKitState, StateIsTheControlsOwnKindAndGoesWithItsWindow)
{
    ASSERT_TRUE(RegisterKitButton());
    TestDriver driver;
    HWND parent = CreateWindow("STATIC", "", WS_POPUP, 0, 0, 50, 50, nullptr, nullptr, HINSTANCE{}, nullptr);
    HWND kit = CreateWindow("KitButton", "", WS_CHILD, 0, 0, 20, 20, parent, HMENU{1}, HINSTANCE{}, nullptr);
    HWND text = CreateWindow("STATIC", "", WS_CHILD, 0, 0, 20, 20, parent, HMENU{2}, HINSTANCE{}, nullptr);
    ASSERT_TRUE(kit && text);
    EXPECT_NE(StateAs<KitButtonState>(kit), nullptr);
    EXPECT_EQ(StateAs<KitButtonState>(text), nullptr); // a static's state is not a kit button's
    EXPECT_NE(StateOf(text), nullptr);
    DestroyWindow(kit);
    EXPECT_EQ(StateOf(kit), nullptr);
    DestroyWindow(parent);
}

} // namespace
} // namespace w16
