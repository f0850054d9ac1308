#pragma once

#include <QString>
#include <QStringList>

namespace orvant::tools {

// One option of a command line, given as "--name=value" or as "--name value".
struct OptionWord
{
    QString name;
    QString value;
    bool hasValue = false;
};

// The option at args[*at]; a value in the next word moves *at past that word.
OptionWord takeOption(const QStringList& args, qsizetype* at);

} // namespace orvant::tools
