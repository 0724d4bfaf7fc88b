#include "gamelaunch.h"

#include "autoupdate/autoupdater.h"
#include "core/background.h"
#include "core/errorreport.h"
#include "media/mediaplayers.h"
#include "platform/services.h"
#include "store/settingsstore.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>
#include <nlohmann/json.hpp>

namespace kelvra::launch {
namespace {

const QString kSeparator = QDir::separator();

struct Setting {
    const char *member;
    const char *key;
    const char *whenAbsent;
};

// The members of the game's configuration file in their order, with the stored key each comes from.
constexpr Setting kSettings[] = {
    {"FOV", "FOV", "90.0"},
    {"MouseSensitivityX", "mouseSensitivityX", "50.0"},
    {"MouseSensitivityY", "mouseSensitivityY", "50.0"},
    {"subtitles", "subtitles", "false"},
};

QString win64Folder(const QString &gameFolder) {
    return gameFolder + kSeparator + "Binaries" + kSeparator + "Win64";
}

QCoro::Task<QString> storedGameFolder() {
    const store::SettingsStore settings;
    const QString key = QStringLiteral("battlebornPath");
    const std::optional<QString> folder = co_await settings.readValue(key);
    if (!folder)
        throw std::runtime_error("No game folder is stored: the game cannot be launched");
    co_return *folder;
}

void removeIfPresent(const QString &path) {
    if (QFile::exists(path) && !QFile::remove(path))
        throw std::runtime_error("Cannot delete " + path.toStdString());
}

void createEmpty(const QString &path) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::NewOnly))
        throw std::runtime_error("Cannot create " + path.toStdString() + ": " + file.errorString().toStdString());
}

void writeWhole(const QString &path, const std::string &bytes) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
        file.write(bytes.data(), static_cast<qint64>(bytes.size())) != static_cast<qint64>(bytes.size()) ||
        !file.flush())
        throw std::runtime_error("Cannot write " + path.toStdString() + ": " + file.errorString().toStdString());
}

QString supportDirectoryPath() {
    const auto path = platform::require(platform::services().supportDirectory, "application support directory").path();
    return QDir::toNativeSeparators(QString::fromStdU16String(path.u16string()));
}

QCoro::Task<> requestStart(QString program, QStringList arguments) {
    platform::require(platform::services().processStarter, "process start").startDetached(program, arguments);
    co_return;
}

} // namespace

// Each awaited operation is kept to a statement of its own, with its arguments in named variables:
// g++ 12 mishandles temporaries with destructors inside co_await expressions.
QCoro::Task<> writeConfiguration(Selection selection) {
    store::SettingsStore settings;
    const QString gameFolder = co_await storedGameFolder();
    const QString path = win64Folder(gameFolder) + kSeparator + "config.json";
    const auto remove = [path] { removeIfPresent(path); };
    co_await inBackground(remove);
    const auto create = [path] { createEmpty(path); };
    co_await inBackground(create);

    nlohmann::ordered_json config = nlohmann::ordered_json::object();
    for (const Setting &setting : kSettings) {
        const QString key = QString::fromLatin1(setting.key);
        const std::optional<QString> stored = co_await settings.readValue(key);
        config[setting.member] = stored ? stored->toStdString() : std::string(setting.whenAbsent);
    }
    config["mapToLoad"] = selection.mapToLoad.toStdString();
    config["characterToLoad"] = selection.characterToLoad.toStdString();
    const std::string text = config.dump();
    const auto write = [path, text] { writeWhole(path, text); };
    co_await inBackground(write);
}

void GameLaunch::start(Selection selection, QPointer<media::MenuMusicPlayer> music, QPointer<AutoUpdater> updater) {
    if (m_running)
        return;
    runDetached(launchGame(std::move(selection), std::move(music), std::move(updater)));
}

QCoro::Task<> GameLaunch::launchGame(Selection selection, QPointer<media::MenuMusicPlayer> music,
                                     QPointer<AutoUpdater> updater) {
    m_running = true;
    // However the launch ends, a later press may start another one.
    const auto finished = qScopeGuard([this] { m_running = false; });

    co_await writeConfiguration(selection);
    const QString supportDirectory = co_await inBackground(supportDirectoryPath);
    diagnostic(supportDirectory);
    const QString gameFolder = co_await storedGameFolder();
    if (updater)
        co_await updater->componentsSettled();

    // The start's outcome is not awaited: a tool that cannot start is reported on its own, and the
    // music is stopped either way.
    const QString tool = supportDirectory + kSeparator + "kelvra_cli.exe";
    const QStringList arguments{win64Folder(gameFolder) + kSeparator + "Battleborn.exe",
                                supportDirectory + kSeparator + "Kelvra.dll"};
    runDetached(requestStart(tool, arguments));

    if (music) {
        music->stop();
        music->release();
    }
}

} // namespace kelvra::launch
