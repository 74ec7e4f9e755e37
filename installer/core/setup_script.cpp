// The setup script's interpreter: reading the script, one line's steps, the two
// passes, and the destination's directories.
//
// Sections: the installer-wide values; reading the file; a line's steps; the
// pre-pass; the main pass; directories.
#include "installer/core/setup_script.h"

#include "kernel/files.h"

#include <cstring>

using namespace w16;

// ---- The installer-wide values

char ProductName[ProductNameSize] = "Untitled";
char DefaultPath[DefaultPathSize] = "";
char DestinationPath[DestinationPathSize] = "";
char WindowsDirectory[WindowsDirectorySize] = "";
short StepStatus = 0;
ScriptEffects SetupScriptEffects = {};

static const char CtrlZ = 26;

// Blanks, tabs and every other control character separate words and are trimmed;
// bytes 128-255 are word characters, so the test is on the unsigned byte.
static bool IsScriptBlank(char c)
{
    unsigned char u = static_cast<unsigned char>(c);
    return u >= 1 && u <= 32;
}

// Copies as much of the text as the buffer holds.
static void CopyCut(char* buffer, std::size_t size, const char* text)
{
    std::size_t length = std::strlen(text);
    if (length > size - 1)
        length = size - 1;
    std::memcpy(buffer, text, length);
    buffer[length] = '\0';
}

// ---- Reading the file

// The file as the run-time library reads it in text mode: carriage returns
// vanish and Ctrl-Z is the end of the file, whatever follows it.
struct ScriptReader {
    std::FILE* file;
    bool ended;
};

// Reads one chunk: up to the line feed (kept) or 143 characters, whichever
// comes first. False when nothing was left; a read error ends the file.
static bool ReadScriptChunk(ScriptReader* reader, char raw[RawLineSize])
{
    int length = 0;
    while (!reader->ended && length < RawLineSize - 1) {
        int c = std::getc(reader->file);
        if (c == EOF || c == CtrlZ) {
            reader->ended = true;
            break;
        }
        if (c == '\r')
            continue;
        raw[length++] = static_cast<char>(c);
        if (c == '\n')
            break;
    }
    raw[length] = '\0';
    return length > 0;
}

// ---- A line's steps

// The comment and the line end go; trailing blanks go, though never the first character.
static void CutScriptLine(char* line)
{
    line[std::strcspn(line, "\r\n;")] = '\0';
    std::size_t length = std::strlen(line);
    while (length > 1 && IsScriptBlank(line[length - 1]))
        line[--length] = '\0';
}

void ExpandScriptLine(const char* line, char* expanded, const char* destinationPath, const char* windowsDirectory)
{
    int length = 0;
    for (const char* p = line; *p && length < ExpandStopLength; ++p) {
        if (*p != '%') {
            expanded[length++] = *p;
            continue;
        }
        ++p;
        if (*p == '\0')
            break;
        // Any other character after "%" goes with it.
        const char* value = *p == '1' ? destinationPath : *p == '2' ? windowsDirectory : nullptr;
        for (; value && *value && length < ExpandedLineSize - 1; ++value)
            expanded[length++] = *value;
    }
    expanded[length] = '\0';
}

void SplitScriptWords(const char* line, char words[ScriptWordCount][ScriptWordSize])
{
    for (int i = 0; i < ScriptWordCount; ++i)
        words[i][0] = '\0';
    const char* p = line;
    for (int word = 0; word < ScriptWordCount; ++word) {
        while (IsScriptBlank(*p))
            ++p;
        if (*p == '\0')
            return;
        // A run longer than a word is cut, and its rest starts the next word.
        int length = 0;
        for (; *p && !IsScriptBlank(*p) && length < ScriptWordSize - 1; ++p)
            words[word][length++] = *p == '$' ? ' ' : *p;
        words[word][length] = '\0';
    }
}

// Command words are compared without regard to the case of the ASCII letters only.
static void LowerAscii(char* word)
{
    for (; *word; ++word) {
        if (*word >= 'A' && *word <= 'Z')
            *word = static_cast<char>(*word - 'A' + 'a');
    }
}

// ---- The pre-pass

static void ReadSettingsLine(char* raw)
{
    char words[ScriptWordCount][ScriptWordSize];
    CutScriptLine(raw);
    SplitScriptWords(raw, words);
    if (words[0][0] == '\0')
        return;
    LowerAscii(words[0]);
    if (std::strcmp(words[0], "setname") == 0)
        CopyCut(ProductName, sizeof ProductName, words[1]);
    else if (std::strcmp(words[0], "setpath") == 0)
        CopyCut(DefaultPath, sizeof DefaultPath, words[1]);
}

void ReadScriptSettingsFrom(std::FILE* script)
{
    ScriptReader reader = {script, false};
    char raw[RawLineSize];
    while (ReadScriptChunk(&reader, raw))
        ReadSettingsLine(raw);
}

int ReadScriptSettings(HWND)
{
    std::FILE* script = ProgramFileOpenRegular(SetupScriptName);
    if (!script)
        return 0;
    ReadScriptSettingsFrom(script);
    std::fclose(script);
    return 1;
}

// ---- The main pass

// "Copying " and as much of the source as the status line's buffer holds.
static void FormatStatusText(char status[StatusTextSize], const char* source)
{
    static const char Prefix[] = "Copying ";
    std::memcpy(status, Prefix, sizeof Prefix);
    CopyCut(status + sizeof Prefix - 1, StatusTextSize - (sizeof Prefix - 1), source);
}

static void CopyLine(HWND mainBox, const char* source, const char* destination)
{
    char status[StatusTextSize];
    FormatStatusText(status, source);
    if (SetupScriptEffects.SetStatusLine)
        SetupScriptEffects.SetStatusLine(mainBox, status);
    int failed = SetupScriptEffects.CopyExpandedFile ? SetupScriptEffects.CopyExpandedFile(source, destination) : 1;
    StepStatus = failed ? 1 : 0;
}

static void GroupCreateLine(const char* groupName)
{
    HWND progman = SetupScriptEffects.OpenProgmanGroup ? SetupScriptEffects.OpenProgmanGroup(groupName) : HWND{};
    StepStatus = static_cast<short>(HandleWord(progman));
}

static void RunScriptLine(char* raw, HWND mainBox, const char* destinationPath, const char* windowsDirectory)
{
    char expanded[ExpandedLineSize];
    char words[ScriptWordCount][ScriptWordSize];
    CutScriptLine(raw);
    ExpandScriptLine(raw, expanded, destinationPath, windowsDirectory);
    SplitScriptWords(expanded, words);
    if (words[0][0] == '\0')
        return;
    LowerAscii(words[0]);
    if (std::strcmp(words[0], "copy") == 0) {
        CopyLine(mainBox, words[1], words[2]);
    } else if (std::strcmp(words[0], "onerror") == 0) {
        if (StepStatus != 0 && SetupScriptEffects.ShowMessage)
            SetupScriptEffects.ShowMessage(mainBox, words[2]);
    } else if (std::strcmp(words[0], "groupcreate") == 0) {
        GroupCreateLine(words[1]);
    } else if (std::strcmp(words[0], "groupadd") == 0) {
        if (SetupScriptEffects.AddProgmanItem)
            SetupScriptEffects.AddProgmanItem(words[1], words[2], words[3][0] ? words[3] : words[1]);
    }
}

void RunSetupScriptFrom(std::FILE* script, HWND mainBox, const char* destinationPath, const char* windowsDirectory)
{
    ScriptReader reader = {script, false};
    char raw[RawLineSize];
    StepStatus = 0;
    while (!(SetupScriptEffects.EndAsked && SetupScriptEffects.EndAsked()) && ReadScriptChunk(&reader, raw))
        RunScriptLine(raw, mainBox, destinationPath, windowsDirectory);
    // Program Manager's side ends only when a group opened it; the call knows.
    if (SetupScriptEffects.CloseProgman)
        SetupScriptEffects.CloseProgman();
}

int RunSetupScript(HWND mainBox, const char* destinationPath, const char* windowsDirectory)
{
    std::FILE* script = ProgramFileOpenRegular(SetupScriptName);
    if (!script)
        return 0;
    RunSetupScriptFrom(script, mainBox, destinationPath, windowsDirectory);
    std::fclose(script);
    return 1;
}

// ---- Directories

void CreateDirectoryChain(const char* path)
{
    char directory[DirectoryChainSize];
    for (int i = 0; path && path[i] && i < DirectoryChainSize - 1; ++i) {
        if (path[i] == '\\') {
            // Existing directories and a bare drive such as "c:" fail here, and are
            // meant to. Read as a DOS path only, as the script's copies into "%1"
            // are, so the directories are made where the files then go.
            directory[i] = '\0';
            ProgramMakeDirectory(DosPath(directory).c_str());
        }
        directory[i] = path[i];
    }
}
