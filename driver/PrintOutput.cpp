#include "driver/PrintOutput.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <string_view>

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "common/FatalError.h"
#include "common/SystemError.h"
#include "print/PdfModule.h"
#include "print/PdfSurface.h"
#include "print/PrintFigure.h"
#include "print/SvgSurface.h"

namespace hysgraf {
namespace {

constexpr Location moduleSite{0x1300, 0x0001};
constexpr Location badNameSite{0x1300, 0x0002};
constexpr Location createSite{0x1300, 0x0003};
constexpr Location writeSite{0x1300, 0x0004};
constexpr Location commitSite{0x1300, 0x0005};

constexpr const char* pdfModuleName = "hysgraf-pdf.so";

// STAND-IN until the program's one output path (OutputFile) is merged: the
// same contract in brief. A new name or a regular file is written to a
// temporary file beside it and renamed into place by commit(); anything
// else that exists (a device, a FIFO) and "-" (standard output) are written
// straight into. Without commit() the temporary file is removed.
class StandInOutputFile final : public ByteSink {
public:
    explicit StandInOutputFile(const std::string& path)
        : path_(path)
    {
        if (path.empty())
            throw FatalError(ErrorCode::BadFileName, badNameSite);
        struct stat status {};
        if (path == "-") {
            descriptor_ = STDOUT_FILENO;
            owned_ = false;
            return;
        }
        if (::stat(path.c_str(), &status) == 0 && !S_ISREG(status.st_mode)) {
            descriptor_ = ::open(path.c_str(), O_WRONLY | O_CLOEXEC);
            if (descriptor_ < 0)
                throw FatalError(errorCodeForErrno(errno, SystemOperation::OpenForReading), createSite);
            return;
        }
        const std::filesystem::path directory = std::filesystem::path(path).parent_path();
        std::string pattern = ((directory.empty() ? std::filesystem::path(".") : directory) / ".hysgraf-XXXXXX").string();
        descriptor_ = ::mkstemp(pattern.data());
        if (descriptor_ < 0) {
            const int error = errno;
            throw FatalError(error == ENOENT || error == ENOTDIR ? ErrorCode::PathNotFound
                                                                 : errorCodeForErrno(error, SystemOperation::OpenForReading),
                createSite);
        }
        temporary_ = pattern;
    }
    StandInOutputFile(const StandInOutputFile&) = delete;
    StandInOutputFile& operator=(const StandInOutputFile&) = delete;
    ~StandInOutputFile() override
    {
        if (owned_ && descriptor_ >= 0)
            ::close(descriptor_);
        if (!temporary_.empty())
            ::unlink(temporary_.c_str());
    }

    void write(std::string_view bytes) override
    {
        while (!bytes.empty()) {
            const ssize_t written = ::write(descriptor_, bytes.data(), bytes.size());
            if (written < 0) {
                if (errno == EINTR)
                    continue;
                throw FatalError(errorCodeForErrno(errno, SystemOperation::Writing), writeSite);
            }
            bytes.remove_prefix(static_cast<std::size_t>(written));
        }
    }

    void commit()
    {
        if (temporary_.empty())
            return;
        const mode_t mask = ::umask(0);
        ::umask(mask);
        if (::fchmod(descriptor_, 0666 & ~mask) != 0 || ::fsync(descriptor_) != 0)
            throw FatalError(errorCodeForErrno(errno, SystemOperation::Writing), commitSite);
        const int result = ::close(descriptor_);
        descriptor_ = -1;
        if (result != 0 || ::rename(temporary_.c_str(), path_.c_str()) != 0)
            throw FatalError(errorCodeForErrno(errno, SystemOperation::Writing), commitSite);
        temporary_.clear();
    }

private:
    std::string path_;
    std::string temporary_;
    int descriptor_ = -1;
    bool owned_ = true;
};

// STAND-IN until the driver's module loader is merged: beside the program,
// then where it is installed.
const PdfModuleTable& loadPdfModule()
{
    std::string directory(4096, '\0');
    const ssize_t length = ::readlink("/proc/self/exe", directory.data(), directory.size());
    directory.resize(length > 0 ? static_cast<std::size_t>(length) : 0);
    directory = directory.substr(0, directory.rfind('/') + 1);
    std::string problem = std::string(pdfModuleName) + " não encontrado";
    for (const std::string& candidate : {directory + pdfModuleName, directory + "../lib/hysgraf/" + pdfModuleName}) {
        if (::access(candidate.c_str(), F_OK) != 0)
            continue;
        void* module = ::dlopen(candidate.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!module) {
            problem = ::dlerror();
            continue;
        }
        auto entry = reinterpret_cast<PdfModuleEntry>(::dlsym(module, pdfModuleEntryPoint));
        const PdfModuleTable* table = entry ? entry(pdfModuleVersion, sizeof(PdfModuleTable)) : nullptr;
        if (table)
            return *table;
        problem = candidate + ": versão incompatível";
    }
    std::fprintf(stderr, "hysgraf: não foi possível carregar o módulo PDF (%s)\n", problem.c_str());
    std::fflush(stderr);
    throw FatalError(ErrorCode::DeviceUnavailable, moduleSite);
}

} // namespace

void writePrintFigure(const DayDiagram& diagram, OutputKind kind, const std::string& path)
{
    if (kind == OutputKind::Pdf) {
        const PdfModuleTable& module = loadPdfModule();
        StandInOutputFile file(path);
        PdfSurface surface(module, file, printPageSize);
        drawPrintFigure(diagram, surface);
        file.commit();
        return;
    }
    StandInOutputFile file(path);
    SvgSurface surface(file, printPageSize);
    drawPrintFigure(diagram, surface);
    file.commit();
}

} // namespace hysgraf
