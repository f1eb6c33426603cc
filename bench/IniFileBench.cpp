// The settings class keeps no copy of the file: every read parses the file
// and every write rewrites it. These figures show what that costs for a
// settings file of realistic size (9 sections, about 300 keys).
#include "core/IniFile.h"

#include <benchmark/benchmark.h>

#include <QTemporaryDir>

#include <fstream>
#include <string>

namespace {

std::string MakeSettingsFile(const QTemporaryDir& dir)
{
    const std::string path = dir.path().toStdString() + "/Kestovac.INI";
    std::ofstream out(path, std::ios::binary);
    for (int s = 0; s < 9; ++s) {
        out << "[Section" << s << "]\r\n";
        for (int k = 0; k < 33; ++k)
            out << "Key" << k << "=Value of key " << k << " in section " << s << "\r\n";
        out << "\r\n";
    }
    return path;
}

void BM_ReadOneKey(benchmark::State& state)
{
    QTemporaryDir dir;
    kestova::TIniFile ini;
    ini.SetFileName(MakeSettingsFile(dir));
    ini.SetSection("Section8");
    for (auto _ : state)
        benchmark::DoNotOptimize(ini.ReadString("Key32", ""));
}
BENCHMARK(BM_ReadOneKey);

void BM_WriteOneKey(benchmark::State& state)
{
    QTemporaryDir dir;
    kestova::TIniFile ini;
    ini.SetFileName(MakeSettingsFile(dir));
    ini.SetSection("Section4");
    int n = 0;
    for (auto _ : state)
        ini.WriteInteger("Key16", ++n);
}
BENCHMARK(BM_WriteOneKey)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
