#pragma once

#include <QCoro/QCoroTask>
#include <QDateTime>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QFile;

namespace ostrel {

// Receives envelope lines. write() only buffers; flush() moves the buffer to storage.
// Neither throws: sinks report their own failures.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual void write(const QString& jsonLine) = 0;
    virtual QCoro::Task<> flush() = 0;
};

// Lets tests pin the clock and the process id used in file names.
struct NdjsonFileNaming {
    std::function<QDateTime()> now = nullptr; // default: UTC now
    qint64 processId = 0;                     // default: this process
};

// Appends envelope lines to "app-<UTC date>-<UTC time>-<pid>[-NNN].ndjson" files in one
// directory (0700; files 0600), starts a new file past the size limit and keeps the newest
// few. Never throws: every failed operation calls the error callback once.
class NdjsonFileSink : public TelemetrySink {
public:
    static constexpr int kFlushThreshold = 64;
    static constexpr qint64 kMinMaxBytes = 65536;

    // Opens the first file at once. `maxBytes` below 65536 means 65536.
    NdjsonFileSink(int maxFiles, QString directory, qint64 maxBytes, std::function<void()> onError,
                   NdjsonFileNaming naming = {});
    ~NdjsonFileSink() override;

    // Buffers the line; at 64 buffered lines a flush starts without being awaited.
    void write(const QString& jsonLine) override;
    // Appends the buffered lines; rolls over once the file reached the size limit.
    QCoro::Task<> flush() override;
    // With a file open: flush, then start a new file (the session ends).
    QCoro::Task<> rotate();

    // Path of the open file, or none.
    std::optional<QString> currentFile() const;
    // Characters (UTF-16 code units, one per newline included) in the current file.
    qint64 currentSize() const { return m_currentSize; }
    qint64 maxBytes() const { return m_maxBytes; }
    int maxFiles() const { return m_maxFiles; }

    // Prune order: the base name, with "-001" added when it has no ordinal.
    static QString sortKey(const QString& fileName);

private:
    QString nextFile();
    void open();
    void rollover();
    void prune();
    void fail();

    int m_maxFiles;
    QString m_directory;
    qint64 m_maxBytes;
    std::function<void()> m_onError;
    NdjsonFileNaming m_naming;
    QStringList m_buffer;
    QSet<QString> m_pathsUsed;
    std::unique_ptr<QFile> m_file;
    qint64 m_currentSize = 0;
};

} // namespace ostrel
