// The DDE tests' peer program (dde_peer) run as a child, with its standard
// output to read what it was told.
#pragma once

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <optional>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

struct PeerProcess {
    pid_t pid = -1;
    FILE* out = nullptr;
    FILE* in = nullptr; // the child's standard input

    // One line to the child's standard input.
    void Say(const std::string& line)
    {
        if (in) {
            std::fprintf(in, "%s\n", line.c_str());
            std::fflush(in);
        }
    }

    std::string ReadLine()
    {
        char line[512];
        if (!out || !std::fgets(line, sizeof line, out))
            return "";
        std::string text = line;
        if (!text.empty() && text.back() == '\n')
            text.pop_back();
        return text;
    }
    // The next line that begins with `prefix`, or "" at the end of the output.
    std::string ReadLineStartingWith(const std::string& prefix)
    {
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine()) {
            if (line.rfind(prefix, 0) == 0)
                return line;
        }
        return "";
    }
    // Ends the peer with `signal` and returns what it printed that was not read yet.
    std::vector<std::string> Finish(int signal = SIGTERM)
    {
        if (pid > 0) {
            kill(pid, signal);
            waitpid(pid, nullptr, 0);
            pid = -1;
        }
        std::vector<std::string> lines;
        for (std::string line = ReadLine(); !line.empty(); line = ReadLine())
            lines.push_back(line);
        if (out)
            std::fclose(out);
        out = nullptr;
        if (in)
            std::fclose(in);
        in = nullptr;
        return lines;
    }
};

// A variable of the peer's environment: set to `value`, or unset without one.
struct PeerVariable {
    std::string name;
    std::optional<std::string> value;
};

// Starts a program with these arguments (and changes to its environment), its
// standard input and output on pipes of ours.
inline PeerProcess StartProgram(const std::string& path, std::vector<std::string> args,
    const std::vector<PeerVariable>& environment = {})
{
    // Made before the fork: the child of a process with threads may only exec.
    std::vector<std::string> variables;
    for (char** v = environ; *v; ++v) {
        std::string entry = *v;
        bool changed = false;
        for (const PeerVariable& change : environment)
            changed = changed || entry.rfind(change.name + "=", 0) == 0;
        if (!changed)
            variables.push_back(entry);
    }
    for (const PeerVariable& change : environment) {
        if (change.value)
            variables.push_back(change.name + "=" + *change.value);
    }
    std::vector<char*> envp;
    for (std::string& v : variables)
        envp.push_back(v.data());
    envp.push_back(nullptr);
    std::vector<char*> argv{const_cast<char*>(path.c_str())};
    for (std::string& a : args)
        argv.push_back(a.data());
    argv.push_back(nullptr);
    int fds[2];
    int input[2];
    if (pipe2(fds, O_CLOEXEC) != 0)
        return {};
    if (pipe2(input, O_CLOEXEC) != 0) {
        close(fds[0]);
        close(fds[1]);
        return {};
    }
    pid_t pid = fork();
    if (pid == 0) {
        dup2(fds[1], 1);
        dup2(input[0], 0);
        execve(path.c_str(), argv.data(), envp.data());
        _exit(127);
    }
    close(fds[1]);
    close(input[0]);
    return PeerProcess{pid, fdopen(fds[0], "r"), fdopen(input[1], "w")};
}

// Starts the peer and waits until it says it can be reached.
inline PeerProcess StartPeer(std::vector<std::string> args, const std::vector<PeerVariable>& environment = {})
{
    PeerProcess peer = StartProgram(DDE_PEER_PATH, std::move(args), environment);
    EXPECT_EQ(peer.ReadLine(), "ready");
    return peer;
}
