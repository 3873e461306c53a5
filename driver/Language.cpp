#include "driver/Language.h"

#include <clocale>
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
    if (!directory.empty() && isDirectory(directory + "../share/locale"))
        return directory + "../share/locale";
    return HYSGRAF_LOCALE_DIRECTORY;
}

} // namespace

void startTranslation()
{
    // A locale that is not installed leaves LC_MESSAGES "C": the texts
    // stay the Portuguese ones, as for any program on such a machine.
    std::setlocale(LC_MESSAGES, "");
    ::bindtextdomain(translationDomain, catalogDirectory().c_str());
    ::bind_textdomain_codeset(translationDomain, "UTF-8");
}

} // namespace hysgraf
