#pragma once
// FileSink: the print surfaces' bytes written into an output file, which
// raises where they cannot be written.
//
//     OutputFile file("dia.svg", input);
//     FileSink sink(file);
//     SvgSurface surface(sink, printPageSize);

#include <string_view>

#include "output/OutputFile.h"
#include "print/PrintSurface.h"

namespace hysgraf {

class FileSink final : public ByteSink {
public:
    explicit FileSink(OutputFile& file)
        : file_(file)
    {
    }
    void write(std::string_view bytes) override { file_.write(bytes); }

private:
    OutputFile& file_;
};

} // namespace hysgraf
