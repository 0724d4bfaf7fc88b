#include "storefile.h"

#include "../core/boundedjson.h"

#include <QFileInfo>
#include <QStringDecoder>

namespace kelvra::store {

StoreContent decodeStore(const std::string &utf8) {
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString text = decoder(QByteArrayView(utf8.data(), static_cast<qsizetype>(utf8.size())));
    if (decoder.hasError())
        throw EncodingError();
    StoreContent json;
    try {
        json = parseBoundedJson(utf8);
    } catch (const MalformedJson &e) {
        // The text is the player's settings: the error names where it broke, never what it holds.
        throw MalformedJson(e.withoutExcerpt());
    }
    if (!json.is_object())
        throw FormatError();
    // The parser has made the names unique, so the text members are appended as they are: the
    // object's own insertion searches its members one by one, which a tampered file of many thousands
    // would make quadratic.
    StoreContent content = StoreContent::object();
    auto &members =
        static_cast<StoreContent::object_t::Container &>(content.get_ref<StoreContent::object_t &>());
    for (auto &member : json.get_ref<StoreContent::object_t &>()) {
        if (member.second.is_string())
            members.emplace_back(member.first, std::move(member.second));
    }
    return content;
}

std::string encodeStore(const StoreContent &content) {
    return content.dump();
}

} // namespace kelvra::store

#include "../core/errorreport.h"
#include "../core/wholefile.h"
#include "../platform/services.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QThread>

#include <mutex>
#include <utility>

namespace kelvra::store {
namespace {

constexpr int kSaveAttempts = 3;

const platform::DataProtection &dataProtection() {
    return platform::require(platform::services().dataProtection, "data protection");
}

std::runtime_error fileError(const QString &what, const QString &path, const QString &reason) {
    return std::runtime_error((what + " " + path + ": " + reason).toStdString());
}

std::mutex setAsideMutex;
std::optional<QString> setAsideStore;

void recordSetAside(const QString &keptAs) {
    const std::lock_guard lock(setAsideMutex);
    setAsideStore = keptAs;
}

/// Renames an unreadable store file aside before its error is reported. One damaged file is kept, the
/// latest: an older one has already had its chance to be looked at.
void setAsideDamaged(const QString &path, const QString &reason) {
    const QFileInfo info(path);
    QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + QStringLiteral(".damaged-");
    for (const QString &older : folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden))
        folder.remove(older);
    const QString aside = path + QStringLiteral(".damaged-") +
                          QDateTime::currentDateTimeUtc().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QFile file(path);
    if (file.rename(aside)) {
        diagnostic("Settings store: " + reason + "; moved the unreadable file " + path + " to " + aside);
        recordSetAside(aside);
        return;
    }
    // Never left in place: the store must start afresh, or every operation would fail on it again.
    diagnostic("Settings store: " + reason + "; cannot move the unreadable file " + path + " aside (" +
               file.errorString() + "), deleting it");
    QFile::remove(path);
    recordSetAside(QString());
}

/// The data protection key was unusable and has been renamed; the store file, protected under it, goes
/// aside with the same suffix rather than being deleted, and the store starts afresh.
void setAsideWithKey(const QString &path, const platform::UnusableKeyError &error) {
    const QString key = QString::fromStdString(error.keyFile());
    const QString suffix = QString::fromStdString(error.suffix());
    QString settings = QStringLiteral("there was no settings file");
    if (QFile::exists(path)) {
        QString aside = path + suffix;
        for (int n = 2; QFile::exists(aside); ++n)
            aside = path + suffix + QLatin1Char('-') + QString::number(n);
        QFile file(path);
        if (!file.rename(aside))
            throw fileError(QStringLiteral("Cannot set aside the settings file"), path, file.errorString());
        settings = QStringLiteral("moved the settings file %1 to %2").arg(path, aside);
        recordSetAside(aside);
    }
    diagnostic(QStringLiteral("Settings store: the data protection key %1 was unusable; moved it to %2, %3; "
                              "starting with an empty store")
                   .arg(key, key + suffix, settings));
}

} // namespace

QString storeFilePath() {
    const auto folder =
        platform::require(platform::services().supportDirectory, "application support directory").path();
    const QString path = QString::fromStdU16String((folder / "settings.dat").u16string());
    return QDir::toNativeSeparators(QDir::cleanPath(QDir(path).absolutePath()));
}

std::optional<QString> takeSetAsideStore() {
    const std::lock_guard lock(setAsideMutex);
    return std::exchange(setAsideStore, std::nullopt);
}

StoreContent loadStore() {
    const QString path = storeFilePath();
    if (!QFile::exists(path))
        return StoreContent::object();
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        if (!QFile::exists(path)) {
            diagnostic("Settings store: " + path +
                       " disappeared before it could be read; the store is empty");
            return StoreContent::object();
        }
        throw fileError("Cannot read the settings file", path, file.errorString());
    }
    const QByteArray blob = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw fileError("Cannot read the settings file", path, file.errorString());
    file.close();

    // Only a file that fails under a key that was read whole is damaged; a key that cannot be read
    // says nothing about the file, and one that can never work takes the file aside with it.
    std::string text;
    try {
        text = dataProtection().unprotect(blob.toStdString());
    } catch (const platform::UnusableKeyError &e) {
        setAsideWithKey(path, e);
        return StoreContent::object();
    } catch (const platform::KeyUnavailableError &) {
        throw;
    } catch (const platform::DataProtectionError &e) {
        setAsideDamaged(path, QString::fromUtf8(e.what()));
        throw;
    }
    try {
        return decodeStore(text);
    } catch (const std::exception &e) {
        setAsideDamaged(path, QString::fromUtf8(e.what()));
        throw;
    }
}

void saveStore(const StoreContent &content) {
    const QString path = storeFilePath();
    const std::string text = encodeStore(content);
    std::string blob;
    try {
        blob = dataProtection().protect(text);
    } catch (const platform::UnusableKeyError &e) {
        setAsideWithKey(path, e);
        blob = dataProtection().protect(text);
    }
    QString lastError;
    for (int attempt = 1; attempt <= kSaveAttempts; ++attempt) {
        QDir().mkpath(QFileInfo(path).absolutePath());
        lastError = replaceFileWhole(path, QByteArrayView(blob.data(), static_cast<qsizetype>(blob.size())));
        if (lastError.isEmpty())
            return;
        diagnostic(QStringLiteral("Settings store: writing %1 failed (attempt %2 of %3): %4")
                       .arg(path)
                       .arg(attempt)
                       .arg(kSaveAttempts)
                       .arg(lastError));
        QThread::msleep(50 * attempt);
    }
    throw SaveError(QStringLiteral("Cannot write the settings file %1: %2 (gave up after %3 attempts)")
                        .arg(path, lastError)
                        .arg(kSaveAttempts),
                    lastError);
}

} // namespace kelvra::store
