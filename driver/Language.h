#pragma once
// Language: chooses, once and first of all in main, the language of the
// texts that common/Translation.h translates.
//
//     startTranslation();   // LC_MESSAGES from LC_ALL, LC_MESSAGES, LANG
//
// Only LC_MESSAGES takes the user's locale: LC_NUMERIC and the rest stay
// "C", so that no number is ever written with another decimal mark, and the
// catalogs are asked for UTF-8, the bytes the message ids are. The catalog
// is read from share/locale beside the program's directory (../share/locale
// from build/driver/ in the build tree, /usr/share/locale from /usr/bin/
// once installed), or else from the installation's locale directory; no
// environment variable can point it anywhere else.
//
// gettext's LANGUAGE list is honoured, less the entries that are not a
// language name: GNU gettext joins each entry to the catalog directory, so
// an entry such as "../../../tmp/x" would have it read a file outside it.
// startTranslation() puts the filtered list back into the environment
// before any text is translated, the one change it makes there.

#include <string>
#include <string_view>

namespace hysgraf {

void startTranslation();

// The entries of a LANGUAGE list ("pt_BR:pt:en") that are language names:
// a letter, then letters, digits and "_.@-" only; the others are dropped.
std::string acceptedLanguages(std::string_view list);

} // namespace hysgraf
