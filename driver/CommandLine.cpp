#include "driver/CommandLine.h"

namespace hysgraf {

CommandLine parseCommandLine(std::span<const std::string_view> arguments)
{
    CommandLine line;
    std::size_t i = 0;
    for (; i < arguments.size(); ++i) {
        const std::string_view argument = arguments[i];
        if (argument == "--") {
            ++i;
            break;
        }
        if (argument == "--csv") {
            line.csv = true;
        } else if (argument == "-o" || argument == "--output") {
            if (i + 1 == arguments.size()) {
                line.action = Action::BadOption;
                line.problem = "a opção " + std::string(argument) + " precisa de um nome de arquivo";
                return line;
            }
            line.outputPath = std::string(arguments[++i]);
        } else if (argument.starts_with("--output=")) {
            line.outputPath = std::string(argument.substr(9));
        } else if (argument == "-h" || argument == "--help") {
            line.action = Action::Help;
            return line;
        } else if (argument == "--version") {
            line.action = Action::Version;
            return line;
        } else if (argument.size() > 1 && argument.front() == '-') {
            line.action = Action::BadOption;
            line.problem = "opção desconhecida: " + std::string(argument);
            return line;
        } else {
            break;
        }
    }
    if (line.outputPath && line.outputPath->empty()) {
        line.action = Action::BadOption;
        line.problem = "o nome do arquivo de saída está vazio";
        return line;
    }
    if (line.csv && line.outputPath == "-") {
        line.action = Action::BadOption;
        line.problem = "-o - e --csv não podem ambos escrever na saída padrão";
        return line;
    }
    for (std::size_t first = i; i < arguments.size(); ++i) {
        if (i > first)
            line.argumentText += ' ';
        line.argumentText += arguments[i];
    }
    return line;
}

std::string completeDataFileName(std::string_view argumentText)
{
    const std::size_t start = argumentText.find_first_not_of(' ');
    if (start == std::string_view::npos)
        return {};
    argumentText.remove_prefix(start);
    argumentText = argumentText.substr(0, argumentText.find_first_of(std::string_view("\r\0", 2)));

    std::string name(argumentText);
    for (char& c : name) {
        if (c >= 'a' && c <= 'z')
            c = static_cast<char>(c - 'a' + 'A');
    }
    if (!name.empty() && name.find('.') == std::string::npos)
        name += ".VSM";
    return name;
}

} // namespace hysgraf
