/*
 * Works out where the help document and the user's collection lie, and registers the one in the
 * other. The path functions create nothing, so the caller must make the collection's folder before
 * an engine opens it.
 */
#include "app/help/help_files.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHelpEngineCore>
#include <QStandardPaths>

namespace orvant::help {

QString ShippedHelpDir()
{
    const QString fromEnvironment = qEnvironmentVariable("ORVANT_HELP_DIR");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    return QDir(QCoreApplication::applicationDirPath())
        .absoluteFilePath(QStringLiteral("../share/orvant-graphic/help"));
}

QString HelpDocumentFile(const QString& helpDir, const QString& language)
{
    const QDir dir(helpDir);
    // For "de" this is dremlo_de.qch. The fallback is returned without a test that it exists.
    const QString translated = dir.absoluteFilePath(QStringLiteral("dremlo_%1.qch").arg(language));
    if (!language.isEmpty() && language != QLatin1String("en") && QFileInfo::exists(translated))
        return QDir::cleanPath(translated);
    return QDir::cleanPath(dir.absoluteFilePath(QStringLiteral("dremlo.qch")));
}

QString UserCollectionFile(const QString& documentFile)
{
    // The collection takes the document's base name, so dremlo_de.qch and dremlo.qch get separate
    // collections.
    const QString cache = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation);
    return QDir(cache).absoluteFilePath(QStringLiteral("orvant-graphic/help/%1.qhc")
                                            .arg(QFileInfo(documentFile).completeBaseName()));
}

bool RegisterDocument(QHelpEngineCore& engine, const QString& documentFile)
{
    // The name is empty when the file is not a readable help document.
    const QString ns = QHelpEngineCore::namespaceName(documentFile);
    if (ns.isEmpty())
        return false;
    if (engine.registeredDocumentations().contains(ns)) {
        // A namespace can be registered only once, so an entry for another file must go first.
        if (QFileInfo(engine.documentationFileName(ns)) == QFileInfo(documentFile))
            return true;
        engine.unregisterDocumentation(ns);
    }
    return engine.registerDocumentation(documentFile);
}

} // namespace orvant::help
