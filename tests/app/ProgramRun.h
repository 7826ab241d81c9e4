#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

// What a finished program wrote and how it ended.
struct ProgramResult
{
    bool finished = false; // false: still running at the deadline, then killed
    bool crashed = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end (at most `timeoutMs`, then killed), with stdin
// closed; the entries of `environment` are set on top of this process's own.
ProgramResult runProgram(const QString& program, const QStringList& arguments,
                         const QString& workingDirectory = QString(),
                         const QProcessEnvironment& environment = QProcessEnvironment::systemEnvironment(),
                         int timeoutMs = 20000);
