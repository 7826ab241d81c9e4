// tambrix-render: a step pattern played through the engine into a sound file.

#include "PatternRender.h"
#include "RenderRequest.h"

#include <cstdio>

// Exit status 2 is for bad arguments, 1 for a failed render, 0 for a written file or the help
// text, as the usage text promises.
int main(int argc, char* argv[])
{
    RenderRequest request;
    try {
        request = parseRenderRequest(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const RenderUsageError& e) {
        std::fprintf(stderr, "tambrix-render: %s\nTry 'tambrix-render --help' for more information.\n", e.what());
        return 2;
    }
    // Must come before renderPattern: a help request may carry empty paths and no pattern.
    if (request.help) {
        std::fputs(renderUsageText, stdout);
        return 0;
    }
    const std::string failure = renderPattern(request);
    if (!failure.empty()) {
        std::fprintf(stderr, "tambrix-render: %s\n", failure.c_str());
        return 1;
    }
    return 0;
}
