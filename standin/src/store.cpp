/*
 * Keeps the whole service state as one JSON document in memory and mirrors it to a single file.
 * open() loads that file or, on a first start or a reset, builds the state from the embedded demo
 * data and saves it at once. save() rewrites the complete file each time. The small helpers
 * convert between Qt and JSON types without throwing on malformed text.
 */
#include "standin/src/store.h"

#include <QDir>
#include <QFile>
#include <QSaveFile>

namespace ostrel::standin {

namespace {

const char* const kStateFile = "state.json";

// {"daysAgo": 3, "hoursAgo": 2} and friends in the seed become instants relative to now, so
// the demo always has recent history and open questionnaires.
bool relativeTime(const Json& value, const QDateTime& now, QDateTime* out) {
    // An empty object must be refused here, or it would pass the loop untouched and turn into the
    // current time.
    if (!value.is_object() || value.empty()) {
        return false;
    }
    qint64 seconds = 0;
    for (const auto& [key, amount] : value.items()) {
        if (!amount.is_number()) {
            return false;
        }
        // Amounts add up, and fractions are cut off: 3 daysAgo with 2 hoursAgo gives -259200 -
        // 7200 = -266400 seconds.
        const qint64 n = amount.get<qint64>();
        if (key == "daysAgo") {
            seconds -= n * 86400;
        } else if (key == "daysAhead") {
            seconds += n * 86400;
        } else if (key == "hoursAgo") {
            seconds -= n * 3600;
        } else if (key == "minutesAgo") {
            seconds -= n * 60;
        } else {
            // One unknown key makes the whole object ordinary data, which the caller then searches
            // for nested times.
            return false;
        }
    }
    *out = now.addSecs(seconds);
    return true;
}

// Replaces times in place, and only where they are the value of an object member; the node passed
// in is never replaced itself.
void resolveRelativeTimes(Json& node, const QDateTime& now) {
    if (node.is_object()) {
        for (auto& [key, value] : node.items()) {
            QDateTime at;
            if (relativeTime(value, now, &at)) {
                value = sstr(isoUtc(at));
            } else {
                resolveRelativeTimes(value, now);
            }
        }
    } else if (node.is_array()) {
        for (auto& item : node) {
            resolveRelativeTimes(item, now);
        }
    }
}

} // namespace

Json parseJson(const QByteArray& text) {
    // The final false turns exceptions off: bad or empty input gives a discarded value, which
    // callers must test for.
    return Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
}

QByteArray dumpJson(const Json& value) {
    // Invalid UTF-8 is replaced instead of making dump() throw, so a damaged string cannot block a
    // reply.
    return QByteArray::fromStdString(value.dump(-1, ' ', false, Json::error_handler_t::replace));
}

QString qstr(const Json& value) {
    // Null, numbers and other non-strings read as an empty string.
    return value.is_string() ? QString::fromStdString(value.get<std::string>()) : QString();
}

std::string sstr(const QString& text) {
    return text.toStdString();
}

QString isoUtc(const QDateTime& time) {
    // For example, 14:30 at +02:00 becomes 12:30:00.000Z on the same date.
    return time.toUTC().toString(Qt::ISODateWithMs);
}

Json Store::demoSeed(const QDateTime& now) {
    QFile file(QStringLiteral(":/standin/seed/demo.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        // A null value here and a discarded one from a failed parse both fail the is_object() test
        // in open().
        return Json();
    }
    Json seed = parseJson(file.readAll());
    resolveRelativeTimes(seed, now);
    return seed;
}

bool Store::open(const QString& dataDir, bool reset, const QDateTime& now, QString* error) {
    // Set first, because save() builds its path from it.
    m_dir = dataDir;
    if (!QDir().mkpath(dataDir)) {
        *error = QStringLiteral("cannot create the data directory %1").arg(dataDir);
        return false;
    }
    QFile file(QDir(dataDir).filePath(QLatin1String(kStateFile)));
    if (!reset && file.exists()) {
        if (!file.open(QIODevice::ReadOnly)) {
            *error = QStringLiteral("cannot read %1").arg(file.fileName());
            return false;
        }
        m_state = parseJson(file.readAll());
        // A file that does not fit is refused, not overwritten, so its content survives until the
        // user chooses a reset.
        if (!m_state.is_object() || !m_state.contains("users")) {
            *error = QStringLiteral("%1 is not a state file of this service; start with --reset to "
                                    "restore the demo data")
                         .arg(file.fileName());
            return false;
        }
        return true;
    }
    // Relative times are resolved once and saved as fixed instants, so later starts do not shift
    // them.
    m_state = demoSeed(now);
    if (!m_state.is_object()) {
        *error = QStringLiteral("the built-in demo data is missing or malformed");
        return false;
    }
    return save(error);
}

bool Store::save(QString* error) {
    // QSaveFile writes to a temporary file and replaces the real one only in commit(), so a failed
    // write leaves the previous state intact.
    QSaveFile out(QDir(m_dir).filePath(QLatin1String(kStateFile)));
    if (!out.open(QIODevice::WriteOnly) ||
        out.write(QByteArray::fromStdString(
            m_state.dump(1, '\t', false, Json::error_handler_t::replace))) < 0 ||
        !out.commit()) {
        *error = QStringLiteral("cannot write %1: %2").arg(out.fileName(), out.errorString());
        return false;
    }
    return true;
}

} // namespace ostrel::standin
