// Symbol faces that fontconfig takes for Latin ones are told by the face itself.
#include "gdi/gdi.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

using namespace w16;

namespace {

std::map<std::string, BYTE>& Found()
{
    static std::map<std::string, BYTE> found;
    return found;
}

} // namespace

TEST(SymbolFaces, EnumerationAndMetricsSayTheSymbolSet)
{
    Found().clear();
    EnumFontFamilies(
        nullptr, nullptr,
        [](const LOGFONT* lf, const TEXTMETRIC*, int, LPARAM) {
            Found()[lf->lfFaceName] = lf->lfCharSet;
            return 1;
        },
        0);
    if (!Found().count("Standard Symbols PS"))
        GTEST_SKIP() << "fonts-urw-base35 is not installed";
    struct Case {
        const char* face;
        BYTE charSet;
    };
    const Case cases[] = {
        {"Standard Symbols PS", SYMBOL_CHARSET}, // Greek letters in the Latin letters' places
        {"D050000L", SYMBOL_CHARSET},            // dingbats
        {"OpenSymbol", SYMBOL_CHARSET},
        {"Nimbus Sans", ANSI_CHARSET},
        {"Nimbus Roman", ANSI_CHARSET},
        {"Liberation Sans", ANSI_CHARSET},
    };
    HDC dc = CreateCompatibleDC(nullptr);
    for (const Case& c : cases) {
        ASSERT_TRUE(Found().count(c.face)) << c.face;
        EXPECT_EQ(Found()[c.face], c.charSet) << c.face;
        HFONT font = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
            DEFAULT_QUALITY, 0, c.face);
        HFONT old = SelectObject(dc, font);
        TEXTMETRIC tm{};
        EXPECT_TRUE(GetTextMetrics(dc, &tm));
        EXPECT_EQ(tm.tmCharSet, c.charSet) << c.face;
        SelectObject(dc, old);
        DeleteObject(font);
    }
    DeleteDC(dc);
}
