// keldowan-cli: entry point; decides the wrap width and the calendar stamp, then runs the views.
#include "almanac/cli/cli.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <iostream>
#include <sys/ioctl.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    std::vector<std::string> args(argv + 1, argv + argc);
    CliEnvironment env;
    winsize size{};
    env.terminal = isatty(STDOUT_FILENO) == 1;
    const int terminalColumns = env.terminal && ioctl(STDOUT_FILENO, TIOCGWINSZ, &size) == 0 ? size.ws_col : 0;
    env.wrapWidth = ChooseWrapWidth(std::getenv("COLUMNS"), terminalColumns);
    std::time_t now = std::chrono::system_clock::to_time_t(std::chrono::system_clock::now());
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    env.utcStamp = stamp;
    return RunCli(args, std::cout, std::cerr, env);
}
