#pragma once

#include "platform/folderpicker.h"

#include <QString>
#include <QStringList>

#include <deque>

namespace kelvra::test {

/// One scripted answer of the folder dialog.
struct PickerAnswer {
    enum Kind { Cancel, Folder, Failure } kind;
    QString folder; // relative to the picker's base folder, for Folder
};

/// The folder dialog, replaced by a script of answers; everything else is real.
class ScriptedPicker : public platform::FolderPicker {
public:
    ScriptedPicker(std::deque<PickerAnswer> answers, QString base)
        : m_answers(std::move(answers)), m_base(base) {}

    std::optional<std::u16string> pickFolder(const std::u16string &title,
                                             const std::u16string &initialFolder) override {
        titles.push_back(QString::fromStdU16String(title));
        initialFolders.push_back(QString::fromStdU16String(initialFolder));
        const PickerAnswer answer = m_answers.front();
        m_answers.pop_front();
        switch (answer.kind) {
        case PickerAnswer::Cancel:
            return std::nullopt;
        case PickerAnswer::Failure:
            throw platform::FolderPickerError("The folder dialog failed", 0x80004005L);
        case PickerAnswer::Folder:
            break;
        }
        return (m_base + answer.folder).toStdU16String();
    }

    /// The title of each dialog opened, in order.
    QStringList titles;
    /// The folder each dialog opened in, in order.
    QStringList initialFolders;

private:
    std::deque<PickerAnswer> m_answers;
    QString m_base;
};

} // namespace kelvra::test
