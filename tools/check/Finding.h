#pragma once

#include <QString>

// One problem of a kit: where it is (file as shown below the home directory,
// group, key, the value as written) and what is wrong with it. Group, key and
// value are empty when the problem is about the whole file or group.
struct Finding
{
    QString file;
    QString group;
    QString key;
    QString value;
    bool hasValue = false;
    QString problem;
};

// drums/preset.ini [button2x1] volume: "0,5" is not a number
QString findingLine(const Finding& finding);
