// The font engine's early start and which face files a program opens.
//
// A binary of its own: the engine starts once per process, so a drawing with
// and one without the early start are made by two runs of this binary.
#include "gdi/font_start.h"

#include "gdi_test_support.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <spawn.h>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

using namespace gditest;

namespace {

constexpr const char* kChildMode = "W16_FONT_START_TEST_MODE";
constexpr const char* kChildOut = "W16_FONT_START_TEST_OUT";

HFONT Font(int height, const char* face, int weight = FW_NORMAL, BYTE italic = 0)
{
    return CreateFont(height, 0, 0, 0, weight, italic, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
        DEFAULT_QUALITY, 0, face);
}

// Text in the system font and two made fonts, with the metrics it was laid out by.
std::string DrawSample()
{
    Canvas canvas{240, 90};
    const char* line = "Keldowan 1994 & Wg";
    TextOut(canvas.dc, 2, 2, line, static_cast<int>(std::strlen(line)));
    HFONT fonts[] = {Font(-20, "Times New Roman", FW_BOLD), Font(18, "Courier New", FW_NORMAL, 1)};
    int y = 24;
    std::string out;
    for (HFONT font : fonts) {
        HFONT old = SelectObject(canvas.dc, font);
        TEXTMETRIC tm{};
        GetTextMetrics(canvas.dc, &tm);
        out += std::to_string(tm.tmHeight) + ' ' + std::to_string(tm.tmAveCharWidth) + ' ';
        TextOut(canvas.dc, 2, y, line, static_cast<int>(std::strlen(line)));
        y += tm.tmHeight + 4;
        SelectObject(canvas.dc, old);
        DeleteObject(font);
    }
    const Surface& s = *canvas.surface;
    for (int py = 0; py < s.Height(); ++py)
        for (int px = 0; px < s.Width(); ++px)
            out += Letter(s.At(px, py));
    return out;
}

// This binary run again as a child that draws the sample, with or without the early start.
std::string DrawInChild(const char* mode)
{
    char path[] = "/tmp/w16-font-start-XXXXXX";
    int fd = mkstemp(path);
    EXPECT_GE(fd, 0);
    if (fd < 0)
        return {};
    close(fd);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e)
        if (std::strncmp(*e, "W16_FONT_START_TEST_", 20) != 0)
            env.emplace_back(*e);
    env.push_back(std::string(kChildMode) + '=' + mode);
    env.push_back(std::string(kChildOut) + '=' + path);
    std::vector<char*> envp;
    for (std::string& e : env)
        envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string self = "/proc/self/exe";
    std::string filter = "--gtest_filter=FontStartChild.DrawSample";
    char* argv[] = {self.data(), filter.data(), nullptr};
    pid_t pid = 0;
    int status = -1;
    if (posix_spawn(&pid, self.c_str(), nullptr, nullptr, argv, envp.data()) == 0)
        waitpid(pid, &status, 0);
    std::ifstream in(path, std::ios::binary);
    std::string drawn{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    unlink(path);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << mode;
    return drawn;
}

// The font files mapped into this process: FreeType maps a face's file while the face is open.
std::set<std::string> MappedFontFiles()
{
    std::set<std::string> files;
    std::ifstream maps("/proc/self/maps");
    std::string entry;
    while (std::getline(maps, entry)) {
        std::size_t slash = entry.find('/');
        if (slash == std::string::npos)
            continue;
        std::string file = entry.substr(slash);
        for (const char* ending : {".ttf", ".otf", ".pfb", ".t1"})
            if (file.size() > std::strlen(ending) && file.ends_with(ending))
                files.insert(file);
    }
    return files;
}

} // namespace

TEST(FontStartChild, DrawSample)
{
    const char* mode = std::getenv(kChildMode);
    const char* out = std::getenv(kChildOut);
    if (!mode || !out)
        GTEST_SKIP() << "run by FontStart.FirstDrawingAfterTheEarlyStartIsTheSameAsWithout";
    if (std::strcmp(mode, "late") != 0)
        StartFontEngine();
    // A program may end before it uses a font, even before the start is done.
    if (std::strcmp(mode, "unused") != 0)
        std::ofstream(out, std::ios::binary) << DrawSample();
}

TEST(FontStart, FirstDrawingAfterTheEarlyStartIsTheSameAsWithout)
{
    std::string early = DrawInChild("early");
    std::string late = DrawInChild("late");
    ASSERT_FALSE(late.empty());
    EXPECT_NE(late.find('k'), std::string::npos) << "the sample has ink";
    EXPECT_TRUE(early == late) << "the drawings differ";
}

TEST(FontStart, AProgramThatNeverUsesFontsEndsCleanly)
{
    // The child's own exit status says it: a crash, or a leak report where leaks are checked.
    EXPECT_TRUE(DrawInChild("unused").empty());
}

TEST(FontFiles, OnlyTheFacesDrawnWithAreOpened)
{
    StartFontEngine();
    Canvas canvas{200, 40};
    std::set<std::string> before = MappedFontFiles();

    static int families;
    families = 0;
    EnumFontFamilies(
        canvas.dc, nullptr,
        [](const LOGFONT*, const TEXTMETRIC* tm, int, LPARAM) {
            EXPECT_GT(tm->tmHeight, 0);
            ++families;
            return 1;
        },
        0);
    EXPECT_GT(families, 3);
    EXPECT_EQ(MappedFontFiles(), before) << "enumeration keeps no face open";

    HFONT font = Font(-24, "DejaVu Serif", FW_NORMAL, 1);
    EXPECT_EQ(MappedFontFiles(), before) << "a font made and not yet used opens no face";

    HFONT old = SelectObject(canvas.dc, font);
    TextOut(canvas.dc, 0, 0, "Serif", 5);
    std::set<std::string> after = MappedFontFiles();
    std::vector<std::string> opened;
    for (const std::string& file : after)
        if (!before.count(file))
            opened.push_back(file);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_NE(opened[0].find("DejaVuSerif-Italic"), std::string::npos) << opened[0];
    SelectObject(canvas.dc, old);
    DeleteObject(font);
}
