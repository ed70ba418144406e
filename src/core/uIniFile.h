#pragma once
// The settings file: sections in square brackets, key=value lines, section and
// key names matched without regard to letter case. Lines the program does not
// know are kept as they are. Every rewrite is atomic (temporary file, rename).

#include <QString>
#include <QStringList>
#include <QStringView>
#include <QList>
#include <QPair>

class TIniFile {
public:
    // Refused: the file is not a plain file, or larger than kMaxFileBytes; it
    // is not read, and a rewrite must not replace it.
    enum class TLoadResult { Loaded, Missing, Failed, Refused };

    // Reads and decodes the file: UTF-8 with or without BOM, UTF-16 with BOM
    // or recognised by its NUL bytes; bytes that are not UTF-8 are taken as
    // GBK. Size, when given, receives the file's size in bytes.
    TLoadResult Load(const QString& path, qint64* size = nullptr);
    // Takes the lines of a settings file already read into memory.
    void LoadFromBytes(const QByteArray& bytes);
    // Reads and decodes the file by the rules of Load, without splitting it
    // into lines.
    static TLoadResult ReadText(const QString& path, QString& text, qint64* size = nullptr);
    // What ReadValue gives for the file whose decoded text is Text, found in
    // one pass over it: a read costs little even for a large file.
    static bool FindValue(QStringView text, const QString& section, const QString& key, QString& value);
    // The stored text of Key in Section (cut to 2047 characters), or nothing.
    bool ReadValue(const QString& section, const QString& key, QString& value) const;
    // Sets Key in Section, adding the section or key when missing.
    void SetValue(const QString& section, const QString& key, const QString& value);
    // Writes the whole file as UTF-8 with CR LF line ends, atomically; false,
    // writing nothing, when it would grow beyond kMaxFileBytes.
    bool Save(const QString& path) const;

    const QStringList& Lines() const { return FLines; }

    static constexpr int kMaxValueLength = 2047;
    // No settings file of the program comes near this; a larger one is
    // something else under its name.
    static constexpr qint64 kMaxFileBytes = 1 << 20;

private:
    void SetLines(const QString& text);
    int FindSection(const QString& section) const;
    int SectionEnd(int headerLine) const;

    QStringList FLines;
};

// Decodes the bytes of a settings file by the rules above.
QString DecodeSettingsBytes(const QByteArray& bytes);
