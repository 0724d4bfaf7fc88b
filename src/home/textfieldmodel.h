#pragma once

#include <QObject>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelvra::home {

/// The current text of one text field of the settings panel. The field shows this text and follows
/// every change of it at once; a text set here is the program's, never a user's edit, so it does not
/// run the field's live path.
class TextFieldModel : public QObject {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page's state")
    /// The text the field shows.
    Q_PROPERTY(QString text READ text NOTIFY textChanged FINAL)

public:
    explicit TextFieldModel(QString text, QObject *parent = nullptr);

    QString text() const { return m_text; }
    void setText(const QString &text);

signals:
    void textChanged();

private:
    QString m_text;
};

} // namespace kelvra::home
