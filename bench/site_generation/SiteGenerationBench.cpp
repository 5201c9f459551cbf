// Generating a simulated site of 1,000 to 100,000 users, and serving its whole user list once.
// Every large benchmark and the simulator for large sites start with this.
//
//   site_generation [benchmark flags]
#include "Bs2Simulator.h"

#include <QGuiApplication>
#include <benchmark/benchmark.h>
#include <httplib.h>

namespace {

void BM_GenerateSite(benchmark::State &state)
{
    bs2sim::Options options;
    options.users = int(state.range(0));
    for (auto _ : state) {
        bs2sim::Simulator simulator(options);
        benchmark::DoNotOptimize(&simulator);
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_GenerateSite)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMillisecond);

void BM_ServeWholeList(benchmark::State &state)
{
    bs2sim::Options options;
    options.users = int(state.range(0));
    bs2sim::Simulator simulator(options);
    httplib::Client client("127.0.0.1", simulator.start());
    const auto login =
        client.Post("/api/login", R"({"User":{"login_id":"admin","password":"admin"}})", "application/json");
    const httplib::Headers session{{"bs-session-id", login->get_header_value("bs-session-id")}};
    std::size_t bytes = 0;
    int round = 0;
    for (auto _ : state) {
        // Each round asks for a page the cache does not hold yet, so the answer is built anew.
        const std::string path = "/api/users?group_id=1&limit=" + std::to_string(options.users + ++round);
        const auto answer = client.Get(path.c_str(), session);
        if (!answer || answer->status != 200) {
            state.SkipWithError("the list request failed");
            break;
        }
        bytes += answer->body.size();
    }
    state.SetBytesProcessed(std::int64_t(bytes));
}
BENCHMARK(BM_ServeWholeList)->Arg(100000)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv); // the sample photos are drawn with QPainter
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
