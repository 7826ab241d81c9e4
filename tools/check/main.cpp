// tambrix-check: names every mistake of a kit before it is played.

#include "CheckRequest.h"
#include "KitCheck.h"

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
        std::printf("%s\n", findingLine(finding).toUtf8().constData());
    const auto problems = check.findings().size();
    const auto files = check.filesChecked().size();
    std::printf("%s in %lld file%s checked\n",
                problems == 0
                    ? "No problems"
                    : (QString::number(problems) + (problems == 1 ? " problem" : " problems")).toUtf8().constData(),
                static_cast<long long>(files), files == 1 ? "" : "s");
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
    std::printf("%s", QJsonDocument(root).toJson(QJsonDocument::Indented).constData());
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
    check.checkMain();
    if (request.all) {
        for (const QString& preset : presetFolders(home))
            check.checkPreset(preset);
    } else {
        check.checkPreset(request.presetGiven ? QString::fromLocal8Bit(request.preset.c_str()) : check.currentPreset());
    }
    if (request.json)
        printJson(check);
    else
        printText(check);
    return check.findings().empty() ? 0 : 1;
}
