#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>
#include <qcoro/qcorotask.h>

#include <optional>

namespace kelvra {

/// The state of the first-run page that asks for the game folder.
class SetupPageState : public QObject {
    Q_OBJECT
    QML_ELEMENT
    /// The message shown in the error card; empty while there is none.
    Q_PROPERTY(QString errorMessage READ errorMessage NOTIFY errorMessageChanged FINAL)
    /// Whether the error card is shown.
    Q_PROPERTY(bool hasErrorMessage READ hasErrorMessage NOTIFY errorMessageChanged FINAL)
    /// Whether a chosen folder is being checked and stored: from the dialog's close until the page gives
    /// way to the home page or a message shows.
    Q_PROPERTY(bool busy READ isBusy NOTIFY busyChanged FINAL)

public:
    using QObject::QObject;

    QString errorMessage() const { return m_errorMessage.value_or(QString()); }
    bool hasErrorMessage() const { return m_errorMessage.has_value(); }
    bool isBusy() const { return m_busy; }

    /// Asks for the game folder with the folder dialog and stores it when the game executable is in it.
    /// A failing dialog or store write leaves the page as it was and goes to the default error report.
    Q_INVOKABLE void selectBattlebornFolder();

signals:
    void errorMessageChanged();
    void busyChanged();
    /// The folder is stored: the page gives way to the home page.
    void homePageChosen();

private:
    QCoro::Task<> chooseFolder();
    void setErrorMessage(const QString &message);
    void setBusy(bool busy);

    std::optional<QString> m_errorMessage;
    bool m_busy = false;
};

} // namespace kelvra
