// The loops of a measurements table processed together over several
// threads give what one thread gives, and what the loops give one at a
// time: the same statistics bytes, the same points in the table, the same
// left-out points with the same reasons, in the same order.

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "LoopSynthetic.h"
#include "output/LoopStatistics.h"
#include "driver/ProcessedLoops.h"
#include "input/ByteSource.h"
#include "input/MagicTable.h"
#include "input/SampleTable.h"

namespace hysgraf {
namespace {

// 60 specimens of loops unlike each other (Bc, noise, slope), one without
// a remanence curve (sp9), one open at high field (sp17), one too short to
// process (sp31) and one of backfield steps only (sp44).
std::string manySpecimens()
{
    std::string text = "tab\tmeasurements\n"
                       "specimen\tmethod_codes\tmeas_field_dc\ttreat_dc_field\tmagn_moment\tquality\n";
    const auto row = [&](const std::string& name, const char* codes, double field, double step, double moment) {
        char line[200];
        std::snprintf(line, sizeof line, "%s\t%s\t%.17g\t%.17g\t%.17g\tg\n", name.c_str(), codes, field, step, moment);
        text += line;
    };
    for (int i = 0; i < 60; ++i) {
        const std::string name = "sp" + std::to_string(i);
        synthetic::SyntheticLoop truth;
        truth.bc = 0.02 + 0.001 * i;
        truth.noise = 1e-3 * (1 + i % 5);
        truth.chi = 0.1 * (i % 4);
        if (i == 17)
            truth.width = 1.5; // open at high field
        const synthetic::SyntheticCurves c = synthetic::makeLoop(truth, 1000 + i);
        std::size_t points = c.loop.size();
        if (i == 31)
            points = 5;
        for (std::size_t k = 0; k < points && i != 44; ++k)
            row(name, "LP-HYS", c.loop[k].field, 0, c.loop[k].moment);
        for (std::size_t k = 0; k < c.remanence.size() && i != 9; ++k)
            row(name, "LP-BCR-BF", 0, c.remanence[k].field, c.remanence[k].moment);
    }
    return text;
}

struct Outcome {
    std::string statistics;
    std::vector<std::string> reduced;
    std::vector<std::string> leftOut; // name: reason
    std::size_t samples = 0;
    bool operator==(const Outcome&) const = default;
};

enum class Batch { Yes, No };

Outcome readWith(const std::string& text, ReducerValues values, LoopQuality quality, Batch batch, unsigned threads)
{
    ProcessedLoops processed(LoopOptions {}, quality, threads);
    MagicChoices choices;
    choices.reducer = processed.reducer(values);
    if (batch == Batch::Yes)
        choices.batchReducer = processed.batchReducer(values);
    MemoryByteSource source(text);
    SampleTable table;
    const InputNotes notes = readMagicTables(source, table, {}, choices);
    Outcome outcome;
    outcome.samples = table.sampleCount();
    for (const ReducedSpecimen& r : notes.measurements->reduced)
        outcome.reduced.push_back(r.specimen);
    for (const LeftOutSpecimen& r : notes.measurements->leftOut)
        outcome.leftOut.push_back(r.specimen + ": " + std::string(problemText(r.problem)));
    std::vector<StatisticsRow> rows;
    for (const ProcessedSpecimen& s : processed.specimens())
        rows.push_back({s.key.specimen, std::nullopt, s.loop});
    outcome.statistics = loopStatisticsText(rows);
    return outcome;
}

TEST(ProcessedLoops, ATableProcessedOnManyThreadsGivesWhatOneThreadGives)
{
    const std::string text = manySpecimens();
    struct Case {
        const char* what;
        ReducerValues values;
        LoopQuality quality;
        std::vector<std::string> leftOut;
    };
    const Case cases[] = {
        {"processed, every loop", ReducerValues::Processed, LoopQuality::All,
            {"sp31: menos de 8 pontos no laço", "sp44: sem laço de histerese"}},
        {"processed, good loops only", ReducerValues::Processed, LoopQuality::GoodOnly,
            {"sp17: o laço não passa nos testes de qualidade (--quality good)", "sp31: menos de 8 pontos no laço",
                "sp44: sem laço de histerese"}},
        {"single method, statistics beside", ReducerValues::SingleMethod, LoopQuality::All,
            {"sp9: sem curva de campo reverso", "sp31: nenhum ponto do laço em -0,7 Bmax ou abaixo",
                "sp44: sem laço de histerese"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Outcome oneByOne = readWith(text, c.values, c.quality, Batch::No, 1);
        EXPECT_EQ(oneByOne.leftOut, c.leftOut);
        EXPECT_EQ(oneByOne.samples, 60 - c.leftOut.size());
        EXPECT_NE(oneByOne.statistics.find("\nsp59,"), std::string::npos);
        for (const unsigned threads : {1u, 3u, 8u, 0u}) {
            SCOPED_TRACE(threads);
            EXPECT_EQ(readWith(text, c.values, c.quality, Batch::Yes, threads), oneByOne);
        }
    }
}

} // namespace
} // namespace hysgraf
