// The viewer's start: the record, the picture window, and the hand-over to the
// next program of an image sequence.
#include "viewer/ui/viewer.h"

#include "common/dialog_run.h"
#include "kernel/command_line.h"
#include "kernel/exec.h"
#include "kernel/files.h"
#include "viewer/ui/mainbox.h"

#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

using namespace w16;

void StartNextProgram()
{
    const std::string next = PictureRecord.NextProgram();
    if (next.empty())
        return;
    // The whole text is one path, tried as it stands: no search, and a text with
    // arguments behind the program names no file.
    const std::optional<std::string> path = HostPath(next);
    if (!path || access(path->c_str(), F_OK) != 0)
        return;
    // WinExec must start the file just tested and nothing else: quoted, so that a
    // blank in the path does not split it into a program and arguments, and with
    // the current directory named for a bare name, which WinExec would otherwise
    // look for beside the viewer and along PATH. A quote cannot be quoted.
    if (next.find('"') != std::string::npos)
        return;
    const bool bare = next.find_first_of("\\/:") == std::string::npos;
    const std::string command = std::string("\"") + (bare ? ".\\" : "") + next + "\"";
    WinExec(command.c_str(), SW_SHOW);
}

int VolmirexMain(HINSTANCE instance, HINSTANCE, const char* commandLine, int)
{
    ViewerInstance = instance;
    LoadPictureInformation();
    // The words of the line are one name joined with single blanks; a word
    // that holds a blank of its own comes quoted and keeps it.
    std::string mediaName;
    for (const std::string& word : SplitArguments(commandLine ? commandLine : ""))
        mediaName += (mediaName.empty() ? "" : " ") + word;
    std::strncpy(MediaFileName, mediaName.c_str(), sizeof MediaFileName - 1);
    MediaFileName[sizeof MediaFileName - 1] = '\0';
    const char* templateName = (PictureRecord.Flags() & NoBorder) ? "MainBoxNoBorder" : "MainBox";
    int result = RunDialog(instance, templateName, HWND{}, PictureWindowProc, 0);
    StartNextProgram();
    return result;
}
