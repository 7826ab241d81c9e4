/*
 * Converts Qt strings to the byte strings of `runProcess`, runs the program there and turns its
 * result back into Qt types.
 */
#include "ProgramRun.h"

#include "ChildProcess.h"

#include <QFile>

#include <sys/wait.h>

ProgramResult runProgram(const QString& program, const QStringList& arguments, const QString& workingDirectory,
                         const QProcessEnvironment& environment, int timeoutMs)
{
    std::vector<std::string> command{QFile::encodeName(program).toStdString()};
    for (const QString& argument : arguments)
        command.push_back(argument.toLocal8Bit().toStdString());
    ChildProcess::Options options;
    options.workingDirectory = QFile::encodeName(workingDirectory).toStdString();
    // Each entry has the form NAME=value.
    for (const QString& entry : environment.toStringList())
        options.environment.push_back(entry.toLocal8Bit().toStdString());

    const ProcessResult run = runProcess(command, std::chrono::milliseconds(timeoutMs), options);
    ProgramResult result;
    result.finished = run.waitStatus.has_value();
    // The `finished` test has to come first: a run killed at the deadline has no wait status, and
    // reading the empty optional would be undefined.
    result.crashed = result.finished && WIFSIGNALED(*run.waitStatus);
    result.exitCode = run.exitStatus;
    result.out = QByteArray::fromStdString(run.out);
    result.err = QByteArray::fromStdString(run.err);
    return result;
}
