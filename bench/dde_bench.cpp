// DDE between programs: an initiate broadcast answered by one server while ten
// other programs run, an execute and its acknowledgement, and starting Program
// Manager from nothing to an open conversation, all on the headless back end.
#include "dde/dde.h"
#include "installer/ui/progman_link.h"
#include "kernel/atom.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;
using namespace w16;

namespace {

fs::path Root()
{
    static const fs::path root = [] {
        fs::path dir = fs::temp_directory_path() / ("w16-dde-bench-" + std::to_string(getpid()));
        fs::remove_all(dir);
        for (const char* sub : {"run", "data", "config"})
            fs::create_directories(dir / sub);
        fs::permissions(dir / "run", fs::perms::owner_all, fs::perm_options::replace);
        setenv("W16_BACKEND", "headless", 1);
        setenv("XDG_RUNTIME_DIR", (dir / "run").c_str(), 1);
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        setenv("PATH", (std::string(PROGMAN_DIR) + ":/usr/bin:/bin").c_str(), 1);
        StartDdeTransport();
        CreateDdeClientWindow(HINSTANCE{}, HINSTANCE{});
        return dir;
    }();
    return root;
}

std::vector<pid_t> Peers;

pid_t StartPeer(const char* application)
{
    int fds[2];
    if (pipe(fds) != 0)
        return -1;
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(DDE_PEER_PATH, DDE_PEER_PATH, "server", application, application, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    char ready[16] = "";
    FILE* out = fdopen(fds[0], "r");
    if (!std::fgets(ready, sizeof ready, out))
        std::fprintf(stderr, "a peer did not start\n");
    std::fclose(out); // the peer's later lines go nowhere
    return pid;
}

// One Program Manager stand-in and ten programs that answer for something else.
HWND ServerWithTenOthers()
{
    Root();
    if (Peers.empty()) {
        Peers.push_back(StartPeer("PROGMAN"));
        for (int i = 0; i < 10; ++i)
            Peers.push_back(StartPeer("OTHER"));
    }
    ResetProgmanLink();
    return ConnectToProgman();
}

void StopPeers()
{
    for (pid_t pid : Peers) {
        kill(pid, SIGKILL);
        waitpid(pid, nullptr, 0);
    }
    Peers.clear();
}

int OtherPrograms()
{
    int count = 0;
    // Ours is "p<pid>-<session>.sock".
    std::string ours = "p" + std::to_string(getpid()) + "-";
    for (const auto& entry : fs::directory_iterator(Root() / "run" / "w16"))
        count += entry.path().filename().string().rfind(ours, 0) != 0;
    return count;
}

void BM_InitiateBroadcastTenOthers(benchmark::State& state)
{
    if (!ServerWithTenOthers()) {
        state.SkipWithError("the server did not answer");
        return;
    }
    ATOM application = GlobalAddAtom("PROGMAN");
    ATOM topic = GlobalAddAtom("PROGMAN");
    for (auto _ : state) {
        if (!InitiateConversation(application, topic)) {
            state.SkipWithError("the server did not answer");
            break;
        }
    }
    GlobalDeleteAtom(application);
    GlobalDeleteAtom(topic);
}
BENCHMARK(BM_InitiateBroadcastTenOthers)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ExecuteAcknowledged(benchmark::State& state)
{
    HWND server = ServerWithTenOthers();
    if (!server) {
        state.SkipWithError("the server did not answer");
        return;
    }
    for (auto _ : state) {
        if (ExecuteDdeCommand(server, "[creategroup(Bench)]") != 0x8000) {
            state.SkipWithError("no positive acknowledgement");
            break;
        }
    }
}
BENCHMARK(BM_ExecuteAcknowledged)->Unit(benchmark::kMicrosecond)->UseRealTime();

// From no Program Manager running to an open conversation: a broadcast nobody
// answers, WinExec("PROGMAN") until it takes messages, and the broadcast it answers.
void BM_StartProgmanToConversation(benchmark::State& state)
{
    Root();
    StopPeers();
    for (auto _ : state) {
        ResetProgmanLink();
        HWND server = ConnectToProgman();
        state.PauseTiming();
        if (!server) {
            state.SkipWithError("progman was not reached");
            state.ResumeTiming();
            break;
        }
        ExecuteDdeCommand(server, "[exitprogman(0)]");
        auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (OtherPrograms() > 0 && std::chrono::steady_clock::now() < deadline)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.ResumeTiming();
    }
}
BENCHMARK(BM_StartProgmanToConversation)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(15);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    StopPeers();
    StopDdeTransport();
    fs::remove_all(Root());
    return 0;
}
