/*
 * Buffers lines in memory and appends them to a file that is replaced when it grows too large.
 * write() triggers flush() at the threshold, flush() calls rollover() at the size limit, and
 * rollover() closes the file, opens the next one and prunes old ones. A null m_file means that
 * opening failed; later flushes then report a failure until a new sink is made, because both
 * rollover paths need an open file. Errors end in fail(), which passes them to the callback.
 */
#include "ostrel_core/telemetry/sink.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <algorithm>

namespace ostrel {

namespace {

constexpr QFileDevice::Permissions kOwnerFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;
constexpr QFileDevice::Permissions kOwnerDir =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner;

const QString kPrefix = QStringLiteral("app-");
const QString kSuffix = QStringLiteral(".ndjson");
const QString kMarker = QStringLiteral(".uploaded");

bool matchesGlob(const QString& fileName) {
    return fileName.startsWith(kPrefix) && fileName.endsWith(kSuffix);
}

} // namespace

NdjsonFileSink::NdjsonFileSink(int maxFiles, QString directory, qint64 maxBytes,
                               std::function<void()> onError, NdjsonFileNaming naming)
    : m_maxFiles(maxFiles)
    , m_directory(std::move(directory))
    , m_maxBytes(maxBytes > kMinMaxBytes - 1 ? maxBytes : kMinMaxBytes)
    , m_onError(std::move(onError))
    , m_naming(std::move(naming)) {
    // Both defaults must be in place before open(), which builds the first file name from them.
    if (!m_naming.now) {
        m_naming.now = [] { return QDateTime::currentDateTimeUtc(); };
    }
    if (m_naming.processId <= 0) {
        m_naming.processId = QCoreApplication::applicationPid();
    }
    open();
}

NdjsonFileSink::~NdjsonFileSink() = default;

void NdjsonFileSink::fail() {
    if (!m_onError) {
        return;
    }
    try {
        m_onError();
    } catch (...) {
        // The callback is the last place a failure can go.
    }
}

std::optional<QString> NdjsonFileSink::currentFile() const {
    if (!m_file) {
        return std::nullopt;
    }
    return m_file->fileName();
}

QString NdjsonFileSink::nextFile() {
    const QDateTime now = m_naming.now().toUTC();
    const QString base = m_directory + QLatin1Char('/') + kPrefix +
                         now.toString(QStringLiteral("yyyyMMdd-HHmmss")) + QLatin1Char('-') +
                         QString::number(m_naming.processId);
    QString candidate = base + kSuffix;
    // A second file within the same second gets an ordinal: after app-20260102-030405-77.ndjson
    // comes app-20260102-030405-77-002.ndjson. An empty file left by someone else may be reused,
    // but a path this sink has used is skipped even if it is empty or already pruned.
    for (int ordinal = 2;; ++ordinal) {
        const QFileInfo info(candidate);
        if (!m_pathsUsed.contains(candidate) && (!info.exists() || info.size() < 1)) {
            break;
        }
        candidate = base + QLatin1Char('-') +
                    QStringLiteral("%1").arg(ordinal, 3, 10, QLatin1Char('0')) + kSuffix;
    }
    m_pathsUsed.insert(candidate);
    return candidate;
}

void NdjsonFileSink::open() {
    try {
        QDir dir(m_directory);
        if (!dir.exists()) {
            if (!QDir().mkpath(m_directory) || !QFile::setPermissions(m_directory, kOwnerDir)) {
                fail();
                return;
            }
        } else {
            // Telemetry of one user is no business of others; tighten what already exists.
            QFile::setPermissions(m_directory, kOwnerDir);
        }
        const QString path = nextFile();
        auto file = std::make_unique<QFile>(path);
        // The mode given to open() matters only when the file is created, so setPermissions also
        // covers an empty file that already existed.
        if (!file->open(QIODevice::WriteOnly | QIODevice::Append, kOwnerFile) ||
            !file->setPermissions(kOwnerFile)) {
            fail();
            return;
        }
        m_currentSize = file->size();
        m_file = std::move(file);
    } catch (...) {
        m_file.reset();
        fail();
    }
}

void NdjsonFileSink::write(const QString& jsonLine) {
    m_buffer.append(jsonLine);
    // The sink is passed as a parameter because a coroutine keeps its parameters in its frame,
    // whereas a captured pointer would live in the temporary lambda, which is gone after this
    // statement.
    if (m_buffer.size() >= kFlushThreshold) {
        // Not awaited: flush swallows its own failures.
        [](NdjsonFileSink* sink) -> QCoro::Task<> { co_await sink->flush(); }(this);
    }
}

QCoro::Task<> NdjsonFileSink::flush() {
    if (m_buffer.isEmpty()) {
        co_return;
    }
    // Lines written after this point belong to the next flush.
    const QStringList lines = std::exchange(m_buffer, {});
    // The lines have already left the buffer, so without a file they are dropped and the buffer
    // cannot grow without bound.
    if (!m_file) {
        fail();
        co_return;
    }
    try {
        for (const QString& line : lines) {
            const QByteArray bytes = line.toUtf8() + '\n';
            if (m_file->write(bytes) != bytes.size()) {
                fail();
                co_return;
            }
            // Counts UTF-16 units, not the bytes written: "é" adds 1 here but 2 bytes to the file.
            // The limit is checked after the whole batch, so a file can end up larger than
            // m_maxBytes.
            m_currentSize += line.size() + 1;
        }
        if (!m_file->flush()) {
            fail();
            co_return;
        }
        if (m_currentSize >= m_maxBytes) {
            rollover();
        }
    } catch (...) {
        fail();
    }
}

QCoro::Task<> NdjsonFileSink::rotate() {
    if (!m_file) {
        co_return;
    }
    co_await flush();
    rollover();
}

void NdjsonFileSink::rollover() {
    if (m_file) {
        const bool flushed = m_file->flush();
        m_file->close();
        if (!flushed || m_file->error() != QFileDevice::NoError) {
            fail();
        }
        m_file.reset();
    }
    m_currentSize = 0;
    // Opening comes before pruning so that prune() sees the new file and keeps it.
    open();
    prune();
}

QString NdjsonFileSink::sortKey(const QString& fileName) {
    static const QRegularExpression numbered(QStringLiteral("^app-\\d{8}-\\d{6}-\\d+-\\d{3,}$"));
    // The suffix has to go before comparing: '.' sorts after '-', so app-20260102-030405-77.ndjson
    // would otherwise look newer than its successor ending in -77-002.ndjson. With the suffix
    // removed the keys end in -77-001 and -77-002.
    QString key = fileName.endsWith(kSuffix) ? fileName.chopped(kSuffix.size()) : fileName;
    if (!numbered.match(key).hasMatch()) {
        key += QStringLiteral("-001");
    }
    return key;
}

void NdjsonFileSink::prune() {
    try {
        QDir dir(m_directory);
        if (!dir.exists()) {
            fail();
            return;
        }
        const QStringList names = dir.entryList(QDir::Files | QDir::Hidden);
        QStringList candidates;
        for (const QString& name : names) {
            if (matchesGlob(name)) {
                candidates.append(name);
            }
        }
        std::sort(candidates.begin(), candidates.end(),
                  [](const QString& a, const QString& b) { return sortKey(a) > sortKey(b); });

        QSet<QString> keep;
        for (qsizetype i = 0; i < candidates.size() && i < m_maxFiles; ++i) {
            keep.insert(m_directory + QLatin1Char('/') + candidates.at(i));
        }
        // The open file may sort below the newest m_maxFiles, for example after the clock was set
        // back, and must still survive.
        if (m_file) {
            keep.insert(m_file->fileName());
        }
        for (const QString& name : candidates) {
            const QString path = m_directory + QLatin1Char('/') + name;
            if (!keep.contains(path) && !QFile::remove(path)) {
                fail();
                return;
            }
        }
        // A marker is its log's name plus ".uploaded", so cutting that ending gives the path to
        // look up in keep. Markers go with their pruned logs, and one whose log is already gone is
        // removed too.
        for (const QString& name : names) {
            if (!name.endsWith(kMarker)) {
                continue;
            }
            const QString path = m_directory + QLatin1Char('/') + name;
            if (!keep.contains(path.chopped(kMarker.size())) && !QFile::remove(path)) {
                fail();
                return;
            }
        }
    } catch (...) {
        fail();
    }
}

} // namespace ostrel
