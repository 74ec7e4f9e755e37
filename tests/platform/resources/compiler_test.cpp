// The resource compiler as the build runs it: its messages for mistakes in
// dialog files and scripts, its exit status, and the files it writes.
#include "fixture_resources.h"
#include "user/user.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sys/wait.h>

namespace fs = std::filesystem;

namespace {

// A scratch directory for one run, removed afterwards.
class Scratch {
public:
    Scratch()
    {
        std::string pattern = (fs::temp_directory_path() / "w16rc-test-XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        m_dir = pattern;
    }
    ~Scratch()
    {
        std::error_code ignored;
        fs::remove_all(m_dir, ignored);
    }
    Scratch(const Scratch&) = delete;
    Scratch& operator=(const Scratch&) = delete;

    const fs::path& Dir() const { return m_dir; }

    void Write(const std::string& name, const std::string& contents) const
    {
        std::ofstream(m_dir / name, std::ios::binary) << contents;
    }

    struct Run {
        int status = -1;
        std::string output;
    };

    Run Compile(const std::string& arguments) const
    {
        const std::string command = std::string("'") + W16RC_PATH + "' " + arguments + " 2>&1";
        Run run;
        FILE* pipe = popen(command.c_str(), "r");
        if (!pipe)
            return run;
        char buffer[512];
        while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe))
            run.output.append(buffer, n);
        const int status = pclose(pipe);
        run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        return run;
    }

    Run CompileScript(const std::string& script = "t.rc") const
    {
        return Compile("--symbol Table --output '" + Out().string() + "' --depfile '" + (m_dir / "out.d").string()
            + "' '" + (m_dir / script).string() + "'");
    }

    fs::path Out() const { return m_dir / "out.cpp"; }

    std::string Read(const fs::path& path) const
    {
        std::ifstream in(path, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    }

private:
    fs::path m_dir;
};

std::string Text(const std::vector<w16::BYTE>& bytes)
{
    return {bytes.begin(), bytes.end()};
}

constexpr const char* Prelude = "DIALOG 0 0 10 10\nSTYLE WS_POPUP\n";

std::string Controls(int count)
{
    std::string s = Prelude;
    for (int i = 0; i < count; ++i)
        s += "CONTROL " + std::to_string(i) + " STATIC 0 0 0 1 1 \"\"\n";
    return s;
}

} // namespace

TEST(ResourceCompiler, DialogMistakesAreReportedWithTheirLine)
{
    const struct {
        std::string dlg;
        const char* message; // after "bad.dlg"
    } cases[] = {
        {std::string(Prelude) + "CONTROL 1 BUTTON WS_FOO 1 2 3 4 \"x\"", ":3: unknown style 'WS_FOO'"},
        {std::string(Prelude) + "CONTROL 1 BUTTON ws_tabstop 1 2 3 4 \"x\"", ":3: unknown style 'ws_tabstop'"},
        {std::string(Prelude) + "CONTROL 1 WIDGET 0 1 2 3 4 \"x\"", ":3: unknown control class 'WIDGET'"},
        {std::string(Prelude) + "CONTROL 1 \"\" 0 1 2 3 4 \"x\"", ":3: control class: the name is empty"},
        {std::string(Prelude) + "CONTROL x BUTTON 0 1 2 3 4 \"x\"", ":3: control id: unknown name 'x' (neither"},
        {std::string(Prelude) + "CONTROL idok BUTTON 0 1 2 3 4 \"x\"", ":3: control id: unknown name 'idok'"},
        {std::string(Prelude) + "CONTROL my-id BUTTON 0 1 2 3 4 \"x\"",
            ":3: control id: 'my-id' is neither a number nor a name"},
        {std::string(Prelude) + "CONTROL \"1\" BUTTON 0 1 2 3 4 \"x\"",
            ":3: control id: expected a number, found a string"},
        {std::string(Prelude) + "CONTROL 70000 BUTTON 0 1 2 3 4 \"x\"",
            ":3: control id: 70000 is out of range -1..65535"},
        {std::string(Prelude) + "CONTROL -2 BUTTON 0 1 2 3 4 \"x\"", ":3: control id: -2 is out of range -1..65535"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 40000 \"x\"",
            ":3: height: 40000 is out of range -32768..32767"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4", ":3: missing control text"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"x\" 5", ":3: unexpected '5' at the end of the line"},
        {std::string(Prelude) + "CONTROL 1 BUTTON WS_TABSTOP | | 1 2 3 4 \"x\"",
            ":3: control style: expected a style name or number, found '|'"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0x1FFFFFFFF 1 2 3 4 \"x\"",
            ":3: control style: '0x1FFFFFFFF' is not a style number"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"x", ":3: unterminated string"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"\\q\"", ":3: in string: unknown escape '\\q'"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"\\x4\"",
            ":3: in string: \\x takes exactly two hex digits"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"\\x00\"", ":3: in string: \\x00 cannot be stored"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"ok \u2713\"",
            ":3: in string: character U+2713 has no Windows-1252 form"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"\xFF\"", ":3: in string: byte 0xFF is not UTF-8 text"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"\u00FFes\"",
            ":3: control text cannot begin with byte 0xFF"},
        {std::string(Prelude) + "CAPTION \"a\"\nCAPTION \"b\"", ":4: CAPTION given twice (first on line 3)"},
        {std::string(Prelude) + "CAPTION title", ":3: caption: expected a quoted string, found 'title'"},
        {std::string(Prelude) + "CONTROL 1 BUTTON 0 1 2 3 4 \"x\"\nCAPTION \"late\"",
            ":4: CAPTION must come before the first CONTROL"},
        {std::string(Prelude) + "FONT 8", ":3: missing font face"},
        {std::string(Prelude) + "FONT 0 \"Helv\"", ":3: font size: 0 is out of range 1..32767"},
        {std::string(Prelude) + "FONT 8 \"\"", ":3: font face: the name is empty"},
        {std::string(Prelude) + "WINDOW 1 2", ":3: unknown statement 'WINDOW'"},
        {std::string(Prelude) + "DIALOG 0 0 1 1", ":3: a second DIALOG line (the first is on line 1"},
        {"DIALOG 1 2 3", ":1: missing height"},
        {"# no dialog yet\nSTYLE WS_POPUP", ":2: the file must begin with a DIALOG line"},
        {"DIALOG 0 0 1 1\nCAPTION \"x\"", ":1: the dialog has no STYLE line"},
        {"DIALOG 0 0 1 1\nSTYLE WS_POPUP | DS_SETFONT", ":2: DS_SETFONT without a FONT line"},
        {"# nothing but a comment\n", ": no DIALOG line"},
        {Controls(256), ":258: more than 255 controls in one dialog"},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        scratch.Write("t.rc", "Bad DIALOG bad.dlg\n");
        scratch.Write("bad.dlg", c.dlg);
        const Scratch::Run run = scratch.CompileScript();
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.output.find((scratch.Dir() / "bad.dlg").string() + c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << run.output;
        EXPECT_FALSE(fs::exists(scratch.Out())) << c.message;
    }
}

TEST(ResourceCompiler, EveryMistakeOfOneRunIsReported)
{
    Scratch scratch;
    scratch.Write("t.rc", "Bad DIALOG bad.dlg\n0 RCDATA t.rc\n");
    scratch.Write("bad.dlg", std::string(Prelude) + "CONTROL 1 BUTTON WS_FOO 1 2 3 4 \"x\"\n"
                                                    "CONTROL 2 BUTTON 0 1 2 3 4 \"\\q\"\n");
    const Scratch::Run run = scratch.CompileScript();
    EXPECT_EQ(run.status, 1);
    for (const char* message :
        {"bad.dlg:3: unknown style", "bad.dlg:4: in string", "t.rc:2: resource number", "3 error(s)"})
        EXPECT_NE(run.output.find(message), std::string::npos) << message << "\n" << run.output;
}

TEST(ResourceCompiler, ScriptAndFileMistakes)
{
    const std::string bmp = Text(FixtureFile("sky.bmp"));
    const std::string ico = Text(FixtureFile("two sizes.ico"));
    std::string farPixels = bmp;
    farPixels[10] = static_cast<char>(farPixels[10] + 4);
    std::string farPicture = ico;
    farPicture[6 + 12 + 1] = 0x7F;

    const struct {
        std::string script;
        std::string file; // written as f.bin
        const char* message;
    } cases[] = {
        {"X WIDGET f.bin", "", "t.rc:1: unknown resource type 'WIDGET' (DIALOG, BITMAP, ICON or RCDATA)"},
        {"X rcdata f.bin", "", "t.rc:1: unknown resource type 'rcdata'"},
        {"0 RCDATA f.bin", "", "t.rc:1: resource number '0' is not in 1..65535"},
        {"65536 RCDATA f.bin", "", "t.rc:1: resource number '65536' is not in 1..65535"},
        {"my-name RCDATA f.bin", "", "t.rc:1: resource name 'my-name' must be a number, or letters"},
        {"A RCDATA f.bin\n# comment\na RCDATA f.bin", "", "t.rc:3: RCDATA 'a' is already defined on line 1"},
        {"5 RCDATA f.bin\n5 RCDATA f.bin", "", "t.rc:2: RCDATA '5' is already defined on line 1"},
        {"A RCDATA missing.bin", "", "t.rc:1: cannot find 'missing.bin' beside the script"},
        {"A RCDATA .", "", "t.rc:1: '.' is a folder, not a file"},
        {"A RCDATA ..", "", "t.rc:1: '..' is a folder, not a file"},
        {"A RCDATA", "", "t.rc:1: expected NAME TYPE FILE"},
        {"A RCDATA f.bin extra", "", "t.rc:1: expected NAME TYPE FILE"},
        {"\"A\" RCDATA f.bin", "", "t.rc:1: expected NAME TYPE FILE"},
        {"A RCDATA \"f.bin", "", "t.rc:1: unterminated string"},
        {"P BITMAP f.bin", "GIF89a", "f.bin: not a .bmp file"},
        {"P BITMAP f.bin", bmp + "x", "f.bin: the file header gives a size of 126 bytes, but the file has 127"},
        {"P BITMAP f.bin", farPixels, "f.bin: the pixels begin at byte 122, not right after the colour table at 118"},
        {"P BITMAP f.bin", bmp.substr(0, 30), "f.bin: the file header gives a size"},
        {"I ICON f.bin", "not an icon", "f.bin: not a .ico file"},
        {"I ICON f.bin", ico.substr(0, 30), "f.bin: the directory of 2 pictures runs past the end of the file"},
        {"I ICON f.bin", farPicture, "f.bin: picture 1 lies outside the file"},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        scratch.Write("t.rc", c.script + "\n");
        scratch.Write("f.bin", c.file);
        const Scratch::Run run = scratch.CompileScript();
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << run.output;
        EXPECT_FALSE(fs::exists(scratch.Out())) << c.message;
    }
}

TEST(ResourceCompiler, WritesTheTableAndItsDependencies)
{
    Scratch scratch;
    scratch.Write("t.rc",
        "# a comment line\n\nMain DIALOG \"my dialog.dlg\"   # trailing comment\n"
        "Main RCDATA f.bin\n2 RCDATA f.bin\n");
    scratch.Write("my dialog.dlg", Prelude);
    scratch.Write("f.bin", "");
    Scratch::Run run = scratch.CompileScript();
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(run.output, "");
    std::ifstream out(scratch.Out());
    const std::string source{std::istreambuf_iterator<char>(out), std::istreambuf_iterator<char>()};
    for (const char* piece : {"extern const w16::ResourceEntry Table[]", "extern const std::size_t TableCount = 3;",
             "{5, nullptr, 0, \"Main\"", "{10, nullptr, 0, \"Main\"", "{10, nullptr, 2, nullptr"})
        EXPECT_NE(source.find(piece), std::string::npos) << piece << "\n" << source;

    std::ifstream depfile(scratch.Dir() / "out.d");
    const std::string deps{std::istreambuf_iterator<char>(depfile), std::istreambuf_iterator<char>()};
    EXPECT_EQ(deps.rfind(scratch.Out().string() + ":", 0), 0u) << deps;
    for (const std::string input : {"t.rc", "my\\ dialog.dlg", "f.bin"})
        EXPECT_NE(deps.find((scratch.Dir() / "").string() + input), std::string::npos) << input << "\n" << deps;

    // A run that fails removes the table an earlier run wrote.
    scratch.Write("f.bin", "");
    scratch.Write("t.rc", "Main WIDGET f.bin\n");
    run = scratch.CompileScript();
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(scratch.Out()));
}

TEST(ResourceCompiler, WrongCommandLinesExitWithTwo)
{
    Scratch scratch;
    scratch.Write("t.rc", "");
    const std::string script = "'" + (scratch.Dir() / "t.rc").string() + "'";
    const std::string out = "--output '" + scratch.Out().string() + "'";
    for (const std::string& arguments : {std::string(""), "--symbol T " + script, "--symbol 9T " + out + " " + script,
             "--symbol T --bogus " + out + " " + script, out + " " + script + " --symbol"}) {
        const Scratch::Run run = scratch.Compile(arguments);
        EXPECT_EQ(run.status, 2) << arguments;
        EXPECT_NE(run.output.find("usage: w16rc"), std::string::npos) << arguments;
    }
    // A script with no resources still makes a table, of none.
    const Scratch::Run run = scratch.Compile("--symbol app::Empty " + out + " " + script);
    EXPECT_EQ(run.status, 0) << run.output;
}

namespace {

// The table that w16rc makes of a script t.rc beside `files`; empty when it fails.
std::string CompiledSource(const std::map<std::string, std::string>& files)
{
    Scratch scratch;
    for (const auto& [name, contents] : files)
        scratch.Write(name, contents);
    const Scratch::Run run = scratch.CompileScript();
    EXPECT_EQ(run.status, 0) << run.output;
    return scratch.Read(scratch.Out());
}

} // namespace

TEST(ResourceCompiler, NamesFromASymbolsHeaderGiveTheSameBytesAsNumbers)
{
    const std::string header =
        "// The ids.\n"
        "#pragma once\n"
        "\n"
        "namespace app {\n"
        "inline constexpr int IdText = 101; // the text\n"
        "/* a comment\n"
        "   over lines */ inline constexpr unsigned IdList = 0x1F4;\n"
        "inline constexpr unsigned int IdLast = 65535;\n"
        "} // namespace app\n";
    const std::string named = std::string(Prelude)
        + "CONTROL IdText STATIC 0 1 2 3 4 \"\"\nCONTROL IdList LISTBOX 0 1 2 3 4 \"\"\n"
          "CONTROL IdLast STATIC 0 1 2 3 4 \"\"\nCONTROL -1 STATIC 0 1 2 3 4 \"\"\n"
          "CONTROL IDOK BUTTON 0 1 2 3 4 \"\"\nCONTROL IDCANCEL BUTTON 0 1 2 3 4 \"\"\n"
          "CONTROL IDABORT BUTTON 0 1 2 3 4 \"\"\nCONTROL IDRETRY BUTTON 0 1 2 3 4 \"\"\n"
          "CONTROL IDIGNORE BUTTON 0 1 2 3 4 \"\"\nCONTROL IDYES BUTTON 0 1 2 3 4 \"\"\n"
          "CONTROL IDNO BUTTON 0 1 2 3 4 \"\"\n";
    // The platform's names stand for user.h's values.
    std::string numbered = std::string(Prelude)
        + "CONTROL 101 STATIC 0 1 2 3 4 \"\"\nCONTROL 500 LISTBOX 0 1 2 3 4 \"\"\n"
          "CONTROL 65535 STATIC 0 1 2 3 4 \"\"\nCONTROL -1 STATIC 0 1 2 3 4 \"\"\n";
    for (int id : {w16::IDOK, w16::IDCANCEL, w16::IDABORT, w16::IDRETRY, w16::IDIGNORE, w16::IDYES, w16::IDNO})
        numbered += "CONTROL " + std::to_string(id) + " BUTTON 0 1 2 3 4 \"\"\n";

    const std::string withNames =
        CompiledSource({{"t.rc", "SYMBOLS ids.h\nD DIALOG d.dlg\n"}, {"ids.h", header}, {"d.dlg", named}});
    const std::string withNumbers = CompiledSource({{"t.rc", "D DIALOG d.dlg\n"}, {"d.dlg", numbered}});
    EXPECT_FALSE(withNames.empty());
    EXPECT_EQ(withNames, withNumbers);
}

TEST(ResourceCompiler, StyleNamesKeepTheirValues)
{
    // A few of each kind, composites among them; styles.h and w16rc take both from one list.
    const struct {
        const char* name;
        w16::DWORD constant;
        w16::DWORD value;
    } cases[] = {
        {"WS_POPUP", w16::WS_POPUP, 0x80000000},
        {"WS_TABSTOP", w16::WS_TABSTOP, 0x00010000},
        {"WS_CAPTION", w16::WS_CAPTION, 0x00C00000},
        {"WS_OVERLAPPEDWINDOW", w16::WS_OVERLAPPEDWINDOW, 0x00CF0000},
        {"WS_POPUPWINDOW", w16::WS_POPUPWINDOW, 0x80880000},
        {"DS_MODALFRAME", w16::DS_MODALFRAME, 0x80},
        {"SS_NOPREFIX", w16::SS_NOPREFIX, 0x80},
        {"BS_OWNERDRAW", w16::BS_OWNERDRAW, 0x0B},
        {"ES_READONLY", w16::ES_READONLY, 0x0800},
        {"LBS_STANDARD", w16::LBS_STANDARD, 0x00A00003},
        {"SBS_VERT", w16::SBS_VERT, 0x0001},
    };
    std::string named = Prelude;
    std::string numbered = Prelude;
    for (const auto& c : cases) {
        EXPECT_EQ(c.constant, c.value) << c.name;
        named += std::string("CONTROL -1 STATIC ") + c.name + " 1 2 3 4 \"\"\n";
        numbered += "CONTROL -1 STATIC " + std::to_string(c.value) + " 1 2 3 4 \"\"\n";
    }
    EXPECT_EQ(CompiledSource({{"t.rc", "D DIALOG d.dlg\n"}, {"d.dlg", named}}),
        CompiledSource({{"t.rc", "D DIALOG d.dlg\n"}, {"d.dlg", numbered}}));
}

TEST(ResourceCompiler, SymbolsMistakesAreReportedWithTheirLine)
{
    const std::string uses = std::string(Prelude) + "CONTROL IdA BUTTON 0 1 2 3 4 \"\"\n";
    const struct {
        std::string script;
        std::string header; // written as ids.h
        std::string dlg;    // written as d.dlg
        const char* message;
    } cases[] = {
        {"", "inline constexpr int IdA = 1;\n#include <vector>\n", uses, "ids.h:2: expected a constant such as"},
        {"", "inline constexpr long IdA = 1;\n", uses, "ids.h:1: expected a constant"},
        {"", "constexpr int IdA = 1;\n", uses, "ids.h:1: expected a constant"},
        {"", "inline constexpr int IdA = 1\n", uses, "ids.h:1: expected a constant"},
        {"", "inline constexpr int IdA = 1; int x;\n", uses, "ids.h:1: expected a constant"},
        {"", "inline constexpr int 1dA = 1;\n", uses, "ids.h:1: expected a constant"},
        {"", "inline constexpr int IdA = 0x;\n", uses, "ids.h:1: IdA: '0x' is not a number"},
        {"", "inline constexpr int IdA = 3000000000;\n", uses, "ids.h:1: IdA = 3000000000 does not fit an int"},
        {"", "inline constexpr unsigned IdA = -1;\n", uses, "ids.h:1: IdA = -1 does not fit an unsigned"},
        {"", "inline constexpr int IdA = 1;\n\ninline constexpr int IdA = 1;\n", uses,
            "ids.h:3: 'IdA' is already defined at "},
        {"", "inline constexpr int IDOK = 1;\n", uses, "ids.h:1: 'IDOK' is already defined by the platform"},
        {"", "/* never closed\ninline constexpr int IdA = 1;\n", uses,
            "ids.h:1: a comment opened with /* is never closed"},
        {"", "namespace app {\ninline constexpr int IdA = 1;\n", uses, "ids.h:1: the namespace is never closed"},
        {"", "inline constexpr int IdA = 1;\n}\n", uses, "ids.h:2: a '}' that closes no namespace"},
        {"", "inline constexpr int IdA = 70000;\n", uses, "d.dlg:3: control id: IdA is 70000 ("},
        {"", "inline constexpr int IdB = 1;\n", uses, "d.dlg:3: control id: unknown name 'IdA'"},
        {"", "inline constexpr int ida = 1;\n", uses, "d.dlg:3: control id: unknown name 'IdA'"},
        {"SYMBOLS missing.h\nD DIALOG d.dlg\n", "", uses, "t.rc:1: cannot find 'missing.h' beside the script"},
        {"SYMBOLS\nD DIALOG d.dlg\n", "", uses, "t.rc:1: expected SYMBOLS FILE"},
        {"SYMBOLS ids.h\nSYMBOLS ./ids.h\nD DIALOG d.dlg\n", "inline constexpr int IdA = 1;\n", uses,
            "t.rc:2: SYMBOLS './ids.h' is already named on line 1"},
        {"SYMBOLS ids.h ids.h\nD DIALOG d.dlg\n", "", uses, "t.rc:1: expected SYMBOLS FILE"},
        {"D DIALOG d.dlg\nSYMBOLS ids.h\n", "inline constexpr int IdA = 1;\n", uses,
            "t.rc:2: SYMBOLS must come before the first resource (line 1)"},
    };
    for (const auto& c : cases) {
        Scratch scratch;
        scratch.Write("t.rc", c.script.empty() ? "SYMBOLS ids.h\nD DIALOG d.dlg\n" : c.script);
        scratch.Write("ids.h", c.header);
        scratch.Write("d.dlg", c.dlg);
        const Scratch::Run run = scratch.CompileScript();
        EXPECT_EQ(run.status, 1) << c.message;
        EXPECT_NE(run.output.find(c.message), std::string::npos)
            << "expected: " << c.message << "\ngot: " << run.output;
        EXPECT_FALSE(fs::exists(scratch.Out())) << c.message;
    }
}

TEST(ResourceCompiler, SymbolsHeadersAreFoundLikeOtherFilesAndListedAsInputs)
{
    Scratch scratch;
    fs::create_directories(scratch.Dir() / "include" / "app");
    scratch.Write("include/app/ids.h", "inline constexpr int IdA = 7;\n");
    scratch.Write("t.rc", "SYMBOLS app/ids.h\nD DIALOG d.dlg\n");
    scratch.Write("d.dlg", std::string(Prelude) + "CONTROL IdA BUTTON 0 1 2 3 4 \"\"\n");
    const Scratch::Run run = scratch.Compile("--symbol Table --output '" + scratch.Out().string() + "' --depfile '"
        + (scratch.Dir() / "out.d").string() + "' --search '" + (scratch.Dir() / "include").string() + "' '"
        + (scratch.Dir() / "t.rc").string() + "'");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string deps = scratch.Read(scratch.Dir() / "out.d");
    EXPECT_NE(deps.find((scratch.Dir() / "include" / "app" / "ids.h").string()), std::string::npos) << deps;
}

TEST(ResourceCompiler, WritesTheHeaderThatDeclaresTheTable)
{
    Scratch scratch;
    scratch.Write("t.rc", "1 RCDATA t.rc\n");
    const fs::path header = scratch.Dir() / "app_resources.h";
    auto compile = [&](const std::string& symbol) {
        return scratch.Compile("--symbol " + symbol + " --output '" + scratch.Out().string() + "' --header '"
            + header.string() + "' '" + (scratch.Dir() / "t.rc").string() + "'");
    };
    Scratch::Run run = compile("app::Table");
    ASSERT_EQ(run.status, 0) << run.output;
    const std::string declared = scratch.Read(header);
    for (const char* piece : {"#pragma once", "#include \"kernel/resource.h\"", "namespace app {",
             "extern const w16::ResourceEntry Table[];", "extern const std::size_t TableCount;"})
        EXPECT_NE(declared.find(piece), std::string::npos) << piece << "\n" << declared;
    // The table is compiled against its own declaration.
    EXPECT_NE(scratch.Read(scratch.Out()).find("#include \"app_resources.h\""), std::string::npos);

    // Unchanged, the header is left alone, so that what includes it is not rebuilt.
    const fs::file_time_type written = fs::last_write_time(header);
    scratch.Write("t.rc", "1 RCDATA t.rc\n2 RCDATA t.rc\n");
    run = compile("app::Table");
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_EQ(fs::last_write_time(header), written);

    // A failed run leaves neither file behind.
    scratch.Write("t.rc", "1 WIDGET t.rc\n");
    run = compile("app::Table");
    EXPECT_EQ(run.status, 1);
    EXPECT_FALSE(fs::exists(header));
    EXPECT_FALSE(fs::exists(scratch.Out()));
}
