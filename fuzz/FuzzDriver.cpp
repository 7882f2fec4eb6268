// Runs a fuzz target without libFuzzer, as every build does: each file of the seed corpus, then a fixed
// number of mutations of them (bit flips, byte changes, inserts, cuts, splices) drawn from a fixed seed,
// so a run is the same on every machine; when a target aborts, the input that did it is printed in hex.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace {
using Input = std::vector<std::uint8_t>;

std::vector<Input> readCorpus(const std::filesystem::path& folder) {
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        if (entry.is_regular_file()) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<Input> corpus;
    for (const auto& file : files) {
        std::ifstream in(file, std::ios::binary);
        corpus.emplace_back(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    return corpus;
}

class Mutator {
public:
    std::uint64_t next() {
        state_ ^= state_ << 13;
        state_ ^= state_ >> 7;
        state_ ^= state_ << 17;
        return state_;
    }
    std::size_t below(std::size_t n) { return n == 0 ? 0 : static_cast<std::size_t>(next() % n); }

    Input mutate(Input in, const std::vector<Input>& corpus) {
        const std::size_t edits = 1 + below(4);
        for (std::size_t i = 0; i < edits; ++i) edit(in, corpus);
        return in;
    }

private:
    void edit(Input& in, const std::vector<Input>& corpus) {
        const auto at = [&] { return in.begin() + static_cast<std::ptrdiff_t>(below(in.size() + 1)); };
        switch (below(6)) {
        case 0:
            if (!in.empty()) in[below(in.size())] ^= static_cast<std::uint8_t>(1u << below(8));
            break;
        case 1:
            if (!in.empty()) in[below(in.size())] = static_cast<std::uint8_t>(next());
            break;
        case 2: in.insert(at(), static_cast<std::uint8_t>(next())); break;
        case 3:
            if (!in.empty()) in.erase(in.begin() + static_cast<std::ptrdiff_t>(below(in.size())));
            break;
        case 4: in.resize(below(in.size() + 1)); break;
        default: {
            const Input& other = corpus[below(corpus.size())];
            const std::size_t from = below(other.size() + 1);
            in.insert(at(), other.begin() + static_cast<std::ptrdiff_t>(from), other.end());
        }
        }
    }
    std::uint64_t state_ = 0x2545F4914F6CDD1Dull;
};

const Input* current = nullptr;

// Only async-signal-safe calls: the input goes out through write() in hex.
void printCurrentInput(int) {
    static constexpr char kDigits[] = "0123456789abcdef";
    constexpr char kLead[] = "input that aborted (hex): ";
    [[maybe_unused]] auto n = write(STDERR_FILENO, kLead, sizeof kLead - 1);
    if (current) {
        for (auto byte : *current) {
            const char pair[2] = {kDigits[byte >> 4], kDigits[byte & 0xF]};
            n = write(STDERR_FILENO, pair, 2);
        }
    }
    n = write(STDERR_FILENO, "\n", 1);
    std::signal(SIGABRT, SIG_DFL);
    std::raise(SIGABRT);
}

void run(const Input& input) {
    current = &input;
    LLVMFuzzerTestOneInput(input.data(), input.size());
    current = nullptr;
}
}

// fuzz-driver CORPUS_FOLDER [MUTATIONS]
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s CORPUS_FOLDER [MUTATIONS]\n", argv[0]);
        return 2;
    }
    const auto corpus = readCorpus(argv[1]);
    if (corpus.empty()) {
        std::fprintf(stderr, "no seed inputs in %s\n", argv[1]);
        return 2;
    }
    std::signal(SIGABRT, printCurrentInput);
    const long mutations = argc > 2 ? std::strtol(argv[2], nullptr, 10) : 4000;
    for (const auto& seed : corpus) run(seed);
    Mutator mutator;
    for (long i = 0; i < mutations; ++i) run(mutator.mutate(corpus[mutator.below(corpus.size())], corpus));
    std::printf("%zu seeds and %ld mutations ran\n", corpus.size(), mutations);
    return 0;
}
