#include "driver/WindowDisplay.h"

#include <cstdio>
#include <string>
#include <utility>

#include <dlfcn.h>
#include <unistd.h>

#include "common/FatalError.h"

namespace hysgraf {
namespace {

constexpr Location moduleSite{0x1100, 0x0010};
constexpr const char* moduleName = "hysgraf-window.so";
constexpr const char* entryPointName = "hysgrafCreateWindowDisplay";

using CreateWindowDisplay = Display* (*)(const char* dataFileName, std::size_t length);

// The directory of the running program, with a trailing slash.
std::string programDirectory()
{
    std::string path(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", path.data(), path.size());
    if (length <= 0)
        return {};
    path.resize(static_cast<std::size_t>(length));
    return path.substr(0, path.rfind('/') + 1);
}

// Looks for the module beside the program, where it is installed, and
// where the build leaves it (for the test programs of the build tree).
// Returns nullptr with the last loader message when it is nowhere.
void* loadModule(std::string& problem)
{
    const std::string directory = programDirectory();
    const std::string candidates[] = {
        directory + moduleName,
        directory + "../lib/hysgraf/" + moduleName,
        std::string(HYSGRAF_WINDOW_MODULE_DIRECTORY) + "/" + moduleName,
    };
    for (const std::string& candidate : candidates) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        if (void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL))
            return module;
        problem = ::dlerror();
    }
    if (problem.empty())
        problem = std::string(moduleName) + " não encontrado";
    return nullptr;
}

// Stands in for the window until the graphics mode is entered, then loads
// the module and hands every call on to the window it makes. The module
// stays loaded to the end of the program.
class LoadedWindowDisplay final : public Display {
public:
    explicit LoadedWindowDisplay(std::string dataFileName)
        : dataFileName_(std::move(dataFileName))
    {
    }

    void setGraphicsMode(Canvas& canvas) override
    {
        if (!window_)
            window_.reset(createWindow());
        window_->setGraphicsMode(canvas);
    }
    bool graphicsModeEntered() const override { return window_ && window_->graphicsModeEntered(); }
    void present(const Canvas& canvas) override
    {
        if (window_)
            window_->present(canvas);
    }
    void waitForKey(const Canvas& canvas, const Console& console, PendingKeys pending) override
    {
        if (window_)
            window_->waitForKey(canvas, console, pending);
        else
            console.waitForKey(pending);
    }
    void restoreDisplayMode() override
    {
        if (window_)
            window_->restoreDisplayMode();
    }

private:
    Display* createWindow() const
    {
        std::string problem;
        void* module = loadModule(problem);
        auto create = module ? reinterpret_cast<CreateWindowDisplay>(::dlsym(module, entryPointName)) : nullptr;
        if (create == nullptr) {
            if (module)
                problem = ::dlerror();
            std::fprintf(stderr, "hysgraf: não foi possível carregar a janela (%s); use -o ARQUIVO para gravar o diagrama em PNG\n",
                problem.c_str());
            std::fflush(stderr);
            throw FatalError(ErrorCode::IllegalFunctionCall, moduleSite);
        }
        return create(dataFileName_.data(), dataFileName_.size());
    }

    std::string dataFileName_;
    std::unique_ptr<Display> window_;
};

} // namespace

std::unique_ptr<Display> makeWindowDisplay(std::string_view dataFileName)
{
    return std::make_unique<LoadedWindowDisplay>(std::string(dataFileName));
}

} // namespace hysgraf
