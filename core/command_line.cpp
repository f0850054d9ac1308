/*
 * Joins argument words into one DDE command line and splits such a line into server, topic and
 * items. ParseCommandLine eats the line from the left with takeWord, whose result tells whether a
 * blank, and so another word, followed.
 */
#include "core/command_line.h"

#include "core/string_ids.h"
#include "core/string_table.h"

namespace orvant {

QString JoinCommandLine(const QStringList& words)
{
    return words.join(QLatin1Char(' '));
}

namespace {

// Splits off the text up to the first blank; returns false when there was no blank.
bool takeWord(QString& rest, QString& word)
{
    const qsizetype blank = rest.indexOf(QLatin1Char(' '));
    if (blank < 0) {
        word = rest;
        rest.clear();
        return false;
    }
    word = rest.left(blank);
    rest = rest.mid(blank + 1);
    return true;
}

// Empties slots first..6, so items set earlier do not survive beside a shorter new list.
void clearItemsFrom(AppState& state, int first)
{
    for (int i = first; i <= kVariableCount; ++i) {
        state.slot(i).itemName.clear();
        state.slot(i).enabled = EnabledState::Off;
    }
}

} // namespace

void ParseCommandLine(const QString& line, AppState& state, MessageReporter& reporter)
{
    if (line.isEmpty())
        return;
    QString rest = line;
    QString word;
    const bool moreAfterServer = takeWord(rest, word);
    if (moreAfterServer && word.size() >= 32) {
        reporter.information(word, ResText(text::kServerNameTooLong));
        state.serverName.clear();
    } else {
        state.serverName = word;
    }
    // A server alone leaves the topic and the items as they were.
    if (!moreAfterServer)
        return;
    bool more = takeWord(rest, state.topicName);
    for (int i = 1; i <= kVariableCount; ++i) {
        if (!more) {
            clearItemsFrom(state, i);
            return;
        }
        // Two blanks in a row yield an empty word, which still uses up a slot. Words after the
        // sixth item are ignored.
        more = takeWord(rest, state.slot(i).itemName);
        state.slot(i).enabled = EnabledState::On;
    }
}

} // namespace orvant
