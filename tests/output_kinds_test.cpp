// The table of output kinds against what lists them: the run plan, --help
// and the bash completion (the manual pages: manual_page_test.cpp).

#include <gtest/gtest.h>

#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessRunner.h"
#include "driver/CommandLine.h"
#include "driver/OutputKinds.h"
#include "driver/RunPlan.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

// Changes only the ASCII letters a to z, whatever the locale, so a dot or a digit stays: ".png"
// gives ".PNG".
std::string upperCase(std::string_view text)
{
    std::string upper(text);
    for (char& c : upper)
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    return upper;
}

// Plans inside the test process, without starting the program. A wrong action is only recorded,
// since EXPECT does not return, and the result is empty when planRun gives no plan, so callers
// check it before use.
std::optional<RunPlan> planOf(std::vector<std::string_view> arguments)
{
    const CommandLine line = parseCommandLine(arguments);
    EXPECT_EQ(line.action, Action::Run);
    return planRun(line).plan;
}

TEST(OutputKinds, EveryNameAndExtensionLeadsToItsKind)
{
    std::set<OutputKind> kinds;
    for (const OutputKindRow& row : outputKinds()) {
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(kinds.insert(row.kind).second) << "a kind with two rows";
        // Addresses are compared, so each lookup must lead to the row in the table itself, not to
        // an equal copy.
        EXPECT_EQ(&outputKind(row.kind), &row);
        EXPECT_EQ(outputKindNamed(row.name), &row);
        EXPECT_EQ(outputKindNamed(row.shown), &row);
        EXPECT_EQ(row.shown, upperCase(row.name));
        // Without an extension the loop below would check nothing and still pass.
        ASSERT_FALSE(row.extensions.empty());
        for (std::string_view extension : row.extensions) {
            // Both cases of each extension are tried: ".png" gives "d.png" and "D.PNG". An empty
            // extension would give the bare names "d" and "D".
            for (const std::string& name : {"d" + std::string(extension), "D" + upperCase(extension)}) {
                SCOPED_TRACE(name);
                EXPECT_EQ(kindOfName(name), row.kind);
                const std::optional<RunPlan> plan = planOf({"-o", name, "x"});
                ASSERT_TRUE(plan && plan->figure);
                EXPECT_EQ(plan->figure->kind, row.kind);
                EXPECT_EQ(plan->drawsScreen(), row.canvas == FigureCanvas::Screen);
            }
        }
        const std::string format = "--format=" + std::string(row.name);
        // The file name is the same for each row, so only --format can make the planned kind
        // differ.
        const std::optional<RunPlan> plan = planOf({format, "-o", "figura.dat", "x"});
        ASSERT_TRUE(plan && plan->figure);
        EXPECT_EQ(plan->figure->kind, row.kind);
        EXPECT_NE(row.write, nullptr);
    }
    EXPECT_EQ(outputKindNames(), "png, svg ou pdf");
    EXPECT_EQ(outputKindExtensions(), ".png, .svg ou .pdf");
}

TEST(OutputKinds, HelpAndCompletionListEveryKind)
{
    TemporaryDirectory directory;
    const auto help = runHysgraf({"--help"}, directory.path());
    ASSERT_EQ(help.exitStatus, 0);
    EXPECT_NE(help.out.find(outputKindsHelp()), std::string::npos) << help.out;
    for (const OutputKindRow& row : outputKinds())
        for (std::string_view extension : row.extensions)
            if (!extension.empty())
                EXPECT_NE(help.out.find(" " + std::string(extension) + " "), std::string::npos) << extension;
    EXPECT_NE(help.out.find("--format TIPO     " + outputKindNames() + ":"), std::string::npos) << help.out;

    // The completion offers exactly the words of --format.
    const std::string completion = readFile(sourceDirectory() / "packaging/hysgraf.bash");
    const std::size_t format = completion.find("--format)");
    ASSERT_NE(format, std::string::npos);
    // The 4 skips -W, the space and the opening quote, so the substring runs from the first letter
    // of the list to just before the closing quote.
    const std::size_t open = completion.find("-W '", format) + 4;
    std::istringstream offered(completion.substr(open, completion.find('\'', open) - open));
    // Sets make the order of the words irrelevant, while a word missing on either side still fails
    // the comparison.
    std::set<std::string> words, names;
    for (std::string word; offered >> word;)
        words.insert(word);
    for (const OutputKindRow& row : outputKinds())
        names.insert(std::string(row.name));
    EXPECT_EQ(words, names);
}

} // namespace
} // namespace hysgraf
