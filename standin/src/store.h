#pragma once

// The stand-in's whole state as one JSON document in <data>/state.json. Written with a temp
// file and a rename, so a crash or a full disk never leaves half a file behind.

#include <nlohmann/json.hpp>

#include <QDateTime>
#include <QString>

namespace ostrel::standin {

using Json = nlohmann::ordered_json;

class Store {
public:
    // Loads state.json, or seeds it from the built-in demo data when missing or when reset.
    bool open(const QString& dataDir, bool reset, const QDateTime& now, QString* error);
    bool save(QString* error);

    Json& state() { return m_state; }
    const Json& state() const { return m_state; }
    const QString& dataDir() const { return m_dir; }

    // The seed with relative dates ("daysAgo", "daysAhead") turned into instants around now.
    static Json demoSeed(const QDateTime& now);

private:
    QString m_dir;
    Json m_state;
};

// Reads a JSON text without throwing; nullopt-like discarded value when malformed.
Json parseJson(const QByteArray& text);
QByteArray dumpJson(const Json& value);
QString qstr(const Json& value); // string value as QString, "" otherwise
std::string sstr(const QString& text);
QString isoUtc(const QDateTime& time);

} // namespace ostrel::standin
