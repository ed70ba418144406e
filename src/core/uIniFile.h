#pragma once
// The settings file: sections in square brackets, key=value lines, section and
// key names matched without regard to letter case. Lines the program does not
// know are kept as they are. Every rewrite is atomic (temporary file, rename).

#include <QString>
#include <QStringList>
#include <QList>
#include <QPair>

class TIniFile {
public:
    enum class TLoadResult { Loaded, Missing, Failed };

    // Reads and decodes the file: UTF-8 with or without BOM, UTF-16 with BOM;
    // bytes that are not UTF-8 are taken as GBK.
    TLoadResult Load(const QString& path);
    // Takes the lines of a settings file already read into memory.
    void LoadFromBytes(const QByteArray& bytes);
    // The stored text of Key in Section (cut to 2047 characters), or nothing.
    bool ReadValue(const QString& section, const QString& key, QString& value) const;
    // Sets Key in Section, adding the section or key when missing.
    void SetValue(const QString& section, const QString& key, const QString& value);
    // Writes the whole file as UTF-8 with CR LF line ends, atomically.
    bool Save(const QString& path) const;

    const QStringList& Lines() const { return FLines; }

    static constexpr int kMaxValueLength = 2047;

private:
    int FindSection(const QString& section) const;
    int SectionEnd(int headerLine) const;

    QStringList FLines;
};

// Decodes the bytes of a settings file by the rules above.
QString DecodeSettingsBytes(const QByteArray& bytes);
