/*
 * Serves a fixed list of key and text pairs to QML, both as list rows and through lookups by key.
 * The entries are moved in at construction and no method here changes them, so no row signals are
 * needed.
 */
#include "orderedtextmap.h"

#include <algorithm>

namespace kelvra::home {

OrderedTextMap::OrderedTextMap(QList<Entry> entries, QString iconPrefix, QObject *parent)
    : QAbstractListModel(parent), m_entries(std::move(entries)), m_iconPrefix(std::move(iconPrefix)) {}

QString OrderedTextMap::keyAt(int index) const {
    return index >= 0 && index < count() ? m_entries[index].key : QString();
}

// Scans from the front, so the first of two equal keys wins.
int OrderedTextMap::indexOf(const QString &key) const {
    const auto found =
        std::find_if(m_entries.cbegin(), m_entries.cend(), [&](const Entry &e) { return e.key == key; });
    return found == m_entries.cend() ? -1 : static_cast<int>(found - m_entries.cbegin());
}

QString OrderedTextMap::value(const QString &key) const {
    const int index = indexOf(key);
    return index < 0 ? QString() : m_entries[index].text;
}

// The key is not looked up: an unknown one still yields a path.
QString OrderedTextMap::iconOf(const QString &key) const {
    return m_iconPrefix + key + QStringLiteral(".png");
}

// A valid parent is an entry of this flat list, and entries have no children.
int OrderedTextMap::rowCount(const QModelIndex &parent) const {
    return parent.isValid() ? 0 : count();
}

QVariant OrderedTextMap::data(const QModelIndex &index, int role) const {
    // Also turns away rows outside the list, which keeps the access below in range.
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const Entry &entry = m_entries[index.row()];
    switch (role) {
    case KeyRole:
        return entry.key;
    case Qt::DisplayRole:
    case TitleRole:
        return entry.text;
    case IconSourceRole:
        return iconOf(entry.key);
    default:
        return {};
    }
}

QHash<int, QByteArray> OrderedTextMap::roleNames() const {
    return {{KeyRole, "key"}, {TitleRole, "title"}, {IconSourceRole, "iconSource"}};
}

} // namespace kelvra::home
