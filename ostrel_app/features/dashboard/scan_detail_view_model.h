#pragma once

#include "ostrel_app/core/providers/view_model.h"
#include "ostrel_app/features/analysis/agent_dashboard_state.h"

#include <QVariantList>
#include <QVariantMap>

// One scan of this app session for the details page: looked up by id in the analysis state's
// scan history (no request of its own), its summary as display texts, its detections, errors,
// file hashes and what changed since the previous scan of the same roots.
class ScanDetailViewModel : public ViewModel {
    Q_OBJECT
    QML_ELEMENT
    // The route's id ("" when missing).
    Q_PROPERTY(QString scanId READ scanId WRITE setScanId NOTIFY changed)
    Q_PROPERTY(bool found READ found NOTIFY changed)
    Q_PROPERTY(QString shortId READ shortId NOTIFY changed)
    // Wire name; the page shows it with the status labels.
    Q_PROPERTY(QString status READ status NOTIFY changed)
    // Local ISO-8601; "" when the time is absent.
    Q_PROPERTY(QString startedAt READ startedAt NOTIFY changed)
    Q_PROPERTY(QString completedAt READ completedAt NOTIFY changed)
    Q_PROPERTY(QString duration READ duration NOTIFY changed)
    Q_PROPERTY(QString scannedFiles READ scannedFiles NOTIFY changed)
    Q_PROPERTY(QString skippedFiles READ skippedFiles NOTIFY changed)
    Q_PROPERTY(QString dataRead READ dataRead NOTIFY changed)
    // {key, kind ("clamav" or "yara"), title, path}: ClamAV findings first.
    Q_PROPERTY(QVariantList findings READ findings NOTIFY changed)
    // {path, message}
    Q_PROPERTY(QVariantList errors READ errors NOTIFY changed)
    // {path, size, sha256, md5 (null without one), modifiedAt, createdAt ("" when absent)}
    Q_PROPERTY(QVariantList hashes READ hashes NOTIFY changed)
    // An earlier completed scan of the same roots exists in this session.
    Q_PROPERTY(bool changesAvailable READ changesAvailable NOTIFY changed)
    // {addedCount, removedCount, changedCount, truncated, added: [{path, sha256}],
    //  removed: [{path, sha256}], changed: [{path, previousSha256, sha256}]}
    Q_PROPERTY(QVariantMap changes READ changes NOTIFY changed)

public:
    // Each list of the changes card shows at most this many files.
    static constexpr qsizetype changesListLimit = 50;

    explicit ScanDetailViewModel(QObject* parent = nullptr);

    QString scanId() const { return m_id; }
    void setScanId(const QString& id);
    bool found() const { return m_scan.has_value(); }
    QString shortId() const;
    QString status() const;
    QString startedAt() const;
    QString completedAt() const;
    QString duration() const;
    QString scannedFiles() const;
    QString skippedFiles() const;
    QString dataRead() const;
    QVariantList findings() const;
    QVariantList errors() const;
    QVariantList hashes() const;
    bool changesAvailable() const { return !m_changes.isEmpty(); }
    QVariantMap changes() const { return m_changes; }

signals:
    void changed();

protected:
    void attach(ProviderContainer& container) override;

private:
    void update();

    QString m_id;
    ostrel::AgentDashboardState m_state;
    std::optional<ostrel::AgentScanResult> m_scan;
    QVariantMap m_changes;
};
