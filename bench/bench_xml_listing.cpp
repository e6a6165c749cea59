// Reading a full MAME -listxml: a plain read of the file, the conversion into the resource-file
// lines, conversion plus filter, and the whole load that rewrites the file.
//
// The listing is named by SETWRIGHT_BENCH_LISTXML (bench/xml_listing.sh makes one with
// Debian's MAME); without it the benchmarks stop with a message.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "database/list_info.h"
#include "database/xml_listing.h"

namespace {

// An unset variable becomes an empty path here, because building a std::string from a null pointer
// is undefined behaviour.
std::string ListingPath() {
    const char* path = std::getenv("SETWRIGHT_BENCH_LISTXML");
    return path != nullptr ? path : "";
}

// Fills the buffer with the whole file and returns true only when as many bytes arrived as fstat
// announced. When the file cannot be opened, the buffer keeps its earlier content.
bool ReadAll(const std::string& path, std::string& buffer) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        return false;
    }
    struct stat info {};
    ::fstat(fd, &info);
    // The size is set first because read() writes straight into the string's storage; resize also
    // zero-fills the new bytes, and that cost is part of what BM_PlainRead measures.
    buffer.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    while (got < buffer.size()) {
        // read() may deliver less than asked, so each call continues at the offset reached so far
        // and asks only for the rest.
        const ssize_t n = ::read(fd, buffer.data() + got, buffer.size() - got);
        if (n <= 0) {
            break;
        }
        got += static_cast<std::size_t>(n);
    }
    ::close(fd);
    // If the file ended early, this cuts off the zero bytes left over from the first resize.
    buffer.resize(got);
    return got == static_cast<std::size_t>(info.st_size);
}

// The listing, read once for the benchmarks that start from memory.
const std::string& Listing() {
    // The lambda runs on the first call only. The result of ReadAll is dropped, so a listing that
    // could not be opened is simply an empty string, which HaveListing tests for.
    static const std::string listing = [] {
        std::string buffer;
        ReadAll(ListingPath(), buffer);
        return buffer;
    }();
    return listing;
}

// Each benchmark calls this before its loop and returns on false. The call also loads the listing,
// so that first read stays out of the measured time.
bool HaveListing(benchmark::State& state) {
    if (Listing().empty()) {
        state.SkipWithError(
            "set SETWRIGHT_BENCH_LISTXML to a MAME -listxml (bench/xml_listing.sh)");
        return false;
    }
    return true;
}

// Throughput is based on the size of the XML input in all the benchmarks, not on the converted or
// filtered text, so their rates can be compared directly.
void SetBytes(benchmark::State& state) {
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(Listing().size()));
}

void BM_PlainRead(benchmark::State& state) {
    if (!HaveListing(state)) {
        return;
    }
    for (auto _ : state) {
        // A new string for each pass makes every iteration pay for its allocation as well as for
        // the read.
        std::string buffer;
        ReadAll(ListingPath(), buffer);
        benchmark::DoNotOptimize(buffer.data());
    }
    SetBytes(state);
}

void BM_ConvertXml(benchmark::State& state) {
    if (!HaveListing(state)) {
        return;
    }
    std::size_t textBytes = 0;
    for (auto _ : state) {
        const sw::Result<sw::ConvertedListing> converted = sw::ConvertXmlListing(Listing());
        if (!converted) {
            state.SkipWithError(converted.error().c_str());
            // SkipWithError does not leave a range-based loop by itself, so the return is needed.
            return;
        }
        textBytes = converted->text.size();
    }
    state.counters["text_MB"] = static_cast<double>(textBytes) / 1e6;
    SetBytes(state);
}

void BM_ConvertAndFilter(benchmark::State& state) {
    if (!HaveListing(state)) {
        return;
    }
    std::size_t kept = 0;
    for (auto _ : state) {
        // Not const, unlike in BM_ConvertXml: std::move on a const result could not hand the text
        // over to the filter.
        sw::Result<sw::ConvertedListing> converted = sw::ConvertXmlListing(Listing());
        if (!converted) {
            state.SkipWithError(converted.error().c_str());
            return;
        }
        sw::ListInfo listInfo;
        listInfo.AssignFiltered(std::move(converted->text));
        kept = listInfo.size();
    }
    state.counters["lines"] = static_cast<double>(kept);
    SetBytes(state);
}

// The whole first load: read, convert, filter and write the filtered resource file.
void BM_NewLoadListInfo(benchmark::State& state) {
    if (!HaveListing(state)) {
        return;
    }
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "sw-bench-xml";
    std::filesystem::create_directories(dir);
    const std::string res = (dir / "Setwright.res").string();
    for (auto _ : state) {
        state.PauseTiming();
        // The load rewrites the file it is given, so each pass needs a fresh copy of the XML;
        // without it the second pass would start from the already filtered lines. The copy is made
        // while the timer is paused.
        std::filesystem::copy_file(ListingPath(), res,
                                   std::filesystem::copy_options::overwrite_existing);
        sw::ListInfo listInfo;
        state.ResumeTiming();
        const std::string error = sw::NewLoadListInfo(res, listInfo).error;
        if (!error.empty() || listInfo.empty()) {
            state.SkipWithError(error.empty() ? "no lines" : error.c_str());
            // A break rather than a return, so that the temporary folder is still removed below.
            break;
        }
    }
    std::filesystem::remove_all(dir);
    SetBytes(state);
}

BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertXml)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_ConvertAndFilter)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_NewLoadListInfo)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace

BENCHMARK_MAIN();
