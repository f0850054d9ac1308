#pragma once

#include <QString>

namespace orvant {

// The text with that id from the string table, translated when a table for the
// user's language is loaded; an empty text for an unknown id.
QString ResText(int id);

} // namespace orvant
