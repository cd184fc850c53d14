// Micro-benchmarks of the hot parts: the key comparison, the load pass and
// the two searches on generated lists.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <utility>

#include "app/run.h"
#include "base/output.h"
#include "list_generator.h"
#include "options/flavour.h"
#include "options/settings.h"
#include "reader/area_table.h"
#include "reader/entry_list.h"
#include "reader/load_pass.h"
#include "search/find_duplicates.h"
#include "search/fuzzy_match.h"

namespace {

using namespace trevik;

// A generated list on disk, made once per size.
std::string list_of(long entries) {
  // The name carries only the entry count, so a list left in the temporary folder by an earlier
  // run is used again as it stands. After a change to the generator or to the seed 42, delete the
  // old files, or the benchmarks keep measuring the old lists.
  const auto path = std::filesystem::temp_directory_path() / ("trevik-bench-" + std::to_string(entries) + ".lst");
  if (!std::filesystem::exists(path)) {
    std::FILE* out = std::fopen(path.c_str(), "wb");
    bench::write_list(out, 42, entries);
    std::fclose(out);
  }
  return path.string();
}

void BM_FuzzyMatch(benchmark::State& state) {
  FuzzyMatcher matcher{};
  matcher.pattern = "PKZ204G";
  // Set by hand, so it has to follow the pattern: PKZ204G has 7 characters.
  matcher.pattern_length = 7;
  matcher.max_distance = 3;
  const char* keys[] = {"PKZ204E", "PKZ110", "PAKIT12", "PKUNZJR", "PROCOMM2"};
  for (auto _ : state) {
    for (const char* key : keys) {
      // Keeps the result alive for the optimizer, which could otherwise drop a call whose value is
      // unused.
      benchmark::DoNotOptimize(
          fuzzy_match(matcher, key, static_cast<std::int32_t>(std::char_traits<char>::length(key))));
    }
  }
  // The 5 is the number of keys above and must change with them, so that the rate counts single
  // comparisons.
  state.SetItemsProcessed(state.iterations() * 5);
}
BENCHMARK(BM_FuzzyMatch);

// A run's records for one benchmark, as run() holds them, on a quiet
// console. The generated lists have their sizes at column 13.
struct Records {
  explicit Records(const std::string& list_file) {
    settings.list_file = list_file;
    settings.size_column = 13;
  }
  // The body runs before the members are destroyed, so the pool still exists when the entries go
  // back to it.
  ~Records() {
    clear_entry_list(pool, candidates);
    clear_entry_list(pool, results);
  }
  Records(const Records&) = delete;
  Records& operator=(const Records&) = delete;

  LoadResult load() {
    return load_file_list(candidates, pool, areas, settings, OS2_FLAVOUR.text_mode, console, platform::real_system());
  }

  // Members are built in the order they are declared, and console is built from quiet, so quiet
  // has to stay above it.
  StringWriter quiet;
  Console console{quiet, quiet};
  Settings settings;
  EntryPool pool{platform::real_system()};
  AreaTable areas;
  EntryList candidates;
  EntryList results;
};

void BM_LoadPass(benchmark::State& state) {
  const std::string path = list_of(state.range(0));
  Records records(path);
  for (auto _ : state) {
    if (!records.load().ok()) {
      state.SkipWithError("the load pass failed");
      break;
    }
    // The timer is still running here: the reported time covers loading the list and freeing its
    // entries.
    clear_entry_list(records.pool, records.candidates);
    records.quiet.clear();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(std::filesystem::file_size(path)));
}
BENCHMARK(BM_LoadPass)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);

template <SearchPhase Search>
void BM_Search(benchmark::State& state) {
  Records records(list_of(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    LoadResult loaded = records.load();
    // Built anew in each round, because the file count comes from that round's load.
    const SearchContext context{records.pool,      records.areas,
                                loaded.file_count, records.settings.max_size_difference,
                                records.console,   platform::real_system()};
    state.ResumeTiming();
    SearchResult found = Search(records.candidates, records.results, context);
    state.PauseTiming();
    clear_entry_list(records.pool, records.results);
    // Without this the order would be freed when found goes out of scope, after the timer has been
    // resumed.
    found.order = EntryOrder(platform::real_system());  // freed outside the timing too
    records.quiet.clear();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_Search<find_duplicates>)->Arg(20000)->Arg(100000)->Arg(1000000)->Unit(benchmark::kMillisecond);
// The pairwise search runs at 20000 entries alone, so that is the size at which the two searches
// can be compared.
BENCHMARK(BM_Search<find_duplicates_pairwise>)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
