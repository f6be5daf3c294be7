// quill_bench: runs every figure (repetitions interleaved at random, so that ours, the peer and the
// floor share the same moments of the machine's load) and prints one table of medians with their
// ratios to the peer and to the floor, and the goals. Google Benchmark's own flags still apply;
// --benchmark_out=FILE keeps every repetition as JSON.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "bench/bench.h"
#include "bench/figures.h"

namespace bench {
namespace {

// A value of -1 means "not measured", which keeps it apart from a real 0 such as no allocations.
// print shows it as "-", and find treats a figure whose median is still -1 as absent.
struct Figure {
    double median = -1;  // microseconds of CPU time per iteration
    double cv = -1;      // coefficient of variation over the repetitions
    double allocs = -1;
    double pixels = -1;
    long long repetitions = 1;
};

// The figures set "allocs" only on our own runs and "pixels" only on our fireworks, so a missing
// counter is normal and comes back as -1.
double counter(const benchmark::BenchmarkReporter::Run& run, const char* name) {
    const auto it = run.counters.find(name);
    return it == run.counters.end() ? -1 : it->second.value;
}

// The adjusted time comes in the unit the benchmark was registered with. 1500 ns gives 1.5, and
// the default case is seconds, so 0.002 s gives 2000. The table's figures are registered in
// microseconds and pass through unchanged.
double microseconds(const benchmark::BenchmarkReporter::Run& run, double value) {
    switch (run.time_unit) {
        case benchmark::kNanosecond: return value / 1000.0;
        case benchmark::kMicrosecond: return value;
        case benchmark::kMillisecond: return value * 1000.0;
        default: return value * 1e6;
    }
}

// Keeps the medians (or the single run when there are no repetitions); prints nothing itself but
// a dot per finished repetition on standard error.
class TableReporter : public benchmark::BenchmarkReporter {
public:
    // Returning false here would make the library skip the benchmarks.
    bool ReportContext(const Context&) override { return true; }

    // Single repetitions and aggregates both arrive here. The branches for the median and the cv
    // write different fields of the same Figure, so neither depends on which comes first.
    void ReportRuns(const std::vector<Run>& runs) override {
        for (const Run& run : runs) {
            // Skipped before the map is touched, so a failed run creates no entry of its own.
            if (run.error_occurred) {
                std::fprintf(stderr, "\n%s: %s\n", run.benchmark_name().c_str(), run.error_message.c_str());
                continue;
            }
            // function_name is the name given at registration without the library's suffixes, so
            // every repetition and aggregate of "640x480x16/frame/ours" lands in one entry.
            Figure& f = figures_[run.run_name.function_name];
            if (run.run_type == Run::RT_Iteration) {
                std::fputc('.', stderr);
                std::fflush(stderr);
                // A lone run gets no median aggregate, so its own values stand in for one. With 9
                // repetitions this is skipped and the median branch fills the figure.
                if (run.repetitions <= 1) take(run, &f);
                f.repetitions = run.repetitions;
            } else if (run.aggregate_name == "median") {
                take(run, &f);
            } else if (run.aggregate_name == "cv") {
                // Read raw, because GetAdjustedCPUTime would scale it by the time unit. 0.03 is
                // printed as 3%.
                f.cv = run.cpu_accumulated_time;  // a ratio, not a time
            }
        }
    }

    void print(const std::string& loadBefore, const std::string& loadAfter) const {
        // Ends the row of dots. Progress goes to standard error, so redirected standard output
        // holds the table alone.
        std::fputc('\n', stderr);
        long long repetitions = 1;
        for (const auto& [name, f] : figures_) repetitions = std::max(repetitions, f.repetitions);
        std::printf("Medians of %lld interleaved repetitions, CPU time per iteration (one frame, one blit, one burst).\n",
                    repetitions);
        std::printf("Load average before: %s, after: %s\n\n", loadBefore.c_str(), loadAfter.c_str());
        std::printf("%-12s %-11s %10s %6s %10s %9s %9s %7s  %s\n", "setup", "figure", "ours us", "cv", "peer us",
                    "ours/peer", "ours/floor", "allocs", "goal");
        // Walks the fixed lists rather than figures_, so rows keep the set-ups' order whatever
        // order the runs took, and names outside the lists, such as the soak, get no row.
        for (const Setup& setup : kSetups) {
            const Figure* floor = find(setup, "floor", "memcpy");
            for (const char* name : kFigureNames) {
                const bool isFloor = std::strcmp(name, "floor") == 0;
                // The floor's row puts the memcpy in the "ours" column, so its ours/floor reads
                // 1.00 and its peer cells are dashes.
                const Figure* ours = find(setup, name, isFloor ? "memcpy" : "ours");
                const Figure* peer = isFloor ? nullptr : find(setup, name, "peer");
                // A figure left out by a filter loses its row, while a missing peer or floor only
                // turns its own cells into dashes.
                if (ours == nullptr) continue;
                char oursText[16], cvText[16], peerText[16], peerRatio[16], floorRatio[16], allocText[16];
                std::snprintf(oursText, sizeof oursText, "%.1f", ours->median);
                cell(cvText, sizeof cvText, ours->cv >= 0, "%.0f%%", ours->cv * 100);
                // The arguments are evaluated even when the cell is absent, so the null test is
                // needed here as well.
                cell(peerText, sizeof peerText, peer != nullptr, "%.1f", peer ? peer->median : 0);
                // With ours at 30 us, the peer at 240 and the floor at 10, the ratios are 0.125
                // and 3.00. That frame meets the peer goal at 640x480 (0.15) but would miss it at
                // 1280x960 (0.10).
                const double toPeer = peer ? ours->median / peer->median : -1;
                const double toFloor = floor ? ours->median / floor->median : -1;
                cell(peerRatio, sizeof peerRatio, toPeer >= 0, "%.3f", toPeer);
                cell(floorRatio, sizeof floorRatio, toFloor >= 0, "%.2f", toFloor);
                // Rounded for display only: an average of 0.3 shows as 0, but goal gets the exact
                // value and reports NOT MET.
                cell(allocText, sizeof allocText, ours->allocs >= 0, "%.0f", ours->allocs);
                std::printf("%-12s %-11s %10s %6s %10s %9s %9s %7s  %s\n", setup.name, name, oursText, cvText, peerText,
                            peerRatio, floorRatio, allocText, goal(setup, name, toPeer, toFloor, ours->allocs).c_str());
            }
        }
        std::printf("\n");
        for (const Setup& setup : kSetups)
            if (const Figure* f = find(setup, "fireworks", "ours"); f != nullptr && f->pixels >= 0)
                std::printf("The burst covers %.0f pixels at %s.\n", f->pixels, setup.name);
        std::printf("ours/peer and ours/floor divide medians of the same run; allocs: operator new calls per iteration.\n");
    }

private:
    // In a median aggregate the counters are medians over the repetitions too. The cv is left
    // alone, since it comes from another aggregate.
    static void take(const Run& run, Figure* f) {
        f->median = microseconds(run, run.GetAdjustedCPUTime());
        f->allocs = counter(run, "allocs");
        f->pixels = counter(run, "pixels");
    }

    template <class... Args>
    static void cell(char* out, std::size_t size, bool present, const char* format, Args... args) {
        if (present)
            std::snprintf(out, size, format, args...);
        else
            std::snprintf(out, size, "-");
    }

    // The key must be spelled exactly as registerFigures builds it, or the row silently
    // disappears. The pointer leads into figures_ and stays valid because print adds nothing to
    // the map.
    const Figure* find(const Setup& setup, const char* figure, const char* who) const {
        const auto it = figures_.find(std::string(setup.name) + "/" + figure + "/" + who);
        return it == figures_.end() || it->second.median < 0 ? nullptr : &it->second;
    }

    // The goals, each with where it stands: the whole frame against the peer and the floor and
    // without allocation, the unstretched background blit against the floor.
    static std::string goal(const Setup& setup, const char* figure, double toPeer, double toFloor, double allocs) {
        const bool big = setup.width > 640;
        const auto check = [](const char* name, bool met) { return std::string(name) + (met ? " met" : " NOT MET"); };
        if (std::strcmp(figure, "frame") == 0) {
            const double peerMax = big ? 0.10 : 0.15;
            char peer[32];
            std::snprintf(peer, sizeof peer, "<=%.2f peer", peerMax);
            // The tests for >= 0 matter: a missing ratio is -1, which would otherwise pass every
            // upper limit and count as met.
            return check(peer, toPeer >= 0 && toPeer <= peerMax) + ", " + check("<=6 floor", toFloor >= 0 && toFloor <= 6.0) +
                   ", " + check("0 allocs", allocs == 0);
        }
        // At 1280x960 the 640x480 picture is stretched, so this goal is left out there.
        if (std::strcmp(figure, "background") == 0 && !big) return check("<=2 floor", toFloor >= 0 && toFloor <= 2.0);
        return "";
    }

    std::map<std::string, Figure> figures_;
};

std::string loadAverage() {
    double one = 0, five = 0, fifteen = 0;
    std::FILE* f = std::fopen("/proc/loadavg", "r");
    // Fewer than three numbers counts as unread and gives "?". The file is closed separately, so a
    // failed parse still closes it.
    const bool read = f != nullptr && std::fscanf(f, "%lf %lf %lf", &one, &five, &fifteen) == 3;
    if (f != nullptr) std::fclose(f);
    if (!read) return "?";
    char text[64];
    std::snprintf(text, sizeof text, "%.2f %.2f %.2f", one, five, fifteen);
    return text;
}

}  // namespace
}  // namespace bench

int main(int argc, char** argv) {
    // Defaults that the command line can override (a later flag wins).
    std::vector<char*> args{argv[0]};
    // Writable static arrays, because Initialize takes char** and the pointers must outlive the
    // call.
    static char repetitions[] = "--benchmark_repetitions=9";
    static char interleave[] = "--benchmark_enable_random_interleaving=true";
    static char minTime[] = "--benchmark_min_time=0.05";
    args.push_back(repetitions);
    args.push_back(interleave);
    args.push_back(minTime);
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    // Counted before the closing null is added, as argc is. Initialize then removes the flags it
    // knows and lowers the count, so whatever remains is unrecognised.
    int count = static_cast<int>(args.size());
    args.push_back(nullptr);
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 2;

    bench::registerFigures();
    const std::string before = bench::loadAverage();
    bench::TableReporter table;
    // The table takes the place of the console reporter and only collects; nothing reaches
    // standard output until print.
    benchmark::RunSpecifiedBenchmarks(&table);
    table.print(before, bench::loadAverage());
    benchmark::Shutdown();
    return 0;
}
