#include "driver/LeftOutNote.h"

#include "common/FatalError.h"

namespace hysgraf {

std::string leftOutNote(const InputNotes& notes)
{
    if (notes.leftOutCount == 0)
        return {};
    std::string line = "hysgraf: " + std::to_string(notes.leftOutCount)
        + (notes.leftOutCount == 1 ? " amostra deixada" : " amostras deixadas") + " de fora (valores incompletos): ";
    for (std::size_t i = 0; i < notes.firstLeftOut.size(); ++i) {
        const LeftOutSample& sample = notes.firstLeftOut[i];
        line += i == 0 ? "" : ", ";
        line += sample.name.empty() ? "(linha " + std::to_string(sample.line) + ")" : reportDetail(sample.name);
    }
    if (notes.leftOutCount > notes.firstLeftOut.size())
        line += " e mais " + std::to_string(notes.leftOutCount - notes.firstLeftOut.size());
    return line + "\n";
}

} // namespace hysgraf
