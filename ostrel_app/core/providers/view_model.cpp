/*
 * Ties a QML-created view model to its engine's provider container once the component is complete,
 * and builds dialog hosts that C++ owns.
 */
#include "ostrel_app/core/providers/view_model.h"

#include "ostrel_app/features/auth/auth_dialogs.h"

#include <QQmlEngine>

#include "ostrel_app/app_context.h"

#include <QQmlEngine>

ViewModel::ViewModel(QObject* parent)
    : QObject(parent) {}

ViewModel::~ViewModel() = default;

void ViewModel::attachTo(ProviderContainer& container) {
    if (m_container) {
        return;
    }
    // Set before attach() runs, because watch() listens through m_container.
    m_container = &container;
    attach(container);
}

void ViewModel::componentComplete() {
    const ostrel::AppContext* context = ostrel::AppContext::of(qmlEngine(this));
    ProviderContainer* container = context ? context->container() : nullptr;
    if (!container) {
        qCCritical(lcProviders) << metaObject()->className()
                                << "created in an engine without an AppContext";
        Q_ASSERT_X(false, "ViewModel", "created in an engine without an AppContext");
        return;
    }
    attachTo(*container);
}

std::shared_ptr<QmlDialogHost> makePageDialogHost() {
    auto* host = new QmlDialogHost();
    // The host has no parent, so without this the QML engine could garbage-collect it while the
    // shared_ptr still points to it.
    QQmlEngine::setObjectOwnership(host, QQmlEngine::CppOwnership);
    return std::shared_ptr<QmlDialogHost>(host, [](QmlDialogHost* h) { h->deleteLater(); });
}
