#pragma once

#include <QString>

namespace orvant {

// Text from a server as a label may show it: control characters become their visible
// pictures (U+2400...), and the characters that steer the direction of text (overrides,
// embeddings, isolates, marks) and line breaks become "<U+202E>" and the like. What a
// server sends can then neither reorder the digits of a value nor hide part of it.
QString visibleText(const QString& text);

} // namespace orvant
