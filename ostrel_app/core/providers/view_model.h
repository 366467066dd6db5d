#pragma once

#include "ostrel_app/core/providers/provider.h"

#include <QObject>
#include <QPointer>
#include <QQmlParserStatus>
#include <QtQml/qqmlregistration.h>

#include <memory>

class QmlDialogHost;

// Base of the objects through which a QML page watches providers. The page creates it; it
// subscribes when the page has been built and closes its subscriptions when the page goes, so
// the page's lifetime is the subscription's lifetime (auto-dispose and the screen cache rely on
// this). Subclasses subscribe in attach() through watch() and expose Q_PROPERTYs and intents.
// The container is the one the entry gave the page's engine (`ostrel::AppContext`); a view-model
// in an engine without one is a programming error.
class ViewModel : public QObject, public QQmlParserStatus {
    Q_OBJECT
    Q_INTERFACES(QQmlParserStatus)
    QML_ANONYMOUS

public:
    explicit ViewModel(QObject* parent = nullptr);
    ~ViewModel() override;

    // For C++ users (tests) that create a view-model outside QML.
    void attachTo(ProviderContainer& container);
    ProviderContainer* container() const { return m_container; }

    void classBegin() override {}
    void componentComplete() override;

protected:
    virtual void attach(ProviderContainer& container) = 0;

    // Calls onChange with the current value now and with every later one, while this lives.
    template <typename P>
    void watch(const P& provider, std::function<void(const typename P::Value&)> onChange) {
        m_subscriptions.push_back(m_container->listen(provider, std::move(onChange), true));
    }
    void keep(ProviderSubscription subscription) {
        m_subscriptions.push_back(std::move(subscription));
    }

private:
    QPointer<ProviderContainer> m_container;
    std::vector<ProviderSubscription> m_subscriptions;
};

// The dialog host of a page's view model: owned by C++ (QML only reads it) and deleted later,
// as its dialogs may still be fading out when the view model goes.
std::shared_ptr<QmlDialogHost> makePageDialogHost();
