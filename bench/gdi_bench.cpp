// GDI benchmarks: decoding DIBs into device bitmaps, and drawing text.
#include "gdi/gdi.h"
#include "kernel/memory.h"
#include "testing/canvas.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

using namespace w16;

namespace {

// A packed DIB in a block the layer knows, so the bounds checks run as they do for resources.
class PackedDibBlock {
public:
    PackedDibBlock(int bitCount, int width, int height)
    {
        std::size_t colors = bitCount <= 8 ? std::size_t{1} << bitCount : 0;
        std::size_t stride = (static_cast<std::size_t>(width) * static_cast<std::size_t>(bitCount) + 31) / 32 * 4;
        m_offset = sizeof(BITMAPINFOHEADER) + colors * sizeof(RGBQUAD);
        std::size_t size = m_offset + stride * static_cast<std::size_t>(height);
        m_block = GlobalAlloc(GMEM_MOVEABLE, static_cast<DWORD>(size));
        m_bytes = static_cast<BYTE*>(GlobalLock(m_block));
        BITMAPINFOHEADER h;
        h.biWidth = width;
        h.biHeight = height;
        h.biBitCount = static_cast<WORD>(bitCount);
        std::memcpy(m_bytes, &h, sizeof h);
        for (std::size_t i = sizeof h; i < size; ++i)
            m_bytes[i] = static_cast<BYTE>(i * 131 >> 3);
    }
    ~PackedDibBlock() { GlobalFree(m_block); }
    HBITMAP Decode() const
    {
        auto* info = reinterpret_cast<const BITMAPINFO*>(m_bytes);
        return CreateDIBitmap(nullptr, &info->bmiHeader, CBM_INIT, m_bytes + m_offset, info, DIB_RGB_COLORS);
    }

private:
    HGLOBAL m_block;
    BYTE* m_bytes;
    std::size_t m_offset;
};

void DecodeDib(benchmark::State& state, int bitCount, int width, int height)
{
    PackedDibBlock dib(bitCount, width, height);
    for (auto _ : state) {
        HBITMAP bitmap = dib.Decode();
        if (!bitmap)
            state.SkipWithError("decode failed");
        DeleteObject(bitmap);
    }
    state.SetItemsProcessed(state.iterations() * width * height);
}

void BM_CreateDIBitmap_640x480x8(benchmark::State& state)
{
    DecodeDib(state, 8, 640, 480);
}
void BM_CreateDIBitmap_1920x1080x24(benchmark::State& state)
{
    DecodeDib(state, 24, 1920, 1080);
}

// A canvas with a 12-pixel Arial selected, drawing without a background.
struct TextTarget : Canvas {
    TextTarget() : Canvas(640, 200)
    {
        font = CreateFont(-12, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, 0, 0, 0, 0, "Arial");
        oldFont = SelectObject(dc, font);
        SetBkMode(dc, TRANSPARENT);
    }
    ~TextTarget()
    {
        SelectObject(dc, oldFont);
        DeleteObject(font);
    }
    HFONT font;
    HFONT oldFont;
};

void BM_TextOut_60Chars(benchmark::State& state)
{
    TextTarget t;
    const std::string line = "The tide turns at Inis M\xF3r \x96 high water 6:42, low 12:55.   ";
    std::string text = line.substr(0, 60);
    for (auto _ : state)
        benchmark::DoNotOptimize(TextOut(t.dc, 4, 4, text.data(), static_cast<int>(text.size())));
}

void BM_DrawText_Paragraph300(benchmark::State& state)
{
    TextTarget t;
    std::string text;
    const char* words[] = {"almanac", "moon", "tide", "feast", "of", "the", "harvest", "and", "sea", "rising"};
    for (int i = 0; text.size() < 300; ++i)
        text += std::string(words[i % 10]) + ' ';
    text.resize(300);
    for (auto _ : state) {
        RECT r{8, 8, 8 + 456, 8 + 96};
        benchmark::DoNotOptimize(DrawText(t.dc, text.data(), static_cast<int>(text.size()), &r, DT_WORDBREAK));
    }
}

} // namespace

BENCHMARK(BM_CreateDIBitmap_640x480x8);
BENCHMARK(BM_CreateDIBitmap_1920x1080x24)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextOut_60Chars);
BENCHMARK(BM_DrawText_Paragraph300);
