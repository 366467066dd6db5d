#include "ostrel_app/core/providers/view_model.h"

#include <QQmlEngine>

namespace {
const QString kHolderName = QStringLiteral("_ostrelProviderScope");

// Lives as a child of the engine; the guarded pointer reads null once the container is gone.
class ScopeHolder : public QObject {
public:
    using QObject::QObject;
    QPointer<ProviderContainer> container;
};
} // namespace

void ProviderScope::install(QQmlEngine& engine, ProviderContainer& container) {
    auto* holder = engine.findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly);
    if (!holder) {
        holder = new ScopeHolder(&engine);
        holder->setObjectName(kHolderName);
    }
    static_cast<ScopeHolder*>(holder)->container = &container;
}

ProviderContainer* ProviderScope::containerFor(const QObject* object) {
    const QQmlEngine* engine = object ? qmlEngine(object) : nullptr;
    const auto* holder =
        engine ? engine->findChild<QObject*>(kHolderName, Qt::FindDirectChildrenOnly) : nullptr;
    return holder ? static_cast<const ScopeHolder*>(holder)->container.data() : nullptr;
}

ViewModel::ViewModel(QObject* parent)
    : QObject(parent) {}

ViewModel::~ViewModel() = default;

void ViewModel::attachTo(ProviderContainer& container) {
    if (m_container) {
        return;
    }
    m_container = &container;
    attach(container);
}

void ViewModel::componentComplete() {
    if (ProviderContainer* container = ProviderScope::containerFor(this)) {
        attachTo(*container);
    } else {
        qCWarning(lcProviders) << metaObject()->className()
                               << "created without a provider container in its engine";
    }
}
