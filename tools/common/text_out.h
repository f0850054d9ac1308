#pragma once

#include <QString>
#include <cstdio>

namespace orvant::tools {

// Text as it is, in one write and flushed: a journal or a pipe shows it as it happens.
void writeText(FILE* stream, const QString& text);

// One whole line: `line` and a line end.
void say(FILE* stream, const QString& line);

// A line on standard error that names the program, as every verb words its complaints.
void sayError(const QString& text);

} // namespace orvant::tools
