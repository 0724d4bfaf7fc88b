/*
 * Keeps one field's text and signals real changes only: setting an equal text emits nothing.
 */
#include "textfieldmodel.h"

namespace kelvra::home {

TextFieldModel::TextFieldModel(QString text, QObject *parent) : QObject(parent), m_text(std::move(text)) {}

void TextFieldModel::setText(const QString &text) {
    if (text == m_text)
        return;
    m_text = text;
    emit textChanged();
}

} // namespace kelvra::home
