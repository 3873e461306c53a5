#include "common/Translation.h"

#include <libintl.h>

#include <string>

namespace hysgraf {

const char* translated(const char* messageId)
{
    return ::dgettext(translationDomain, messageId);
}

const char* translatedPlural(const char* singular, const char* plural, unsigned long count)
{
    return ::dngettext(translationDomain, singular, plural, count);
}

const char* translatedInContext(const char* context, const char* messageId)
{
    // The catalog keys a text with a context as "context\004id", as
    // pgettext does; with no translation the id alone comes back.
    const std::string key = std::string(context) + '\004' + messageId;
    const char* const text = ::dgettext(translationDomain, key.c_str());
    return text == key.c_str() ? messageId : text;
}

std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values)
{
    std::string text;
    text.reserve(pattern.size());
    const std::string_view* value = values.begin();
    for (std::size_t i = 0; i < pattern.size();) {
        if (value != values.end() && pattern.compare(i, 2, "{}") == 0) {
            text.append(*value++);
            i += 2;
        } else {
            text.push_back(pattern[i++]);
        }
    }
    return text;
}

} // namespace hysgraf
