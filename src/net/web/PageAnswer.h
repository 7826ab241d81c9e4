#pragma once

#include "PageRequest.h"

#include <QString>

#include <map>
#include <string>

class PageAccess;

// The pad page's files, by the path a browser asks for, read from the
// resource built into the binary. index.html carries the run's token, for
// the page's script to present to the WebSocket.
struct PageFiles
{
    struct File
    {
        std::string type;
        std::string body;
    };
    std::map<std::string, File> byPath;

    static PageFiles builtIn(const QString& token);
};

// The page with the token as a meta element at the start of its head
// (<meta name="tambrix-token" content="...">).
std::string withPageToken(std::string html, const QString& token);

// What the page server says to one request.
struct PageAnswer
{
    int status = 200;
    std::string type;
    std::string body;
    bool close = false; // the connection ends after it
    QString refusal;    // why a request was refused (403), for the log

    // The bytes on the wire; a HEAD request gets the head alone.
    std::string bytes(bool headOnly) const;
};

// The answer to a complete request head. Every answer carries the page's
// security fields, errors included; a Range is not honoured (the files are
// small: the whole file is sent).
PageAnswer answerPageRequest(const PageRequest& request, const PageFiles& files, const PageAccess& access);

// The answer to a head that could not be read (Malformed or TooLarge).
PageAnswer answerUnreadableHead(HeadState state);

// The reason phrase of the status codes the page server and the WebSocket's
// handshake answer with.
const char* statusReason(int status);
