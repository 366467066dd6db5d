#pragma once

#include <QCoro/QCoroTask>
#include <QString>

namespace ostrel {

// Receives envelope lines. write() only buffers; flush() moves the buffer to storage.
// Neither throws: sinks report their own failures.
class TelemetrySink {
public:
    virtual ~TelemetrySink() = default;
    virtual void write(const QString& jsonLine) = 0;
    virtual QCoro::Task<> flush() = 0;
};

} // namespace ostrel
