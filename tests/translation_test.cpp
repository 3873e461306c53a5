// Filling a translated pattern: a catalog is text from outside the program,
// so a translation with too many or too few "{}" may lose a word but never
// reads past the values it is given. The LANGUAGE list keeps only language
// names.
#include <gtest/gtest.h>

#include <initializer_list>
#include <string>
#include <string_view>

#include "ProcessRunner.h"
#include "common/Translation.h"
#include "driver/Language.h"

namespace hysgraf {
namespace {

TEST(Translation, FillInReplacesEachPlaceholderByTheNextValue)
{
    struct Case {
        const char* pattern;
        std::initializer_list<std::string_view> values;
        const char* expected;
    };
    const Case cases[] = {
        {"a figura {} não é escrita", {"PNG"}, "a figura PNG não é escrita"},
        {"{} e {}", {"um", "dois"}, "um e dois"},
        {"sem valores", {}, "sem valores"},
        {"{} sobra: {}", {"um"}, "um sobra: {}"}, // more "{}" than values
        {"falta", {"um", "dois"}, "falta"}, // more values than "{}"
        {"{{}}", {"x"}, "{x}"}, // the first "{}" pair only
        {"{}", {"{}"}, "{}"}, // a value is never read as a pattern
        {"fim {", {"x"}, "fim {"}, // a brace at the end
    };
    for (const Case& c : cases)
        EXPECT_EQ(fillIn(c.pattern, c.values), c.expected) << c.pattern;
}

TEST(Translation, WithoutACatalogTheTextsAreTheMessageIds)
{
    // The unit tests never choose a locale: the C locale's texts.
    EXPECT_STREQ(translated("nada foi gravado"), "nada foi gravado");
    EXPECT_STREQ(translatedPlural("só {} figura", "só {} figuras", 1), "só {} figura");
    EXPECT_STREQ(translatedPlural("só {} figura", "só {} figuras", 2), "só {} figuras");
    EXPECT_STREQ(translatedInContext("marca decimal", ","), ",");
}

// GNU gettext joins each entry of LANGUAGE to the catalog directory: only
// language names may stay, so that no entry reads a file outside it.
TEST(Translation, OnlyLanguageNamesOfLanguageAreKept)
{
    // An absolute entry names a place of the test's own.
    const test::TemporaryDirectory directory;
    const std::string absolute = (directory.path() / "x").string();
    struct Case {
        std::string list;
        std::string expected;
    };
    const Case cases[] = {
        {"pt_BR:pt:en", "pt_BR:pt:en"},
        {"en_US.UTF-8@euro", "en_US.UTF-8@euro"},
        {"pt_BR:../../../x:en", "pt_BR:en"}, // out of the catalog directory
        {absolute, ""}, // an absolute path
        {"..:.:en", "en"}, // the directory above, or the catalog directory itself
        {"::en::", "en"}, // empty entries
        {"1x:_x:en", "en"}, // not starting with a letter
        {"en*x:pt", "pt"}, // a character no locale name has
        {"", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(acceptedLanguages(c.list), c.expected) << c.list;
}

} // namespace
} // namespace hysgraf
