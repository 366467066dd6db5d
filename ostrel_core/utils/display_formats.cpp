/*
 * Turns instants, durations and ids into fixed display text. The date overloads settle the zone
 * and then share isoText(), which writes the digits; the one taking separate microseconds merges
 * them into a MicrosecondTime and passes that on. Invalid times give an empty string.
 */
#include "ostrel_core/utils/display_formats.h"

namespace ostrel {

namespace {

// Expects a time already converted to the zone to be shown.
QString isoText(const QDateTime& local, int microseconds) {
    // Built by hand: digits stay ASCII whatever the locale.
    const QDate date = local.date();
    const QTime clock = local.time();
    const QLatin1Char zero('0');
    QString text = QStringLiteral("%1-%2-%3T%4:%5:%6.%7")
                       .arg(date.year(), 4, 10, zero)
                       .arg(date.month(), 2, 10, zero)
                       .arg(date.day(), 2, 10, zero)
                       .arg(clock.hour(), 2, 10, zero)
                       .arg(clock.minute(), 2, 10, zero)
                       .arg(clock.second(), 2, 10, zero)
                       .arg(clock.msec(), 3, 10, zero);
    // Padded to three digits: 123 ms and 7 µs read .123007.
    if (microseconds != 0) {
        text += QStringLiteral("%1").arg(microseconds, 3, 10, zero);
    }
    return text;
}

} // namespace

QString formatLocalIsoDateTime(const QDateTime& time, const QTimeZone& zone) {
    if (!time.isValid()) {
        return {};
    }
    return isoText(zone.isValid() ? time.toTimeZone(zone) : time.toLocalTime(), 0);
}

QString formatLocalIsoDateTime(const QDateTime& time, int micros, const QTimeZone& zone) {
    if (!time.isValid()) {
        return {};
    }
    using namespace std::chrono;
    // Adding first lets a surplus carry over: 1500 µs become one more millisecond and 500 µs.
    return formatLocalIsoDateTime(
        MicrosecondTime(milliseconds(time.toMSecsSinceEpoch()) + microseconds(micros)), zone);
}

QString formatLocalIsoDateTime(MicrosecondTime time, const QTimeZone& zone) {
    using namespace std::chrono;
    // Floor, not truncate, so instants before 1970 keep a 0..999 remainder.
    const auto millis = floor<milliseconds>(time);
    // One microsecond before 1970 floors to -1 ms and leaves 999, printed as .999999.
    const int micros = int((time - millis).count());
    const qint64 sinceEpoch = millis.time_since_epoch().count();
    const QDateTime at = zone.isValid() ? QDateTime::fromMSecsSinceEpoch(sinceEpoch, zone)
                                        : QDateTime::fromMSecsSinceEpoch(sinceEpoch);
    if (!at.isValid()) {
        return {};
    }
    return isoText(at, micros);
}

QString formatDuration(std::chrono::milliseconds duration) {
    // Part seconds are dropped, not rounded: 59,999 ms read "59s".
    const qint64 seconds = std::max<qint64>(0, duration.count() / 1000);
    const qint64 minutes = seconds / 60;
    const qint64 rest = seconds % 60;
    if (minutes < 1) {
        return QStringLiteral("%1s").arg(rest);
    }
    return QStringLiteral("%1m %2s").arg(minutes).arg(rest);
}

QString shortId(const QString& id) {
    // Cut without an ellipsis, so the result is a plain prefix of the id.
    return id.size() > 8 ? id.left(8) : id;
}

} // namespace ostrel
