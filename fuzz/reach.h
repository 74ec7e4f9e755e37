// What a fuzz target shows it reached: each target names the outcomes that
// prove its inputs got into the code under test (a file read whole, a file
// refused, a picture drawn), counts them as they happen, and at the end of the
// run prints the counts; a run of a hundred inputs or more in which one of them
// never happened fails. A target that silently stops short of its code (a state
// left over from an earlier input, a check that refuses everything) then fails
// in the test run instead of passing on nothing.
//
// A run of fewer inputs (one file given to reproduce a crash) only prints.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace fuzzreach {

struct Outcome {
    const char* name;
    unsigned long long count = 0;
};

struct Run {
    std::vector<Outcome*> outcomes;
    unsigned long long inputs = 0;
};

inline Run& TheRun()
{
    static Run* run = [] {
        auto* made = new Run;
        std::atexit([] {
            const Run& r = TheRun();
            bool missed = false;
            std::fprintf(stderr, "reached, in %llu inputs:\n", r.inputs);
            for (const Outcome* o : r.outcomes) {
                std::fprintf(stderr, "  %-40s %llu\n", o->name, o->count);
                missed = missed || o->count == 0;
            }
            if (missed && r.inputs >= 100) {
                std::fprintf(stderr, "FAILED: an outcome above never happened: the target stops short of its code\n");
                std::fflush(stderr);
                std::_Exit(1);
            }
        });
        return made;
    }();
    return *run;
}

// One outcome, declared once per target (a static at namespace scope).
class Reach {
public:
    explicit Reach(const char* name) : m_outcome{name} { TheRun().outcomes.push_back(&m_outcome); }
    void Hit() { ++m_outcome.count; }
    unsigned long long Count() const { return m_outcome.count; }

private:
    Outcome m_outcome;
};

// Called once at the start of every input.
inline void Input()
{
    ++TheRun().inputs;
}

} // namespace fuzzreach
