// The face cache: its text read strictly, and runs that take their faces from it
// only while fontconfig's configuration and the face files are unchanged.
#include "face_cache.h"

#include "gdi/font_start.h"
#include "gdi_test_support.h"

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <utility>
#include <vector>

using namespace gditest;

namespace {

CachedFace Face(std::string face, std::string file, std::string family)
{
    CachedFace f;
    f.request = {std::move(face), "sans-serif", 400, false};
    f.choice.file = std::move(file);
    f.choice.family = std::move(family);
    f.fileTime = 1634812302000000001;
    f.fileSize = 410712;
    return f;
}

std::string Read(const std::string& path)
{
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

void Write(const std::string& path, const std::string& text)
{
    std::ofstream(path) << text;
}

} // namespace

TEST(FaceCacheText, RoundTripsNamesWithBlanksPercentsAndAccents)
{
    FaceCacheContents contents;
    contents.stamp = "0123456789abcdef";
    contents.faces.push_back(Face("", "/usr/share/fonts/a b/Sans.ttf", "Liberation Sans"));
    contents.faces.push_back(Face("Caf\xE9 100%", "/home/me/.fonts/caf\xC3\xA9\n.ttf", "Caf\xE9"));
    contents.faces[1].choice.index = 3;
    contents.faces[1].choice.emboldened = true;
    contents.faces[1].choice.slanted = true;
    contents.faces[1].choice.latin = false;
    contents.faces[1].choice.fixedPitch = true;
    contents.faces[1].choice.familyBits = FF_MODERN;
    contents.faces[1].request.italic = true;
    contents.faces[1].request.weight = 700;
    contents.faces[1].fileTime = -5;

    std::string text = FormatFaceCache(contents);
    EXPECT_EQ(text.find_first_of("\t\r"), std::string::npos);
    std::optional<FaceCacheContents> back = ParseFaceCache(text);
    ASSERT_TRUE(back) << text;
    EXPECT_EQ(back->stamp, contents.stamp);
    ASSERT_EQ(back->faces.size(), 2u);
    for (std::size_t i = 0; i < 2; ++i) {
        const CachedFace& a = contents.faces[i];
        const CachedFace& b = back->faces[i];
        EXPECT_EQ(b.request, a.request) << i;
        EXPECT_EQ(b.choice.file, a.choice.file) << i;
        EXPECT_EQ(b.choice.family, a.choice.family) << i;
        EXPECT_EQ(b.choice.index, a.choice.index) << i;
        EXPECT_EQ(b.choice.emboldened, a.choice.emboldened) << i;
        EXPECT_EQ(b.choice.slanted, a.choice.slanted) << i;
        EXPECT_EQ(b.choice.latin, a.choice.latin) << i;
        EXPECT_EQ(b.choice.fixedPitch, a.choice.fixedPitch) << i;
        EXPECT_EQ(b.choice.familyBits, a.choice.familyBits) << i;
        EXPECT_EQ(b.fileTime, a.fileTime) << i;
        EXPECT_EQ(b.fileSize, a.fileSize) << i;
    }
}

TEST(FaceCacheText, KeepsOnlyTheNewestChoicesUpToItsLimit)
{
    FaceCacheContents contents;
    contents.stamp = "s";
    for (std::size_t i = 0; i < kFaceCacheLimit + 5; ++i)
        contents.faces.push_back(Face("F" + std::to_string(i), "/f.ttf", "F"));
    std::optional<FaceCacheContents> back = ParseFaceCache(FormatFaceCache(contents));
    ASSERT_TRUE(back);
    ASSERT_EQ(back->faces.size(), kFaceCacheLimit);
    EXPECT_EQ(back->faces.front().request.face, "F5");
}

TEST(FaceCacheText, RefusesAnythingMalformed)
{
    const std::string good = "face =Arial =sans-serif 400 0 =/f.ttf 0 =Liberation%20Sans 0 0 1 0 32 1 2\n";
    const std::string head = "w16-faces 1\nstamp abc\n";
    ASSERT_TRUE(ParseFaceCache(head + good));
    struct Case {
        const char* what;
        std::string text;
    };
    const Case cases[] = {
        {"empty", ""},
        {"another version", "w16-faces 2\nstamp abc\n" + good},
        {"no stamp", "w16-faces 1\n" + good},
        {"cut short", head + good.substr(0, good.size() - 1)},
        {"a field missing", head + "face =Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1\n"},
        {"a field more", head + "face =Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2 3\n"},
        {"a text without its mark", head + "face Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a broken escape", head + "face =Ari%2 =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a small-letter escape", head + "face =Ari%2a =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a weight past 1000", head + "face =Arial =sans-serif 1001 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a flag of 2", head + "face =Arial =sans-serif 400 2 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a number with a tail", head + "face =Arial =sans-serif 400 0 =/f.ttf 0x =L 0 0 1 0 32 1 2\n"},
        {"a negative size", head + "face =Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 -2\n"},
        {"a relative face file", head + "face =Arial =sans-serif 400 0 =f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a NUL in the face file", head + "face =Arial =sans-serif 400 0 =/f%00.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"two blanks", head + "face  =Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
        {"a line of another kind", head + "fase =Arial =sans-serif 400 0 =/f.ttf 0 =L 0 0 1 0 32 1 2\n"},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(ParseFaceCache(c.text)) << c.what;
}

// Each run is a child process, as each program's start is: the font engine
// reads the cache once per process.
class FaceCacheRuns : public ::testing::Test {
protected:
    void SetUp() override
    {
        for (const char* name : {"FONTCONFIG_FILE", "XDG_CACHE_HOME", "W16_FACE_CACHE"}) {
            const char* value = std::getenv(name);
            m_saved.emplace_back(name, value ? std::optional<std::string>(value) : std::nullopt);
        }
        char folder[] = "/tmp/w16-face-cache-XXXXXX";
        ASSERT_TRUE(mkdtemp(folder));
        m_folder = folder;
        // A configuration of the test's own, so that its time can be changed.
        const char* tests = std::getenv("FONTCONFIG_FILE");
        ASSERT_TRUE(tests) << "the tests' font configuration is not set";
        m_conf = m_folder + "/fonts.conf";
        Write(m_conf, Read(tests));
        setenv("FONTCONFIG_FILE", m_conf.c_str(), 1);
        setenv("XDG_CACHE_HOME", m_folder.c_str(), 1);
        unsetenv("W16_FACE_CACHE");
        m_cache = m_folder + "/w16/faces";
    }

    void TearDown() override
    {
        for (const auto& [name, value] : m_saved) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        if (!m_folder.empty())
            std::filesystem::remove_all(m_folder);
    }

    // The face a fresh process reports for "Arial".
    std::string RunAndAskForArial()
    {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0)
            return "no pipe";
        pid_t child = fork();
        if (child == 0) {
            close(pipeEnds[0]);
            StartFontEngine();
            HFONT font = CreateFont(16, 0, 0, 0, FW_NORMAL, 0, 0, 0, ANSI_CHARSET, OUT_DEFAULT_PRECIS,
                CLIP_DEFAULT_PRECIS, DEFAULT_QUALITY, 0, "Arial");
            Canvas canvas{4, 4};
            HGDIOBJ old = SelectObject(canvas.dc, font);
            char name[LF_FACESIZE] = {};
            int n = GetTextFace(canvas.dc, sizeof name, name);
            SelectObject(canvas.dc, old);
            DeleteObject(font);
            if (write(pipeEnds[1], name, static_cast<std::size_t>(n)) != n)
                _exit(1);
            _exit(0);
        }
        close(pipeEnds[1]);
        std::string face;
        char buffer[64];
        for (ssize_t got; (got = read(pipeEnds[0], buffer, sizeof buffer)) > 0;)
            face.append(buffer, static_cast<std::size_t>(got));
        close(pipeEnds[0]);
        int status = 0;
        waitpid(child, &status, 0);
        return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? face : "the run failed";
    }

    // Makes the cache answer "Arial" with DejaVu Sans, as fontconfig never
    // would with the tests' configuration: a run that reports it read the cache.
    void ForgeArialAsDejaVu(std::int64_t timeOffset = 0)
    {
        std::optional<FaceCacheContents> contents = ParseFaceCache(Read(m_cache));
        ASSERT_TRUE(contents) << Read(m_cache);
        bool forged = false;
        for (CachedFace& face : contents->faces) {
            if (face.request.face != "Arial")
                continue;
            face.choice.file = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
            face.choice.family = "DejaVu Sans";
            ASSERT_TRUE(NoteFaceFile(face));
            face.fileTime += timeOffset;
            forged = true;
        }
        ASSERT_TRUE(forged);
        Write(m_cache, FormatFaceCache(*contents));
    }

    std::vector<std::pair<std::string, std::optional<std::string>>> m_saved;
    std::string m_folder, m_conf, m_cache;
};

TEST_F(FaceCacheRuns, ALaterRunTakesItsFaceFromTheCache)
{
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans");
    ASSERT_NE(Read(m_cache).find("=Arial "), std::string::npos) << Read(m_cache);
    ForgeArialAsDejaVu();
    EXPECT_EQ(RunAndAskForArial(), "DejaVu Sans");
}

TEST_F(FaceCacheRuns, AChangedConfigurationOrFaceFileSendsTheRunToFontconfig)
{
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans");

    ForgeArialAsDejaVu(/*timeOffset=*/1);
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans") << "a face file of another time served";

    ForgeArialAsDejaVu();
    struct stat st {};
    ASSERT_EQ(stat(m_conf.c_str(), &st), 0);
    struct timespec times[2] = {st.st_atim, st.st_mtim};
    times[1].tv_sec -= 60;
    ASSERT_EQ(utimensat(AT_FDCWD, m_conf.c_str(), times, 0), 0);
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans") << "a cache of another configuration served";
    // The run wrote the cache again for the configuration as it is now.
    ForgeArialAsDejaVu();
    EXPECT_EQ(RunAndAskForArial(), "DejaVu Sans");
}

TEST_F(FaceCacheRuns, ADamagedOrSwitchedOffCacheIsLeftAside)
{
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans");
    Write(m_cache, "w16-faces 1\nstamp x\nface =Arial");
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans");
    EXPECT_NE(Read(m_cache).find("=Arial "), std::string::npos) << "the damaged cache was not replaced";

    ForgeArialAsDejaVu();
    setenv("W16_FACE_CACHE", "0", 1);
    EXPECT_EQ(RunAndAskForArial(), "Liberation Sans");
}
