#pragma once

#include <QHash>
#include <QString>

namespace orvant {

// The text with that id from the string table, translated when a table for the
// user's language is loaded; an empty text for an unknown id. The first call loads the
// language of the environment (see LanguageFromEnvironment).
QString ResText(int id);

// The built-in (English) text of an id, whatever language is loaded.
QString BuiltInText(int id);

// The language the environment asks for: ORVANT_LANG when set, else the first of
// LC_ALL, LC_MESSAGES and LANG that is set, else the system locale's name.
QString LanguageFromEnvironment();

// Loads the translated table of a language ("de", "de_DE.UTF-8", ...) over the built-in
// one; "", "C", "POSIX" and "en" select the built-in table. Returns false, keeping the
// built-in table, when no translation for that language is shipped.
bool LoadStringTable(const QString& language);

// LoadStringTable(LanguageFromEnvironment()).
bool LoadStringTableFromEnvironment();

// The two-letter code of the loaded table; "en" for the built-in one.
QString CurrentLanguage();

// Reads a translation file's text: "<id>=<text>" per line, "#" comment lines. Texts keep
// every character after the "=", blanks included; escapes \n \r \t \s (a blank) \\.
// Lines of another form, and ids the built-in table does not have, are skipped.
QHash<int, QString> ParseTranslationText(const QString& text);

} // namespace orvant
