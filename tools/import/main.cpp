// tambrix-import: a Hydrogen drum kit made into a preset.

#include "ImportRequest.h"
#include "KitImport.h"

#include <cstdio>

// Exit status 2 stands for bad arguments, 1 for a failed import, 0 for a finished import or the
// help text.
int main(int argc, char* argv[])
{
    ImportRequest request;
    try {
        request = parseImportRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const ImportUsageError& e) {
        std::fprintf(stderr, "tambrix-import: %s\nTry 'tambrix-import --help' for more information.\n", e.what());
        return 2;
    }
    if (request.help) {
        std::fputs(importUsageText, stdout);
        return 0;
    }
    const ImportOutcome outcome = importKit(request);
    // The error text alone decides failure; the report is printed only when it is empty.
    if (!outcome.error.isEmpty()) {
        std::fprintf(stderr, "tambrix-import: %s\n", outcome.error.toUtf8().constData());
        return 1;
    }
    // The temporary from toUtf8() lives until the printf call ends, so its pointer stays valid
    // there.
    for (const QString& line : outcome.report)
        std::printf("%s\n", line.toUtf8().constData());
    return 0;
}
