#pragma once

#include <QString>
#include <QTemporaryDir>

namespace kelvra::test {

/// A fresh home folder for one test: $HOME and $XDG_DATA_HOME, _CONFIG_HOME and _STATE_HOME point into a
/// temporary folder, and the launcher's real platform services are registered against it.
class TestHome {
public:
    TestHome();
    QString path() const { return m_dir.path(); }
    /// The application support directory inside this home.
    QString supportDirectory() const;
    /// The settings store file inside this home.
    QString storeFile() const;

private:
    QTemporaryDir m_dir;
};

} // namespace kelvra::test
