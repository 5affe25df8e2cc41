// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The note file "Notes.saf", read line by line as the note reader needs it.
//
// A line ends at a carriage return, at a carriage return followed by a line feed, or at a lone
// line feed (notes written with Linux editors); the line's text excludes its end, and a line end
// at the very end of the file does not start another line. Each line that is valid UTF-8 is read
// as UTF-8; any other line is read as Windows-1252, the code page the notes were first written
// in. The choice is made line by line, so one stray byte spoils no more than its own line and
// "¶" (the note end line) is the pilcrow in either spelling. A UTF-8 byte-order mark at the
// start of the file is dropped.
//
// The file is read in chunks, so a large file costs no more memory than its longest line.

#include <QByteArray>
#include <QByteArrayView>
#include <QIODevice>
#include <QString>
#include <memory>
#include <optional>

namespace tw {

// Whether the bytes are well-formed UTF-8: no overlong forms, no surrogates, nothing past
// U+10FFFF, no sequence cut short.
bool isValidUtf8(QByteArrayView bytes);

// The Windows-1252 text of the bytes. The five bytes the code page leaves unassigned become the
// control characters of the same number, as Windows itself decodes them.
QString decodeWindows1252(QByteArrayView bytes);

// Checks UTF-8 a piece at a time; a sequence may be split between pieces.
class Utf8Validator {
public:
    // False from the first malformed byte on.
    bool feed(QByteArrayView bytes);
    // Whether everything fed was valid and no sequence is left unfinished.
    bool finish() const { return m_valid && m_pending == 0; }

private:
    bool m_valid = true;
    int m_pending = 0;          // continuation bytes still expected
    unsigned char m_low = 0x80; // the range the next continuation byte must lie in
    unsigned char m_high = 0xBF;
};

class NoteFile {
public:
    static constexpr qsizetype DefaultChunkSize = 64 * 1024;

    // chunkSize: how much is read at a time (tests make it tiny to cut lines between chunks).
    explicit NoteFile(qsizetype chunkSize = DefaultChunkSize);

    // Opens the file for reading from its first line, closing one open before. False when it
    // is no regular file or cannot be opened or read.
    bool open(const QString &path);
    // The same for a device (a buffer, say), read from where it stands.
    bool open(std::unique_ptr<QIODevice> device);
    bool isOpen() const { return m_device != nullptr; }
    void close();

    // The next line, or nothing at the end of the file (or when no file is open, or a read fails).
    std::optional<QString> readLine();

private:
    // Reads the next chunk into the buffer, dropping what has been consumed. False at the end.
    bool fill();
    static QString decode(QByteArrayView bytes);

    qsizetype m_chunkSize;
    std::unique_ptr<QIODevice> m_device;
    QByteArray m_buffer;
    qsizetype m_pos = 0;  // start of the line being read
    qsizetype m_scan = 0; // where the search for its end goes on
    bool m_atEnd = true;  // nothing more to read from the file
};

} // namespace tw
