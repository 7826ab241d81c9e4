#pragma once

// preset.ini written as a person would lay it out (groups in pad order, keys in
// a fixed order), with every value in the form QSettings reads back as written.

#include <QString>

#include <utility>
#include <vector>

class PresetText
{
public:
    void comment(const QString& text); // one line; line breaks become spaces
    void group(const QString& name);
    void key(const QString& name, const QString& value);

    QString text() const { return text_; }

    // Reads the file back as the server does and compares every key written;
    // returns the first that differs ("[group] key"), or an empty text.
    QString differenceFrom(const QString& path) const;

    // A value as it must stand in the file: plain when QSettings reads it
    // unchanged, else in double quotes with '"' and '\' escaped.
    static QString iniValue(const QString& value);

private:
    QString text_;
    QString group_;
    std::vector<std::pair<QString, QString>> written_; // "group/key", value
};
