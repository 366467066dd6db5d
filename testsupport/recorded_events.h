/*
 * Telemetry lines gather in a string list and are parsed back into JSON objects each time a test
 * asks for them. The fixture and the recorder share the sink, and construction resets the app's
 * hooks before the new recorder goes in. Destruction resets them again.
 */
#pragma once

// Telemetry envelopes of a test, kept in memory: installs a recorder for the fixture's life.
// For app tests only (it resets the app's telemetry hooks).

#include "ostrel_app/core/telemetry/app_telemetry.h"
#include "ostrel_core/telemetry/recorder.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QStringList>

#include <memory>

namespace testsupport {

class MemorySink : public ostrel::TelemetrySink {
public:
    QStringList lines;
    void write(const QString& line) override { lines.append(line); }
    QCoro::Task<> flush() override { co_return; }
};

struct RecordedEvents {
    std::shared_ptr<MemorySink> sink = std::make_shared<MemorySink>();

    RecordedEvents() {
        ostrel::AppTelemetry::resetForTests();
        auto recorder = std::make_shared<ostrel::TelemetryRecorder>();
        recorder->addSink(sink);
        ostrel::TelemetryRecorder::setInstance(recorder);
    }
    ~RecordedEvents() { ostrel::AppTelemetry::resetForTests(); }
    // A copy would reset the process-wide hooks in its destructor while the first fixture was
    // still in use.
    RecordedEvents(const RecordedEvents&) = delete;
    RecordedEvents& operator=(const RecordedEvents&) = delete;

    QList<QJsonObject> all() const {
        QList<QJsonObject> out;
        for (const QString& line : sink->lines) {
            // A line that is not a JSON object becomes an empty object, so the result keeps one
            // element per line, in writing order.
            out.append(QJsonDocument::fromJson(line.toUtf8()).object());
        }
        return out;
    }
    QList<QJsonObject> named(const QString& name) const {
        QList<QJsonObject> out;
        for (const QJsonObject& e : all()) {
            if (e.value("name").toString() == name) {
                out.append(e);
            }
        }
        return out;
    }
    static QJsonObject attrs(const QJsonObject& envelope) {
        return envelope.value("attributes").toObject();
    }
};

} // namespace testsupport
