/*
 * Sets up gettext once: filters the LANGUAGE variable, takes the message locale from the
 * environment, then binds the domain to a catalog directory. The filtered list goes back into the
 * environment first, because gettext reads LANGUAGE from there when it looks a text up.
 */
#include "driver/Language.h"

#include <clocale>
#include <cstdlib>
#include <string>

#include <libintl.h>
#include <sys/stat.h>

#include "common/Translation.h"
#include "driver/ModuleLoader.h"

namespace hysgraf {
namespace {

bool isDirectory(const std::string& path)
{
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

std::string catalogDirectory()
{
    const std::string directory = programDirectory();
    // programDirectory() returns an empty string on failure; without the first test the path would
    // then be relative to the working directory.
    if (!directory.empty() && isDirectory(directory + "../share/locale"))
        return directory + "../share/locale";
    return HYSGRAF_LOCALE_DIRECTORY;
}

bool isLanguageName(std::string_view entry)
{
    // Plain ASCII ranges, so the answer does not vary with the locale as isalpha's would.
    const auto isLetter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (entry.empty() || !isLetter(entry.front()))
        return false;
    for (const char c : entry) {
        const bool allowed
            = isLetter(c) || (c >= '0' && c <= '9') || c == '_' || c == '.' || c == '@' || c == '-';
        if (!allowed)
            return false;
    }
    return true;
}

} // namespace

std::string acceptedLanguages(std::string_view list)
{
    std::string accepted;
    // An empty list or a trailing ':' gives an empty entry, which isLanguageName refuses.
    // "pt_BR:../x:en" becomes "pt_BR:en".
    for (std::size_t start = 0; start <= list.size();) {
        std::size_t end = list.find(':', start);
        if (end == std::string_view::npos)
            end = list.size();
        const std::string_view entry = list.substr(start, end - start);
        if (isLanguageName(entry)) {
            if (!accepted.empty())
                accepted += ':';
            accepted += entry;
        }
        start = end + 1;
    }
    return accepted;
}

void startTranslation()
{
    if (const char* const languages = std::getenv("LANGUAGE")) {
        const std::string accepted = acceptedLanguages(languages);
        // The environment is written only when an entry was dropped or an empty one removed.
        if (accepted != languages)
            ::setenv("LANGUAGE", accepted.c_str(), 1);
    }
    // A locale that is not installed leaves LC_MESSAGES "C": the texts
    // stay the Portuguese ones, as for any program on such a machine.
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(translationDomain, catalogDirectory().c_str());
    ::bind_textdomain_codeset(translationDomain, "UTF-8");
}

} // namespace hysgraf
