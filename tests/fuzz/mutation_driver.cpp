// Drives a fuzz target where libFuzzer is not available (GCC builds, the test run):
// every file of the given folders is run once as it is, then mutated copies of them, chosen by a
// seeded generator, so a run with the same seed and folders runs the same inputs. Takes
// libFuzzer's option names:
//
//   TARGET [-runs=N] [-seed=S] [-timeout=SECONDS] [-rss_limit_mb=MB]
//                [-artifact_prefix=PATH] FOLDER...
//
// An input that runs longer than the timeout, or during which the process grows beyond the
// memory limit, or that crashes (sanitizer report, abort), ends the run with a non-zero exit
// and is written to PATH + "slow-", "oom-" or "crash-" and a hash of its bytes.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <csignal>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <random>
#include <string>
#include <thread>
#include <unistd.h>
#include <vector>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define GLYPHWICK_HAS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(undefined_behavior_sanitizer)
#define GLYPHWICK_HAS_SANITIZER 1
#endif
#endif
#ifdef GLYPHWICK_HAS_SANITIZER
#include <sanitizer/common_interface_defs.h>
#endif

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {

using Bytes = std::vector<std::uint8_t>;
using Clock = std::chrono::steady_clock;

struct Seed {
    std::string format; // from the file name's extension
    std::string name;
    Bytes bytes;
};

// The input being run, kept where the failure handlers can write it without allocating.
Bytes current;
std::atomic<bool> running{false};
std::atomic<std::int64_t> startedNs{0};
std::string artifactPrefix = "./";
char artifactPath[4096];
char program[256] = "fuzz"; // the target's name, for messages

std::string formatOf(const std::filesystem::path& path) {
    std::string ext = path.extension().string();
    if (!ext.empty())
        ext.erase(0, 1);
    std::transform(ext.begin(), ext.end(), ext.begin(), [](unsigned char c) { return char(std::tolower(c)); });
    if (ext == "tif")
        return "tiff";
    if (ext == "jpg")
        return "jpeg";
    return ext.empty() ? "other" : ext;
}

std::uint64_t fnv1a(const Bytes& bytes) {
    std::uint64_t h = 1469598103934665603ull;
    for (std::uint8_t b : bytes)
        h = (h ^ b) * 1099511628211ull;
    return h;
}

// Writes the current input as an artifact; only system calls, so it also works from a signal
// handler or a sanitizer's death callback.
void writeArtifact(const char* kind) {
    std::snprintf(artifactPath, sizeof artifactPath, "%s%s-%016llx", artifactPrefix.c_str(), kind,
                  static_cast<unsigned long long>(fnv1a(current)));
    const int fd = ::open(artifactPath, O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd >= 0) {
        std::size_t done = 0;
        while (done < current.size()) {
            const ssize_t n = ::write(fd, current.data() + done, current.size() - done);
            if (n <= 0)
                break;
            done += std::size_t(n);
        }
        ::close(fd);
    }
    const char* lead = ": input written to ";
    [[maybe_unused]] ssize_t ignored = ::write(2, program, std::strlen(program));
    ignored = ::write(2, lead, std::strlen(lead));
    ignored = ::write(2, artifactPath, std::strlen(artifactPath));
    ignored = ::write(2, "\n", 1);
}

void onDeath() {
    if (running)
        writeArtifact("crash");
}

void onSignal(int signal) {
    onDeath();
    std::signal(signal, SIG_DFL);
    std::raise(signal);
}

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::int64_t rssMb() {
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0;
    std::int64_t resident = 0;
    statm >> size >> resident;
    return resident * ::sysconf(_SC_PAGESIZE) / (1024 * 1024);
}

std::atomic<std::int64_t> peakRssMb{0};

// Ends the run when one input takes too long or the process grows too large.
void watch(double timeoutSeconds, std::int64_t rssLimitMb) {
    for (;;) {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::int64_t rss = rssMb();
        if (rss > peakRssMb)
            peakRssMb = rss;
        if (!running)
            continue;
        if (rssLimitMb > 0 && rss > rssLimitMb) {
            std::fprintf(stderr, "%s: memory budget exceeded: %lld MB resident, limit %lld MB\n", program,
                         static_cast<long long>(rss), static_cast<long long>(rssLimitMb));
            writeArtifact("oom");
            std::_Exit(71);
        }
        const double seconds = double(nowNs() - startedNs) / 1e9;
        if (timeoutSeconds > 0 && seconds > timeoutSeconds) {
            std::fprintf(stderr, "%s: time budget exceeded: %.1f s on one input, limit %.1f s\n", program, seconds,
                         timeoutSeconds);
            writeArtifact("slow");
            std::_Exit(70);
        }
    }
}

// One to four changes, half of them within the first 64 bytes, where headers announce sizes,
// counts and offsets.
Bytes mutate(Bytes bytes, std::mt19937_64& rng) {
    auto below = [&](std::size_t n) { return n == 0 ? std::size_t(0) : std::size_t(rng() % n); };
    auto position = [&](std::size_t size) { return (rng() & 1) ? below(std::min<std::size_t>(size, 64)) : below(size); };
    static const std::uint32_t interesting[] = {0,          1,          0x7f,       0x80,       0xff,      0x100,
                                                0x7fff,     0x8000,     0xffff,     0x10000,    0x7fffffff, 0x80000000,
                                                0xffffffff, 0x00010001, 0x40000000, 0x0000fffe};
    const int changes = 1 + int(rng() % 4);
    for (int c = 0; c < changes; ++c) {
        const std::size_t size = bytes.size();
        switch (rng() % 8) {
        case 0: // flip a bit
            if (size)
                bytes[position(size)] ^= std::uint8_t(1u << (rng() % 8));
            break;
        case 1: // a random byte
            if (size)
                bytes[position(size)] = std::uint8_t(rng());
            break;
        case 2: // an interesting 1, 2 or 4-byte value, either byte order
        {
            if (!size)
                break;
            const std::uint32_t v = interesting[below(std::size(interesting))];
            const std::size_t width = std::size_t(1) << (rng() % 3);
            const std::size_t at = position(size);
            const bool big = rng() & 1;
            for (std::size_t i = 0; i < width && at + i < size; ++i)
                bytes[at + i] = std::uint8_t(v >> (8 * (big ? width - 1 - i : i)));
            break;
        }
        case 3: // insert a few random bytes
        {
            const std::size_t at = below(size + 1);
            const std::size_t n = 1 + below(16);
            Bytes extra(n);
            for (auto& b : extra)
                b = std::uint8_t(rng());
            bytes.insert(bytes.begin() + std::ptrdiff_t(at), extra.begin(), extra.end());
            break;
        }
        case 4: // erase a range
            if (size > 1) {
                const std::size_t at = below(size);
                const std::size_t n = 1 + below(std::min<std::size_t>(size - at, 64));
                bytes.erase(bytes.begin() + std::ptrdiff_t(at), bytes.begin() + std::ptrdiff_t(at + n));
            }
            break;
        case 5: // copy a range over another place
            if (size > 2) {
                const std::size_t from = below(size);
                const std::size_t to = below(size);
                const std::size_t n = 1 + below(std::min<std::size_t>({size - from, size - to, 64}));
                std::memmove(bytes.data() + to, bytes.data() + from, n);
            }
            break;
        case 6: // cut short
            if (size > 1)
                bytes.resize(1 + below(size - 1));
            break;
        default: // duplicate a range (repeated chunks, pages, segments)
            if (size > 1) {
                const std::size_t from = below(size);
                const std::size_t n = 1 + below(std::min<std::size_t>(size - from, 256));
                const Bytes chunk(bytes.begin() + std::ptrdiff_t(from), bytes.begin() + std::ptrdiff_t(from + n));
                bytes.insert(bytes.begin() + std::ptrdiff_t(below(size + 1)), chunk.begin(), chunk.end());
            }
            break;
        }
    }
    return bytes;
}

struct Tally {
    long runs = 0;
    double slowest = 0;
};

} // namespace

int main(int argc, char** argv) {
    std::snprintf(program, sizeof program, "%s", std::filesystem::path(argv[0]).filename().c_str());
    long runs = 0;
    std::uint64_t seed = 1;
    double timeout = 0;
    std::int64_t rssLimit = 0;
    std::vector<std::filesystem::path> folders;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        auto option = [&](const char* name) -> const char* {
            const std::size_t n = std::strlen(name);
            return arg.compare(0, n, name) == 0 ? arg.c_str() + n : nullptr;
        };
        if (const char* runsArg = option("-runs="))
            runs = std::atol(runsArg);
        else if (const char* seedArg = option("-seed="))
            seed = std::strtoull(seedArg, nullptr, 10);
        else if (const char* timeoutArg = option("-timeout="))
            timeout = std::atof(timeoutArg);
        else if (const char* rssArg = option("-rss_limit_mb="))
            rssLimit = std::atoll(rssArg);
        else if (const char* prefixArg = option("-artifact_prefix="))
            artifactPrefix = prefixArg;
        else if (!arg.empty() && arg[0] == '-') {
            std::fprintf(stderr, "%s: unknown option %s\n", program, arg.c_str());
            return 2;
        } else
            folders.emplace_back(arg);
    }

    std::vector<Seed> seeds;
    for (const auto& folder : folders) {
        std::vector<std::filesystem::path> files;
        for (const auto& entry : std::filesystem::directory_iterator(folder))
            if (entry.is_regular_file())
                files.push_back(entry.path());
        std::sort(files.begin(), files.end());
        for (const auto& file : files) {
            std::ifstream in(file, std::ios::binary);
            seeds.push_back({formatOf(file), file.filename().string(),
                             Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
        }
    }
    if (seeds.empty()) {
        std::fprintf(stderr, "%s: no inputs in the given folders\n", program);
        return 2;
    }

#ifdef GLYPHWICK_HAS_SANITIZER
    __sanitizer_set_death_callback(onDeath);
#endif
    std::signal(SIGABRT, onSignal);
    std::signal(SIGSEGV, onSignal);
    std::signal(SIGBUS, onSignal);
    std::signal(SIGFPE, onSignal);
    LLVMFuzzerInitialize(&argc, &argv);
    std::thread(watch, timeout, rssLimit).detach();

    // The inputs as they are first, then mutated copies: the formats in turn, so that each gets
    // its share however many files it has, and each format's files in turn.
    std::map<std::string, std::vector<const Seed*>> byFormat;
    for (const Seed& s : seeds)
        byFormat[s.format].push_back(&s);
    std::vector<const Seed*> order;
    for (std::size_t round = 0; order.size() < std::size_t(runs); ++round)
        for (const auto& [format, files] : byFormat)
            if (order.size() < std::size_t(runs))
                order.push_back(files[round % files.size()]);

    std::mt19937_64 rng(seed);
    std::map<std::string, Tally> tallies;
    const long total = long(seeds.size()) + runs;
    for (long i = 0; i < total; ++i) {
        const bool given = i < long(seeds.size());
        const Seed& from = given ? seeds[std::size_t(i)] : *order[std::size_t(i) - seeds.size()];
        current = given ? from.bytes : mutate(from.bytes, rng);
        const auto start = nowNs();
        startedNs = start;
        running = true;
        LLVMFuzzerTestOneInput(current.data(), current.size());
        running = false;
        Tally& tally = tallies[from.format];
        ++tally.runs;
        tally.slowest = std::max(tally.slowest, double(nowNs() - start) / 1e9);
    }

    std::printf("%s: %ld inputs (%zu as given, %ld mutated), seed %llu, peak %lld MB resident\n", program, total,
                seeds.size(), runs, static_cast<unsigned long long>(seed), static_cast<long long>(peakRssMb.load()));
    for (const auto& [format, tally] : tallies)
        std::printf("  %-6s %6ld inputs, slowest %.2f s\n", format.c_str(), tally.runs, tally.slowest);
    return 0;
}
