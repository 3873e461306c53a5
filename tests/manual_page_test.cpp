// The manual pages against the program they describe, in Portuguese and in
// English alike: every option that --help lists has an entry under the
// options, every message of the report table and every exit status an
// entry of its own, and the report example is what the program prints.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "ProcessRunner.h"
#include "common/FatalError.h"
#include "driver/OutputKinds.h"
#include "driver/Program.h"

namespace hysgraf {
namespace {

using test::readFile;
using test::runHysgraf;
using test::sourceDirectory;
using test::TemporaryDirectory;

struct ManualPage {
    const char* path; // under the source directory
    // Section headings as they stand in the source.
    const char* options;
    const char* exitStatus;
    const char* diagnostics;
};

constexpr ManualPage manualPages[] = {
    {"docs/man/pt/hysgraf.1", "OP\\(,C\\(~OES", "\"STATUS DE SA\\('IDA\"", "DIAGN\\('OSTICO"},
    {"docs/man/en/hysgraf.1", "OPTIONS", "\"EXIT STATUS\"", "DIAGNOSTICS"},
};

// Text with the escapes that print nothing dropped (font changes, \& and
// \%) and \- read as a hyphen-minus, \e as a backslash.
std::string unescaped(std::string_view text)
{
    std::string result;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '\\' || i + 1 == text.size()) {
            result += text[i];
            continue;
        }
        const char escape = text[++i];
        if (escape == 'f')
            ++i; // \fB, \fI, \fR, \fP
        else if (escape == '-')
            result += '-';
        else if (escape == 'e')
            result += '\\';
    }
    return result;
}

// A line of roff as it reads. The arguments of a font macro are blank
// separated, a quoted one keeping its blanks; .B and .I join them with a
// blank, .BR, .IB and their kin run them together.
std::string plainText(std::string_view line)
{
    if (!line.starts_with('.'))
        return unescaped(line);
    const std::size_t nameEnd = std::min(line.find(' '), line.size());
    const std::string_view macro = line.substr(1, nameEnd - 1);
    std::vector<std::string> arguments;
    std::string argument;
    bool quoted = false;
    bool inArgument = false;
    for (char c : line.substr(nameEnd)) {
        if (c == '"') {
            quoted = !quoted;
            inArgument = true;
        } else if (c == ' ' && !quoted) {
            if (inArgument)
                arguments.push_back(unescaped(argument));
            argument.clear();
            inArgument = false;
        } else {
            argument += c;
            inArgument = true;
        }
    }
    if (inArgument)
        arguments.push_back(unescaped(argument));
    std::string text;
    for (const std::string& word : arguments) {
        if (!text.empty() && macro.size() == 1)
            text += ' ';
        text += word;
    }
    return text;
}

// The source lines of one part, from a line of the marker and the heading
// to the next line of the marker.
std::vector<std::string> partLines(const std::string& page, std::string_view marker, std::string_view heading)
{
    std::istringstream stream(page);
    std::vector<std::string> lines;
    bool inside = false;
    for (std::string line; std::getline(stream, line);) {
        if (line.starts_with(marker)) {
            inside = std::string_view(line).substr(marker.size()) == heading;
            continue;
        }
        if (inside)
            lines.push_back(line);
    }
    return lines;
}

// The source lines of one section, from its .SH line to the next.
std::vector<std::string> sectionLines(const std::string& page, std::string_view heading)
{
    return partLines(page, ".SH ", heading);
}

// The source lines under a comment ".\" ---- HEADING", to the next such.
std::vector<std::string> commentedLines(const std::string& page, std::string_view heading)
{
    return partLines(page, ".\\\" ---- ", heading);
}

// The tags of a section's .TP entries, as plain text.
std::vector<std::string> entryTags(const std::vector<std::string>& lines)
{
    std::vector<std::string> tags;
    for (std::size_t i = 0; i + 1 < lines.size(); ++i) {
        if (lines[i] == ".TP")
            tags.push_back(plainText(lines[i + 1]));
    }
    return tags;
}

// The words of a text split at blanks, commas, "=" and "|".
std::vector<std::string> words(std::string_view text)
{
    std::vector<std::string> result;
    std::string word;
    for (char c : std::string(text) + ' ') {
        if (c == ' ' || c == ',' || c == '=' || c == '|') {
            if (!word.empty())
                result.push_back(word);
            word.clear();
        } else {
            word += c;
        }
    }
    return result;
}

// The options of --help: in each line that begins with blanks and "-", the
// words that begin with "-" before the description, which stands two blanks
// further on ("  -o, --output ARQUIVO  grava ..." gives -o and --output).
std::set<std::string> helpOptions(const std::string& help)
{
    std::set<std::string> options;
    std::istringstream stream(help);
    for (std::string line; std::getline(stream, line);) {
        const std::size_t start = line.find_first_not_of(' ');
        if (start == 0 || start == std::string::npos || line[start] != '-')
            continue;
        const std::string names = line.substr(start, line.find("  ", start) - start);
        for (const std::string& word : words(names)) {
            if (word.starts_with("-"))
                options.insert(word);
        }
    }
    return options;
}

bool hasTagWithWord(const std::vector<std::string>& tags, std::string_view word)
{
    for (const std::string& tag : tags) {
        for (const std::string& tagWord : words(tag)) {
            if (tagWord == word)
                return true;
        }
    }
    return false;
}

bool hasTag(const std::vector<std::string>& tags, std::string_view text)
{
    for (const std::string& tag : tags) {
        if (tag == text)
            return true;
    }
    return false;
}

TEST(ManualPage, EveryOptionOfTheHelpHasAnEntry)
{
    TemporaryDirectory directory;
    const auto help = runHysgraf({"--help"}, directory.path());
    ASSERT_EQ(help.exitStatus, 0);
    const std::set<std::string> options = helpOptions(help.out);
    ASSERT_TRUE(options.contains("--csv") && options.contains("-o") && options.contains("--")) << help.out;

    for (const ManualPage& page : manualPages) {
        const std::vector<std::string> tags = entryTags(sectionLines(readFile(sourceDirectory() / page.path), page.options));
        for (const std::string& option : options)
            EXPECT_TRUE(hasTagWithWord(tags, option)) << page.path << ": no entry for " << option;
    }
}

TEST(ManualPage, EveryMessageAndExitStatusHasAnEntry)
{
    for (const ManualPage& page : manualPages) {
        const std::string text = readFile(sourceDirectory() / page.path);
        const std::vector<std::string> diagnostics = entryTags(sectionLines(text, page.diagnostics));
        for (int code = 0; code < 256; ++code) {
            // Codes without a message of their own share the text of 0.
            const std::string_view message = messageText(static_cast<ErrorCode>(code));
            if (message == messageText(static_cast<ErrorCode>(0)))
                continue;
            EXPECT_TRUE(hasTag(diagnostics, message)) << page.path << ": no entry for \"" << message << "\"";
        }
        const std::vector<std::string> statuses = entryTags(sectionLines(text, page.exitStatus));
        for (ExitStatus status : {ExitStatus::Success, ExitStatus::FatalErrorReported, ExitStatus::Usage})
            EXPECT_TRUE(hasTag(statuses, std::to_string(static_cast<int>(status)))) << page.path;
    }
}

// The kinds of -o as the table of output kinds has them: each extension in
// bold in the paragraph on the kind from the name, each word of --format in
// bold in its entry (".B word" or ".BR word ,").
TEST(ManualPage, EveryOutputKindIsListed)
{
    const auto inBold = [](const std::vector<std::string>& lines, std::string_view word) {
        for (const std::string& line : lines) {
            std::istringstream words(line);
            std::string macro, first;
            words >> macro >> first;
            if ((macro == ".B" || macro == ".BR") && first == word)
                return true;
        }
        return false;
    };
    for (const ManualPage& page : manualPages) {
        const std::string text = readFile(sourceDirectory() / page.path);
        const std::vector<std::string> byName = commentedLines(text, "-o: the kind from the name");
        const std::vector<std::string> byFormat = commentedLines(text, "--format");
        for (const OutputKindRow& row : outputKinds()) {
            EXPECT_TRUE(inBold(byFormat, row.name)) << page.path << ": --format without " << row.name;
            for (std::string_view extension : row.extensions)
                if (!extension.empty())
                    EXPECT_TRUE(inBold(byName, extension)) << page.path << ": -o without " << extension;
        }
    }
}

TEST(ManualPage, TheReportExampleIsWhatTheProgramPrints)
{
    TemporaryDirectory directory;
    const auto result = runHysgraf({"data"}, directory.path());
    ASSERT_EQ(result.exitStatus, 1);
    const std::string report = result.out.substr(result.out.find_first_not_of("\r\n"));
    const std::string line = report.substr(0, report.find_first_of("\r\n"));
    ASSERT_NE(line.find(" in module HYSGRAF  at address "), std::string::npos) << line;

    for (const ManualPage& page : manualPages) {
        bool found = false;
        for (const std::string& source : sectionLines(readFile(sourceDirectory() / page.path), page.diagnostics))
            found = found || source == line;
        EXPECT_TRUE(found) << page.path << ": the report example is not \"" << line << "\"";
    }
}

} // namespace
} // namespace hysgraf
