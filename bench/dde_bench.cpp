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

struct Peer {
    pid_t pid = -1;
    std::thread drain; // reads what the peer says after it is ready, so that it can say it
};
std::vector<Peer> Peers;

// A peer whose standard output is read to its end: one whose lines went to a
// closed pipe would die of SIGPIPE at its first answer, and WinExec would then
// start a real Program Manager in its place.
Peer StartPeer(const char* application)
{
    Peer peer;
    int fds[2];
    if (pipe(fds) != 0)
        return peer;
    peer.pid = fork();
    if (peer.pid == 0) {
        dup2(fds[1], 1);
        close(fds[0]);
        close(fds[1]);
        execl(DDE_PEER_PATH, DDE_PEER_PATH, "server", application, application, static_cast<char*>(nullptr));
        _exit(127);
    }
    close(fds[1]);
    FILE* out = fdopen(fds[0], "r");
    char line[256] = "";
    if (!std::fgets(line, sizeof line, out))
        std::fprintf(stderr, "a peer did not start\n");
    peer.drain = std::thread([out] {
        char rest[256];
        while (std::fgets(rest, sizeof rest, out)) {
        }
        std::fclose(out);
    });
    return peer;
}

bool Alive(pid_t pid)
{
    return pid > 0 && waitpid(pid, nullptr, WNOHANG) == 0;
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
    for (Peer& peer : Peers) {
        if (peer.pid > 0) {
            kill(peer.pid, SIGKILL);
            waitpid(peer.pid, nullptr, 0);
        }
        if (peer.drain.joinable())
            peer.drain.join();
    }
    Peers.clear();
}

// The programs of the benchmark's own runtime folder but this one, by the pid
// their socket's name carries ("p<pid>-<session>.sock"): every one was started
// here, directly or through WinExec.
std::vector<pid_t> OtherProgramIds()
{
    std::vector<pid_t> ids;
    std::error_code error;
    for (fs::directory_iterator it(Root() / "run" / "w16", error), end; !error && it != end; it.increment(error)) {
        std::string name = it->path().filename().string();
        if (name.size() < 2 || name[0] != 'p')
            continue;
        pid_t pid = static_cast<pid_t>(std::atol(name.c_str() + 1));
        // A socket left by a program that was killed names no program.
        if (pid > 0 && pid != getpid() && kill(pid, 0) == 0)
            ids.push_back(pid);
    }
    return ids;
}

// Ends every program the benchmark started that is still running, the Program
// Managers that WinExec started included (they are not our children).
void StopEveryProgram()
{
    StopPeers();
    for (pid_t pid : OtherProgramIds()) {
        std::error_code error;
        fs::path exe = fs::read_symlink("/proc/" + std::to_string(pid) + "/exe", error);
        if (error || (exe.filename() != "progman" && exe.filename() != "dde_peer"))
            continue;
        kill(pid, SIGTERM);
        for (int i = 0; i < 250 && kill(pid, 0) == 0; ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (kill(pid, 0) == 0) {
            std::fprintf(stderr, "progman %d did not end on SIGTERM\n", static_cast<int>(pid));
            kill(pid, SIGKILL);
        }
    }
}

int OtherPrograms()
{
    return static_cast<int>(OtherProgramIds().size());
}

// The broadcasts must have been answered by the stand-in and no one else.
bool OnlyThePeersRan()
{
    return !Peers.empty() && Alive(Peers.front().pid) && OtherPrograms() == static_cast<int>(Peers.size());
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
    if (!OnlyThePeersRan())
        state.SkipWithError("the Program Manager stand-in ended, or another program answered");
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
    if (!OnlyThePeersRan())
        state.SkipWithError("the Program Manager stand-in ended, or another program answered");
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
    StopEveryProgram();
    StopDdeTransport();
    fs::remove_all(Root());
    return 0;
}
