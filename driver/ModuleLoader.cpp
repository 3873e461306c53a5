#include "driver/ModuleLoader.h"

#include <dlfcn.h>
#include <unistd.h>
#include "common/Translation.h"

namespace hysgraf {

std::string programDirectory()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0 || static_cast<std::size_t>(length) == path.size())
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

std::string loadModule(std::string_view name, std::uint32_t version, void* table, std::size_t tableSize)
{
    const std::string directory = programDirectory();
    if (directory.empty())
        return translated("o diretório do programa não foi encontrado");
    const std::string candidates[] = {
        directory + std::string(name),
        directory + "../lib/hysgraf/" + std::string(name),
    };
    // Translators: {} is the module's file name.
    std::string problem = fillIn(translated("{} não encontrado"), {name});
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        // Lazily: the libraries behind a module (cairo's X11, xcb and
        // fontconfig, none of them called for a PDF) would otherwise bind
        // every symbol at load. The module itself is linked with -z now,
        // so a library without a symbol it calls still fails here, not
        // halfway through a run.
        void* module = ::dlopen(candidate.c_str(), RTLD_LAZY | RTLD_LOCAL);
        if (module == nullptr) {
            problem = ::dlerror();
            continue;
        }
        auto entry = reinterpret_cast<ModuleEntry>(::dlsym(module, moduleEntryName));
        if (entry == nullptr) {
            // Translators: the module's path, then the name of its entry point.
            problem = fillIn(translated("{} não tem o ponto de entrada {}"), {candidate, moduleEntryName});
            ::dlclose(module);
            continue;
        }
        if (entry(version, table, tableSize) != 0) {
            problem = fillIn(translated("{} é de outra versão do programa"), {candidate});
            ::dlclose(module);
            continue;
        }
        return {};
    }
    return problem;
}

} // namespace hysgraf
