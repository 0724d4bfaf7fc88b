#pragma once

#include <QAbstractListModel>
#include <QList>
#include <QString>
#include <QtQml/qqmlregistration.h>

namespace kelvra::home {

/// A fixed map from text keys to texts that keeps its entries in the order given, shown as a list
/// (one tile per entry). Each entry also names its icon: the icon prefix, the key and ".png".
class OrderedTextMap : public QAbstractListModel {
    Q_OBJECT
    QML_ELEMENT
    QML_UNCREATABLE("made by the home page's state")
    /// How many entries the map holds.
    Q_PROPERTY(int count READ count CONSTANT FINAL)

public:
    struct Entry {
        QString key;
        QString text;
    };
    enum Role { KeyRole = Qt::UserRole + 1, TitleRole, IconSourceRole };

    OrderedTextMap(QList<Entry> entries, QString iconPrefix, QObject *parent = nullptr);

    int count() const { return static_cast<int>(m_entries.size()); }
    /// The key at position index (from 0).
    Q_INVOKABLE QString keyAt(int index) const;
    /// The position of key (from 0), or -1 when there is no such key.
    Q_INVOKABLE int indexOf(const QString &key) const;
    /// The text stored under key, or an empty text when there is no such key.
    Q_INVOKABLE QString value(const QString &key) const;
    /// The icon file of the entry with this key.
    Q_INVOKABLE QString iconOf(const QString &key) const;

    int rowCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role) const override;
    QHash<int, QByteArray> roleNames() const override;

private:
    QList<Entry> m_entries;
    QString m_iconPrefix;
};

} // namespace kelvra::home
