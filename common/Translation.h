#pragma once
// Translation: the texts a user reads, in the language of the user's locale,
// through GNU gettext (libintl, part of glibc) and the catalog "hysgraf".
//
//     writeHint(translated("nada foi gravado"));
//     constexpr const char* helpText = translatable("Uso: ...");  // marked here,
//     writeWholeText(translated(helpText));                       // translated where used
//     fillIn(translated("só {} figuras foram gravadas"), {std::to_string(count)});
//
// The message id is the Portuguese text the program has always written, so
// a run in the C or POSIX locale, with no catalog for the locale's language
// or before the driver has chosen the locale (the unit tests), writes exactly
// those bytes. Translations come back as UTF-8 whatever LC_CTYPE says, as
// the message ids are.
//
// Only the driver and the print layer translate; lower layers hand up their
// texts as they are, or mark a literal with translatable() so that the
// catalog holds it. The seed's screen texts and the numbered reports of the
// message table are never translated.
//
// xgettext finds the texts through the keywords translated, translatable and
// translatedPlural:1,2 and translatedInContext:1c,2 (see po/CMakeLists.txt).

#include <initializer_list>
#include <string>
#include <string_view>

namespace hysgraf {

inline constexpr const char* translationDomain = "hysgraf";

// The text in the user's language; the message id itself when the catalog
// has no translation. The result lives as long as the program.
const char* translated(const char* messageId);

// The form for `count` (one, many) in the user's language.
const char* translatedPlural(const char* singular, const char* plural, unsigned long count);

// The text of a message id that alone could mean several things, in its
// context: translatedInContext("marca decimal", ",").
const char* translatedInContext(const char* context, const char* messageId);

// Marks a literal for the catalog and leaves it as it is.
constexpr const char* translatable(const char* messageId) { return messageId; }

// The pattern with each "{}" replaced by the next value, in order; a "{}"
// past the last value stays as it is and a value without a "{}" is dropped,
// so that a faulty translation can lose a word but never reads past its
// values.
std::string fillIn(std::string_view pattern, std::initializer_list<std::string_view> values);

} // namespace hysgraf
