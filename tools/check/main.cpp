// tambrix-check: names every mistake of a kit before it is played.

#include "CheckRequest.h"
#include "KitCheck.h"
#include "LogEscape.h"

#include <QDir>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <cstdio>

namespace {

void printText(const KitCheck& check)
{
    for (const Finding& finding : check.findings())
        std::printf("%s\n", escapeForLog(findingLine(finding)).toUtf8().constData());
    const auto problems = check.findings().size();
    const auto files = check.filesChecked().size();
    std::printf("%s in %lld file%s checked\n",
                problems == 0
                    ? "No problems"
                    : (QString::number(problems) + (problems == 1 ? " problem" : " problems")).toUtf8().constData(),
                static_cast<long long>(files), files == 1 ? "" : "s");
}

// JSON escapes the C0 controls itself but writes DEL and the C1 controls
// (U+0080 to U+009F, which a terminal may take as CSI and the like) as they
// are; written as \u escapes they read back the same and cannot drive the
// terminal the output is shown on.
QByteArray withC1Escaped(const QByteArray& json)
{
    QByteArray escaped;
    escaped.reserve(json.size());
    for (int i = 0; i < json.size(); ++i) {
        const auto byte = static_cast<unsigned char>(json.at(i));
        const auto next = i + 1 < json.size() ? static_cast<unsigned char>(json.at(i + 1)) : 0;
        if (byte == 0x7F) {
            escaped += "\\u007f";
        } else if (byte == 0xC2 && next >= 0x80 && next <= 0x9F) {
            escaped += "\\u00" + QByteArray::number(next, 16);
            ++i;
        } else {
            escaped += char(byte);
        }
    }
    return escaped;
}

void printJson(const KitCheck& check)
{
    QJsonArray problems;
    for (const Finding& finding : check.findings()) {
        QJsonObject object{{"file", finding.file},
                           {"group", finding.group},
                           {"key", finding.key},
                           {"problem", finding.problem},
                           {"line", findingLine(finding)}};
        object.insert("value", finding.hasValue ? QJsonValue(finding.value) : QJsonValue());
        problems.append(object);
    }
    const QJsonObject root{{"files", QJsonArray::fromStringList(check.filesChecked())}, {"problems", problems}};
    std::printf("%s", withC1Escaped(QJsonDocument(root).toJson(QJsonDocument::Indented)).constData());
}

// The folders of the home directory that hold a preset.ini, by name.
QStringList presetFolders(const QString& home)
{
    QStringList presets;
    for (const QString& name : QDir(home).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name))
        if (QFileInfo(home + name + QStringLiteral("/preset.ini")).isFile())
            presets << name;
    return presets;
}

} // namespace

int main(int argc, char* argv[])
{
    CheckRequest request;
    try {
        request = parseCheckRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const CheckUsageError& e) {
        std::fprintf(stderr, "tambrix-check: %s\nTry 'tambrix-check --help' for more information.\n", e.what());
        return 2;
    }
    if (request.help) {
        std::fputs(checkUsageText, stdout);
        return 0;
    }
    const QString homeArgument = QString::fromLocal8Bit(request.home.c_str());
    if (!QFileInfo(homeArgument).isDir()) {
        std::fprintf(stderr,
                     "tambrix-check: '%s' is not a directory\nTry 'tambrix-check --help' for more information.\n",
                     request.home.c_str());
        return 2;
    }
    const QString home = QDir(homeArgument).absolutePath() + QDir::separator();

    KitCheck check(home);
    // Without a readable tambrix.ini there is no current preset: the server
    // stops before it looks for one, and so does the plain check.
    const bool mainRead = check.checkMain();
    if (request.all) {
        QStringList presets = presetFolders(home);
        // The preset the server starts with is checked whatever its folder
        // holds: a preset.ini that is missing, a folder or a link to nowhere
        // is the first thing the server refuses.
        if (mainRead && !presets.contains(check.currentPreset()))
            presets.prepend(check.currentPreset());
        for (const QString& preset : presets)
            check.checkPreset(preset);
    } else if (request.presetGiven) {
        check.checkPreset(QString::fromLocal8Bit(request.preset.c_str()));
    } else if (mainRead) {
        check.checkPreset(check.currentPreset());
    }
    if (request.json)
        printJson(check);
    else
        printText(check);
    return check.findings().empty() ? 0 : 1;
}
