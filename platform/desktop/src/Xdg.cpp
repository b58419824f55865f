/*
 * Answers MIME and application questions from Qt's MIME database and from the desktop's own text
 * files, keeping no state of its own between calls. The search for applications collects
 * desktop-file ids from the association lists, and such an id then leads to the one desktop file
 * that holds its command and icon. Both paths parse their files with the same group reader. The
 * order of the directories carries the precedence, the user's before the system's, and a failed
 * lookup gives an empty result, not an error.
 */
#include "Xdg.h"

#include <QDir>
#include <QFile>
#include <QMimeDatabase>
#include <QProcessEnvironment>
#include <QStandardPaths>
#include <QTextStream>

namespace kz::desktop::xdg {

namespace {

// A variable that is set but empty counts as unset, so both cases give the fallback.
QString Env(const char* name, const QString& fallback)
{
    QString v = QProcessEnvironment::systemEnvironment().value(name);
    return v.isEmpty() ? fallback : v;
}

// The user's directory must stay first: DesktopFile stops at the first match, which lets a user's
// copy of a desktop file hide the system's.
QStringList DataDirs()
{
    QStringList dirs{Env("XDG_DATA_HOME", QDir::homePath() + "/.local/share")};
    dirs += Env("XDG_DATA_DIRS", "/usr/local/share:/usr/share").split(':', Qt::SkipEmptyParts);
    return dirs;
}

QStringList MimeAppsLists()
{
    QStringList files{Env("XDG_CONFIG_HOME", QDir::homePath() + "/.config") + "/mimeapps.list"};
    for (const QString& d : Env("XDG_CONFIG_DIRS", "/etc/xdg").split(':', Qt::SkipEmptyParts))
        files << d + "/mimeapps.list";
    for (const QString& d : DataDirs())
        files << d + "/applications/mimeapps.list" << d + "/applications/mimeinfo.cache";
    return files;
}

// The entries of one group of a desktop-style file: key -> value.
QList<QPair<QString, QString>> ReadGroup(const QString& fileName, const QString& group)
{
    QList<QPair<QString, QString>> entries;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) return entries;
    QTextStream in(&file);
    bool inGroup = false;
    while (!in.atEnd()) {
        QString line = in.readLine().trimmed();
        if (line.startsWith('[')) {
            // Every header re-evaluates the flag, so a group ends at the next header, and a group
            // that occurs twice yields the entries of both parts.
            inGroup = line == '[' + group + ']';
            continue;
        }
        int eq = line.indexOf('=');
        // Requiring eq > 0 drops lines without a key. Only the first '=' separates, so "Exec=app
        // --mode=x" gives the value "app --mode=x".
        if (inGroup && eq > 0 && !line.startsWith('#'))
            entries.append({line.left(eq).trimmed(), line.mid(eq + 1).trimmed()});
    }
    return entries;
}

QString DesktopFile(QString id)
{
    if (!id.endsWith(".desktop")) id += ".desktop";
    // An id is a bare file name; one with a slash could lead out of the applications directories.
    if (id.contains('/')) return QString();
    for (const QString& d : DataDirs()) {
        QString path = d + "/applications/" + id;
        if (QFile::exists(path)) return path;
    }
    return QString();
}

QString EntryOf(const QString& desktopId, const QString& key)
{
    QString file = DesktopFile(desktopId);
    if (file.isEmpty()) return QString();
    for (const auto& [k, v] : ReadGroup(file, "Desktop Entry"))
        if (k == key) return v;
    return QString();
}

} // namespace

QString MimeTypeOfExtension(const QString& extension)
{
    // A leading dot keeps all that follows, otherwise only the last part counts: ".tar.gz" gives
    // "tar.gz", "x.tar.gz" gives "gz", and "png" stays "png".
    QString ext = extension.startsWith('.') ? extension.mid(1) : extension.section('.', -1);
    if (ext.isEmpty()) return QString();
    QMimeType type = QMimeDatabase().mimeTypeForFile("x." + ext, QMimeDatabase::MatchExtension);
    return type.isValid() && !type.isDefault() ? type.name() : QString();
}

QString ExtensionOfMimeType(const QString& mimeType)
{
    QMimeType type = QMimeDatabase().mimeTypeForName(mimeType);
    if (!type.isValid() || type.preferredSuffix().isEmpty()) return QString();
    return '.' + type.preferredSuffix();
}

QStringList ApplicationsFor(const QString& mimeType)
{
    QStringList defaults, others;
    for (const QString& file : MimeAppsLists()) {
        for (const QString& group :
             {QString("Default Applications"), QString("Added Associations"), QString("MIME Cache")})
            for (const auto& [k, v] : ReadGroup(file, group)) {
                if (k != mimeType) continue;
                for (const QString& id : v.split(';', Qt::SkipEmptyParts)) {
                    QStringList& into = group == "Default Applications" ? defaults : others;
                    // An id is listed once, in the place where it first turns up, and only if its
                    // desktop file exists.
                    if (!defaults.contains(id) && !others.contains(id) && !DesktopFile(id).isEmpty())
                        into << id;
                }
            }
    }
    return defaults + others;
}

QString CommandOf(const QString& desktopId)
{
    QString exec = EntryOf(desktopId, "Exec");
    if (exec.isEmpty()) return QString();
    QStringList words = exec.split(' ', Qt::SkipEmptyParts);
    // ReadGroup trims values, so a non-empty Exec holds at least one word and takeFirst has
    // something to take.
    QString program = words.takeFirst();
    if (program.startsWith('"') && program.endsWith('"') && program.size() > 1)
        program = program.mid(1, program.size() - 2);
    QString path = QStandardPaths::findExecutable(program);
    // A program that is not found keeps its name as written. With viewer found in /usr/bin,
    // "viewer %f" becomes "/usr/bin/viewer" in quotes followed by %f; placeholders are passed on
    // unexpanded.
    return '"' + (path.isEmpty() ? program : path) + '"' +
           (words.isEmpty() ? QString() : ' ' + words.join(' '));
}

QString IconOf(const QString& desktopId)
{
    return EntryOf(desktopId, "Icon");
}

} // namespace kz::desktop::xdg
