// The program's input beside the measurement file: which reader a first
// line chooses, and what the MagIC and delimited table readers make of a
// small fixture of each shape. Every fixture goes through readSamples, the
// entry point the program uses, and is shown as the CSV the program would
// write, the samples left out, or the failure with its message.

#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <charconv>
#include <cstdio>
#include <random>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "common/FatalError.h"
#include "input/ByteSource.h"
#include "input/FieldReader.h"
#include "input/InputKind.h"
#include "input/PeekedSource.h"
#include "input/ReadingLoop.h"
#include "input/SampleTable.h"
#include "input/TableNumber.h"
#include "input/TableTokenizer.h"
#include "output/SampleCsv.h"

namespace hysgraf {
namespace {

// Kept apart from read so that MeasurementFilesReadAsBefore can format its directly read samples
// the same way, header line included.
std::string csvOf(const SampleSet& samples) { return sampleCsvText(samples); }

// The CSV without its header line, then "left out N: name@line ..." when
// samples were left out; or "!CODE message SSSS:OOOO".
std::string read(std::string_view bytes)
{
    // The source views the caller's bytes, which therefore have to outlive this call. The table
    // and the notes stand outside the try block because both are still needed after it.
    MemoryByteSource source(bytes);
    SampleTable table;
    InputNotes notes;
    try {
        // Detection and reading both happen in here. The samples gather in the table, while the
        // returned notes carry what was left out and on which line.
        notes = readSamples(source, table);
    } catch (const FatalError& error) {
        return '!' + std::to_string(static_cast<int>(error.code())) + ' ' + std::string(error.message()) + ' '
            + formatLocation(error.location());
    }
    // finish() is called on an rvalue and uses the table up, so it comes after all reading and
    // only once.
    std::string out = csvOf(std::move(table).finish());
    // Erases through the first line end, so that the expected texts hold data rows alone and a
    // file with only a header gives "". Were there no line end, npos + 1 would wrap to 0 and
    // nothing would be erased.
    out.erase(0, out.find('\n') + 1);
    if (notes.leftOutCount > 0) {
        // The number comes from the count and the names from the list, so a disagreement between
        // the two shows up in the text. A sample without a name appears as a bare "@6".
        out += "left out " + std::to_string(notes.leftOutCount) + ':';
        for (const LeftOutSample& sample : notes.firstLeftOut)
            out += ' ' + sample.name + '@' + std::to_string(sample.line);
    }
    return out;
}

// One first line and the answer expected for it. The expected delimiter matters only where the
// kind is DelimitedTable.
struct KindCase {
    std::string_view firstLine;
    DetectedInput expected;
};

// Written without values, so the cases also rely on a default DetectedInput meaning the
// measurement file.
constexpr DetectedInput measurement{};
constexpr DetectedInput magic{InputKind::MagicText};
constexpr DetectedInput comma{InputKind::DelimitedTable, ','};
constexpr DetectedInput semicolon{InputKind::DelimitedTable, ';'};
constexpr DetectedInput tab{InputKind::DelimitedTable, '\t'};

// Lines with a NUL in them are given an explicit length, since a view made from the bare literal
// would end at the NUL. The literal before "AMO" is split because A is a hexadecimal digit and
// would otherwise be read as part of the \xBF escape.
const KindCase kindCases[] = {
    {"tab\tspecimens", magic},
    {"\xEF\xBB\xBF tab delimited \trmag_hysteresis\t\t", magic},
    {"tab\t", measurement},
    {"tabs\tspecimens", measurement},
    // Header rows: the sample column and one parameter, or two parameters.
    {"sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms", comma},
    {"Amostra;Hcr (mT)", semicolon},
    {"\"Bc [mT]\",\"Bcr [mT]\"", comma},
    {"x\td_Hcr\tHc_err", tab},
    {"sample,comment", measurement},
    {"Hcr", measurement},
    // A number in the row makes it data, not a header.
    {"sample;Hcr;0,5", measurement},
    {"hcr,hc,1e3", measurement},
    // The first cell AMO or PAR is always the measurement file.
    {"AMO,Hcr,Hc", measurement},
    {" par ;hcr;hc", measurement},
    {"AMO,Basalt 12,0.0153,g", measurement},
    {"Lab,run 3,11 May", measurement},
    {"PAR,chi,1.2E-6,1E-7,Mr,0.21,0.01,Hcr,45.2,1.1,Hc,20.3,0.4,Mrs,0.0031,0.0001,Ms,0.0145,0.0002", measurement},
    {"", measurement},
    // Byte-order marks, as many as there are.
    {"\xEF\xBB\xBF\xEF\xBB\xBFtab\tspecimens", magic},
    {"\xEF\xBB\xBF\xEF\xBB\xBF" "AMO,x,1,g", measurement},
    // A control character does not hide a header (its reader then says
    // "Not a text file"); any other line stays the measurement file's.
    {"sample,hcr\x01,hc", comma},
    {std::string_view("tab\tspec\0imens", 14), magic},
    {std::string_view("AMO,Hcr\0,Hc", 12), measurement},
    {"Lab\x01,run 3", measurement},
    // A quotation that does not close on the line.
    {"\"sample,hcr,hc", measurement},
};

TEST(InputKind, FirstLineChoosesTheReader)
{
    for (const KindCase& c : kindCases) {
        const DetectedInput detected = detectInputKind(c.firstLine);
        EXPECT_EQ(static_cast<int>(detected.kind), static_cast<int>(c.expected.kind)) << c.firstLine;
        // The delimiter has a meaning only for delimited tables, so for the other kinds it is left
        // unchecked.
        if (detected.kind == InputKind::DelimitedTable) {
            EXPECT_EQ(detected.delimiter, c.expected.delimiter) << c.firstLine;
        }
    }
    // A first line cut short by the peek is only ever a MagIC file's.
    EXPECT_EQ(detectInputKind("sample,hcr,hc", false).kind, InputKind::MeasurementFile);
    // The first two cells already settle this one, so the missing rest of the line cannot change
    // the answer.
    EXPECT_EQ(detectInputKind("tab\tspecimens\tspecimen", false).kind, InputKind::MagicText);
}

// Hands out its bytes a few at a time, like a pipe, and lends what it can.
class PipeSource final : public ByteSource {
public:
    // Only a view is stored, so the string handed in has to outlive the source.
    explicit PipeSource(std::string_view bytes)
        : bytes_(bytes)
    {
    }
    std::size_t read(std::span<unsigned char> buffer) override
    {
        // At most 7 bytes a call, so even "Lab,run 3" with its 9 characters needs two reads and a
        // caller that expects a full buffer fails. The braces make the 7 a std::size_t, because
        // std::min over a list needs one type. For a buffer that is not empty, 0 means the end of
        // the input.
        const std::size_t count = std::min({bytes_.size(), buffer.size(), std::size_t{7}});
        bytes_.copy(reinterpret_cast<char*>(buffer.data()), count);
        // read and lend advance the same view, so bytes given out by one are not given again by
        // the other.
        bytes_.remove_prefix(count);
        return count;
    }
    std::span<const unsigned char> lend(std::size_t maximum) override
    {
        // Lends at most half of what remains. With 9 bytes left and a large maximum, successive
        // calls lend 4, 2, 1, 1 and then 0, with one byte still to come. An empty loan therefore
        // does not mean the end of the input; only read can tell that.
        const std::size_t count = std::min(maximum, bytes_.size() / 2);
        // The address is taken before the view moves on. The span points into the caller's string
        // and nothing is copied.
        const auto* data = reinterpret_cast<const unsigned char*>(bytes_.data());
        bytes_.remove_prefix(count);
        return {data, count};
    }

private:
    std::string_view bytes_;
};

TEST(PeekedSource, TheReaderSeesEveryByteAsIfNothingWasPeeked)
{
    // Its line end lies 15 bytes past the peek limit (5 for "Note," and 10 more), so it is the one
    // input here whose first line has to be reported as incomplete, whatever the limit is.
    const std::string longLine = "Note," + std::string(PeekedSource::peekLimit + 10, 'x') + "\r\nrest";
    for (const std::string& bytes : {std::string("Lab,run 3\r\nAMO,x,1,g\r\n"), std::string("no line end"),
             std::string(""), std::string("\n"), longLine}) {
        PipeSource pipe(bytes);
        PeekedSource peeked(pipe);
        const std::size_t lineEnd = bytes.find_first_of("\r\n");
        // A line is complete if its end lies within the peek, or if the whole input is shorter
        // than the peek, so that nothing can follow. Without a line end find_first_of gives npos,
        // which fails the first test and leaves the second to decide.
        const bool complete = lineEnd < PeekedSource::peekLimit || bytes.size() < PeekedSource::peekLimit;
        EXPECT_EQ(peeked.firstLineComplete(), complete);
        // substr(0, npos) yields the whole text, which covers inputs without a line end.
        // EXPECT_TRUE rather than EXPECT_EQ keeps the very long line out of a failure report.
        EXPECT_TRUE(peeked.firstLine() == (complete ? bytes.substr(0, lineEnd) : bytes.substr(0, PeekedSource::peekLimit)));
        std::string seen;
        unsigned char buffer[100];
        for (;;) {
            // Lending is tried first and read only when nothing is lent. Since the pipe lends
            // nothing for its last byte, both ways are used on one input, and peeked bytes have to
            // come out ahead of the pipe's own in either.
            const std::span<const unsigned char> lent = peeked.lend(50);
            if (!lent.empty()) {
                seen.append(reinterpret_cast<const char*>(lent.data()), lent.size());
                continue;
            }
            const std::size_t count = peeked.read(buffer);
            // Only a read of 0 ends the loop. Ending it at an empty loan would lose the tail of
            // the input.
            if (count == 0)
                break;
            seen.append(reinterpret_cast<const char*>(buffer), count);
        }
        EXPECT_TRUE(seen == bytes) << seen.size() << " bytes seen of " << bytes.size();
    }
}

// FORC inputs are told apart by their head, the rest by their first line;
// either way the reader then sees every byte from the start, as a pipe
// hands them out.
TEST(InputKind, ForcInputsAreToldApartByTheirHead)
{
    // Has the same first line as the loop file below; the line after it is what sets the two
    // apart. A decision from the first line alone would have to treat both alike.
    const std::string micromagForcs = "MicroMag 2900/3900 Data File (Series 0015)\r\nFirst-order reversal curves\r\n"
                                      "Units of measure:  cgs\r\nNCrv = 1\r\n\r\n+1.0E+03,+1.0E-03\r\n";
    const std::string micromagLoop = "MicroMag 2900/3900 Data File (Series 0015)\r\nHysteresis loop\r\n"
                                     "Units of measure:  cgs\r\n\r\n+1.0E+03,+1.0E-03\r\n";
    const std::string forcColumns = "specimen\tmethod_codes\tmeas_field_dc\tmagn_moment\n";
    const std::string forcTable = "tab\tmeasurements\n" + forcColumns + "s\tLP-FORC\t0.1\t5e-06\n";
    // Holds a FORC record too, but only after a loop record. It is expected to stay MagicText, so
    // a FORC code further down must not decide the kind.
    const std::string loopTable = "tab\tmeasurements\n" + forcColumns + "s\tLP-HYS\t0.1\t5e-06\ns\tLP-FORC\t0.1\t5e-06\n";
    // A specimens table without hysteresis columns, which detection has to pass over on its way to
    // the measurements. The next two strings do have such a column, under the 3.0 and the 2.5
    // names, and then the file is read for its Day parameters even if FORCs follow.
    const std::string specimens = "tab\tspecimens\nspecimen\tsample\ns\tx\n>>>>>>>>>>\n";
    const std::string parameters = "tab\tspecimens\nspecimen\thyst_bc\ns\t0.02\n>>>>>>>>>>\n";
    const std::string hysteresis25 = "tab\trmag_hysteresis\ner_specimen_name\thysteresis_bc\ns\t0.02\n>>>>>>>>>>\n";
    // Other tables before the measurements table, past the first line's peek.
    std::string sites = "tab\tsites\nsite\tlat\n";
    // The numbered rows make the table at least twice the peek limit long, so "tab measurements"
    // cannot be found in the bytes peeked at for the first line.
    while (sites.size() < 2 * PeekedSource::peekLimit)
        sites += "site" + std::to_string(sites.size()) + "\t10.5\n";
    // The separator closes this table, so that the "tab" line appended after it opens a new one.
    sites += ">>>>>>>>>>\n";
    std::string tooFar = "tab\tsites\nsite\tlat\n";
    // This table alone fills the head that detection may look through. The FORC table appended to
    // it starts beyond that limit, and the expected kind falls back to MagicText.
    while (tooFar.size() < magicHeadLimit)
        tooFar += "site" + std::to_string(tooFar.size()) + "\t10.5\n";
    tooFar += ">>>>>>>>>>\n";

    // Owns its bytes, because the inputs are joined from pieces at run time.
    struct Case {
        const char* what;
        std::string bytes;
        InputKind kind;
    };
    const Case cases[] = {
        {"MicroMag FORCs", micromagForcs, InputKind::MicroMagForcFile},
        {"MicroMag IRM-FORCs", "\xEF\xBB\xBFMicroMag 2900/3900 Data File (Series 0016.002)\r\nIRM first-order reversal curves\r\n",
            InputKind::MicroMagForcFile},
        {"MicroMag loop", micromagLoop, InputKind::MicroMagFile},
        {"a first line alone", "MicroMag 2900/3900 Data File (Series 0015)", InputKind::MicroMagFile},
        {"MagIC FORCs", forcTable, InputKind::MagicForcTable},
        {"PmagPy's table", forcColumns + "s\tLP-FORC\t0.1\t5e-06\n", InputKind::MagicForcTable},
        {"a loop record first", loopTable, InputKind::MagicText},
        {"an upload", specimens + sites + forcTable, InputKind::MagicForcTable},
        {"Day parameters before", parameters + forcTable, InputKind::MagicText},
        {"2.5 parameters before", hysteresis25 + forcTable, InputKind::MagicText},
        {"past the head", tooFar + forcTable, InputKind::MagicText},
        {"a measurement file", "AMO,X,1,g\r\nPAR,LP-FORC,0,0\r\n", InputKind::MeasurementFile},
        {"two columns", "Field (mT);Moment (emu)\n1000;2,5E-3\n", InputKind::TwoColumnText},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        PipeSource pipe(c.bytes);
        PeekedSource peeked(pipe);
        // Takes the peeked source and not a line, since telling FORCs apart needs text beyond the
        // first line. Whatever it looks at has to stay available to the reads that follow.
        EXPECT_EQ(static_cast<int>(detectInput(peeked).kind), static_cast<int>(c.kind));
        std::string seen;
        unsigned char buffer[4096];
        for (std::size_t count; (count = peeked.read(buffer)) > 0;)
            seen.append(reinterpret_cast<const char*>(buffer), count);
        EXPECT_TRUE(seen == c.bytes) << seen.size() << " bytes seen of " << c.bytes.size();
    }
}

// The examples through the entry point give what the measurement reader
// alone gives.
TEST(InputKind, MeasurementFilesReadAsBefore)
{
    for (const char* example : {"amostras", "exemplo", "perfil"}) {
        // Opened in binary mode so that CR LF reaches the readers unchanged on every platform.
        // HYSGRAF_SOURCE_DIR has to be defined by the build as a string literal.
        std::FILE* file = std::fopen((std::string(HYSGRAF_SOURCE_DIR) + "/examples/" + example + ".vsm").c_str(), "rb");
        // An assertion and not an expectation, because fread must not be given a null file. It
        // ends the whole test, so the examples after a missing one are not tried.
        ASSERT_NE(file, nullptr) << example;
        std::string bytes;
        char block[4096];
        for (std::size_t count; (count = std::fread(block, 1, sizeof block, file)) > 0;)
            bytes.append(block, count);
        std::fclose(file);

        // The reference path: FieldReader and readingLoop directly on the bytes, with neither
        // peeking nor detection in between.
        MemoryByteSource direct(bytes);
        FieldReader reader(direct);
        SampleTable table;
        readingLoop(reader, table);
        const std::string expected = csvOf(std::move(table).finish());
        // read() strips the header line, so it is put back here. A left-out note or a failure text
        // would also break the equality, so this checks too that no sample of the examples is left
        // out.
        EXPECT_EQ("sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\n" + read(bytes), expected) << example;
    }
}

// Views are enough here because the bytes are literals, which last for the whole program.
struct TableCase {
    const char* what;
    std::string_view bytes;
    std::string_view expected;
};

// The worked example's sample (Hcr 45.2 ± 1.1, Hc 20.3 ± 0.4, Mrs 0.0031 ±
// 0.0001, Ms 0.0145 ± 0.0002) as the measurement file gives it, and without
// errors.
constexpr std::string_view workedExample = "Basalt 12,2.2266011,0.09809911,0.21379311,0.009847298\n";
// Without error columns the errors count as 0. The errors above are half the distance between the
// extreme quotients: (46.3 / 19.9 - 44.1 / 20.7) / 2 = 0.0981 for Hcr/Hc, and (0.0032 / 0.0143 -
// 0.0030 / 0.0147) / 2 = 0.00985 for Mrs/Ms.
constexpr std::string_view workedExampleWithoutErrors = "Basalt 12,2.2266011,0,0.21379311,0\n";

const TableCase delimitedCases[] = {
    {"comma CSV", "sample,Hcr,d_Hcr,Hc,d_Hc,Mrs,d_Mrs,Ms,d_Ms\nBasalt 12,45.2,1.1,20.3,0.4,0.0031,0.0001,0.0145,0.0002\n",
        workedExample},
    {"semicolon CSV with decimal commas, CR LF, other error names",
        "Amostra;Hcr;Hcr_err;HC;sigma_Hc;Mrs;dMrs;Ms;Ms_error\r\n"
        "Basalt 12;45,2;1,1;20,3;0,4;0,0031;0,0001;0,0145;0,0002\r\n",
        workedExample},
    {"TSV with units in brackets, columns in another order, no errors",
        "Ms [Am²]\tMrs [Am²]\tHc (mT)\tBcr (mT)\tspecimen\tnote\n0.0145\t0.0031\t20.3\t45.2\tBasalt 12\tflow top\n",
        workedExampleWithoutErrors},
    {"quoted cells, and a name that holds the delimiter",
        "\"sample\",\"hcr\",\"hc\",\"mrs\",\"ms\"\n\"Perfil B, 12 cm\",\"2\",1,\"1\",2\n", "\"Perfil B, 12 cm\",2,0,0.5,0\n"},
    {"units converted: Hcr in T against Hc in mT, Mrs in emu against Ms in mAm²",
        "sample;Hcr [T];d_Hcr [mT];Hc [mT];Mrs [emu];Ms [mAm2]\nA;0,003;0,1;1;1;4\n",
        "A,3,0.099999905,0.25,0\n"}, // as Hcr 3 ± 0.1 and Hc 1 in one unit give
    {"Oe against mT and emu/g against Am²/kg",
        "sample,Hcr [Oe],Hc [mT],Mrs [emu/g],Ms [Am2/kg]\nA,30,1,1,4\n", "A,3,0,0.25,0\n"},
    {"the same unit in other spellings needs no conversion",
        "sample;Hcr [µT];Hc [uT];Mrs [mA m^2];Ms [mAm²]\nA;6;2;1;4\n", "A,3,0,0.25,0\n"},
    {"ratios, as --csv writes them; a clamped error and a negative ratio",
        "sample,hcr_hc,d_hcr_hc,mrs_ms,d_mrs_ms\nA,2.2266011,0.09809911,0.21379311,0.009847298\n"
        "B,1.5,1.5,0.25,0\nC,-1.5,-1.5,0.5,0.1\n",
        "A,2.2266011,0.09809911,0.21379311,0.009847298\nB,1.5,1.5,0.25,0\nC,-1.5,-1.5,0.5,0.1\n"},
    {"a name keeps its blanks, so that what --csv wrote reads back; lone CR line ends",
        "sample,hcr,hc,mrs,ms\r  B 1 ,3,2,1,4\r", "  B 1 ,1.5,0,0.25,0\n"},
    {"no sample column: unnamed samples", "Bc,Bcr,Mr,Ms\n2,3,1,4\n", ",1.5,0,0.25,0\n"},
    {"empty or NaN values leave a sample out; empty errors are 0; empty rows are passed over",
        "sample,hcr,d_hcr,hc,mrs,ms\nA1,3,,2,1,4\n,,,,,\nB7,NaN,1,2,1,4\nC3,3,nan,2,,4\n,3,1,,1,4\nD,3,0,2,1,4\n",
        "A1,1.5,0,0.25,0\nD,1.5,0,0.25,0\nleft out 3: B7@4 C3@5 @6"},
    {"extra empty cells after a row are ignored", "sample,hcr,hc,mrs,ms\nA,3,2,1,4,,\n", "A,1.5,0,0.25,0\n"},
    {"a rejected row leaves no name behind", "sample,hcr,hc,mrs,ms\nA,3,0,1,4\nB,3,2,1,4\n", "B,1.5,0,0.25,0\nleft out 1: A@2"},
    {"blank lines and a separator before the header are passed over",
        "\r\n \t\r\n>>>>>>>>>>\r\nsample;Hcr;Hc;Mrs;Ms\r\nA;3;2;1;4\r\n", "A,1.5,0,0.25,0\n"},
    {"a header only", "sample,hcr_hc,mrs_ms\n", ""},
    // Bad input.
    {"a value missing from the header", "sample,hcr,d_hc,mrs,ms\nA,1,2,3,4\n", "!101 Missing column hc 2600:0002"},
    {"a ratio missing from the header", "sample,hcr_hc\nA,1\n", "!101 Missing column mrs_ms 2600:0002"},
    {"two columns of one meaning", "sample,hcr,Hcr [mT],hc,mrs,ms\n", "!109 Duplicate column Hcr [mT] 2600:0001"},
    {"a cell that is not a number", "sample;Hcr;Hc;Mrs;Ms\nA;1;2;3;4\nB;1;2;x3;4\n",
        "!102 Not a number in line 3, column Mrs 2600:0005"},
    {"a decimal comma in a comma CSV makes more cells", "sample,hcr,hc,mrs,ms\nA,1,5,2,3,4\n",
        "!103 More cells than columns in line 2 2600:0004"},
    {"units that do not convert", "sample,Hcr [mT],Hc [A/m],Mrs,Ms\nA,1,2,3,4\n",
        "!106 Units do not match in columns Hcr [mT] and Hc [A/m] 2600:0003"},
    {"moment against mass-normalised moment", "sample,Hcr,Hc,Mrs [Am2],Ms [Am2/kg]\n",
        "!106 Units do not match in columns Mrs [Am2] and Ms [Am2/kg] 2600:0003"},
    {"not text", "sample,hcr,hc,mrs,ms\nA,1,2,3,4\n\x7F\x45LF\x02\x01\x01\n", "!105 Not a text file in line 3 2600:00F0"},
    {"an unclosed quotation", "sample,hcr,hc,mrs,ms\n\"A,1,2,3,4\n", "!108 Unclosed quotation in line 2 2600:00F3"},
    {"a value beyond the single range", "sample,hcr,hc,mrs,ms\nA,1e39,2,3,4\n", "!6 Overflow 2100:0002"},
};

TEST(DelimitedTable, Shapes)
{
    // The results are compared as text, so a change in the last printed digit of a ratio fails the
    // case.
    for (const TableCase& c : delimitedCases)
        EXPECT_EQ(read(c.bytes), c.expected) << c.what;
}

// A specimens table with the columns of data model 3.0 that matter here.
constexpr std::string_view specimensHeader
    = "tab\tspecimens\n"
      "specimen\tsample\thyst_bc\trem_bcr\thyst_bcr\thyst_mr_moment\thyst_ms_moment\thyst_mr_mass\thyst_ms_mass\t"
      "hyst_bcr_bc\thyst_mr_ms\tresult_quality\tmethod_codes\n";

std::string specimens(std::string_view records) { return std::string(specimensHeader) + std::string(records); }

// Each entry is a description, the bytes and the expected text. In the case of split records, sp1
// has Hc (0.01 + 0.03) / 2 = 0.02 and Mr 2e-6, hence 0.05 / 0.02 = 2.5 and 2e-6 / 1e-5 = 0.2. In
// the preference case the columns passed over would give 2 and 0.5 in place of 3 and 0.25, so a
// wrong choice shows. Records of bad quality and specimens without values vanish silently; only
// incomplete or unusable ones are noted.
const std::string magicCases[][3] = {
    {"3.0 specimens, one record a specimen",
        specimens("sp1\ts1\t0.0203\t\t0.0452\t3.1e-6\t1.45e-5\t\t\t\t\tg\tLP-HYS\n"), "sp1,2.226601,0,0.2137931,0\n"},
    {"values split over records of one specimen, means of repeated ones; first appearance orders",
        specimens("sp2\ts\t\t\t\t\t\t\t\t2\t0.5\t\t\n"
                  "sp1\ts\t0.01\t\t\t1e-6\t\t\t\t\t\t\tLP-HYS\n"
                  "sp1\ts\t0.03\t\t\t3e-6\t1e-5\t\t\t\t\t\tLP-HYS\n"
                  "sp1\ts\t\t\t0.05\t\t\t\t\t\t\t\tLP-BCR-BF\n"),
        "sp2,2,0,0.5,0\nsp1,2.5,0,0.2,0\n"},
    {"rem_bcr before hyst_bcr, moment before mass",
        specimens("sp1\ts\t0.02\t0.06\t0.04\t1e-6\t4e-6\t1\t2\t\t\t\t\n"), "sp1,3,0,0.25,0\n"},
    {"mass-normalised only",
        specimens("sp1\ts\t0.02\t\t0.04\t\t\t0.003\t0.012\t\t\t\t\n"), "sp1,2,0,0.25,0\n"},
    {"the ratios where no values are complete",
        specimens("sp1\ts\t0.02\t\t\t\t\t\t\t3.5\t0.1\t\t\n"), "sp1,3.5,0,0.1,0\n"},
    {"bad results left out, specimens without values passed over, incomplete ones noted",
        specimens("sp1\ts\t0.02\t\t0.04\t1e-6\t4e-6\t\t\t\t\tb\t\n"
                  "sp0\ts\t\t\t\t\t\t\t\t\t\tg\tLP-DIR-AF\n"
                  "sp2\ts\t0.02\t\t\t1e-6\t4e-6\t\t\t\t\t\t\n"
                  "sp3\ts\tNaN\t\t\t\t\t\t\t\t\t\t\n"),
        "left out 1: sp2@5"},
    {"2.5 rmag_hysteresis, CR LF",
        "tab\trmag_hysteresis\r\ner_specimen_name\thysteresis_bc\thysteresis_bcr\thysteresis_mr_moment\t"
        "hysteresis_ms_moment\r\nsp1\t0.02\t0.05\t1e-6\t5e-6\r\n",
        "sp1,2.5,0,0.2,0\n"},
    {"an upload file: the specimens table among others",
        "tab\tlocations\nlocation\tlat_s\nL1\t10\n>>>>>>>>>>\n"
            + specimens("sp1\ts1\t0.02\t\t0.03\t1e-6\t2e-6\t\t\t\t\t\t\n")
            + ">>>>>>>>>>\ntab\tsites\nsite\thyst_bc\nS1\tx\n",
        "sp1,1.5,0,0.5,0\n"},
    // Bad input.
    {"no hysteresis columns", "tab\tspecimens\nspecimen\tdir_dec\nsp1\t10\n",
        "!104 No hysteresis columns 2500:0010"},
    {"an upload file without a hysteresis table", "tab\tsites\nsite\thyst_bc\nS1\t1\n>>>>>>>>>>\ntab\tlocations\nlocation\n",
        "!104 No hysteresis columns 2500:0010"},
    {"no specimen column", "tab\tspecimens\nhyst_bc\n0.02\n", "!101 Missing column specimen 2500:0011"},
    {"a cell that is not a number",
        specimens("sp1\ts\t0.02\t\t0.03\t1e-6\t2e-6\t\t\t\t\t\t\nsp2\ts\t0,02\t\t\t\t\t\t\t\t\t\t\n"),
        "!102 Not a number in line 4, column hyst_bc 2500:0012"},
    {"a record with more cells than the header", specimens("sp1\ts\t1\t2\t3\t4\t5\t6\t7\t8\t9\t\t\tx\n"),
        "!103 More cells than columns in line 3 2500:0001"},
    {"not text", specimens("sp1\x03\n"), "!105 Not a text file in line 3 2500:00F0"},
    {"a record without a specimen name is left out, not gathered under the name \"\"",
        specimens("sp1\ts\t0.02\t\t0.04\t1e-6\t4e-6\t\t\t\t\t\t\n\ts\t0.02\t\t0.04\t1e-6\t4e-6\t\t\t\t\t\t\n"),
        "sp1,2,0,0.25,0\nleft out 1: @4"},
    {"a specimen whose Hc or Ms is 0, or below the single range, is left out",
        specimens("sp1\ts\t0\t\t0.04\t1e-6\t4e-6\t\t\t\t\t\t\nsp2\ts\t0.02\t\t0.04\t1e-6\t1e-50\t\t\t\t\t\t\n"
                  "sp3\ts\t0.02\t\t0.04\t1e-6\t4e-6\t\t\t\t\t\t\n"),
        "sp3,2,0,0.25,0\nleft out 2: sp1@3 sp2@4"},
    {"the notes in the order of their lines, unnamed records among the specimens",
        specimens("sp1\ts\t0\t\t0.04\t1e-6\t4e-6\t\t\t\t\t\t\n\ts\t0.02\t\t\t\t\t\t\t\t\t\t\n"
                  "sp2\ts\t0.02\t\t\t\t\t\t\t\t\t\t\n\ts\t0.02\t\t\t\t\t\t\t\t\t\t\n"),
        "left out 4: sp1@3 @4 sp2@5 @6"},
    {"two byte-order marks, blank lines and a separator before the first table",
        "\xEF\xBB\xBF\xEF\xBB\xBF\n\n>>>>>>>>>>\n" + specimens("sp1\ts1\t0.02\t\t0.03\t1e-6\t2e-6\t\t\t\t\t\t\n"),
        "sp1,1.5,0,0.5,0\n"},
};

TEST(MagicTable, Shapes)
{
    for (const auto& c : magicCases)
        EXPECT_EQ(read(c[1]), c[2]) << c[0];
}

// A case whose bytes are built, and so must be held.
struct BuiltCase {
    const char* what;
    // A std::string also keeps a NUL in the middle, provided that it is built with an explicit
    // length.
    std::string bytes;
    std::string_view expected;
};

// The same report, "Duplicate column", from every table reader, for a
// column that the reader uses; a column no reader uses may be repeated.
TEST(TableInput, ADuplicatedColumnIsReportedByEveryReader)
{
    // The message names the later of the two columns as the file spells it: "name" and "sample"
    // mean the same, and "sample" is reported. That case has no data row, so the check belongs to
    // the header. The location tells the readers apart, 2600 for delimited tables and 2500 for
    // MagIC ones.
    const BuiltCase cases[] = {
        {"delimited, a value", "sample;Hc;Hcr;Mrs;Ms;Hc\nA;1;2;3;4;5\n", "!109 Duplicate column Hc 2600:0001"},
        {"delimited, the sample", "name,hcr,hc,mrs,ms,sample\n", "!109 Duplicate column sample 2600:0001"},
        {"specimens, a value",
            "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_bc\thyst_mr_moment\thyst_ms_moment\nsp1\t1\t2\t3\t4\t5\n",
            "!109 Duplicate column hyst_bc 2500:0002"},
        {"specimens, the specimen", "tab\tspecimens\nspecimen\thyst_bc\tspecimen\nsp1\t1\tsp2\n",
            "!109 Duplicate column specimen 2500:0002"},
        {"rmag_hysteresis", "tab\trmag_hysteresis\ner_specimen_name\thysteresis_bcr\thysteresis_bcr\nsp1\t1\t2\n",
            "!109 Duplicate column hysteresis_bcr 2500:0002"},
        {"measurements, the moment",
            "tab\tmeasurements\nspecimen\tmethod_codes\tmagn_moment\tmeas_field_dc\tmagn_moment\ns\tLP-HYS\t1\t1\t1\n",
            "!109 Duplicate column magn_moment 2500:0002"},
        {"a column no reader uses",
            "tab\tspecimens\nspecimen\tdescription\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\tdescription\n"
            "sp1\tx\t1\t2\t1\t4\ty\n",
            "sp1,2,0,0.25,0\n"},
    };
    for (const BuiltCase& c : cases)
        EXPECT_EQ(read(c.bytes), c.expected) << c.what;
}

// Bytes that once gave a report about something else ("More cells than
// columns" for a header, "Input past end of file" from the measurement
// file's reader) give the report of what is wrong.
TEST(TableInput, ReportsSayWhatIsWrong)
{
    // Five real columns to which the loop adds maximumCells more, so the header exceeds the limit
    // whatever its value. The added names are numbered to keep them distinct, which rules out a
    // duplicate column as the cause of the failure.
    std::string wideMagic = "tab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment";
    std::string wideDelimited = "sample;Hcr;Hc;Mrs;Ms";
    for (std::size_t i = 0; i < TableTokenizer::maximumCells; ++i) {
        wideMagic += "\tc" + std::to_string(i);
        wideDelimited += ";c" + std::to_string(i);
    }
    // Here the header is within the limit and only the row is too wide: each added semicolon opens
    // one more cell, and the last holds 5. The row also has more cells than columns, but the cell
    // limit is what must be reported.
    const std::string wideRow = "sample;Hcr;Hc;Mrs;Ms\nA;1;2;3;4" + std::string(TableTokenizer::maximumCells, ';') + "5\n";
    const BuiltCase cases[] = {
        {"a MagIC header over the cell limit", wideMagic + "\nsp1\t1\t2\t3\t4\n", "!107 Line too long in line 2 2500:00F2"},
        {"a delimited header over the cell limit", wideDelimited + "\nA;1;2;3;4\n",
            "!107 Line too long in line 1 2600:00F2"},
        {"a row over the cell limit", wideRow, "!107 Line too long in line 2 2600:00F2"},
        {"a NUL in a MagIC first line", std::string("tab\tspec\0imens\nspecimen\thyst_bc\nsp1\t1\n", 38),
            "!105 Not a text file in line 1 2500:00F0"},
        {"a NUL in a delimited header", std::string("sample;Hcr;Hc\0;Mrs;Ms\nA;1;2;3;4\n", 32),
            "!105 Not a text file in line 1 2600:00F0"},
        {"a control character after blank lines", "\n\ntab\tspecimens\x02\nspecimen\n",
            "!105 Not a text file in line 3 2500:00F0"},
        {"two byte-order marks", "\xEF\xBB\xBF\xEF\xBB\xBFsample;Hcr;Hc;Mrs;Ms\nA;3;2;1;4\n", "A,1.5,0,0.25,0\n"},
        {"a leading separator",
            ">>>>>>>>>>\ntab\tspecimens\nspecimen\thyst_bc\thyst_bcr\thyst_mr_moment\thyst_ms_moment\nsp1\t2\t3\t1\t4\n",
            "sp1,1.5,0,0.25,0\n"},
        {"only a separator: the measurement file, as before", ">>>>>>>>>>\n", "!62 Input past end of file 2000:0003"},
    };
    for (const BuiltCase& c : cases)
        EXPECT_EQ(read(c.bytes), c.expected) << c.what;
}

// The line peeked at is past blank lines and separators, and the reader
// still sees every byte.
TEST(PeekedSource, BlankLinesAndSeparatorsBeforeTheFirstLineArePassedOver)
{
    // A byte-order mark alone on a line counts as blank, but one directly before text stays part
    // of the first line. ">>>> a" is passed over as a separator, whereas ">>> b", with one sign
    // fewer, is an ordinary line. If only blank lines exist, the first line is empty and still
    // complete.
    const std::string_view cases[][2] = {
        {"\r\n\r\n  \t\rtab\tsites\nx", "tab\tsites"},
        {"\xEF\xBB\xBF\n>>>>>>>>>>\r\n  >>>>\nsample;hc\r\n", "sample;hc"},
        {"\xEF\xBB\xBF" "AMO,x\r\n", "\xEF\xBB\xBF" "AMO,x"},
        {"\n\n", ""},
        {">>>> a\n>>> b\n", ">>> b"},
    };
    for (const auto& [bytes, line] : cases) {
        PipeSource pipe(bytes);
        PeekedSource peeked(pipe);
        EXPECT_EQ(peeked.firstLine(), line) << bytes;
        EXPECT_TRUE(peeked.firstLineComplete());
        std::string seen;
        // Smaller than the stretch that was peeked at, so the held bytes have to come out
        // correctly over several reads.
        unsigned char buffer[3];
        for (std::size_t count; (count = peeked.read(buffer)) > 0;)
            seen.append(reinterpret_cast<const char*>(buffer), count);
        EXPECT_EQ(seen, bytes);
    }
}

// A cell's number is the numeric item's value of the same text, bit for bit
// and failure for failure: for the shortest forms of random singles, long
// and padded forms, more digits than are used, and the ends of the range.
TEST(TableNumber, SameValueAsTheNumericItem)
{
    // The fixed texts sit at the edges. 3.4028235e38 still rounds to the largest single and
    // 3.4028236e38 lies past the point where rounding overflows; 1e-46 is less than half the
    // smallest single, which is about 1.4e-45. The others try signs, bare points, padded exponents
    // and more digits than a single can hold.
    std::vector<std::string> texts = {"0", "-0", "+.5", "5.", "007.50", "0.000000000000000000000000000000000000001",
        "123456789012345678901234567890", "0.1234567890123456789012345", "1e39", "3.4028235e38", "3.4028236e38",
        "1e-46", "1.4e-45", "1e+000001", "2.5E-3", "1e1234567", "-1e-1234567", "18446744073709551615"};
    // A fixed seed gives the same texts on every run, so a failure can be repeated.
    std::mt19937_64 random(7);
    for (int i = 0; i < 200000; ++i) {
        // The low 32 bits are taken as the bit pattern of a single, which spreads the values over
        // all exponents, subnormals included. Drawing from a numeric interval would hardly reach
        // the small ones. Patterns for infinities and NaNs are skipped below.
        const float f = std::bit_cast<float>(static_cast<std::uint32_t>(random()));
        if (!std::isfinite(f))
            continue;
        char digits[64];
        // to_chars writes no terminating NUL, so the string is built from the start of the buffer
        // and the returned end.
        texts.emplace_back(digits, std::to_chars(digits, digits + sizeof digits, f).ptr);
        // Every eighth round also adds the same value with 20 digits after the point, far more
        // than the shortest form needs.
        if (i % 8 == 0)
            texts.emplace_back(digits, std::to_chars(digits, digits + sizeof digits, static_cast<double>(f),
                                           std::chars_format::scientific, 20).ptr);
    }
    // Turns either result into comparable text: the bits of the value, which keep -0 apart from 0,
    // or "!" and the location of the failure. Two conversions agree only if both succeed with the
    // same bits or both fail at the same place.
    auto outcome = [](auto convert) {
        try {
            return std::to_string(std::bit_cast<std::uint32_t>(convert()));
        } catch (const FatalError& error) {
            return "!" + formatLocation(error.location());
        }
    };
    for (const std::string& text : texts) {
        const std::string item = outcome([&] { return convertNumericItem(text); });
        const std::string cell = outcome([&] {
            // A start value that differs from the usual results, so a reader that reports Number
            // without storing anything is caught by the comparison. On overflow the call throws,
            // the expectation is skipped and outcome records the location.
            float value = -1.0f;
            EXPECT_EQ(readCellNumber(text, DecimalComma::Refused, value), CellNumber::Number) << text;
            return value;
        });
        // Stops at the first difference; with some 200000 texts, one fault could otherwise fill
        // the report.
        ASSERT_EQ(cell, item) << text;
        std::string withComma = text;
        // The same number with a decimal comma has to give the same bits when commas are allowed.
        // Texts without a point stay as they are, so this mode is tried on plain integers too.
        std::replace(withComma.begin(), withComma.end(), '.', ',');
        const std::string commaCell = outcome([&] {
            float value = -1.0f;
            EXPECT_EQ(readCellNumber(withComma, DecimalComma::Allowed, value), CellNumber::Number) << withComma;
            return value;
        });
        ASSERT_EQ(commaCell, item) << withComma;
    }
}

TEST(TableNumber, WhatIsNotANumber)
{
    // With the comma refused, "1,5" is rejected here, although the comma mode would take it as
    // 1.5. "inf" is no number either, unlike NaN, which counts as missing.
    for (std::string_view text : {"12abc", "&HFF", "1,234.5", "inf", "1e", "1e+", ".", "-", "1.2.3", "1 2", "0x10", "3%",
             "1d3", "1,5"}) {
        float value = 0.0f;
        EXPECT_EQ(readCellNumber(text, DecimalComma::Refused, value), CellNumber::NotANumber) << text;
    }
    // Missing is kept apart from NotANumber because the readers act differently on them: a missing
    // value leaves the sample out or makes an error 0, while a cell that is not a number stops the
    // reading with message 102.
    for (std::string_view text : {"", "   ", "NaN", "nan", "-NaN"}) {
        float value = 0.0f;
        EXPECT_EQ(readCellNumber(text, DecimalComma::Allowed, value), CellNumber::Missing) << text;
    }
}

} // namespace
} // namespace hysgraf
