// Call by name side by side with a plain function pointer: a literal call
// site (resolved once, cached) to a registered entry with a descriptor, and
// field names resolved on every call among 30 registered entries and 3
// loaded program libraries.
//
//   rts_bench --benchmark_repetitions=10 --benchmark_enable_random_interleaving=true
//             --benchmark_report_aggregates_only=true
#include <rts/rts.h>

#include <benchmark/benchmark.h>

#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

constexpr int registered_count = 30;

extern "C" int32_t bench_registered_entry(int32_t* item, int32_t value) {
    *item = value;
    return value + 1;
}

// (native integer by reference, native integer by value), as the routine
// library declares its entries.
alignas(4) const uint8_t descriptor[] = {
    0x04, 2, 0, 0, 1, 0, ' ', ' ',
    4, 0, 0, 0, 0x0d, 0x00, 9, 0x14,
    4, 0, 0, 0, 0x0d, 0x80, 9, 0x14,
};

struct Storage {
    int32_t counter;
    static void set_initial_values(Storage& s) { s.counter = 0; }
};

std::array<std::string, registered_count> names;
std::array<rts::EntryDeclaration, registered_count> declarations;

bool set_up_run_time() {
    static rts::RegistryWriter writer;
    for (int i = 0; i < registered_count; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "BENCHENTRY%02d", i);
        names[i] = name;
        declarations[i] = {names[i].c_str(), descriptor};
        writer.add(rts::entry_kind::code, reinterpret_cast<void*>(&bench_registered_entry),
                   "_" + names[i]);
    }
    static rts::Program<Storage> program("BENCH", declarations, nullptr);
    static rts::ProgramRecord* programs[] = {&program};
    if (!rts::hand_over_registry(writer.finish().data(), programs)) return false;
    ::setenv("QUENDAR_PATH", BENCH_OBJECTS, 1);
    for (const char* library : {"bench1.lbr", "bench2.lbr", "bench3.lbr"}) {
        if (!rts::call_field(library, std::strlen(library), {}, rts::OnMissing::ignore).ran)
            return false;
    }
    return true;
}

// A name in a 260-byte field padded with spaces, as programs pass them.
std::array<char, 260> field_of(const char* name) {
    std::array<char, 260> field;
    field.fill(' ');
    std::memcpy(field.data(), name, std::strlen(name));
    return field;
}

void BM_PlainFunctionPointer(benchmark::State& state) {
    int32_t (*volatile entry)(int32_t*, int32_t) = &bench_registered_entry;
    int32_t item = 0;
    int32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(entry(&item, ++value));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainFunctionPointer);

void literal_call(benchmark::State& state, rts::CallSite& site) {
    int32_t item = 0;
    int32_t value = 0;
    for (auto _ : state) {
        rts::CallResult r =
            rts::call(site, {rts::integer_by_reference(&item), rts::by_value(++value)});
        benchmark::DoNotOptimize(r.value);
        benchmark::ClobberMemory();
    }
}

void BM_CachedLiteralToRegisteredEntry(benchmark::State& state) {
    static rts::CallSite site("BENCHENTRY29");
    literal_call(state, site);
}
BENCHMARK(BM_CachedLiteralToRegisteredEntry);

// An entry without a descriptor: every unpassed parameter is handed over as
// null, the widest call the facility makes.
void BM_CachedLiteralToLibraryEntry(benchmark::State& state) {
    static rts::CallSite site("lib3_entry");
    literal_call(state, site);
}
BENCHMARK(BM_CachedLiteralToLibraryEntry);

void field_call(benchmark::State& state, const char* name) {
    std::array<char, 260> field = field_of(name);
    int32_t item = 0;
    int32_t value = 0;
    for (auto _ : state) {
        rts::CallResult r = rts::call_field(field.data(), field.size(),
                                            {rts::integer_by_reference(&item), rts::by_value(++value)});
        benchmark::DoNotOptimize(r.value);
        benchmark::ClobberMemory();
    }
}

void BM_FieldNameOfRegisteredEntry(benchmark::State& state) { field_call(state, "BENCHENTRY29"); }
BENCHMARK(BM_FieldNameOfRegisteredEntry);

// Not registered, not in the first two libraries: the longest search that
// finds its target.
void BM_FieldNameOfThirdLibraryEntry(benchmark::State& state) { field_call(state, "lib3_entry"); }
BENCHMARK(BM_FieldNameOfThirdLibraryEntry);

}  // namespace

int main(int argc, char** argv) {
    if (!set_up_run_time()) {
        std::fputs("rts_bench: the registry or the bench libraries could not be set up\n", stderr);
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
