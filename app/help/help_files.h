#pragma once

#include <QString>

class QHelpEngineCore;

namespace orvant::help {

// Where the help document "dremlo" is shipped: ORVANT_HELP_DIR when set, else
// share/orvant-graphic/help beside the program's bin folder (build tree and install alike).
QString ShippedHelpDir();

// The help document for a language: dremlo_<language>.qch when one is shipped, else dremlo.qch.
QString HelpDocumentFile(const QString& helpDir, const QString& language);

// The user's own collection that reads a shipped document. The shipped files may be
// read-only; the collection and its full-text index must be writable.
QString UserCollectionFile(const QString& documentFile);

// Registers the document in the engine's collection, replacing a registration of the same
// document from another place (an older install, another build tree). False with the
// engine's error when the document cannot be registered.
bool RegisterDocument(QHelpEngineCore& engine, const QString& documentFile);

} // namespace orvant::help
